/*
 * The data logger setup window, with two views in one place: the logger's settings and the airtime
 * and contact input timers. load copies the settings from the configuration into the controls,
 * takeForm copies them back into settings_, and OK stores them after checking the sample time
 * against the sleep time. The Start, Read Log, Read Timers and Clear buttons each run one module
 * command through WindowCommand and WhileBusy, which sets busy_ while it runs. Closing during a
 * command only hides the window; leftAfterCommand deletes it once the command has returned. One
 * instance at a time is kept in a QPointer.
 */
#include "monitor/frmLogger.h"
#include "link/linkhold.h"

#include "app/boundedfield.h"
#include "app/entryhelpers.h"
#include "app/windowcommand.h"
#include "app/frmMain.h"
#include "app/statecolours.h"
#include "model/model.h"
#include "model/systemvalues.h"
#include "link/frame.h"
#include "model/loggerdata.h"
#include "model/loggerfiles.h"
#include "control/loggerread.h"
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
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace korvel {

namespace {

// The open window, or null. QPointer turns null by itself once the dialog is deleted, and done
// clears it at once when the window closes.
QPointer<frmLogger> instance;

// Where Read Log gets the current time for its files; SetFileClock sets it, and while it is empty
// the PC's own clock is used.
std::function<QDateTime()>& fileClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// The header box shows the first text over the settings view and the second over the timers view;
// build sizes the box for the longer one.
const QString kSettingsHeader = QStringLiteral(" Logger Configuration");
const QString kTimersHeader = QStringLiteral(" Airtimer and Accumulated Contacts");
const QString kRunLengthTip =
    QStringLiteral("The current run time in DDDDD:HH:MM:SS before the logger will overflow or wrap around");

// Shown one array entry per line, unwrapped; the number of entries and the widest of them set the
// hint box's minimum size.
const char* const kHintLines[] = {
    "The data logger function provides the ability to sample and record individual inputs ",
    "and optionally store the min and max values for these independent of whether the",
    "input is enabled to generate events or not. If an input is enabled for logging, a",
    "sample is read and stored each sample period. If min and max accumulation is enabled,",
    "then after the min/max time has expired, the min and max will be calculated and stored.",
    "If the power save option is enabled then the sample period must be the same as, or",
    "larger than the time specified in the power save option sleep time. Check the box for",
    "each input that is to be logged. If necessary return to the input's setup window",
    "to adjust the type of logging required or adjust a threshold at which an Analog or",
    "Temperature input will trigger a entry to be written to the log.",
    "If the Logger configuration is changed, then any present sampling or min/max will be ",
    "lost as the logger memory is reformatted when a new configuration is written to the ",
    "Korvel. When all adjustments have been made, upload (write) the entire",
    "configuration to the module. Return to this window and start the logger.",
};

// The longest time a run length or timer box shows: the most seconds a count holds.
QString LongestRunLength() { return FormatRunLength(std::numeric_limits<uint32_t>::max()); }

// A box that shows what the window works out, as wide as longest, its widest text.
QLineEdit* Display(const char* name, const QString& tip, const QString& longest, QWidget* parent) {
    // Read-only: only the window writes these boxes.
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(tip);
    box->setReadOnly(true);
    SizeForText(box, longest);
    return box;
}

// Box s sets bit s. With boxes 1 and 3 checked (s = 0 and 2) the mask is 1 + 4 = 5. Only eight
// bits are ever set, so the cast to uint8_t loses no box.
uint8_t Mask(const std::array<QCheckBox*, 8>& boxes) {
    int mask = 0;
    for (int s = 0; s < 8; ++s)
        if (boxes[s]->isChecked()) mask |= 1 << s;
    return static_cast<uint8_t>(mask);
}

// A row of eight boxes under one frame, one per input, each captioned with its input's
// number so the numbers stand over nothing else.
QGroupBox* ChannelRow(const QString& title, const QString& tip, const char* name, const QString& kind,
                      std::array<QCheckBox*, 8>& boxes, QWidget* parent) {
    auto* frame = new QGroupBox(title, parent);
    frame->setToolTip(tip);
    auto* row = new QHBoxLayout(frame);
    // The boxes go into the caller's array, so later code reaches them through that array.
    // Captions run 1 to 8 while the array index runs 0 to 7.
    for (int s = 0; s < 8; ++s) {
        boxes[s] = new QCheckBox(QString::number(s + 1), frame);
        boxes[s]->setObjectName(Indexed(name, s));
        boxes[s]->setAccessibleName(kind + QLatin1Char(' ') + QString::number(s + 1));
        row->addWidget(boxes[s]);
    }
    return frame;
}

} // namespace

// build must come first: load writes into the controls that build creates.
frmLogger::frmLogger(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmLogger"));
    setWindowTitle(QStringLiteral("Data Logger setup"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    build();
    load();
}

// An instance that is already open is only brought to the front. It is not reloaded, so edits the
// user has not stored stay in it.
void frmLogger::Run(QWidget* owner) {
    if (instance) {
        instance->raise();
        instance->activateWindow();
        return;
    }
    instance = new frmLogger(owner);
    // Modeless: show returns at once and the main window stays usable.
    instance->QDialog::show();
    // The user opened it to work in it: its access keys must work at once.
    instance->activateWindow();
}

frmLogger* frmLogger::Instance() { return instance.data(); }

void frmLogger::SetFileClock(std::function<QDateTime()> clock) { fileClock() = std::move(clock); }

// The header is sized for the longer text: 34 characters for the timers header against 21 for the
// settings header. Together with the shared view place, this keeps the fixed size window from
// resizing when the views change.
void frmLogger::build() {
    header_ = Display("txtHeader", QString(),
                      kSettingsHeader.size() > kTimersHeader.size() ? kSettingsHeader : kTimersHeader, this);
    header_->setText(kSettingsHeader);
    header_->setAccessibleName(QStringLiteral("View"));

    // The two views share one place, so the window keeps its size as they change.
    views_ = new QStackedWidget(this);
    settingsView_ = buildSettings();
    timersView_ = buildTimers();
    views_->addWidget(settingsView_);
    views_->addWidget(timersView_);
    // The sample listing exists for the block replies; the window itself never shows it.
    logs_ = new QListWidget(this);
    logs_->setObjectName(QStringLiteral("lstLogs"));
    logs_->hide();

    // The three module buttons start disabled; load enables them only when the session is online.
    rams_ = NamedButton(QStringLiteral("Read &Timers"), "cmdRams", this);
    startLog_ = NamedButton(QStringLiteral("&Start Logger"), "cmdStartLog", this);
    SetBackColour(startLog_, kOffColour);
    getLog_ = NamedButton(QStringLiteral("&Read Log"), "cmdGetlog", this);
    getLog_->setToolTip(QStringLiteral("Download the data log"));
    for (QPushButton* b : {rams_, startLog_, getLog_}) {
        b->setEnabled(false);
        // Enter in a field must not talk to the module: only a deliberate press does.
        b->setAutoDefault(false);
    }
    const OkCancel okCancel = OkCancelButtons(this);
    ok_ = okCancel.ok;
    cancel_ = okCancel.cancel;
    connect(ok_, &QPushButton::clicked, this, &frmLogger::cmdOK_Click);

    // The status line: setStatus shows it, and it is hidden again by the flasher or at the end of
    // a start or stop.
    warn_ = new QLabel(this);
    warn_->setObjectName(QStringLiteral("lblWarn"));
    warn_->hide();
    flasher_ = new QTimer(this);
    flasher_->setObjectName(QStringLiteral("tmrFlasher"));
    // tmrFlasher_Timer stops the timer on its first timeout, so it fires once per start in load:
    // 3000 ms after an online open it hides the status line.
    flasher_->setInterval(3000);
    connect(flasher_, &QTimer::timeout, this, &frmLogger::tmrFlasher_Timer);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(rams_);
    buttons->addWidget(startLog_);
    buttons->addWidget(getLog_);
    buttons->addStretch(1);
    buttons->addWidget(okCancel.row);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(header_);
    outer->addWidget(views_);
    outer->addWidget(logs_);
    outer->addWidget(warn_);
    outer->addLayout(buttons);
    // The window takes its layout's size and cannot be resized. The views share one place and the
    // display boxes are sized for their widest text so that this size never needs to change.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The clears_ entries were made by buildTimers, which runs before this point; without that
    // order the loop below would pass null buttons.
    SendButtons({rams_, startLog_, getLog_});
    // Each Clear sends its timer's clearing to the module at once.
    for (QPushButton* clear : clears_) SendButtons({clear});
    connect(rams_, &QPushButton::clicked, this, &frmLogger::cmdRams_Click);
    connect(startLog_, &QPushButton::clicked, this, &frmLogger::cmdStartLog_Click);
    connect(getLog_, &QPushButton::clicked, this, &frmLogger::cmdGetlog_Click);
}

QWidget* frmLogger::buildSettings() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("fraLogger"));

    auto* interval = new QGroupBox(QStringLiteral("Logging Interval"), view);
    interval->setObjectName(QStringLiteral("Frame5"));
    interval->setToolTip(QStringLiteral("Sets the sample and accumulating times for analog and temperature logging"));
    // Builds one time frame: an interval field limited to the logger interval range, a unit list,
    // and a read-only run length box. The caller's pointer members are filled through references.
    const auto timeFrame = [&](const char* name, const QString& title, BoundedField*& field, const char* upDown,
                               const char* text, const QString& tip, QComboBox*& unit, const char* unitName,
                               const QStringList& units, QLineEdit*& run, const char* runName,
                               const QString& fieldLabel, const QString& unitLabel) {
        auto* frame = new QGroupBox(title, interval);
        frame->setObjectName(QString::fromLatin1(name));
        BoundedField::Limits limits;
        limits.min = LOGGER_INTERVAL_MIN;
        limits.max = LOGGER_INTERVAL_MAX;
        // At most two characters can be typed into the interval field.
        limits.maxLength = 2;
        field = new BoundedField(upDown, text, limits, frame);
        field->SetToolTips(tip);
        unit = NamedList(unitName, units, "Select the basic sampling interval type", frame);
        unit->setAccessibleName(unitLabel);
        // Sized for the longest run length a 32-bit second count can give, so the frame never
        // widens as the run length changes.
        run = Display(runName, kRunLengthTip, LongestRunLength(), frame);
        auto* grid = new QGridLayout(frame);
        AddFieldRow(grid, 0, fieldLabel, field);
        grid->addWidget(unit, 0, 2);
        auto* runLabel = BuddyLabel(QStringLiteral("Run length:"), run, frame);
        grid->addWidget(runLabel, 1, 0);
        grid->addWidget(run, 1, 1, 1, 2);
        return frame;
    };
    // The stored unit is the list index (see takeForm), so 1 means Minutes for the sample time but
    // Hours for the min/max time.
    QGroupBox* sampleFrame = timeFrame("fraSampleTime", QStringLiteral("Sample Time"), sampleInterval_,
                                       "updSampleInterval", "txtSampleInterval", QStringLiteral("Adjust sample rate"),
                                       sampleType_, "cboSampleType",
                                       {QStringLiteral("Seconds"), QStringLiteral("Minutes"), QStringLiteral("Hours")},
                                       sampleRun_, "txtNumOfSamples", QStringLiteral("Sam&ple every:"),
                                       QStringLiteral("Sample time unit"));
    QGroupBox* minMaxFrame = timeFrame(
        "fraMinMaxTime", QStringLiteral("Min/Max Time"), accInterval_, "updAccInterval", "txtAccInterval",
        QStringLiteral("Adjust accumulative interval for min and max calculation"), accumType_, "cboAccumType",
        {QStringLiteral("Minutes"), QStringLiteral("Hours")}, minMaxRun_, "txtNumOfMinMax",
        QStringLiteral("&Min/Max every:"), QStringLiteral("Min/max time unit"));
    auto* intervalRow = new QHBoxLayout(interval);
    intervalRow->addWidget(sampleFrame);
    intervalRow->addWidget(minMaxFrame);

    QGroupBox* contacts = ChannelRow(QStringLiteral("Contact Inputs"),
                                     QStringLiteral("Check an input to enable event on/off logging"),
                                     "chkInputChannels", QStringLiteral("Log contact input"), inputs_, view);
    contacts->setObjectName(QStringLiteral("Frame1"));
    QGroupBox* analogs = ChannelRow(QStringLiteral("Analog Inputs"), QStringLiteral("Check an input to enable logging"),
                                    "chkAnalogChannels", QStringLiteral("Log analog input"), analogs_, view);
    analogs->setObjectName(QStringLiteral("Frame2"));
    QGroupBox* temps = ChannelRow(QStringLiteral("Temperature Inputs"),
                                  QStringLiteral("Check an input to enable logging"), "chkTemperatureChannels",
                                  QStringLiteral("Log temperature input"), temperatures_, view);
    temps->setObjectName(QStringLiteral("Frame3"));

    auto* system = new QGroupBox(QStringLiteral("System"), view);
    system->setObjectName(QStringLiteral("Frame4"));
    autoRun_ = NamedCheckBox(QStringLiteral("Power &up run"), "chkAutoRun", system);
    autoRun_->setToolTip(QStringLiteral("When checked the data logger automatically starts at power up"));
    airtime_ = NamedCheckBox(QStringLiteral("Log &airtime"), "chkLogAirtime", system);
    airtime_->setToolTip(QStringLiteral(
        "Enables the logging ofaccumulated Carrier detection time using an external carrier detect signal"));
    rollOver_ = NamedCheckBox(QStringLiteral("Log r&ollover"), "chkLogRollOver", system);
    rollOver_->setToolTip(
        QStringLiteral("When checked log will wrap around when full. Unchecked, log will fill and stop."));
    auto* systemColumn = new QVBoxLayout(system);
    for (QCheckBox* c : {autoRun_, airtime_, rollOver_}) systemColumn->addWidget(c);

    // The value is the min/max share in percent and the samples get the rest: a value of 30 shows
    // Samples 70% and MinMax 30%.
    slider_ = new QSlider(Qt::Vertical, view);
    slider_->setObjectName(QStringLiteral("Slider1"));
    slider_->setRange(0, 100);
    slider_->setToolTip(QStringLiteral("Adjust the ratio of samples versus min max logging"));
    // Samples at the top, as the share boxes read.
    slider_->setInvertedAppearance(true);
    // Sized for the widest share text, 100%.
    samplesShare_ = Display("txtSamples", QString(), PercentText(100), view);
    minMaxShare_ = Display("txtMinMax", QString(), PercentText(100), view);
    auto* allocation = new QGridLayout;
    QLabel* allocationLabel = BuddyLabel(QStringLiteral("&Buffer Allocation"), slider_, view);
    allocationLabel->setObjectName(QStringLiteral("Label2"));
    allocation->addWidget(allocationLabel, 0, 0, 1, 2);
    allocation->addWidget(slider_, 1, 0, 4, 1);
    allocation->addWidget(BuddyLabel(QStringLiteral("Samples"), samplesShare_, view), 1, 1);
    allocation->addWidget(samplesShare_, 2, 1);
    allocation->addWidget(BuddyLabel(QStringLiteral("MinMax"), minMaxShare_, view), 3, 1);
    allocation->addWidget(minMaxShare_, 4, 1);

    hint_ = new QPlainTextEdit(view);
    hint_->setObjectName(QStringLiteral("txtHintPoller"));
    hint_->setReadOnly(true);
    hint_->setAccessibleName(QStringLiteral("Hint"));
    // Tab moves on to the next control instead of going into the text.
    hint_->setTabChangesFocus(true);
    QStringList hint;
    for (const char* line : kHintLines) hint << QString::fromLatin1(line);
    hint_->setPlainText(hint.join(QLatin1Char('\n')));
    // The lines are broken where they should be; wrapping them again would break them twice.
    hint_->setLineWrapMode(QPlainTextEdit::NoWrap);
    int widest = 0;
    for (const char* line : kHintLines)
        widest = std::max(widest, hint_->fontMetrics().horizontalAdvance(QString::fromLatin1(line)));
    // The widest line plus the document margin and frame on both sides, plus room for a vertical
    // scroll bar, so no line is cut even when that bar shows.
    hint_->setMinimumWidth(widest + 2 * int(hint_->document()->documentMargin()) + hint_->frameWidth() * 2 +
                           hint_->verticalScrollBar()->sizeHint().width());
    // One line spacing for each hint line, plus margins, frame and a horizontal scroll bar's
    // height, so all lines show without scrolling.
    hint_->setMinimumHeight(hint_->fontMetrics().lineSpacing() * int(std::size(kHintLines)) +
                            2 * int(hint_->document()->documentMargin()) + hint_->frameWidth() * 2 +
                            hint_->horizontalScrollBar()->sizeHint().height());

    auto* channels = new QVBoxLayout;
    channels->addWidget(contacts);
    channels->addWidget(analogs);
    channels->addWidget(temps);
    auto* middle = new QHBoxLayout;
    middle->addLayout(channels, 1);
    middle->addWidget(system);
    middle->addLayout(allocation);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(interval);
    column->addLayout(middle);
    column->addWidget(hint_);

    // Intervals, units and the analog and temperature boxes feed the run lengths. The contact
    // input boxes are not connected, so they never change them.
    for (BoundedField* f : {sampleInterval_, accInterval_})
        connect(f, &BoundedField::valueChanged, this, [this] { RecalcRunLengths(); });
    for (QComboBox* c : {sampleType_, accumType_})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { RecalcRunLengths(); });
    for (int s = 0; s < 8; ++s)
        for (QCheckBox* c : {analogs_[s], temperatures_[s]})
            connect(c, &QCheckBox::toggled, this, [this] { RecalcRunLengths(); });
    // Also while loading: the share boxes show the loaded split.
    connect(slider_, &QSlider::valueChanged, this, [this] { ShowSliderSplit(); });
    return view;
}

QWidget* frmLogger::buildTimers() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("fraRams"));
    // One timer row: timer k gets a read-only box, a label and a Clear button that passes k to
    // cmdClear_Click. Index 0 is the air time and indexes 1 to 8 are the contact inputs.
    const auto row = [this](QGridLayout* grid, int r, int k, const QString& label, const QString& tip,
                            const QString& what, QWidget* parent) {
        // The Latin-1 copy of the name lives until the end of this statement, which is as long as
        // Display uses it.
        timers_[k] = Display(Indexed("txtRams", k).toLatin1().constData(), tip, LongestRunLength(), parent);
        QLabel* name = BuddyLabel(label, timers_[k], parent);
        name->setObjectName(Indexed("lblRams", k));
        clears_[k] = NamedButton(QStringLiteral("Clear"), Indexed("cmdClear", k).toLatin1().constData(), parent);
        clears_[k]->setToolTip(QStringLiteral("Click to clear time"));
        clears_[k]->setAccessibleName(QStringLiteral("Clear ") + what);
        clears_[k]->setAutoDefault(false);
        grid->addWidget(name, r, 0);
        grid->addWidget(timers_[k], r, 1);
        grid->addWidget(clears_[k], r, 2);
        connect(clears_[k], &QPushButton::clicked, this, [this, k] { cmdClear_Click(k); });
    };
    auto* airGrid = new QGridLayout;
    row(airGrid, 0, 0, QStringLiteral("Air time:"), QStringLiteral("The accumulated airtime in DDDDD:HH:MM:SS format"),
        QStringLiteral("air time"), view);
    auto* contacts = new QGroupBox(QStringLiteral("Contact Inputs"), view);
    contacts->setObjectName(QStringLiteral("fraContactChans"));
    auto* contactGrid = new QGridLayout(contacts);
    for (int k = 1; k <= 8; ++k)
        row(contactGrid, k - 1, k, QStringLiteral("Contact Input %1:").arg(k),
            QStringLiteral("Contact input accumulated time in DDDDD:HH:MM:SS format"),
            QStringLiteral("contact input %1").arg(k), contacts);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(airGrid);
    column->addWidget(contacts);
    column->addStretch(1);
    return view;
}

// loading_ keeps each control's change signal from running RecalcRunLengths: otherwise takeForm
// would copy a half-loaded form back into settings_ and overwrite values not yet shown.
// ShowSliderSplit then works the run lengths out once, from the whole loaded form.
void frmLogger::load() {
    loading_ = true;
    settings_ = TakeLoggerSettings(config());
    sampleInterval_->SetValue(settings_.SampleInterval);
    accInterval_->SetValue(settings_.AccInterval);
    // A unit the list has no item for stays as stored until one is chosen.
    SelectListed(sampleType_, settings_.SampleUnit);
    SelectListed(accumType_, settings_.AccUnit);
    airtime_->setChecked(settings_.LogAirtime);
    rollOver_->setChecked(settings_.LogRollOver);
    autoRun_->setChecked(settings_.AutoRun);
    slider_->setValue(settings_.Ratio);
    // A temperature input that is not offered is disabled and unchecked, whatever the settings
    // hold. The next takeForm then stores it as off: with offered 0x0F and Temperatures 0x30, both
    // boxes stay unchecked and Temperatures becomes 0.
    const uint8_t offered = OfferedTemperatureInputs();
    for (int s = 0; s < 8; ++s) {
        analogs_[s]->setChecked(settings_.Analogs & (1 << s));
        inputs_[s]->setChecked(settings_.Inputs & (1 << s));
        const bool fitted = offered & (1 << s);
        temperatures_[s]->setEnabled(fitted);
        temperatures_[s]->setChecked(fitted && (settings_.Temperatures & (1 << s)));
    }
    loading_ = false;
    ShowSliderSplit();

    // Only while the session is online: the window shows whether the logger runs, enables the
    // module buttons, and starts the timer that hides the status line again.
    if (session().Online == 1) {
        showRunning();
        setStatus(loggerData().LoggerRunning ? QStringLiteral("Logger is running")
                                             : QStringLiteral("Logger is stopped"));
        for (QPushButton* b : {startLog_, getLog_, rams_}) b->setEnabled(true);
        flasher_->start();
    }
}

// Every setting is taken from the form, except a unit whose list has nothing selected (index -1);
// that unit keeps the value it was loaded with.
void frmLogger::takeForm() {
    settings_.SampleInterval = int(sampleInterval_->Value());
    if (sampleType_->currentIndex() >= 0) settings_.SampleUnit = sampleType_->currentIndex();
    settings_.AccInterval = int(accInterval_->Value());
    if (accumType_->currentIndex() >= 0) settings_.AccUnit = accumType_->currentIndex();
    settings_.LogAirtime = airtime_->isChecked();
    settings_.LogRollOver = rollOver_->isChecked();
    settings_.AutoRun = autoRun_->isChecked();
    settings_.Ratio = slider_->value();
    settings_.Inputs = Mask(inputs_);
    settings_.Analogs = Mask(analogs_);
    settings_.Temperatures = Mask(temperatures_);
}

// Shows a sample time raised by raiseSampleTimeToSleepTime. Without loading_, SetValue's change
// signal would reach takeForm while the list still held the old unit, and that old unit would
// overwrite the raised one in settings_ before SelectListed ran.
void frmLogger::showSampleTime() {
    loading_ = true;
    sampleInterval_->SetValue(settings_.SampleInterval);
    SelectListed(sampleType_, settings_.SampleUnit);
    loading_ = false;
    RecalcRunLengths();
}

// Runs on every slider change, including during load, so the share boxes always match the slider;
// RecalcRunLengths itself waits until loading is over.
void frmLogger::ShowSliderSplit() {
    samplesShare_->setText(PercentText(100 - slider_->value()));
    minMaxShare_->setText(PercentText(slider_->value()));
    RecalcRunLengths();
}

// Takes the form first, so the run lengths and capacity_ always reflect what the controls show,
// not what was last stored.
void frmLogger::RecalcRunLengths() {
    if (loading_) return;
    takeForm();
    const RunLengths r = LoggerRunLengths(settings_);
    capacity_ = r.capacity;
    sampleRun_->setText(FormatRunLength(r.SampleSeconds));
    minMaxRun_->setText(FormatRunLength(r.MinMaxSeconds));
}

void frmLogger::storeLoggerSettings() {
    takeForm();
    PutLoggerSettings(settings_, config());
}

// When CheckFocusedField returns false, nothing is stored and the window stays open. If the sample
// time had to be raised, the window also stays open, showing the raised time.
void frmLogger::cmdOK_Click() {
    if (!CheckFocusedField(this)) return;
    RecalcRunLengths();
    storeLoggerSettings();
    if (!raiseSampleTimeToSleepTime()) accept();
}

// Returns true when the caller must not touch the window again. If the window was closed during
// the command, done deferred its deletion to here. If the command failed, the window closes.
bool frmLogger::leftAfterCommand(bool failed) {
    if (closeAfterCommand_) {
        // Closed while the command ran: nothing more to show.
        deleteLater();
        return true;
    }
    if (failed) {
        // The link has said why; a window that lost its module has nothing to offer.
        done(Rejected);
        return true;
    }
    return false;
}

// Returns true when the configuration's sleep time forced a longer sample time. The raised value
// is then already stored, the user has been told why, and the form shows it.
bool frmLogger::raiseSampleTimeToSleepTime() {
    const SleepCheck check = CheckSampleVsSleepTime(settings_, config());
    if (!check.raised) return false;
    // Stored at once, so the configuration already holds the time the window shows.
    PutLoggerSettings(settings_, config());
    WindowMsgBox(this, check.message, vbOKOnly, AppTitle());
    showSampleTime();
    return true;
}

// The sample time comes from the configuration as stored, not from the form. The now function is
// passed to ReadLoggerLogs rather than read here.
void frmLogger::cmdGetlog_Click() {
    // A command of its own: given while another runs or asks, it waits its turn.
    const WindowCommand command(this, [this] { cmdGetlog_Click(); });
    if (command.Waits()) return;
    const uint8_t sampleTime = static_cast<uint8_t>(SystemValue(config(), SAMPLE_TIME));
    const auto now = [] { return fileClock() ? fileClock()() : QDateTime::currentDateTime(); };
    const LogReadOutcome outcome =
        WhileBusy(this, busy_, [&] { return ReadLoggerLogs(DataFolderPath(), sampleTime, now); });
    // The report is made before leftAfterCommand deletes the window. It goes to the main window
    // when one exists, otherwise to a plain message box.
    if (closeAfterCommand_) {
        // The read went on without its window: what came of it is not lost with it.
        const QString report = LogReadReport(outcome, ReportTo::MainWindow);
        if (frmMain* main = MainForm())
            main->ReportOutcome(report, vbOKOnly + LogReadReportIcon(outcome));
        else
            MsgBox(report, vbOKOnly + LogReadReportIcon(outcome), AppTitle());
    }
    if (leftAfterCommand(false)) return;
    const QString report = LogReadReport(outcome);
    // A failed or cancelled read closes the window after saying why; an empty log or a completed
    // read leaves it open.
    switch (outcome.result) {
    case LogReadOutcome::Empty: WindowMsgBox(this, report, vbOKOnly + vbInformation, AppTitle()); break;
    case LogReadOutcome::Done:
        if (!report.isEmpty()) WindowMsgBox(this, report, vbOKOnly + LogReadReportIcon(outcome), AppTitle());
        break;
    case LogReadOutcome::Failed:
    case LogReadOutcome::Cancelled:
        WindowMsgBox(this, report, vbOKOnly + vbExclamation, AppTitle());
        done(Rejected);
        break;
    }
}

// The button switches between the two views. Going back to the settings sends nothing. Going to
// the timers reads them from the module, and they are shown only when the read completes; on
// failure the window closes.
void frmLogger::cmdRams_Click() {
    // A command of its own: given while another runs or asks, it waits its turn.
    const WindowCommand command(this, [this] { cmdRams_Click(); });
    if (command.Waits()) return;
    if (views_->currentWidget() == timersView_) {
        views_->setCurrentWidget(settingsView_);
        header_->setText(kSettingsHeader);
        rams_->setText(QStringLiteral("Read &Timers"));
        return;
    }
    views_->setCurrentWidget(timersView_);
    header_->setText(kTimersHeader);
    rams_->setText(QStringLiteral("Show &Config"));
    const LoggerStep step = WhileBusy(this, busy_, [] { return ReadLoggerTimers(); });
    if (!leftAfterCommand(step != LoggerStep::Done)) ShowRams();
}

// Nine timers: index 0 is the air time and indexes 1 to 8 are the contact inputs, as buildTimers
// laid them out.
void frmLogger::ShowRams() {
    for (int k = 0; k < 9; ++k) timers_[k]->setText(FormatRunLength(loggerData().LoggerTimers[k]));
}

void frmLogger::cmdClear_Click(int index) {
    // A command of its own: given while another runs or asks, it waits its turn.
    const WindowCommand command(this, [this, index] { cmdClear_Click(index); });
    if (command.Waits()) return;
    // Nothing is sent unless the user answers Yes.
    if (WindowMsgBox(this, QStringLiteral("Clear timer, are you sure?"), vbYesNo + vbQuestion,
                     QStringLiteral("Clear timer")) != vbYes)
        return;
    const LoggerStep step = WhileBusy(this, busy_, [index] { return ClearLoggerTimer(index); });
    // The others as just read back, so the window shows what the module now holds.
    if (!leftAfterCommand(step != LoggerStep::Done)) ShowRams();
}

// The settings are stored first, so the configuration holds the form even when the user then
// declines. While the logger runs, the button stops it after a Yes. Otherwise it needs at least
// one input to log, a sample time that did not have to be raised, and a Yes to clearing the
// buffers. Status texts from the step show in the status line, which is hidden again at the end.
void frmLogger::cmdStartLog_Click() {
    // A command of its own: given while another runs or asks, it waits its turn.
    const WindowCommand command(this, [this] { cmdStartLog_Click(); });
    if (command.Waits()) return;
    storeLoggerSettings();
    const auto status = [this](const QString& text) { setStatus(text); };
    LoggerStep step = LoggerStep::Done;
    if (loggerData().LoggerRunning) {
        if (WindowMsgBox(this, QStringLiteral("Are you sure you want to stop the data logger?"),
                         vbYesNo + vbQuestion, QStringLiteral("Stopping data logger...")) != vbYes) {
            warn_->hide();
            return;
        }
        step = WhileBusy(this, busy_, [&] { return StopLogger(status); });
    } else {
        // All three masks empty means nothing to log; the system options, such as airtime logging,
        // do not count as inputs here.
        if (settings_.Inputs == 0 && settings_.Analogs == 0 && settings_.Temperatures == 0) {
            WindowMsgBox(this, QStringLiteral("No inputs have been enabled for logging - cannot start"), vbOKOnly,
                         AppTitle());
            warn_->hide();
            return;
        }
        // A raised sample time ends the command: the user sees the new time and must press Start
        // again.
        if (raiseSampleTimeToSleepTime()) return;
        // Starting reformats the whole logger memory, whatever the split: both logs go.
        const QString clears =
            QStringLiteral("Starting the data logger will clear the sample and min/max buffers. Continue?");
        if (WindowMsgBox(this, clears, vbYesNo + vbQuestion, AppTitle()) != vbYes) {
            warn_->hide();
            return;
        }
        step = WhileBusy(this, busy_, [&] { return StartLogger(status); });
    }
    if (leftAfterCommand(step != LoggerStep::Done)) return;
    showRunning();
    warn_->hide();
}

// The button names the action it will take, and its colour shows whether the logger runs.
void frmLogger::showRunning() {
    const bool running = loggerData().LoggerRunning;
    startLog_->setText(running ? QStringLiteral("&Stop Logger") : QStringLiteral("&Start Logger"));
    SetBackColour(startLog_, running ? kActiveColour : kOffColour);
}

void frmLogger::setStatus(const QString& text) {
    warn_->setText(text);
    warn_->show();
}

// Stopping the timer here makes each start in load hide the status line only once.
void frmLogger::tmrFlasher_Timer() {
    warn_->hide();
    flasher_->stop();
}

// Records are four bytes each, from byte 9 of the frame. The count is rounded half to even, and
// the loop guard keeps each record's last byte, 12 + 4i, below Length(). Length 21: (21 - 9) / 4 =
// 3 records, bytes 9 to 20. Length 19: 2.5 rounds to 2. Length 23: 3.5 rounds to 4, but the guard
// stops after 3, since 24 is not below 23. Frames shorter than 9 bytes list nothing.
void frmLogger::ShowSampleLog(const QByteArray& RxBuffer) {
    const RxFrame f(RxBuffer);
    const int length = f.Length();
    if (length < 9) return;
    const int n = int(std::nearbyint((length - 9) / 4.0));
    SampleClock clock(loggerData().LoggerStartTime, static_cast<uint8_t>(SystemValue(config(), SAMPLE_TIME)));
    for (int i = 0; i < n && 12 + 4 * i < length; ++i) {
        SampleRecord r;
        for (int b = 0; b < 4; ++b) r.Bytes[b] = f[9 + 4 * i + b];
        logs_->addItem(SampleListLine(r, clock.Apply(r.Serial())));
    }
}

// The flasher is stopped first so its timeout cannot reach a window that is closing. The instance
// is released at once, so Run opens a new window even while this one waits for its command to
// return.
void frmLogger::done(int result) {
    flasher_->stop();
    QDialog::done(result);
    if (instance == this) instance.clear();
    if (busy_) {
        // The command still runs on this window's stack: the window goes once it returns.
        closeAfterCommand_ = true;
        return;
    }
    deleteLater();
}

} // namespace korvel
