#include "app/close_on_request.h"

#include <QWidget>

#include "platform/event_loop_qt.h"

namespace {

// How often a closing window is looked at: it closes when its run has ended.
constexpr int kClosedCheckMs = 50;

}  // namespace

CloseOnRequest::CloseOnRequest(QWidget& window, std::function<void()> quit)
    : window_(window),
      quit_(std::move(quit)),
      watch_(GuiLoop(), [this](int count) { Requested(count); }) {
    closed_.setInterval(kClosedCheckMs);
    QObject::connect(&closed_, &QTimer::timeout, &window_, [this] {
        if (window_.isVisible())
            return;
        closed_.stop();
        quit_();
    });
}

void CloseOnRequest::Requested(int count) {
    if (count > 1) {
        closed_.stop();
        quit_();
        return;
    }
    window_.close();
    closed_.start();
}
