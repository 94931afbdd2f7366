// What a task will cost before it is converted: the size of its output and
// the time its conversion takes, projected from a few short samples of the
// input encoded with the very command line the run gives the task (the
// profile's switches, the task's streams and cut), each piece written into
// a temporary folder of the forecast's own and removed at once.
//
// The math (where the samples lie, what they project to, the key a forecast
// is kept under) is plain and tested without a transcoder; the Forecaster
// runs the samples one at a time, below the normal priority, on an
// EventLoop, and tells its listener as each task's forecast is known.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/task.h"
#include "platform/event_loop.h"

// One piece of the input to encode, in seconds from the input's start.
struct SamplePiece {
    double start = 0;
    double length = 0;
    bool operator==(const SamplePiece&) const = default;
};

inline constexpr double kSampleSeconds = 2.0;
inline constexpr int kMostSamples = 3;
// A part to convert shorter than this is encoded whole: its one sample is
// the conversion itself.
inline constexpr double kWholeSampleBelow = 8.0;
// A piece this short is encoded besides the samples, at the first one's
// start, to tell what a run of the encoder costs whatever its length (its
// start, its pipeline's filling and emptying).
inline constexpr double kLeadSeconds = 0.2;
// Each sample claims this much of the part at least: 18 s or more get three
// samples, 12 s two, less one.
inline constexpr double kSecondsPerSample = 6.0;
// A video encoder held to a bit rate starts from a guess and settles over
// seconds, and pays back what it overspent: on noise lavc's MPEG-4 spends
// three times its rate over the first 2 s and a fifth of it over the next
// two, x264 and x265 a third less than their rate at first. Over a whole
// conversion both reach the rate when the picture can use it, and stay
// below it, where a sample sees them, when it cannot (a still picture). For
// such a profile each piece is encoded with this much of the input before
// it (ffmpeg's "-vstats_file" lists the video packets, so the piece's own
// are told apart); a sample whose video came within kRateReached of the
// rate, before or in the piece, counts the rate for the piece's video, else
// the piece's own packets.
inline constexpr double kRunInSeconds = 2.0;
inline constexpr double kRateReached = 0.8;

// The bit rate the switches hold the video encoder to, in bits a second:
// "-b:v" (or "-b", "-vb") above 0 with no switch that asks for a quality
// instead ("-crf", "-qp", "-q:v", "-qscale", "-global_quality", "-cq"), and
// the video kept; 0 when none.
long VideoBitRateAsked(const std::string& arguments);

// What a sample with a run-in wrote: the file's bytes, the container's
// header guess, the bytes of all its video packets and of the piece's own.
struct RunInSample {
    long long fileBytes = 0;
    long long header = 0;
    long long allVideo = 0;
    long long pieceVideo = 0;
    double pieceSeconds = 0;
    double runInSeconds = 0;
};
// The bytes the piece stands for: its video (the rate asked, `bitRate` bits
// a second, when the sample's video came within kRateReached of it, else
// its own packets), its share by length of the rest (sound, the
// container's packets) and the header once.
long long PieceBytes(const RunInSample& sample, long bitRate);

// From the text of a "-vstats_file" (a line per video packet with its size
// after "f_size="): the bytes of all packets and of the last `share` (0..1)
// of them. False when it lists none.
bool ReadVideoStats(const std::string& text, double share, long long& lastBytes,
                    long long& allBytes);

// The pieces to encode for the part from `cutStart` that lasts `cutLength`
// seconds: the whole part when it is short, else up to three pieces of
// kSampleSeconds spread over it (each in the middle of its share). None when
// the length is not known.
std::vector<SamplePiece> PlanSamples(double cutStart, double cutLength);

// What one sample gave.
struct SampleMeasure {
    double seconds = 0;      // the length of the piece encoded
    long long bytes = 0;     // the size of what it wrote
    double wallSeconds = 0;  // how long the transcoder ran, from its start to its end
    // How long its transcoding took by its own count (ffmpeg's "-benchmark"
    // rtime: from opening the encoders to the end, without starting the
    // program and reading the input); negative when it did not say.
    double transcodeSeconds = -1;
    // The length the transcoder encoded when more than `seconds` (a run-in
    // before the piece, whose bytes are not counted): the times scale with it.
    double encodedSeconds = 0;
};

// The transcoding time ffmpeg's "-benchmark" tells at its end ("bench:
// utime=0.116s stime=0.044s rtime=0.160s"), in seconds; false when the text
// holds no such line.
bool ReadTranscodeSeconds(const std::string& text, double& seconds);

// The bytes a container spends once per file whatever its length (headers,
// index roots): subtracted from each sample and added once to the whole.
long long ContainerOverheadGuess(const std::string& outputExtension);

// How far apart an encoder puts keyframes when a profile does not say: the
// common encoders' default of 250 pictures, at 25 a second.
inline constexpr double kKeyframeSecondsGuess = 10.0;

struct Projection {
    double bytes = 0;
    double seconds = 0;
};
// The size and the time of a conversion of `length` seconds from its
// samples: bytes per second of output (each sample less the container's
// overhead) times the length plus the overhead once; the samples'
// transcoding time per second times the length plus, once, what a run costs
// besides (the wall time less the transcoding time, on average). When a
// sample did not tell its transcoding time: the wall time per second times
// the length. With `lead`, a run of a much shorter piece, the transcoding
// time is taken as a part every run pays plus a part per second, the two
// read off the lead and the samples. Zero for no samples.
Projection ProjectFromSamples(const std::vector<SampleMeasure>& samples, double length,
                              long long overheadBytes, const SampleMeasure* lead = nullptr);

// The key a task's forecast is kept under: the input's identity, the cut
// and a hash of the command line its conversion gets. Any change of the
// profile, a value, the size, the cut or a track choice gives another key.
std::string ForecastKey(const RunSettings& settings, const Task& task);

// A task's forecast.
struct Forecast {
    bool known = false;  // false: `reason` says why there is none
    std::string reason;
    double bytes = 0;    // the output's size
    double seconds = 0;  // the conversion's time
    int samples = 0;
    double sampleSeconds = 0;  // the length of each sample (the last may be shorter)
    bool whole = false;        // the one sample was the whole part
};

// The basis of a forecast, as a tooltip tells it: "3 samples of 2 s", "the
// whole 5.2 s encoded", or the reason there is none.
std::string ForecastBasis(const Forecast& forecast);
// A size as people read it: "820 KB", "12.4 MB", "1.20 GB" (1 KB = 1024 bytes).
std::string FormatByteSize(double bytes);

class ForecastListener {
public:
    virtual ~ForecastListener() = default;
    // A task's forecast is known (or known to be impossible). From the loop.
    virtual void ForecastEnded(uint64_t taskId, const Forecast& forecast) = 0;
};

// How long a sample may run before it is given up.
inline constexpr int kSampleTimeLimitMs = 120000;

// Forecasts tasks one sample at a time. Requests are queued in order; a task
// asked for again with other settings has its stale work cancelled; results
// are kept by key, so asking again for what is known answers at once (from
// the loop). The temporary folder is made at the first sample and removed
// when the forecaster goes.
class Forecaster {
public:
    Forecaster(EventLoop& loop, ForecastListener& listener);
    ~Forecaster();
    Forecaster(const Forecaster&) = delete;
    Forecaster& operator=(const Forecaster&) = delete;

    // The run settings every task is forecast with (transcoder, profile
    // switches, output extension). Changing them cancels all queued and
    // running work; ask again for the tasks.
    void SetSettings(const RunSettings& settings);
    // Queues the task's forecast (replacing a stale request for it).
    void Request(const Task& task);
    // Drops what is queued or running for the task.
    void Forget(uint64_t taskId);
    // Drops everything queued and running; the results stay cached.
    void CancelAll();

    bool Busy() const;
    int Pending() const { return static_cast<int>(queue_.size()) + (job_ ? 1 : 0); }
    // The folder the samples are written in ("" until the first sample).
    const std::string& SampleFolder() const { return folder_; }
    // How many samples have been started, all told (for tests).
    int SamplesStarted() const { return samplesStarted_; }

private:
    struct Request_ {
        uint64_t id = 0;
        std::string key;
        Task task;
    };
    struct Job;

    void Schedule();
    void Next();
    void StartSample();
    void SampleEnded(int exitCode, bool exited);
    void Finish(const Forecast& forecast);
    bool MakeFolder(std::string& error);

    EventLoop& loop_;
    ForecastListener& listener_;
    RunSettings settings_;
    std::vector<Request_> queue_;
    std::unique_ptr<Job> job_;
    std::map<std::string, Forecast> cache_;
    LoopTimer pump_;
    std::string folder_;
    int samplesStarted_ = 0;
};
