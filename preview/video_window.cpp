#include "preview/video_window.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace {

// A sink that can be opened now, or null. Opening it once (the ready state)
// shows whether it reaches its device: an X sink without an X server, or
// the XVideo sink on a server without the XVideo extension, does not.
GstElement* TrySink(const char* factory) {
    GstElement* sink = gst_element_factory_make(factory, "video-output");
    if (!sink)
        return nullptr;
    gst_object_ref_sink(sink);
    const GstStateChangeReturn r = gst_element_set_state(sink, GST_STATE_READY);
    gst_element_set_state(sink, GST_STATE_NULL);
    if (r == GST_STATE_CHANGE_FAILURE) {
        gst_object_unref(sink);
        return nullptr;
    }
    return sink;
}

void SetIfPresent(GstElement* e, const char* property, gboolean value) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), property))
        g_object_set(e, property, value, nullptr);
}

}  // namespace

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

TVideoWindow::~TVideoWindow() {
    SetFilterGraph(nullptr);
}

void TVideoWindow::SetFilterGraph(TFilterGraph* graph) {
    if (graph == graph_)
        return;
    if (graph_) {
        TFilterGraph* old = graph_;
        graph_ = nullptr;
        old->RemoveListener(this);
        old->RemoveOwnedFilter(this);
    }
    graph_ = graph;
    if (graph_) {
        graph_->AddListener(this);
        graph_->AddOwnedFilter(this);
    }
}

void TVideoWindow::GraphGone() {
    graph_ = nullptr;
}

std::string TVideoWindow::FilterName() const {
    return objectName().toStdString();
}

// ---- the sink ------------------------------------------------------------------------

void TVideoWindow::FilterStageChanged(TFilterStage stage) {
    switch (stage) {
        case TFilterStage::Adding: {
            overlay_ = false;
            handleGiven_ = false;
            overlaySink_ = nullptr;
            noPictureReason_.clear();
            // Only an X display lets another client draw into our window.
            const QString platform = QGuiApplication::platformName();
            if (platform == QLatin1String("xcb")) {
                for (const char* factory : {"xvimagesink", "ximagesink"}) {
                    if ((sink_ = TrySink(factory)) != nullptr) {
                        overlay_ = GST_IS_VIDEO_OVERLAY(sink_);
                        break;
                    }
                }
                if (!sink_)
                    noPictureReason_ = QStringLiteral(
                        "No picture: the preview needs GStreamer's X video output "
                        "(gstreamer1.0-x), which is not installed.");
            } else if (platform != QLatin1String("offscreen")) {
                // Offscreen (the tests) nobody looks; elsewhere the user does.
                noPictureReason_ =
                    QStringLiteral("No picture: the preview shows pictures on an X display only.");
            }
            if (sink_ && overlay_) {
                overlaySink_ = sink_;
                // The picture fills the area; its aspect ratio is not kept.
                SetIfPresent(sink_, "force-aspect-ratio", FALSE);
                // Expose and resize come through Qt, not through the sink's own
                // X event handling.
                gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(sink_), FALSE);
            } else {
                if (sink_)
                    gst_object_unref(sink_);
                overlaySink_ = nullptr;
                sink_ = gst_element_factory_make("fakesink", "video-output");
                if (sink_) {
                    g_object_set(sink_, "sync", TRUE, nullptr);
                    gst_object_ref_sink(sink_);
                }
                overlay_ = false;
            }
            break;
        }
        case TFilterStage::Added:
            break;
        case TFilterStage::Removing:
            SetPictureShown(false);
            if (sink_)
                gst_element_set_state(sink_, GST_STATE_NULL);
            break;
        case TFilterStage::Removed:
            if (sink_)
                gst_object_unref(sink_);
            sink_ = nullptr;
            overlaySink_ = nullptr;
            overlay_ = false;
            handleGiven_ = false;
            break;
    }
}

// The sink learns our window before the file loads, so that even the first
// frame goes here and never into a window of the sink's own.
void TVideoWindow::GiveWindowHandle() {
    if (!overlaySink_)
        return;
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(overlaySink_),
                                        static_cast<guintptr>(winId()));
    handleGiven_ = true;
}

// On play, when the file has a picture (the sink is linked), the picture is
// shown here.
void TVideoWindow::PlaceWindow() {
    if (!sink_)
        return;
    GstPad* pad = gst_element_get_static_pad(sink_, "sink");
    const bool linked = pad && gst_pad_is_linked(pad);
    if (pad)
        gst_object_unref(pad);
    if (!linked)
        return;
    if (overlay_ && !handleGiven_)
        GiveWindowHandle();
    SetPictureShown(overlay_);
    // The file has a picture that cannot be drawn here: the pane says why.
    if (!overlay_ && !noPictureReason_.isEmpty())
        SetNotice(noPictureReason_);
}

void TVideoWindow::HandleControlEvent(TControlEvent event, int param) {
    switch (event) {
        case TControlEvent::FileRendering:
            SetPictureShown(false);
            SetNotice(QString());
            GiveWindowHandle();
            break;
        case TControlEvent::FileRendered:
            if (graph_ && !graph_->MissingPictureDecoder().empty())
                SetNotice(QStringLiteral("No picture: this file needs the %1, which is not installed.")
                              .arg(QString::fromStdString(graph_->MissingPictureDecoder())));
            break;
        case TControlEvent::Play:
            PlaceWindow();
            break;
        case TControlEvent::Stop:
            // A stopped pane is plain black, whatever was drawn over it.
            SetPictureShown(false);
            break;
        case TControlEvent::Activation:
            if (param == 0) {
                SetPictureShown(false);
                SetNotice(QString());
            }
            break;
        default:
            break;
    }
}

void TVideoWindow::HandleServiceEvent(int code, intptr_t, intptr_t) {}

// ---- painting --------------------------------------------------------------------------

// While the sink draws here Qt paints nothing into the window: it would paint
// over the picture. Otherwise the area is plain black.
void TVideoWindow::SetPictureShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    setAttribute(Qt::WA_PaintOnScreen, shown_);
    update();
}

void TVideoWindow::SetNotice(const QString& notice) {
    if (notice == notice_)
        return;
    notice_ = notice;
    setToolTip(notice_);
    setAccessibleDescription(notice_);
    update();
}

QPaintEngine* TVideoWindow::paintEngine() const {
    return shown_ ? nullptr : QWidget::paintEngine();
}

void TVideoWindow::paintEvent(QPaintEvent* event) {
    if (shown_) {
        if (overlaySink_)
            gst_video_overlay_expose(GST_VIDEO_OVERLAY(overlaySink_));
        return;
    }
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
    if (!notice_.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, notice_);
    }
}

// The picture follows the area's size: the sink takes the window's new size
// when asked to draw again, and the chain before it scales to that size
// (a sink that does not scale by itself asks for pictures of its window's size).
void TVideoWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!shown_ || !overlaySink_)
        return;
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(overlaySink_));
    if (GstPad* pad = gst_element_get_static_pad(overlaySink_, "sink")) {
        gst_pad_push_event(pad, gst_event_new_reconfigure());
        gst_object_unref(pad);
    }
    // While playing the next frame comes at the new size by itself; a paused
    // one is made again, once for a burst of resizes (a splitter drag).
    if (graph_ && graph_->GraphState() == TGraphState::Paused && !redrawPending_) {
        redrawPending_ = true;
        QTimer::singleShot(30, this, [this] {
            redrawPending_ = false;
            RedrawPausedFrame();
        });
    }
}

void TVideoWindow::RedrawPausedFrame() {
    if (!graph_ || !shown_ || graph_->GraphState() != TGraphState::Paused)
        return;
    int64_t position = 0;
    if (graph_->GetCurrentPosition(position))
        graph_->SetPositions(position, -1);
}

bool TVideoWindow::event(QEvent* event) {
    // A window made anew (a change of parent) is handed to the sink again.
    if (event->type() == QEvent::WinIdChange && handleGiven_) {
        handleGiven_ = false;
        if (internalWinId())
            GiveWindowHandle();
    }
    return QWidget::event(event);
}
