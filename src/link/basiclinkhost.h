// A LinkHost without widgets: real timers driving the link ticks, panel texts kept in
// memory. Used until a main window installs itself, and by tests.
#pragma once

#include "link/linkhost.h"
#include "link/linktimerset.h"

#include <QObject>
#include <QTimer>

namespace korvel {

class BasicLinkHost : public QObject, public LinkHost {
    Q_OBJECT
public:
    explicit BasicLinkHost(QObject* parent = nullptr);
    void SetPanelText(int panel, const QString& text) override;
    QString PanelText(int panel) const override;
    void SetTimerEnabled(LinkTimer t, bool on) override;
    bool TimerEnabled(LinkTimer t) const override;
    void SetTimerInterval(LinkTimer t, int ms) override { timers_.Timer(t).setInterval(ms); }
    int TimerInterval(LinkTimer t) const override { return timers_.Interval(t); }
    QTimer& Timer(LinkTimer t) { return timers_.Timer(t); }

private:
    QString panels_[5];
    LinkTimerSet timers_;
};

} // namespace korvel
