/*
 * Wraps one GStreamer playbin as a media graph that bound controls drive and listen to. Activate
 * builds the playbin, an audio sink (a device, or a timing-only fake sink), the video sink from
 * the first owned filter, and a bus sync handler; Deactivate undoes these in reverse. Bus messages
 * from streaming threads only trigger one posted Qt event; PumpEvents then drains them on the GUI
 * thread, first those RenderFile set aside in pending_, then the bus, and forwards the relevant
 * ones to listeners. The first error of each file becomes an EDirectShowException that names any
 * missing plugins. Positions cross the interface in 100 ns units and are multiplied or divided by
 * 100 at the GStreamer boundary.
 */
#include "preview/filter_graph.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "widgets/guarded.h"

// DeliverMessage passes the GstMessageType as the listener event code, so these constants must
// equal GStreamer's values.
static_assert(service_events::kEndOfStream == GST_MESSAGE_EOS);
static_assert(service_events::kError == GST_MESSAGE_ERROR);
static_assert(service_events::kWarning == GST_MESSAGE_WARNING);
static_assert(service_events::kStateChanged == GST_MESSAGE_STATE_CHANGED);
static_assert(service_events::kClockChanged == GST_MESSAGE_NEW_CLOCK);
static_assert(service_events::kDurationChanged == GST_MESSAGE_DURATION_CHANGED);
static_assert(service_events::kAsyncDone == GST_MESSAGE_ASYNC_DONE);

// ---- errors and volume ---------------------------------------------------------

std::string ServiceErrorMessage(const std::string& serviceText, int32_t code) {
    // Eight hex digits and the terminator fit easily in 16 bytes.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(code));
    // The service text is cut to 255 characters; e.g. "boom" with code 0x80040001 gives "boom
    // ($80040001).".
    return serviceText.substr(0, 255) + " ($" + hex + ").";
}

int32_t ServiceErrorCode(int domainNumber, int errorCode) {
    // The domain is masked to 15 bits so it cannot clear the top failure bit, and the code keeps
    // its low 16 bits; e.g. domain 4, code 1 gives 0x80040001.
    const uint32_t code = 0x80000000u | (static_cast<uint32_t>(domainNumber & 0x7FFF) << 16) |
                          (static_cast<uint32_t>(errorCode) & 0xFFFFu);
    return static_cast<int32_t>(code);
}

EDirectShowException::EDirectShowException(const std::string& serviceText, int32_t code)
    : std::runtime_error(ServiceErrorMessage(serviceText, code)), ErrorCode(code) {}

int32_t LinearVolumeToAttenuation(int32_t volume) {
    // Worked values: 10000 gives round(ln 10001 × 1085.73) = 10000, so 0; 100 gives 5011 − 10000 =
    // −4989; 0 gives ln 1 = 0, so −10000.
    const double v = std::clamp(volume, 0, 10000);
    const auto a = static_cast<int32_t>(std::lround(std::log(v + 1.0) * 1085.73)) - 10000;
    return std::clamp(a, -10000, 0);
}

double AttenuationToAmplitude(int32_t attenuation) {
    // Hundredths of a decibel to amplitude: −2000 is −20 dB, 10^(−1) = 0.1; a positive value is
    // treated as 0, so 1.0.
    if (attenuation <= -10000)
        return 0.0;
    return std::pow(10.0, std::min(attenuation, 0) / 2000.0);
}

namespace {

int DomainNumber(GQuark domain) {
    // The numbers follow the domain list of EDirectShowException's codes.
    if (domain == GST_CORE_ERROR)
        return 1;
    if (domain == GST_LIBRARY_ERROR)
        return 2;
    if (domain == GST_RESOURCE_ERROR)
        return 3;
    if (domain == GST_STREAM_ERROR)
        return 4;
    return 5;
}

// Lets a unique_ptr release a popped message on every path, including a throw out of delivery.
struct MessageUnref {
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

// The text and code of an error message.
EDirectShowException ErrorOf(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    // An error message without a GError falls back to the generic state-change code.
    if (!error)
        return EDirectShowException("The media service failed", graph_codes::kStateChange);
    EDirectShowException e(error->message ? error->message : "The media service failed",
                           ServiceErrorCode(DomainNumber(error->domain), error->code));
    // The text has already been copied into the exception, so the GError can be freed before
    // returning.
    g_error_free(error);
    return e;
}

GstElement* MakeFakeSink(const char* name) {
    GstElement* sink = gst_element_factory_make("fakesink", name);
    if (sink) {
        // With sync on, the fake sink consumes buffers at clock pace, so playback keeps real time
        // without a device.
        g_object_set(sink, "sync", TRUE, nullptr);
        // Converts the floating reference into a full one owned by the caller, who must unref it.
        gst_object_ref_sink(sink);
    }
    return sink;
}

// The default audio output when one can be opened, else a sink that keeps
// time without a device, so a machine without sound still plays the picture.
GstElement* MakeAudioSink(bool& device) {
    device = false;
    if (GstElement* sink = gst_element_factory_make("autoaudiosink", "audio-output")) {
        gst_object_ref_sink(sink);
        // Opening the device in READY is the probe; it is closed again at once either way, and a
        // failure means no usable device.
        const GstStateChangeReturn r = gst_element_set_state(sink, GST_STATE_READY);
        gst_element_set_state(sink, GST_STATE_NULL);
        if (r != GST_STATE_CHANGE_FAILURE) {
            device = true;
            return sink;
        }
        gst_object_unref(sink);
    }
    return MakeFakeSink("audio-output");
}

QEvent::Type NotifyEventType() {
    // Registered once; posting and testing must use the same type value.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

// ---- the component ---------------------------------------------------------------

TFilterGraph::TFilterGraph(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("FilterGraph"));
}

TFilterGraph::~TFilterGraph() {
    // A destructor must not throw, so a failing deactivation is ignored.
    try {
        SetActive(false);
    } catch (...) {
    }
    // The list is emptied before GraphGone so no listener is delivered anything else while the
    // graph is torn down; filters get no removal stages here.
    const auto listeners = listeners_;
    listeners_.clear();
    filters_.clear();
    for (IGraphListener* l : listeners)
        l->GraphGone();
}

void TFilterGraph::SetActive(bool active) {
    if (active == Active())
        return;
    if (active)
        Activate();
    else
        Deactivate();
}

void TFilterGraph::Activate() {
    // gst_init_check runs only for the first activation in the process.
    if (!gst_is_initialized()) {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            const std::string text =
                error && error->message ? error->message : "The media service cannot start";
            if (error)
                g_error_free(error);
            throw EDirectShowException(text, graph_codes::kNoElement);
        }
    }
    // Needed for the missing-plugin message calls in NoteMissingPart.
    gst_pb_utils_init();
    GstElement* pipeline = gst_element_factory_make("playbin", "FilterGraph");
    if (!pipeline)
        throw EDirectShowException("The media service has no playback element (playbin)",
                                   graph_codes::kNoElement);
    // Takes ownership of the floating playbin; Deactivate's unref releases it.
    gst_object_ref_sink(pipeline);
    audioSink_ = MakeAudioSink(soundDevice_);
    if (audioSink_)
        g_object_set(pipeline, "audio-sink", audioSink_, nullptr);
    // Pictures are stretched to the sink's size; their aspect ratio is not kept.
    g_signal_connect(pipeline, "element-setup",
                     G_CALLBACK(+[](GstElement*, GstElement* element, gpointer) {
                         // Called for each element playbin creates; only videoscale is changed.
                         GstElementFactory* f = gst_element_get_factory(element);
                         if (f && g_strcmp0(GST_OBJECT_NAME(f), "videoscale") == 0)
                             g_object_set(element, "add-borders", FALSE, nullptr);
                     }),
                     nullptr);
    pipeline_ = pipeline;
    bus_ = gst_element_get_bus(pipeline_);
    // The handler runs on whichever thread posts a message, so it must only post a notification
    // and never touch listeners.
    gst_bus_set_sync_handler(
        bus_,
        [](GstBus* b, GstMessage* m, gpointer self) {
            return static_cast<GstBusSyncReply>(BusSyncHandler(b, m, self));
        },
        this, nullptr);
    // Filters reach Adding and Added before InstallVideoSink asks them for an element, which is
    // only valid from Adding on.
    for (IGraphFilter* f : filters_)
        PutFilter(f);
    InstallVideoSink();
    // Sent last, so listeners see Active() already true and can seek.
    SendControlEvent(TControlEvent::Activation, 1);
}

void TFilterGraph::Deactivate() {
    // Sent while the pipeline still exists, so listeners can still use it.
    SendControlEvent(TControlEvent::Activation, 0);
    // The pipeline is stopped before the filters are told of their removal, so their sink is no
    // longer running.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    for (IGraphFilter* f : filters_)
        TakeFilter(f);
    // The handler is removed before the pending messages and the bus are freed, so no further
    // notification is posted for this pipeline.
    gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
    DropPending();
    gst_object_unref(bus_);
    bus_ = nullptr;
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    if (audioSink_)
        gst_object_unref(audioSink_);
    audioSink_ = nullptr;
    soundDevice_ = false;
    stopPosition_ = -1;
}

int TFilterGraph::BusSyncHandler(GstBus*, GstMessage*, void* self) {
    auto* graph = static_cast<TFilterGraph*>(self);
    // exchange keeps at most one notification in the Qt queue however many messages arrive.
    if (!graph->notifyPosted_.exchange(true))
        QCoreApplication::postEvent(graph, new QEvent(NotifyEventType()));
    // PASS leaves the message on the bus for the pump to pop.
    return GST_BUS_PASS;
}

bool TFilterGraph::event(QEvent* e) {
    if (e->type() == NotifyEventType()) {
        // Cleared before pumping, so a message arriving during the pump posts a fresh
        // notification.
        notifyPosted_ = false;
        PumpEvents();
        return true;
    }
    return QObject::event(e);
}

void TFilterGraph::PumpEvents() {
    // A call made from inside a delivery returns at once instead of delivering out of order.
    if (pumping_ || !pipeline_)
        return;
    pumping_ = true;
    try {
        // pipeline_ is rechecked every turn because a listener may deactivate the graph while
        // handling a message.
        while (pipeline_) {
            MessagePtr m;
            // Messages RenderFile set aside are older than those still on the bus, so they go
            // first.
            if (!pending_.empty()) {
                m.reset(pending_.front());
                pending_.pop_front();
            } else {
                m.reset(gst_bus_pop(bus_));
            }
            if (!m)
                break;
            DeliverMessage(m.get());
        }
    } catch (const std::exception& e) {
        // Cleared before re-posting and before the error report so the next notification can pump
        // again.
        pumping_ = false;
        // The remaining events wait for the next notification.
        if (pipeline_ && !notifyPosted_.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(NotifyEventType()));
        ShowTopLevelError(QString::fromStdString(e.what()));
        return;
    }
    pumping_ = false;
}

void TFilterGraph::DeliverMessage(GstMessage* message) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    NoteMissingPart(message);
    bool forward = false;
    switch (type) {
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_WARNING:
        case GST_MESSAGE_NEW_CLOCK:
        case GST_MESSAGE_DURATION_CHANGED:
            forward = true;
            break;
        case GST_MESSAGE_STATE_CHANGED:
        case GST_MESSAGE_ASYNC_DONE:
            // Only the pipeline's own state and async messages are forwarded, not those of its
            // child elements.
            forward = GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_);
            break;
        default:
            break;
    }
    if (forward) {
        // Iterates a copy and rechecks membership, so a listener removed by an earlier callback is
        // skipped and the vector may change safely.
        const auto listeners = listeners_;
        for (IGraphListener* l : listeners) {
            if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
                l->HandleServiceEvent(type, reinterpret_cast<intptr_t>(message), 0);
        }
    }
    // A failure while playing is reported once per file: the service usually
    // follows its first error with a general "stream stopped" one.
    if (type == GST_MESSAGE_ERROR && !errorReported_) {
        // Set before throwing, so later errors of the same file are only forwarded to listeners.
        errorReported_ = true;
        throw FailureOf(message);
    }
}

bool TFilterGraph::NoteMissingPart(GstMessage* message) {
    // Any other message type is left untouched and reported as not a missing part.
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT || !gst_is_missing_plugin_message(message))
        return false;
    gchar* description = gst_missing_plugin_message_get_description(message);
    const std::string text = description ? description : "";
    g_free(description);
    // Empty and repeated descriptions are dropped, keeping missing_ a list of distinct parts in
    // the order reported.
    if (text.empty() || std::find(missing_.begin(), missing_.end(), text) != missing_.end())
        return true;
    missing_.push_back(text);
    // A decoder for a picture: the message's detail is the caps it could not decode.
    const GstStructure* s = gst_message_get_structure(message);
    const gchar* kind = gst_structure_get_string(s, "type");
    // Only the first missing video decoder is kept.
    if (missingVideo_.empty() && g_strcmp0(kind, "decoder") == 0) {
        GstCaps* caps = nullptr;
        // gst_structure_get hands back its own caps reference, released just below.
        gst_structure_get(s, "detail", GST_TYPE_CAPS, &caps, nullptr);
        if (caps) {
            if (gst_caps_get_size(caps) > 0 &&
                g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/"))
                missingVideo_ = text;
            gst_caps_unref(caps);
        }
    }
    return true;
}

EDirectShowException TFilterGraph::FailureOf(GstMessage* message) const {
    EDirectShowException e = ErrorOf(message);
    // Without missing parts the service's own text is kept unchanged.
    if (missing_.empty())
        return e;
    // "Your GStreamer installation is missing a plug-in." says nothing of
    // which: the parts the service asked for are named.
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "The media service failed";
    if (error)
        g_error_free(error);
    // Trailing dots and spaces go so the list reads on; e.g. "X failed. " becomes "X failed: a,
    // b", and the code from ErrorOf is kept.
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    text += ": ";
    for (size_t i = 0; i < missing_.size(); ++i)
        text += (i ? ", " : "") + missing_[i];
    return EDirectShowException(text, e.ErrorCode);
}

void TFilterGraph::SendControlEvent(TControlEvent event, int param) {
    // Same copy-and-recheck pattern as DeliverMessage, for listeners removed during a callback.
    const auto listeners = listeners_;
    for (IGraphListener* l : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->HandleControlEvent(event, param);
    }
}

void TFilterGraph::DropPending() {
    for (GstMessage* m : pending_)
        gst_message_unref(m);
    pending_.clear();
}

void TFilterGraph::RaiseQueuedError() {
    // Pops without waiting; messages after a found error stay on the bus for the pump.
    while (GstMessage* raw = gst_bus_pop(bus_)) {
        if (GST_MESSAGE_TYPE(raw) == GST_MESSAGE_ERROR) {
            MessagePtr m(raw);
            errorReported_ = true;
            throw FailureOf(m.get());
        }
        NoteMissingPart(raw);
        // Non-error messages keep their order in pending_ so the pump still delivers them.
        pending_.push_back(raw);
    }
}

bool TFilterGraph::ChangeState(int state) {
    // Any result but FAILURE counts as success, including an asynchronous change still in
    // progress.
    if (gst_element_set_state(pipeline_, static_cast<GstState>(state)) != GST_STATE_CHANGE_FAILURE)
        return true;
    // A specific error already on the bus is raised in preference to the generic one below.
    RaiseQueuedError();
    throw EDirectShowException("The media graph could not change its state",
                               graph_codes::kStateChange);
}

// ---- filters -------------------------------------------------------------------------

GstElement* TFilterGraph::VideoSink() const {
    if (!pipeline_)
        return nullptr;
    GstElement* sink = nullptr;
    // g_object_get returns a new reference; it is dropped because playbin keeps its own, leaving a
    // borrowed pointer.
    g_object_get(pipeline_, "video-sink", &sink, nullptr);
    if (sink)
        gst_object_unref(sink);  // the graph keeps its own reference
    return sink;
}

void TFilterGraph::PutFilter(IGraphFilter* filter) {
    // Both stages are reported back to back; the graph does nothing between them.
    filter->FilterStageChanged(TFilterStage::Adding);
    filter->FilterStageChanged(TFilterStage::Added);
}

void TFilterGraph::TakeFilter(IGraphFilter* filter) {
    filter->FilterStageChanged(TFilterStage::Removing);
    filter->FilterStageChanged(TFilterStage::Removed);
}

// The first owned filter's element draws the video; without one the picture
// goes nowhere (playbin would otherwise open a window of its own).
void TFilterGraph::InstallVideoSink() {
    GstElement* sink = nullptr;
    for (IGraphFilter* f : filters_) {
        if ((sink = f->FilterElement()) != nullptr)
            break;
    }
    if (sink) {
        g_object_set(pipeline_, "video-sink", sink, nullptr);
    } else if (GstElement* fake = MakeFakeSink("video-output")) {
        g_object_set(pipeline_, "video-sink", fake, nullptr);
        // playbin took its own reference, so the one from MakeFakeSink is released.
        gst_object_unref(fake);
    }
}

void TFilterGraph::AddListener(IGraphListener* listener) {
    // A repeated listener is ignored, so each one hears each event once.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void TFilterGraph::RemoveListener(IGraphListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void TFilterGraph::AddOwnedFilter(IGraphFilter* filter) {
    // A filter already owned is ignored.
    if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end())
        return;
    filters_.push_back(filter);
    if (pipeline_) {
        // The sink can only change while the graph holds no file.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        // The new filter's element only becomes the sink if no earlier filter supplies one.
        PutFilter(filter);
        InstallVideoSink();
    }
}

void TFilterGraph::RemoveOwnedFilter(IGraphFilter* filter) {
    auto it = std::find(filters_.begin(), filters_.end(), filter);
    if (it == filters_.end())
        return;
    filters_.erase(it);
    if (pipeline_) {
        // The pipeline is stopped before the filter is told it is being removed, so its element is
        // no longer in use.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        TakeFilter(filter);
        InstallVideoSink();
    }
}

// ---- operations ----------------------------------------------------------------------

void TFilterGraph::ClearGraph() {
    if (!pipeline_)
        return;
    // Sends the Stop control event to listeners before the file is dropped.
    Stop();
    // Every element of the file goes; the owned sink stays, unlinked.
    if (gst_element_set_state(pipeline_, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
        RaiseQueuedError();
    // Messages of the dropped file must not reach listeners afterwards.
    DropPending();
    stopPosition_ = -1;
}

int32_t TFilterGraph::RenderFile(const std::string& path) {
    if (!pipeline_)
        return graph_codes::kFalse;
    // Sent before anything changes, so listeners can stop their timers first.
    SendControlEvent(TControlEvent::FileRendering);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    DropPending();
    stopPosition_ = -1;
    // Per-file state is reset so the new file's first error is reported and its missing parts are
    // listed afresh.
    errorReported_ = false;
    missing_.clear();
    missingVideo_.clear();

    GError* uriError = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &uriError);
    if (!uri) {
        const std::string text =
            uriError && uriError->message ? uriError->message : "The file name is not valid";
        if (uriError)
            g_error_free(uriError);
        throw EDirectShowException(text, graph_codes::kBadPath);
    }
    g_object_set(pipeline_, "uri", uri, nullptr);
    g_free(uri);

    // Load the file and wait for its first frame, reading the bus for the
    // reason when it fails.
    std::unique_ptr<EDirectShowException> failure;
    GstStateChangeReturn r = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    // The deadline is in microseconds: 10000 ms gives now + 10,000,000.
    const gint64 deadline = g_get_monotonic_time() + gint64{RenderTimeoutMs} * 1000;
    // NO_PREROLL (a live source) will not send a first frame, so it counts as loaded at once.
    bool done = r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL;
    // After a failed state change the error is normally on the bus already;
    // it is waited for only briefly.
    const gint64 failDeadline = g_get_monotonic_time() + 1000 * 1000;
    while (!done && !failure) {
        const gint64 now = g_get_monotonic_time();
        const gint64 end =
            r == GST_STATE_CHANGE_FAILURE ? std::min(deadline, failDeadline) : deadline;
        if (now >= end) {
            failure = std::make_unique<EDirectShowException>(
                r == GST_STATE_CHANGE_FAILURE ? "The file cannot be played"
                                              : "The file did not load in time",
                r == GST_STATE_CHANGE_FAILURE ? graph_codes::kStateChange : graph_codes::kTimeout);
            break;
        }
        // Each wait is capped at 100 ms so the state can be polled between messages; timed_pop
        // takes nanoseconds, hence × 1000.
        const gint64 waitUs = std::min<gint64>(end - now, 100 * 1000);
        if (GstMessage* raw = gst_bus_timed_pop(bus_, static_cast<GstClockTime>(waitUs) * 1000)) {
            if (GST_MESSAGE_TYPE(raw) == GST_MESSAGE_ERROR) {
                MessagePtr m(raw);
                failure = std::make_unique<EDirectShowException>(FailureOf(m.get()));
                break;
            }
            NoteMissingPart(raw);
            // ASYNC_DONE from the pipeline itself marks the first frame as ready.
            const bool ready = GST_MESSAGE_TYPE(raw) == GST_MESSAGE_ASYNC_DONE &&
                               GST_MESSAGE_SRC(raw) == GST_OBJECT(pipeline_);
            // Kept in pending_ rather than delivered, so the pump later gives listeners every
            // message in order.
            pending_.push_back(raw);
            if (ready)
                done = true;
            continue;
        }
        // After a silent wait the state is polled without blocking; a failure switches to the
        // short deadline.
        if (r != GST_STATE_CHANGE_FAILURE) {
            const GstStateChangeReturn now_r =
                gst_element_get_state(pipeline_, nullptr, nullptr, 0);
            if (now_r == GST_STATE_CHANGE_SUCCESS || now_r == GST_STATE_CHANGE_NO_PREROLL)
                done = true;
            else if (now_r == GST_STATE_CHANGE_FAILURE)
                r = now_r;
        }
    }
    if (failure) {
        // Nothing of the file stays: the graph is left cleared.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        DropPending();
        // Marked as reported, so the pump does not raise this file's failure a second time.
        errorReported_ = true;
        throw EDirectShowException(*failure);
    }
    // Messages set aside during the load would otherwise wait for the next bus message.
    if (!pending_.empty() && !notifyPosted_.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(NotifyEventType()));

    ApplyAudioSettings();
    SendControlEvent(TControlEvent::FileRendered);
    return graph_codes::kOk;
}

// Volume, balance and rate after a render; failures are ignored.
void TFilterGraph::ApplyAudioSettings() {
    const int32_t attenuation =
        LinearVolume ? LinearVolumeToAttenuation(Volume) : std::clamp(Volume, -10000, 0);
    g_object_set(pipeline_, "volume", AttenuationToAmplitude(attenuation), nullptr);
    // playbin has no balance control; the centred balance needs none.
    if (Rate != 1.0 && Rate > 0.0) {
        // A rate other than 1 needs a flushing seek from position 0; a rate of 0 or below is
        // ignored.
        gst_element_seek(pipeline_, Rate, GST_FORMAT_TIME,
                         static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                         GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    }
}

bool TFilterGraph::Play() {
    if (!pipeline_)
        return false;
    // Sent before the state change, so a listener such as the seek bar starts its timer first.
    SendControlEvent(TControlEvent::Play);
    return ChangeState(GST_STATE_PLAYING);
}

bool TFilterGraph::Pause() {
    if (!pipeline_)
        return false;
    SendControlEvent(TControlEvent::Pause);
    return ChangeState(GST_STATE_PAUSED);
}

// Stopped is the service's ready state: the file stays loaded, the devices are
// let go. Playing again starts the file from its beginning.
bool TFilterGraph::Stop() {
    if (!pipeline_)
        return false;
    SendControlEvent(TControlEvent::Stop);
    GstState current = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &current, nullptr, 0);
    // A pipeline at NULL with no pending change has nothing loaded, so no READY transition is
    // attempted.
    if (current == GST_STATE_NULL && GST_STATE_TARGET(pipeline_) == GST_STATE_NULL)
        return true;  // nothing loaded: already stopped
    return ChangeState(GST_STATE_READY);
}

TGraphState TFilterGraph::GraphState() const {
    if (!pipeline_)
        return TGraphState::Uninitialised;
    GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline_, &current, &pending, 0);
    // In a transition the state being moved to counts, as the service's own
    // query reports it.
    switch (pending != GST_STATE_VOID_PENDING ? pending : current) {
        case GST_STATE_NULL:
        case GST_STATE_READY:
            return TGraphState::Stopped;
        case GST_STATE_PAUSED:
            return TGraphState::Paused;
        case GST_STATE_PLAYING:
            return TGraphState::Playing;
        default:
            return TGraphState::Uninitialised;
    }
}

// ---- seeking -------------------------------------------------------------------------

bool TFilterGraph::GetDuration(int64_t& duration) const {
    gint64 ns = -1;
    if (!pipeline_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    // Nanoseconds to 100 ns units: 5 s = 5,000,000,000 ns gives 50,000,000.
    duration = ns / 100;
    return true;
}

bool TFilterGraph::GetCurrentPosition(int64_t& position) const {
    gint64 ns = -1;
    if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    position = ns / 100;
    return true;
}

bool TFilterGraph::GetStopPosition(int64_t& stop) const {
    if (!pipeline_)
        return false;
    // A stop set through SetPositions wins; otherwise the stop is the end of the file.
    if (stopPosition_ >= 0) {
        stop = stopPosition_;
        return true;
    }
    return GetDuration(stop);
}

bool TFilterGraph::SetPositions(int64_t current, int64_t stop) {
    if (!pipeline_ || current < 0)
        return false;
    const bool setStop = stop >= 0;
    // The current rate is kept on every seek; positions in 100 ns go to nanoseconds by × 100.
    const bool ok = gst_element_seek(
        pipeline_, Rate > 0.0 ? Rate : 1.0, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
        current * 100, setStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
        setStop ? stop * 100 : static_cast<gint64>(GST_CLOCK_TIME_NONE));
    // The stop is recorded only when the seek was accepted.
    if (ok && setStop)
        stopPosition_ = stop;
    return ok;
}
