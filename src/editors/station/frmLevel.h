// The FFSK level test: keys the local module's transmitter with a test tone so that the
// technician can set the FFSK transmit level while measuring it. The chosen level is
// stored in the configuration by OK.
#pragma once

#include "editors/station/leveltest.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace korvel {

class frmLevel : public QDialog {
    Q_OBJECT
public:
    // Shows the configured level (the load handler); the transmitter is not keyed.
    explicit frmLevel(QWidget* owner);

    // The window's result: closed, the level stored by OK, or ended by a failed command
    // (the link failed or the module refused), which ends the caller's dialog as well.
    enum Result { Closed = QDialog::Rejected, Stored = QDialog::Accepted, Failed = 2 };
    // Shows the single instance modal over owner until it is closed, and returns its
    // result (Closed when it was open already).
    static int Run(QWidget* owner);

    QSlider* Slider1() const { return slider_; }
    QPushButton* cmdKeyTx() const { return keyTx_; }
    QLabel* lblWarn() const { return warn_; }
    QPushButton* cmdOK() const { return ok_; }
    QTimer* tmrTest() const { return timer_; }
    // The transmitter is keyed by this window.
    bool PttOn() const { return pttOn_; }

    // The handlers, as the controls and the timer run them.
    void cmdKeyTx_Click();
    void Slider1_Change();
    void tmrTest_Timer();
    void cmdOK_Click();
    // The close box and Esc: the level is not stored, but a transmitter the test keyed
    // is switched off and processes it stopped are restarted, as OK does. While a
    // command is on the line the close waits for that step to end; keying then goes no
    // further.
    void reject() override;

private:
    void build();
    LevelTestEnd whileBusy(const std::function<LevelTestEnd()>& sequence);
    void keyTransmitter();
    void releaseTransmitter();
    void showKeyed(bool keyed, const QString& caption);
    void showStage(LevelTestStage stage);
    // A command failed: the test ends here, after saying how a module the test had
    // to put back was left, and the window closes as Failed. A borrower's failure is
    // said in the window instead, which closes as Failed once the person closes it.
    void endAfterFailure(const LevelTestEnd& end);
    // OK and the close: the module is put back; false when the put-back did not go whole.
    bool putBack();
    // False when the window says it: the test ran on a link lent to it, and may not put
    // a box over the question of the job that lent it.
    bool sayInABox(const LevelTestEnd& end);
    void closeIfAsked();

    QSlider* slider_ = nullptr;
    QPushButton* keyTx_ = nullptr;
    QLabel* warn_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer* timer_ = nullptr;

    bool pttOn_ = false;
    // From the stop of the processes until their restart the module is held by this
    // test (its transmitter may still be keyed after the time limit): closing restarts it.
    bool moduleHeld_ = false;
    bool busy_ = false;
    // The close box or Esc was pressed while a command was on the line.
    bool closeAsked_ = false;
    // The test ended by a failure that the window says: it closes as Failed.
    bool failed_ = false;
    int txTimerTicks_ = 0;
};

} // namespace korvel
