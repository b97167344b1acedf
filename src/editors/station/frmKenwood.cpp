/*
 * Shows and edits the FleetSync settings: fleet and ID numbers for up to FS_RADIOS radios, tags
 * for the input, analog and temperature channels, the permitted mobiles list and the manual
 * acknowledge period. The constructor builds all five tab pages and then load copies the stored
 * settings into the widgets. OK reads every widget into a FleetSyncForm, applies it to the working
 * copy edit_ and writes that back to config(). Fleet and ID boxes are checked when focus leaves
 * them, and the event filter runs the same check before any page change. A hidden raw-message
 * button, toggled by double-clicking the window, sends over the link while the dialog is disabled.
 */
#include "editors/station/frmKenwood.h"
#include "link/linkhold.h"
#include "app/boundedfield.h"
#include "app/entryhelpers.h"
#include "app/windowcommand.h"
#include "app/singleinstance.h"
#include "link/builders.h"
#include "link/linkstate.h"
#include "platform/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <vector>

namespace korvel {

namespace {

// Handed to RunSingleInstance as the open dialog; QPointer turns null by itself once that dialog
// is destroyed.
QPointer<frmKenwood> instance;

// Typed digits for the fleet and ID boxes. They match the tip ranges 100 to 349 and 1000 to 4999.
constexpr int kTagLength = TAG_LENGTH;
constexpr int kFleetDigits = 3;
constexpr int kIdDigits = 4;

// A stored number is shown whole, even one with more digits than can be typed, so that
// OK does not cut it.
void ShowNumber(QLineEdit* box, const QString& text, int digits) {
    // The length limit must be set before the text, since setText truncates to the current limit.
    // For example, with digits 3 the text "12345" gets a limit of 5, and "12" gets 3.
    box->setMaxLength(std::max<int>(digits, int(text.size())));
    box->setText(text);
}

QLineEdit* TagBox(const QString& name, const QString& tip, QWidget* parent) {
    // The Latin-1 copy of name lives only until the end of this statement, so NamedLineEdit must
    // not keep the pointer.
    QLineEdit* box = NamedLineEdit(name.toLatin1().constData(), tip, kTagLength, parent);
    box->setMaxLength(kTagLength);
    InstallSingleByteText(box);
    return box;
}

QLabel* Hint(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// QString::toLong gives 0 for empty or non-numeric text, so " 120 " becomes 120 and "abc" becomes
// 0.
long WholeNumber(const QString& text) { return text.trimmed().toLong(); }

} // namespace

// build must run before load, because load writes into the widgets that build creates.
frmKenwood::frmKenwood(QWidget* owner, const FleetSyncView& view) : QDialog(owner), view_(view) {
    setObjectName(QStringLiteral("frmKenwood"));
    setWindowTitle(QStringLiteral("Kenwood FleetSync Properties"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    build();
    load();
}

void frmKenwood::Run(QWidget* owner, const FleetSyncView& view) {
    // view is captured by reference, so the factory may only be called before Run returns.
    RunSingleInstance(instance, [owner, &view] { return new frmKenwood(owner, view); });
}

// Edits the view derived from the current configuration.
void frmKenwood::Run(QWidget* owner) { Run(owner, FleetSyncViewOf(config())); }

void frmKenwood::build() {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabStrip1"));
    // The slots of pages_ follow the caption table below. load relies on 1 to 3 being the input,
    // analog and temperature pages.
    pages_[0] = buildRadioPage();
    pages_[1] = buildInputPage();
    pages_[2] = buildChannelPage(
        QStringLiteral("Equipment Caption"), analog_, "txtAChan",
        QStringLiteral("Enter the message to be sent for this channel"),
        QStringLiteral("Each analog channel message is followed with ABOVE, NORMAL or BELOW. The message may "
                       "contain up to 20 alphanumeric characters."));
    pages_[3] = buildChannelPage(
        QStringLiteral("Equipment Caption"), temp_, "txtTChan",
        QStringLiteral("Enter the message to be sent for this channel"),
        QStringLiteral("Each temperature channel message is followed with ABOVE, NORMAL or BELOW. The message "
                       "may contain up to 20 alphanumeric characters."));
    pages_[4] = buildAdvancedPage();
    // Each caption carries its & access key. A null tip leaves the tab without a tooltip.
    const struct {
        const char* caption;
        const char* tip;
    } tabs[5] = {{"R&adio", "Sets system wide operation parameters"},
                 {"In&put Channels", "Sets the input channel captions for SDM use"},
                 {"Analo&g Channels", nullptr},
                 {"Temperat&ure Channels", nullptr},
                 {"Ad&vanced ", "Sets FleetSync advanced features"}};
    for (int k = 0; k < 5; ++k) {
        pages_[k]->setObjectName(Indexed("fraKenwood", k));
        tabs_->addTab(pages_[k], QString::fromLatin1(tabs[k].caption));
        if (tabs[k].tip) tabs_->setTabToolTip(k, QString::fromLatin1(tabs[k].tip));
    }
    // A box that refuses its value keeps the focus, so the page it is on stays up.
    tabs_->tabBar()->installEventFilter(this);
    // Ctrl key presses reach the tab widget itself, not the tab bar, so both are watched.
    tabs_->installEventFilter(this);

    ok_ = NamedButton(QStringLiteral("&OK"), "cmdOKButton", this);
    ok_->setDefault(true);
    cancel_ = NamedButton(QStringLiteral("&Cancel"), "cmdCancelButton", this);
    LeaveUnchecked(cancel_);
    sendMsg_ = NamedButton(QStringLiteral("&Send Raw Message"), "cmdSendMsg", this);
    // Stays hidden until Form_DblClick shows it.
    sendMsg_->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sendMsg_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    // Builds one focus chain. It starts at the tab bar, goes through every page in page order and
    // ends at the buttons.
    std::vector<QWidget*> order{tabs_->tabBar()};
    for (int r = 0; r < FS_RADIOS; ++r) {
        order.push_back(fleet_[r]);
        order.push_back(id_[r]);
        // Radio one has no enable box because its label entry is null. The check relies on
        // enable_[0] starting out null.
        if (enable_[r]) order.push_back(enable_[r]);
    }
    order.push_back(monitoring_);
    order.push_back(hint_);
    for (int i = 0; i < FS_CHANNELS; ++i) {
        order.push_back(inputOn_[i]);
        order.push_back(inputOff_[i]);
    }
    for (QLineEdit* const* boxes : {analog_, temp_})
        for (int i = 0; i < FS_CHANNELS; ++i) order.push_back(boxes[i]);
    for (QWidget* w : {static_cast<QWidget*>(enableAll_), static_cast<QWidget*>(list_),
                       static_cast<QWidget*>(add_), static_cast<QWidget*>(delete_),
                       static_cast<QWidget*>(manualAck_), static_cast<QWidget*>(period_),
                       static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel_), static_cast<QWidget*>(sendMsg_)})
        order.push_back(w);
    // Links each neighbour pair, so focus moves order[0], order[1] and onward.
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    connect(monitoring_, &QCheckBox::toggled, this, &frmKenwood::ckbEnableSVMonitoring_Click);
    connect(enableAll_, &QCheckBox::toggled, this, &frmKenwood::chkEnableAll_Click);
    connect(manualAck_, &QCheckBox::toggled, this, &frmKenwood::chkEnableAutoReport_Click);
    connect(add_, &QPushButton::clicked, this, &frmKenwood::cmdAdd_Click);
    connect(delete_, &QPushButton::clicked, this, &frmKenwood::cmdDelete_Click);
    // A click passes the item's row on, the same entry point the F2 action uses.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { List1_Click(list_->row(item)); });
    connect(sendMsg_, &QPushButton::clicked, this, &frmKenwood::cmdSendMsg_Click);
    connect(ok_, &QPushButton::clicked, this, &frmKenwood::cmdOKButton_Click);
    // QDialog::reject is virtual, so this connection reaches frmKenwood::reject.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* frmKenwood::buildRadioPage() {
    auto* page = new QWidget;
    // Index 0 is for radio one, the only one offered the 000 or 0000 broadcast.
    const QString fleetTips[2] = {
        QStringLiteral("Enter the fleet number between 100 and 349 or enter 000 to broadcast to all fleets"),
        QStringLiteral("Enter the fleet number between 100 and 349")};
    const QString idTips[2] = {
        QStringLiteral("Enter the ID number between 1000 and 4999 or enter 0000 to broadcast to all radios in this "
                       "fleet"),
        QStringLiteral("Enter the ID number between 1000 and 4999")};
    // Access keys: unique on the page; the third ID box is reached with Tab.
    const char* fleetLabels[FS_RADIOS] = {"&Fleet:", "F&leet:", "Flee&t:"};
    // The third ID label has no access key.
    const char* idLabels[FS_RADIOS] = {"&ID:", "I&D:", "ID:"};
    const char* enableLabels[FS_RADIOS] = {nullptr, "E&nable:", "Ena&ble:"};
    const char* captions[FS_RADIOS] = {"Radio One Fleet/ID Number", "Radio Two Fleet/ID Number",
                                       "Radio Three Fleet/ID Number"};

    auto* radios = new QVBoxLayout;
    for (int r = 0; r < FS_RADIOS; ++r) {
        auto* frame = new QGroupBox(QString::fromLatin1(captions[r]), page);
        frame->setObjectName(QStringLiteral("fraRadio1_%1").arg(r));
        frame->setToolTip(r == 0 ? QStringLiteral("This is the primary radio that will receive notification of events.")
                                 : QStringLiteral("Secondary radio that will receive notification of events."));
        radioFrames_[r] = frame;
        // r == 0 ? 0 : 1 gives radio one its broadcast tip and radios two and three the plain one.
        fleet_[r] = NumberBox(Indexed("txtFleetNumber", r), kFleetDigits, fleetTips[r == 0 ? 0 : 1], frame);
        id_[r] = NumberBox(Indexed("txtIDNumber", r), kIdDigits, idTips[r == 0 ? 0 : 1], frame);
        // r is captured by value, so each box checks its own radio. A false result from the check
        // keeps focus in the box.
        InstallLeaveCheck(fleet_[r], [this, r] { return checkFleet(r); });
        InstallLeaveCheck(id_[r], [this, r] { return checkId(r); });
        auto* row = new QHBoxLayout(frame);
        row->addWidget(BuddyLabel(QString::fromLatin1(fleetLabels[r]), fleet_[r], frame));
        row->addWidget(fleet_[r]);
        row->addSpacing(12);
        row->addWidget(BuddyLabel(QString::fromLatin1(idLabels[r]), id_[r], frame));
        row->addWidget(id_[r]);
        row->addStretch(1);
        // Only radios two and three get an Enable box.
        if (enableLabels[r]) {
            enable_[r] = NamedCheckBox(QString::fromLatin1(enableLabels[r]), "", frame);
            enable_[r]->setObjectName(Indexed("ckbEnable", r));
            enable_[r]->setToolTip(QStringLiteral("Click to enable this radio"));
            // Right-to-left puts the box after its label text.
            enable_[r]->setLayoutDirection(Qt::RightToLeft);
            row->addWidget(enable_[r]);
        }
        radios->addWidget(frame);
    }
    monitoring_ = NamedCheckBox(QStringLiteral("Enable Vistrel &Monitoring"), "ckbEnableSVMonitoring", page);
    monitoring_->setToolTip(QStringLiteral("Check if this site is a slave and is to be monitored by Vistrel"));
    radios->addWidget(monitoring_);
    radios->addStretch(1);

    hint_ = new QPlainTextEdit(page);
    hint_->setObjectName(QStringLiteral("txtSiteHint"));
    hint_->setReadOnly(true);
    // Tab leaves the read-only hint instead of being typed into it.
    hint_->setTabChangesFocus(true);
    hint_->setAccessibleName(QStringLiteral("Hint"));
    // Sized to about 56 average characters by 19 lines of the dialog's font.
    hint_->setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    hint_->setMinimumHeight(fontMetrics().lineSpacing() * 19);

    auto* columns = new QHBoxLayout(page);
    columns->addLayout(radios);
    columns->addWidget(hint_, 1);
    return page;
}

QWidget* frmKenwood::buildInputPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("On State Message"), page), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Off State Message"), page), 0, 2);
    for (int i = 0; i < FS_CHANNELS; ++i) {
        // Only the On box gets a buddy label with an access key. The Off box is reached with Tab.
        inputOn_[i] = TagBox(Indexed("txtIChanOn", i), QStringLiteral("Enter the message sent when this channel turns on"),
                             page);
        inputOff_[i] = TagBox(Indexed("txtIChanOff", i),
                              QStringLiteral("Enter the message sent when this channel turns off"), page);
        const QString channel = QStringLiteral("Ch %1").arg(i + 1);
        // Accessible names tell each box apart, since the Off boxes have no label of their own.
        inputOn_[i]->setAccessibleName(channel + QStringLiteral(" On State Message"));
        inputOff_[i]->setAccessibleName(channel + QStringLiteral(" Off State Message"));
        grid->addWidget(BuddyLabel(QStringLiteral("Ch &%1:").arg(i + 1), inputOn_[i], page), i + 1, 0);
        grid->addWidget(inputOn_[i], i + 1, 1);
        grid->addWidget(inputOff_[i], i + 1, 2);
    }
    // The empty stretching column keeps the boxes at their own width.
    grid->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addWidget(Hint(QStringLiteral("Each input channel may have a caption or message for both the ON event "
                                          "and the OFF event, of up to 20 alphanumeric characters each."),
                           page));
    layout->addStretch(1);
    return page;
}

// Fills the caller's array (analog_ or temp_) through the reference. The boxes are named name plus
// index.
QWidget* frmKenwood::buildChannelPage(const QString& heading, QLineEdit* (&boxes)[FS_CHANNELS], const char* name,
                                      const QString& toolTip, const QString& hint) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(heading, page), 0, 1);
    for (int i = 0; i < FS_CHANNELS; ++i) {
        boxes[i] = TagBox(Indexed(name, i), toolTip, page);
        grid->addWidget(BuddyLabel(QStringLiteral("Ch &%1:").arg(i + 1), boxes[i], page), i + 1, 0);
        grid->addWidget(boxes[i], i + 1, 1);
    }
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addWidget(Hint(hint, page));
    layout->addStretch(1);
    return page;
}

QWidget* frmKenwood::buildAdvancedPage() {
    auto* page = new QWidget;
    auto* mobiles = new QGroupBox(QStringLiteral("Permitted Mobiles"), page);
    mobiles->setObjectName(QStringLiteral("fraPermittedMobiles"));
    enableAll_ = NamedCheckBox(QStringLiteral("&Enable All"), "chkEnableAll", mobiles);
    enableAll_->setToolTip(QStringLiteral("Check to enable all mobile IDs to effect configuration changes"));
    add_ = NamedButton(QStringLiteral("A&dd"), "cmdAdd", mobiles);
    add_->setToolTip(QStringLiteral("Adds a mobile to the list"));
    delete_ = NamedButton(QStringLiteral("De&lete"), "cmdDelete", mobiles);
    delete_->setToolTip(QStringLiteral("Removes a mobile from the list"));
    list_ = new QListWidget(mobiles);
    list_->setObjectName(QStringLiteral("List1"));
    list_->setMinimumHeight(fontMetrics().height() * 8);
    // Wide enough for "00000:00000" plus 40 pixels for frame and scroll bar.
    list_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000:00000")) + 40);
    // The keyboard's way to a line's edit box, which a click opens.
    auto* edit = new QAction(list_);
    edit->setShortcut(Qt::Key_F2);
    // WidgetShortcut makes F2 fire only while the list has focus.
    edit->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(edit);
    connect(edit, &QAction::triggered, this, [this] {
        // With no current row, F2 does nothing.
        if (list_->currentRow() >= 0) List1_Click(list_->currentRow());
    });

    auto* mobileGrid = new QGridLayout(mobiles);
    mobileGrid->addWidget(enableAll_, 0, 0, 1, 2);
    mobileGrid->addWidget(BuddyLabel(QStringLiteral("&Fleet:ID"), list_, mobiles), 1, 0);
    // The list spans rows 2 to 4 beside the buttons. Row 4 takes the extra height.
    mobileGrid->addWidget(list_, 2, 0, 3, 1);
    mobileGrid->addWidget(add_, 2, 1);
    mobileGrid->addWidget(delete_, 3, 1);
    mobileGrid->setRowStretch(4, 1);

    auto* ack = new QGroupBox(QStringLiteral("Manual Alarm Acknowledge"), page);
    ack->setObjectName(QStringLiteral("fraManualAck"));
    manualAck_ = NamedCheckBox(QStringLiteral("Enable manual AC&K"), "chkEnableAutoReport", ack);
    manualAck_->setToolTip(QStringLiteral("When checked allows automatic alarm reporting"));
    period_ = new QComboBox(ack);
    period_->setObjectName(QStringLiteral("cboReportTime"));
    // Item k stands for period value k. load selects by the stored value and OK stores
    // currentIndex.
    period_->addItems(ReportPeriods());
    auto* ackGrid = new QGridLayout(ack);
    ackGrid->addWidget(manualAck_, 0, 0, 1, 2);
    AddFieldRow(ackGrid, 1, QStringLiteral("F&requency"), period_);
    ackGrid->setRowStretch(2, 1);

    auto* columns = new QHBoxLayout(page);
    columns->addWidget(mobiles, 1);
    columns->addWidget(ack, 1, Qt::AlignTop);
    return page;
}

void frmKenwood::load() {
    // edit_ is rebuilt from config() on every load. OK applies the form onto it, so fields the
    // form lacks come from here.
    edit_ = ShownFleetSync(config().FleetSyncConfig, view_);
    const FleetSyncSettings& s = edit_;
    for (int r = 0; r < FS_RADIOS; ++r) {
        // ShowNumber keeps a stored number longer than the typed limit from being cut.
        ShowNumber(fleet_[r], FleetText(s.FleetNumber[r]), kFleetDigits);
        ShowNumber(id_[r], IdText(s.IDNumber[r]), kIdDigits);
    }
    for (int i = 0; i < FS_CHANNELS; ++i) {
        ShowStoredText(inputOff_[i], s.InputTagOff[i], kTagLength);
        ShowStoredText(inputOn_[i], s.InputTagOn[i], kTagLength);
        ShowStoredText(analog_[i], s.AnalogTag[i], kTagLength);
        ShowStoredText(temp_[i], s.TempTag[i], kTagLength);
    }
    // Qt runs no handler for a box already in the state it is set to: each runs here.
    monitoring_->setChecked(s.Ccb1 & FS_MONITORED);
    // Sets radio one's title from the monitoring state just set.
    ckbEnableSVMonitoring_Click();
    // The Enable boxes have no handler, so no call follows them.
    enable_[1]->setChecked(s.Ccb1 & FS_RADIO2);
    enable_[2]->setChecked(s.Ccb1 & FS_RADIO3);
    // Enable All is checked only when FS_SECURITY is clear. With the bit set, the list, Add and
    // Delete come up enabled.
    enableAll_->setChecked(!(s.Ccb1 & FS_SECURITY));
    chkEnableAll_Click();

    // A port reporting GPS positions leaves the radio side unused. The pages stay
    // disabled when selected: the tags are kept, not edited, while the port is on NMEA.
    const bool radioSide = !Port1RunsNmea(view_);
    // Only the monitoring box, the radio two and three Enable boxes and pages 1 to 3 follow the
    // port. Every fleet and ID box and the Advanced page stay enabled.
    for (QWidget* w : {static_cast<QWidget*>(monitoring_), static_cast<QWidget*>(enable_[1]),
                       static_cast<QWidget*>(enable_[2]), pages_[1], pages_[2], pages_[3]})
        w->setEnabled(radioSide);

    list_->clear();
    list_->addItems(MobileLines(s));

    // A period the list has no item for (from a module or a file) shows no selection and
    // is kept by OK.
    const int period = s.ReportTime & FS_PERIOD_MASK;
    manualAck_->setChecked(s.ReportTime & FS_MANUAL_ACK);
    period_->setCurrentIndex(period < period_->count() ? period : -1);
    // Enables the period box only when manual ACK is checked.
    chkEnableAutoReport_Click();

    const bool master = IsMasterStation(view_);
    // At a master station this replaces the title set above. The monitoring box is also hidden
    // there.
    if (master) radioFrames_[0]->setTitle(RadioOneCaption(true, monitoring_->isChecked()));
    hint_->setPlainText(SiteHint(master));
    monitoring_->setVisible(!master);
    // The dialog always opens on the Radio page with radio one's fleet box focused.
    tabs_->setCurrentIndex(0);
    fleet_[0]->setFocus();
}

void frmKenwood::ckbEnableSVMonitoring_Click() {
    // Called from load and on every toggle, so the title always follows the box.
    radioFrames_[0]->setTitle(RadioOneCaption(false, monitoring_->isChecked()));
}

void frmKenwood::chkEnableAll_Click() {
    // With Enable All unchecked, the permitted list is in force and can be edited.
    const bool listInForce = !enableAll_->isChecked();
    add_->setEnabled(listInForce);
    delete_->setEnabled(listInForce);
    list_->setEnabled(listInForce);
}

void frmKenwood::chkEnableAutoReport_Click() { period_->setEnabled(manualAck_->isChecked()); }

// Beeps, shows any message, puts back the verdict's text if asked, and returns whether the value
// stands. A false result keeps focus in the box.
bool frmKenwood::showVerdict(QLineEdit* box, const BoxVerdict& verdict) {
    if (verdict.beep) QApplication::beep();
    if (!verdict.message.isEmpty()) MsgBox(verdict.message, vbOKOnly);
    if (verdict.resetText) box->setText(verdict.text);
    return verdict.accepted;
}

bool frmKenwood::checkFleet(int radio) {
    // Passes the radio index and master flag because CheckFleetBox takes both.
    return showVerdict(fleet_[radio], CheckFleetBox(fleet_[radio]->text(), radio, IsMasterStation(view_)));
}

bool frmKenwood::checkId(int radio) {
    return showVerdict(id_[radio], CheckIdBox(id_[radio]->text(), radio, IsMasterStation(view_)));
}

// Asks again after each refused entry until a valid one comes, the prompt is cancelled or the
// answer is empty. Each new prompt starts again from first, not from the text just refused.
std::optional<MobileEntry> frmKenwood::askMobile(const QString& prompt, const QString& title, const QString& first) {
    for (;;) {
        const std::optional<QString> answer = prompts().InputBox(prompt, title, first);
        if (!answer || answer->isEmpty()) return std::nullopt;
        const MobileEntry entry = ParseMobile(*answer);
        if (entry.accepted()) return entry;
        MsgBox(entry.message, vbOKOnly);
    }
}

void frmKenwood::cmdAdd_Click() {
    const std::optional<MobileEntry> entry = askMobile(MobilePrompt(), MobileTitle(), QString());
    if (!entry) return;
    // The full list is found only after the mobile has been typed, and the entry is then dropped.
    if (list_->count() >= FS_MOBILES) {
        MsgBox(MobileListFullMessage(), vbOKOnly);
        return;
    }
    list_->addItem(MobileLine(entry->fleet, entry->id));
}

void frmKenwood::cmdDelete_Click() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        MsgBox(NothingSelectedMessage(), vbOKOnly);
        return;
    }
    // Deleting a QListWidgetItem removes it from its list.
    for (QListWidgetItem* item : selected) delete item;
}

void frmKenwood::List1_Click(int row) {
    QListWidgetItem* item = list_->item(row);
    // An out-of-range row gives a null item and nothing happens.
    if (!item) return;
    const std::optional<MobileEntry> entry = askMobile(EditMobilePrompt(), QString(), item->text());
    if (!entry) return;
    // The changed mobile goes to the end of the list, as a new one would.
    delete item;
    list_->addItem(MobileLine(entry->fleet, entry->id));
}

int16_t frmKenwood::SendRawFleetSync(const QString& message) {
    // A non-empty refusal is shown and nothing is sent.
    const QString refusal = RawMessageRefusal(message);
    if (!refusal.isEmpty()) {
        MsgBox(refusal, vbOKOnly);
        return SEND_REFUSED;
    }
    // The send pumps events while it waits: nothing here may close the dialog meanwhile.
    setEnabled(false);
    int16_t result;
    {
        // The hold lasts only for this block, so it is released before the dialog is enabled
        // again.
        const LinkHold hold;
        result = SendFleetSyncRaw(hold, message.toLatin1());
    }
    setEnabled(true);
    return result;
}

void frmKenwood::cmdSendMsg_Click() {
    // A command of its own: given while another runs or asks, it waits its turn.
    const WindowCommand command(this, [this] { cmdSendMsg_Click(); });
    if (command.Waits()) return;
    // A cancelled or empty answer sends nothing.
    const std::optional<QString> message =
        prompts().InputBox(QStringLiteral("Enter the raw FleetSync Message"), QString(), QString());
    // The link reports its own failures.
    if (message && !message->isEmpty()) SendRawFleetSync(*message);
}

void frmKenwood::cmdOKButton_Click() {
    // A refused value in the focused box stops OK, and nothing is saved.
    if (!CheckFocusedField(this)) return;
    FleetSyncForm f;
    for (int r = 0; r < FS_RADIOS; ++r) {
        // A box with no valid number gives 0 here.
        f.fleet[r] = WholeNumber(fleet_[r]->text());
        f.id[r] = WholeNumber(id_[r]->text());
    }
    f.radio2 = enable_[1]->isChecked();
    f.radio3 = enable_[2]->isChecked();
    f.monitored = monitoring_->isChecked();
    f.enableAll = enableAll_->isChecked();
    for (int i = 0; i < FS_CHANNELS; ++i) {
        f.inputOn[i] = inputOn_[i]->text();
        f.inputOff[i] = inputOff_[i]->text();
        f.analog[i] = analog_[i]->text();
        f.temp[i] = temp_[i]->text();
    }
    // Mobiles are stored in list order, as their shown text.
    for (int k = 0; k < list_->count(); ++k) f.mobiles << list_->item(k)->text();
    f.manualAck = manualAck_->isChecked();
    f.period = period_->currentIndex();
    ApplyFleetSyncForm(f, edit_);
    // The whole settings block, including fields kept from load, replaces the stored one.
    config().FleetSyncConfig = edit_;
    accept();
}

void frmKenwood::reject() {
    // A close asked for while SendRawFleetSync has the dialog disabled is dropped, not delayed.
    if (!isEnabled()) return;
    QDialog::reject();
}

// Each double-click on the window shows or hides the Send Raw Message button.
void frmKenwood::Form_DblClick() { sendMsg_->setVisible(!sendMsg_->isVisible()); }

void frmKenwood::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, then the toggle.
    QDialog::mouseDoubleClickEvent(event);
    Form_DblClick();
}

bool frmKenwood::eventFilter(QObject* watched, QEvent* event) {
    // Every way to another page: a click on a tab, its access key, and the keys that
    // step through the pages.
    bool changesPage = false;
    // Both a mouse press on a tab and its access key count, even one on the page already shown.
    if (watched == tabs_->tabBar())
        changesPage = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Shortcut;
    else if (watched == tabs_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Tab, Ctrl+Shift+Tab (Backtab), Ctrl+PageUp and Ctrl+PageDown step the pages.
        changesPage = (key->modifiers() & Qt::ControlModifier) &&
                      (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp ||
                       key->key() == Qt::Key_PageDown);
    }
    // Returning true swallows the event, so the page does not change while the focused box refuses
    // its value.
    if (changesPage && !CheckFocusedField(this)) return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace korvel
