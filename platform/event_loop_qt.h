// The window's event loop as an EventLoop: descriptors through
// QSocketNotifier, times through QTimer, all on the GUI thread.
#pragma once

#include <QObject>
#include <map>

#include "platform/event_loop.h"

class QSocketNotifier;
class QTimer;

class QtEventLoop : public QObject, public EventLoop {
public:
    explicit QtEventLoop(QObject* parent = nullptr);
    ~QtEventLoop() override;

    Id WatchReadable(int fd, std::function<void()> callback) override;
    void Unwatch(Id id) override;
    Id After(int ms, std::function<void()> callback) override;
    void Cancel(Id id) override;
    void PostFromAnyThread(std::function<void()> callback) override;

private:
    Id next_ = 1;
    std::map<Id, QSocketNotifier*> watches_;
    std::map<Id, QTimer*> timers_;
};

// The loop of the program's GUI thread, made on first use.
QtEventLoop& GuiLoop();
