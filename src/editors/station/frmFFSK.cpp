/*
 * A dialog for editing a station's FFSK port settings. The constructor runs build(), which creates
 * and lays out the widgets, and then load(), which copies the station's stored settings into edit_
 * and shows them. cboGateType_Click applies the gate rule whenever the gate type changes. Set
 * Level opens the level window and then shows the level it stored. On OK, form() reads every
 * widget back, and the values are composed with edit_ and written to the station configuration.
 * Run keeps only one dialog open, through the file-level instance pointer.
 */
#include "editors/station/frmFFSK.h"
#include "editors/station/frmLevel.h"
#include "app/boundedfield.h"
#include "app/entryhelpers.h"
#include "app/singleinstance.h"
#include "app/windowregistry.h"
#include "model/systemvalues.h"
#include "model/tempcodes.h"
#include "editors/station/systemrules.h"
#include "control/progress.h"
#include "link/linkstate.h"
#include "platform/prompts.h"
#include "control/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace korvel {

namespace {

// The open dialog, passed to RunSingleInstance by Run; being a QPointer, it becomes null once that
// dialog is destroyed.
QPointer<frmFFSK> instance;

// The level box takes two digits; a longer stored level is still shown whole.
constexpr int kLevelLength = 2;

// The limits, step, length, divisor and field names come from the range entry r. A box that is
// emptied resets to the range's minimum. A tooltip is set only when tip is non-null, so the dump
// time field gets none.
BoundedField* MakeField(const char* upDownName, const char* textName, const FfskFieldRange& r, const char* tip,
                        QWidget* parent) {
    auto* f = new BoundedField(
        upDownName, textName, {r.min, r.max, r.step, r.maxLength, BoundedField::EmptyReset::ToMinimum, r.divisor},
        parent);
    if (tip) f->SetToolTips(QString::fromLatin1(tip));
    return f;
}

// The PTT and gate polarity lists share these entries, so index 0 is LOW and index 1 is HIGH in
// both; load and form treat these as list indices.
const QStringList kPolarities{QStringLiteral("LOW"), QStringLiteral("HIGH")};

// Shows a loaded value; false when it lies outside the field's limits (it is shown and
// kept all the same, so an untouched field stores it back).
bool Show(BoundedField* field, long value) {
    field->SetValue(value);
    return field->WithinLimits();
}

} // namespace

// build must come first because load fills the widgets that build creates. Keyboard focus then
// starts on the Conc Packet box.
frmFFSK::frmFFSK(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmFFSK"));
    setWindowTitle(QStringLiteral("FFSK Configuration"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    build();
    load();
    concPacket_->setFocus();
}

void frmFFSK::Run(QWidget* owner) { RunSingleInstance(instance, owner); }

// Each accessor returns the text box inside the matching BoundedField rather than the field
// itself.
QLineEdit* frmFFSK::txtPreambleCount() const { return preamble_->Box(); }
QLineEdit* frmFFSK::txtCDDelay() const { return cdDelay_->Box(); }
QLineEdit* frmFFSK::txtPTTStartDelay() const { return pttStart_->Box(); }
QLineEdit* frmFFSK::txtPTTHangDelay() const { return pttHang_->Box(); }
QLineEdit* frmFFSK::txtTransmissionRetryTimeout() const { return retryTimeout_->Box(); }
QLineEdit* frmFFSK::txtTransmissionRetrys() const { return retryCount_->Box(); }
QLineEdit* frmFFSK::txtDumpTime() const { return dumpTime_->Box(); }

void frmFFSK::build() {
    auto* port = new QWidget(this);
    concPacket_ = NamedCheckBox(QStringLiteral("Conc &Packet:"), "chkConcPacket", port);
    // Right-to-left places the check box after its label text.
    concPacket_->setLayoutDirection(Qt::RightToLeft);
    protocol_ = NamedList("cboProtocol", {QStringLiteral("BMP"), QStringLiteral("MODB"), QStringLiteral("PPP")},
                         "Selects the port protocol", port);
    baud_ = NamedList("cboTransmissionBaudRate", {QStringLiteral("1200"), QStringLiteral("2400")},
                     "Selects transmission baud rate", port);
    preamble_ = MakeField("updPreambleCount", "txtPreambleCount", kFfskPreamble,
                          "The number of preamble bytes to send at the beginning of an FFSK transmission", port);
    cdDelay_ = MakeField("updCDDelay", "txtCDDelay", kFfskCdDelay,
                         "The amount of time the channel must be 'clear' before sending", port);
    // The port has no inter-byte dump time: the field is shown but nothing reads or stores
    // it, so it takes no entry.
    dumpTime_ = MakeField("updDumpTime", "txtDumpTime", kFfskDumpTime, nullptr, port);
    dumpTime_->setEnabled(false);

    level_ = new QLineEdit(port);
    level_->setObjectName(QStringLiteral("txtLevel"));
    level_->setMaxLength(kLevelLength);
    // The box is sized for four digits plus a 12-pixel margin, even though it accepts only two, so
    // a longer stored level still fits.
    level_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    InstallNumericKeyFilter(level_);
    // Whenever focus leaves the level box, txtLevel_Validate runs; if it fails, the box is cleared
    // and focus is returned to it.
    InstallLeaveCheck(level_, [this] { return txtLevel_Validate(); });
    setLevel_ = NamedButton(QStringLiteral("Set Le&vel"), "cmdSetLevel", port);
    setLevel_->setToolTip(QStringLiteral("Click to set the transmission level"));
    // With auto-default off, Set Level does not become the default button when it has focus, so
    // Enter does not trigger a level test.
    setLevel_->setAutoDefault(false);

    auto* dumpLabel = BuddyLabel(QStringLiteral("Dump time (mSec) :"), dumpTime_, port);
    dumpLabel->setEnabled(false);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(level_);
    levelRow->addWidget(setLevel_);
    levelRow->addStretch(1);

    auto* grid = new QGridLayout(port);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(concPacket_, 0, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    AddFieldRow(grid, 1, QStringLiteral("P&rotocol:"), protocol_);
    AddFieldRow(grid, 2, QStringLiteral("&Baud rate:"), baud_);
    AddFieldRow(grid, 3, QStringLiteral("Pr&eamble (bytes) :"), preamble_, Qt::AlignLeft);
    AddFieldRow(grid, 4, QStringLiteral("Channel clear &delay (mSec) :"), cdDelay_, Qt::AlignLeft);
    grid->addWidget(dumpLabel, 5, 0);
    grid->addWidget(dumpTime_, 5, 1, Qt::AlignLeft);
    grid->addWidget(BuddyLabel(QStringLiteral("Output &level:"), level_, port), 6, 0);
    grid->addLayout(levelRow, 6, 1);
    // An empty stretching row below the fields keeps the column packed at the top.
    grid->setRowStretch(7, 1);

    ptt_ = new QGroupBox(QStringLiteral("PTT"), this);
    ptt_->setObjectName(QStringLiteral("fraPtt"));
    pttPolarity_ = NamedList("cboPTTPolarity", kPolarities, "Enter the transmitter keying signal polarity", ptt_);
    pttStart_ = MakeField("updPTTStartDelay", "txtPTTStartDelay", kFfskPttDelay,
                          "This is the transmitter keyup delay time", ptt_);
    pttHang_ = MakeField("updPTTHangDelay", "txtPTTHangDelay", kFfskPttDelay,
                         "This is the transmitter keydown delay time", ptt_);
    auto* pttGrid = new QGridLayout(ptt_);
    AddFieldRow(pttGrid, 0, QStringLiteral("P&olarity:"), pttPolarity_);
    AddFieldRow(pttGrid, 1, QStringLiteral("&Start delay (ms)"), pttStart_, Qt::AlignLeft);
    AddFieldRow(pttGrid, 2, QStringLiteral("&Hang time (ms)"), pttHang_, Qt::AlignLeft);

    gate_ = new QGroupBox(QStringLiteral("COR/COS/M-SIG"), this);
    gate_->setObjectName(QStringLiteral("fraGate"));
    gateType_ = NamedList("cboGateType", {QStringLiteral("EXT SIGNAL"), QStringLiteral("INT SIGNAL")},
                         "Specify if the COR/COS M-Signal is to be supplied externally or internally generated", gate_);
    gatePolarity_ = NamedList("cboGatePolarity", kPolarities,
                             "This is the active polarity of the COR/COS/M-Signal if externally supplied", gate_);
    auto* gateGrid = new QGridLayout(gate_);
    AddFieldRow(gateGrid, 0, QStringLiteral("&Type:"), gateType_);
    AddFieldRow(gateGrid, 1, QStringLiteral("Pol&arity:"), gatePolarity_);

    retry_ = new QGroupBox(QStringLiteral("Communication Retry"), this);
    retry_->setObjectName(QStringLiteral("fraRetry"));
    retryTimeout_ = MakeField("updRetryTimeout", "txtTransmissionRetryTimeout", kFfskRetryTimeout,
                              "The time before a module attempts to resends a status message when there is no "
                              "response from the destination station",
                              retry_);
    retryCount_ = MakeField("updTransmissionRetrys", "txtTransmissionRetrys", kFfskRetryCount,
                            "This is the number of times the module with re-send the status information if there "
                            "is no response from the destination station",
                            retry_);
    auto* retryGrid = new QGridLayout(retry_);
    AddFieldRow(retryGrid, 0, QStringLiteral("Ti&meout (mSec) :"), retryTimeout_, Qt::AlignLeft);
    AddFieldRow(retryGrid, 1, QStringLiteral("Co&unt:"), retryCount_, Qt::AlignLeft);

    // The three frames line their fields up in one column.
    const int labelWidth = std::max({pttGrid->itemAtPosition(1, 0)->sizeHint().width(),
                                     retryGrid->itemAtPosition(0, 0)->sizeHint().width(),
                                     gateGrid->itemAtPosition(0, 0)->sizeHint().width()});
    // labelWidth is the widest of one label from each frame. Using it as every frame's minimum
    // first-column width puts all three field columns at the same x.
    for (QGridLayout* g : {pttGrid, gateGrid, retryGrid}) {
        g->setColumnMinimumWidth(0, labelWidth);
        g->setColumnStretch(1, 1);
    }

    const OkCancel okCancel = OkCancelButtons(this);
    ok_ = okCancel.ok;
    cancel_ = okCancel.cancel;
    QDialogButtonBox* const buttons = okCancel.row;

    auto* frames = new QVBoxLayout;
    frames->addWidget(ptt_);
    frames->addWidget(gate_);
    frames->addWidget(retry_);
    frames->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(port, 0, Qt::AlignTop);
    columns->addSpacing(12);
    columns->addLayout(frames, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns, 1);
    outer->addWidget(buttons);
    // A fixed-size constraint locks the dialog to its layout's size hint, so the user cannot
    // resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    QWidget* const order[] = {concPacket_, protocol_,   baud_,      preamble_,     cdDelay_,     pttPolarity_,
                              pttStart_,   pttHang_,    gateType_,  gatePolarity_, retryTimeout_, retryCount_,
                              level_,      setLevel_,   dumpTime_,  ok_,           cancel_};
    // Each pair of neighbours in order is linked, giving 16 links for the 17 widgets, in the order
    // the list gives.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // currentIndexChanged also fires on programmatic changes, which is why load blocks it. When
    // the user picks a different type, both this signal and activated fire; the rule depends only
    // on the current index, so running it twice has the same effect.
    connect(gateType_, &QComboBox::currentIndexChanged, this, &frmFFSK::cboGateType_Click);
    // Choosing the type already shown is a choice too: an internal gate loaded LOW turns HIGH.
    connect(gateType_, &QComboBox::activated, this, &frmFFSK::cboGateType_Click);
    connect(setLevel_, &QPushButton::clicked, this, &frmFFSK::cmdSetLevel_Click);
    connect(ok_, &QPushButton::clicked, this, &frmFFSK::cmdOK_Click);
}

void frmFFSK::load() {
    const StationConfig& c = config();
    setWindowTitle(StationCaption(QStringLiteral("FFSK Configuration, Station: ")));
    // edit_ keeps the settings taken from the configuration. At OK, ComposeFfsk combines it with
    // the values read from the widgets.
    edit_ = TakeFfskSettings(c);
    const FfskForm shown = FfskFormOf(edit_);
    // failed gathers every value that is missing from its list or outside its field's limits, so a
    // single message covers them all.
    bool failed = false;

    concPacket_->setChecked(shown.concPacket);
    failed |= !SelectListed(pttPolarity_, shown.pttPolarity);
    {
        // The gate rule runs once, here, before the stored polarity is shown.
        const QSignalBlocker quiet(gateType_);
        failed |= !SelectListed(gateType_, shown.gateType);
    }
    // This call is made by hand because the blocker suppressed the signal, and no signal fires
    // anyway when the loaded index equals the current one.
    cboGateType_Click();
    failed |= !SelectListed(gatePolarity_, shown.gatePolarity);
    failed |= !SelectListed(baud_, shown.baud);
    failed |= !Show(pttStart_, shown.pttStartDelay);
    failed |= !Show(pttHang_, shown.pttHangDelay);
    failed |= !Show(preamble_, shown.preamble);
    cdDelay_->SetValue(shown.cdDelay);
    failed |= !SelectListed(protocol_, shown.protocol);
    failed |= !Show(retryTimeout_, shown.retryTimeout);
    failed |= !Show(retryCount_, shown.retryCount);

    // The level test is of the local module and needs the link; it is offered only when
    // its window exists.
    setLevel_->setEnabled(session().Online != 0 && linkState().StationAddress[0] == 0 &&
                          WindowAvailable(WindowId::frmLevel));
    // showLevel widens the box's length limit first, so a long stored level is not cut short.
    showLevel(shown.level);

    // The message appears only after every field has been filled, so the user sees all the values
    // it refers to.
    if (failed) MsgBox(UnexpectedValueMessage(), vbOKOnly);
}

void frmFFSK::showLevel(const QString& text) {
    // setText truncates text that exceeds maxLength, so the limit becomes the larger of two and
    // the text's length. For example, "123" sets the limit to 3.
    level_->setMaxLength(std::max<int>(kLevelLength, int(text.size())));
    level_->setText(text);
}

void frmFFSK::cboGateType_Click() {
    // The gate type's index selects the rule. The rule may disable the polarity list, and it may
    // force the list to HIGH. Because activated also calls this slot, choosing internal again
    // changes a LOW polarity to HIGH.
    const GateControls rule = GateRule(gateType_->currentIndex());
    gatePolarity_->setEnabled(rule.polarityEnabled);
    if (rule.polarityToHigh) gatePolarity_->setCurrentIndex(FFSK_HIGH_INDEX);
}

bool frmFFSK::txtLevel_Validate() {
    // An empty error string means the text is acceptable. Otherwise the message is shown, the box
    // is cleared and focus returns to it, and false tells the leave check or OK to stop.
    const QString error = LevelError(level_->text());
    if (error.isEmpty()) return true;
    MsgBox(error, vbOKOnly);
    level_->clear();
    level_->setFocus(Qt::OtherFocusReason);
    return false;
}

void frmFFSK::cmdSetLevel_Click() {
    // Failed is one of the results of the level window. When it is returned, reject closes this
    // dialog without writing any of its edits.
    if (OpenWindow(WindowId::frmLevel, this) == frmLevel::Failed) {
        // The exchange with the module failed: nothing of this dialog is kept either; a
        // level the test stored stays.
        reject();
        return;
    }
    // Otherwise the level is read back from SystemConfig[FFSK_OUTPUT_LEVEL] and shown in decimal,
    // replacing whatever was typed. For example, a stored 7 shows as "7".
    showLevel(QString::number(config().SystemConfig[FFSK_OUTPUT_LEVEL]));
}

// The lists are read as indices, and the bounded fields through Value(). The dump time field is
// never read.
FfskForm frmFFSK::form() const {
    FfskForm f;
    // The box is checked only when its state is exactly Qt::Checked.
    f.concPacket = concPacket_->checkState() == Qt::Checked;
    f.protocol = protocol_->currentIndex();
    f.baud = baud_->currentIndex();
    f.pttPolarity = pttPolarity_->currentIndex();
    f.gateType = gateType_->currentIndex();
    f.gatePolarity = gatePolarity_->currentIndex();
    f.preamble = preamble_->Value();
    f.cdDelay = cdDelay_->Value();
    f.pttStartDelay = pttStart_->Value();
    f.pttHangDelay = pttHang_->Value();
    f.retryTimeout = retryTimeout_->Value();
    f.retryCount = retryCount_->Value();
    f.level = level_->text();
    return f;
}

void frmFFSK::cmdOK_Click() {
    // CheckFocusedField checks whichever field has focus; a failed check leaves the dialog open
    // with nothing stored.
    if (!CheckFocusedField(this)) return;
    // Enter or a click on OK from another control has not checked the level box.
    if (!txtLevel_Validate()) return;
    // Nothing is written to the configuration until both checks have passed. accept then closes
    // the dialog.
    PutFfskSettings(ComposeFfsk(edit_, form()), config());
    accept();
}

} // namespace korvel
