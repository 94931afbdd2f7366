// The media graph component: one playback graph of the media service
// (GStreamer's playbin), with activation, clearing, rendering a file, play,
// pause, stop and a state query. Controls bind to it and then take part as
// listeners (told about the graph's own actions before it acts, and handed
// every event the service reports) and, for the video area, as owned filters
// (the video sink, which every activation puts into the graph).
//
// The service's events reach the GUI thread the way a notify window would get
// them: a bus handler running on the service's threads only posts one event
// to this object ("events are queued"), and the pump then takes the messages
// off the bus on the GUI thread. It does not depend on which event dispatcher
// Qt runs.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstBus GstBus;

// A failure of the media service: the service's text for it followed by
// " ($XXXXXXXX)." with the failure code in upper-case hexadecimal.
//
// Codes: an error the service reports as a GError gets
//   0x80000000 | domain << 16 | the GError's code
// with domain 1 core, 2 library, 3 resource, 4 stream, 5 any other; failures
// the service reports without a GError get the fixed codes below.
class EDirectShowException : public std::runtime_error {
public:
    EDirectShowException(const std::string& serviceText, int32_t code);
    int32_t ErrorCode;
};

namespace graph_codes {
constexpr int32_t kOk = 0;
constexpr int32_t kFalse = 1;  // RenderFile on an inactive graph
// An element the graph needs could not be made (GStreamer or a plugin missing).
constexpr int32_t kNoElement = static_cast<int32_t>(0x80100001u);
// A state change failed and the service said nothing about why.
constexpr int32_t kStateChange = static_cast<int32_t>(0x80100002u);
// The file did not finish loading within the render time limit.
constexpr int32_t kTimeout = static_cast<int32_t>(0x80100003u);
// The path cannot be turned into the service's file address.
constexpr int32_t kBadPath = static_cast<int32_t>(0x80100004u);
}  // namespace graph_codes

// The message of EDirectShowException: text, then " ($%X)." with the code.
std::string ServiceErrorMessage(const std::string& serviceText, int32_t code);

// The failure code of a service error: domain number (see above) and code.
int32_t ServiceErrorCode(int domainNumber, int errorCode);

// The attenuation in hundredths of a decibel (0 = none, -10000 = silence)
// for a volume on the linear scale 0..10000: round(ln(v + 1) * 1085.73) - 10000,
// limited to -10000..0.
int32_t LinearVolumeToAttenuation(int32_t volume);
// The amplitude factor (0..1) of an attenuation in hundredths of a decibel;
// -10000 and below is silence (0).
double AttenuationToAmplitude(int32_t attenuation);

enum class TGraphState { Uninitialised, Stopped, Paused, Playing };

enum class TControlEvent { Play, Pause, Stop, FileRendering, FileRendered, Activation };

enum class TFilterStage { Adding, Added, Removing, Removed };

// The service events the graph hands to its listeners: the code is the
// GStreamer message type, param1 the message itself (valid during the call
// only), param2 0. Clock changed is the message of a newly selected clock.
namespace service_events {
constexpr int kEndOfStream = 1 << 0;       // GST_MESSAGE_EOS
constexpr int kError = 1 << 1;             // GST_MESSAGE_ERROR
constexpr int kWarning = 1 << 2;           // GST_MESSAGE_WARNING
constexpr int kStateChanged = 1 << 6;      // GST_MESSAGE_STATE_CHANGED (of the graph itself)
constexpr int kClockChanged = 1 << 11;     // GST_MESSAGE_NEW_CLOCK
constexpr int kDurationChanged = 1 << 18;  // GST_MESSAGE_DURATION_CHANGED
constexpr int kAsyncDone = 1 << 21;        // GST_MESSAGE_ASYNC_DONE
}  // namespace service_events

class TFilterGraph;

// A control bound to a graph.
class IGraphListener {
public:
    virtual ~IGraphListener() = default;
    virtual void HandleServiceEvent(int code, intptr_t param1, intptr_t param2) = 0;
    // Called by the graph before it acts. `param` is used by Activation only:
    // 1 when the graph has been activated, 0 when it is being deactivated.
    virtual void HandleControlEvent(TControlEvent event, int param) = 0;
    // The graph is being destroyed: drop every reference to it.
    virtual void GraphGone() = 0;
};

// A bound control that supplies a filter: here, the video area's sink.
class IGraphFilter {
public:
    virtual ~IGraphFilter() = default;
    virtual std::string FilterName() const = 0;
    // The element, valid between the stages Adding and Removed.
    virtual GstElement* FilterElement() const = 0;
    virtual void FilterStageChanged(TFilterStage stage) = 0;
};

class TFilterGraph : public QObject {
    Q_OBJECT
public:
    explicit TFilterGraph(QObject* parent = nullptr);
    ~TFilterGraph() override;

    // Settings fixed by the window layout.
    bool LinearVolume = true;
    int32_t Volume = 10000;  // 0..10000
    int32_t Balance = 0;     // -10000..10000; playbin has no balance: only 0 is honoured
    double Rate = 1.0;
    // How long RenderFile waits for the file to load, in milliseconds.
    int RenderTimeoutMs = 10000;

    bool Active() const { return pipeline_ != nullptr; }
    // Activation and deactivation; each does nothing when the state already holds.
    void SetActive(bool active);

    // Stops, and takes the file out of the graph; the owned sink stays.
    void ClearGraph();
    // Loads `path` (UTF-8) and waits for its first frame. Returns 0 on success,
    // 1 on an inactive graph; a file the service cannot play raises
    // EDirectShowException and leaves the graph cleared.
    int32_t RenderFile(const std::string& path);
    // False on an inactive graph (nothing is sent then).
    bool Play();
    bool Pause();
    bool Stop();
    TGraphState GraphState() const;

    // The seeking interface, in units of 100 ns; false when not available.
    bool GetDuration(int64_t& duration) const;
    bool GetCurrentPosition(int64_t& position) const;
    bool GetStopPosition(int64_t& stop) const;
    // Absolute seek to `current`; a negative `stop` keeps the stop position.
    bool SetPositions(int64_t current, int64_t stop);

    // Binding (called by the controls' SetFilterGraph).
    void AddListener(IGraphListener* listener);
    void RemoveListener(IGraphListener* listener);
    void AddOwnedFilter(IGraphFilter* filter);
    void RemoveOwnedFilter(IGraphFilter* filter);

    // The service's objects, for the bound controls and for tests.
    GstElement* Pipeline() const { return pipeline_; }
    GstElement* AudioSink() const { return audioSink_; }
    // Whether the sound goes to a device; without one it is discarded (the
    // picture still plays in time).
    bool HasSoundDevice() const { return soundDevice_; }

    // What the media service said it lacks for the current file: one
    // description a part ("MPEG-2 System Stream demuxer", "AV1 decoder"),
    // in the order reported. Emptied by each RenderFile.
    const std::vector<std::string>& MissingParts() const { return missing_; }
    // The description of a missing video decoder of the current file, or
    // empty: the file plays, but its picture cannot be shown.
    const std::string& MissingPictureDecoder() const { return missingVideo_; }
    GstElement* VideoSink() const;

    // Delivers the queued service events now (the posted notification does
    // the same). Errors raised by the events go to the top-level report.
    void PumpEvents();

protected:
    bool event(QEvent* e) override;

private:
    void Activate();
    void Deactivate();
    void SendControlEvent(TControlEvent event, int param = 0);
    bool ChangeState(int state);  // a GstState; error-checked
    void PutFilter(IGraphFilter* filter);
    void TakeFilter(IGraphFilter* filter);
    void InstallVideoSink();
    void DropPending();
    // Takes a queued error off the bus without waiting (other messages are kept
    // for the pump) and raises it; does nothing when there is none.
    void RaiseQueuedError();
    void ApplyAudioSettings();
    void DeliverMessage(GstMessage* message);
    // Notes a missing-part message; false for any other message.
    bool NoteMissingPart(GstMessage* message);
    // The error of an error message, naming the missing parts when the
    // service said it lacks some.
    EDirectShowException FailureOf(GstMessage* message) const;
    static int BusSyncHandler(GstBus* bus, GstMessage* message, void* self);

    GstElement* pipeline_ = nullptr;
    GstElement* audioSink_ = nullptr;
    GstBus* bus_ = nullptr;
    std::vector<IGraphListener*> listeners_;
    std::vector<IGraphFilter*> filters_;
    std::deque<GstMessage*> pending_;  // taken off the bus by RenderFile, not yet delivered
    std::atomic<bool> notifyPosted_{false};
    bool pumping_ = false;
    bool errorReported_ = false;  // a failure of the current file was reported
    int64_t stopPosition_ = -1;   // 100 ns; -1: the end of the file
    bool soundDevice_ = false;
    std::vector<std::string> missing_;
    std::string missingVideo_;
};
