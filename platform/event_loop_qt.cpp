/*
 * Implements EventLoop on Qt objects parented to this QObject: each watch is a QSocketNotifier and
 * each delayed call a single-shot QTimer, kept in two maps keyed by ids from one shared counter.
 * Removal goes through deleteLater, so an object whose signal is being delivered is not destroyed
 * under it.
 */
#include "platform/event_loop_qt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

QtEventLoop::QtEventLoop(QObject* parent) : QObject(parent) {}

QtEventLoop::~QtEventLoop() {
    for (auto& [id, n] : watches_)
        delete n;
    for (auto& [id, t] : timers_)
        delete t;
}

EventLoop::Id QtEventLoop::WatchReadable(int fd, std::function<void()> callback) {
    const Id id = next_++;
    auto* n = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, this, [cb = std::move(callback)] { cb(); });
    watches_[id] = n;
    return id;
}

void QtEventLoop::Unwatch(Id id) {
    auto it = watches_.find(id);
    if (it == watches_.end())
        return;
    // It may be the notifier whose signal is being delivered right now.
    it->second->setEnabled(false);
    it->second->disconnect();
    it->second->deleteLater();
    watches_.erase(it);
}

EventLoop::Id QtEventLoop::After(int ms, std::function<void()> callback) {
    const Id id = next_++;
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    connect(t, &QTimer::timeout, this, [this, id, cb = std::move(callback)] {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        it->second->deleteLater();
        // The entry is erased before the callback runs, so a callback that cancels its own id or
        // starts a new After finds it gone.
        timers_.erase(it);
        // The callback lives in the connection of a timer now deleted later;
        // a copy keeps it alive while it runs.
        auto run = cb;
        run();
    });
    timers_[id] = t;
    // A negative delay is treated as 0.
    t->start(ms < 0 ? 0 : ms);
    return id;
}

void QtEventLoop::Cancel(Id id) {
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    it->second->stop();
    it->second->disconnect();
    it->second->deleteLater();
    timers_.erase(it);
}

void QtEventLoop::PostFromAnyThread(std::function<void()> callback) {
    // A queued invocation on this object runs the callback from the loop of this object's thread,
    // whichever thread posts it.
    QMetaObject::invokeMethod(this, [cb = std::move(callback)] { cb(); }, Qt::QueuedConnection);
}

QtEventLoop& GuiLoop() {
    // Parented to the application, so it is deleted with it.
    static QtEventLoop* loop = new QtEventLoop(QCoreApplication::instance());
    return *loop;
}
