/*
 * Estimates a task's output size and conversion time by encoding short samples of its input and
 * scaling them to the whole cut. Forecaster queues requests and runs one Job at a time from its
 * pump timer. Next answers from cache_ by key or plans pieces. StartSample encodes one piece at
 * low priority with "-benchmark". SampleEnded measures bytes and time, then starts the next piece
 * and afterwards a short lead sample, before ProjectFromSamples gives the figures. Finish caches
 * the forecast and tells the listener. Samples go to a temporary folder per process, and folders
 * left by ended processes are swept away.
 */
#include "engine/forecast.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/paths.h"
#include "engine/task_arguments.h"
#include "engine/text_util.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/path_delim.h"
#include "platform/process_identity.h"

namespace {

// FNV-1a, 64 bits: the same text gives the same key in every run.
uint64_t HashText(std::string_view text) {
    uint64_t h = 1469598103934665603ULL;
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string Hex(uint64_t v) {
    // Sixteen hex digits and the terminating zero fill the buffer exactly.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

// One decimal, none when it is 0: "2", "5.2".
std::string ShortDecimal(double v) {
    std::string s = OneDecimal(v);
    // A trailing ".0" is cut only when something stands before it, so "5.0" becomes "5" while
    // "5.2" stays.
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    return s;
}

// The last line of the transcoder's text that holds anything.
std::string LastWords(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    // Lines of only spaces and tabs are skipped.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find_first_not_of(" \t") != std::string::npos)
            return *it;
    return {};
}

}  // namespace

std::vector<SamplePiece> PlanSamples(double cutStart, double cutLength) {
    std::vector<SamplePiece> pieces;
    // A zero, negative, NaN or infinite length gives no pieces, which Next reports as an unknown
    // length.
    if (!(cutLength > 0) || !std::isfinite(cutLength))
        return pieces;
    const double start = std::max(0.0, cutStart);
    if (cutLength < kWholeSampleBelow) {
        pieces.push_back({start, cutLength});
        return pieces;
    }
    // The count is floor(length / kSecondsPerSample), clamped to 1..kMostSamples, and each piece
    // is centred in its equal share. Example: a 100 s cut from 0 split into 4 has shares of 25 s
    // and centres at 12.5, 37.5, 62.5 and 87.5. Each piece starts half a sample before its centre.
    const int count =
        std::clamp(static_cast<int>(std::floor(cutLength / kSecondsPerSample)), 1, kMostSamples);
    const double share = cutLength / count;
    for (int i = 0; i < count; ++i) {
        const double middle = start + share * (i + 0.5);
        // To the millisecond, as the command line writes it.
        const double at = std::round((middle - kSampleSeconds / 2) * 1000.0) / 1000.0;
        pieces.push_back({at, kSampleSeconds});
    }
    return pieces;
}

long VideoBitRateAsked(const std::string& arguments) {
    const std::vector<std::string> words = SplitCommandLine(arguments);
    long bitrate = 0;
    bool quality = false, noVideo = false;
    // The last bitrate switch that has a value wins. A quality switch or "-vn" anywhere makes the
    // answer 0, meaning no fixed video rate.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool hasValue = i + 1 < words.size();
        if (w == "-vn")
            noVideo = true;
        else if (hasValue && (w == "-b:v" || w == "-b" || w == "-vb" || w == "-b:v:0"))
            bitrate = ReadBitrate(words[i + 1]);
        else if (w == "-crf" || w == "-crf:v" || w == "-qp" || w == "-qp:v" || w == "-q:v" ||
                 w == "-qscale" || w == "-qscale:v" || w == "-global_quality" ||
                 w == "-global_quality:v" || w == "-cq" || w == "-cq:v")
            quality = true;
    }
    return quality || noVideo ? 0 : bitrate;
}

// The header counts once, the non-video rest by the piece's share of the encoded seconds, and the
// video by the piece's own packets. Example: a 10 s piece, 5 s run-in, file 1500000, header 1000,
// allVideo 1200000, pieceVideo 700000 and no rate give 1000 + round(700000 + 299000 × 2/3) =
// 900333.
long long PieceBytes(const RunInSample& s, long bitRate) {
    const double all = s.pieceSeconds + s.runInSeconds;
    // A non-positive or NaN length gives 0 and so avoids dividing by zero below.
    if (!(s.pieceSeconds > 0) || !(all > 0))
        return 0;
    const double share = s.pieceSeconds / all;
    const long long rest = std::max(0LL, s.fileBytes - s.header - s.allVideo);
    double video = static_cast<double>(s.pieceVideo);
    const double perSecond = static_cast<double>(bitRate) / 8;
    // The larger of the piece's and the whole sample's video rate, in bytes per second. At or
    // above kRateReached of the asked rate, the piece's video is taken as the asked rate times its
    // length.
    const double spent = std::max(video / s.pieceSeconds, static_cast<double>(s.allVideo) / all);
    if (perSecond > 0 && spent >= kRateReached * perSecond)
        video = perSecond * s.pieceSeconds;
    return s.header + std::llround(video + static_cast<double>(rest) * share);
}

bool ReadVideoStats(const std::string& text, double share, long long& lastBytes,
                    long long& allBytes) {
    // Every non-negative "f_size=" value is read in order. The last round(share × count) values
    // belong to the piece, because the run-in is encoded first. Example: 9 sizes with share 2/3
    // give 6, so the first 3 add only to allBytes.
    std::vector<long long> sizes;
    for (const std::string& line : SplitLines(text)) {
        const size_t at = line.find("f_size=");
        if (at == std::string::npos)
            continue;
        const size_t from = line.find_first_not_of(' ', at + 7);
        // When no space follows, to stays npos and substr runs to the end of the line.
        const size_t to = from == std::string::npos ? from : line.find(' ', from);
        const std::optional<int> v =
            from == std::string::npos ? std::nullopt : TryStrToInt(line.substr(from, to - from));
        if (v && *v >= 0)
            sizes.push_back(*v);
    }
    if (sizes.empty())
        return false;
    // share is clamped to 0..1, so last never exceeds the count and the subtraction below cannot
    // wrap.
    const size_t last = static_cast<size_t>(
        std::lround(std::clamp(share, 0.0, 1.0) * static_cast<double>(sizes.size())));
    allBytes = lastBytes = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        allBytes += sizes[i];
        if (i >= sizes.size() - last)
            lastBytes += sizes[i];
    }
    return true;
}

long long ContainerOverheadGuess(const std::string& outputExtension) {
    // Case is ignored, and an unknown extension guesses 0.
    const std::string ext = LowerAscii(outputExtension);
    if (ext == ".mp4" || ext == ".mov" || ext == ".3gp" || ext == ".3g2" || ext == ".m4v")
        return 1200;
    if (ext == ".mkv" || ext == ".webm")
        return 800;
    if (ext == ".asf" || ext == ".wmv" || ext == ".avi")
        return 5000;
    return 0;
}

bool ReadTranscodeSeconds(const std::string& text, double& seconds) {
    // Takes the rtime of the first "bench: utime=" line whose value parses, after dropping a
    // trailing "s". Example: "bench: utime=1.2s stime=0.1s rtime=3.456s" gives 3.456. seconds is
    // left untouched when no line qualifies.
    for (const std::string& line : SplitLines(text)) {
        if (line.rfind("bench: utime=", 0) != 0)
            continue;
        const size_t at = line.find(" rtime=");
        if (at == std::string::npos)
            continue;
        std::string value = line.substr(at + 7);
        if (!value.empty() && value.back() == 's')
            value.pop_back();
        const std::optional<double> v = TryParseDecimal(value);
        if (v && *v >= 0) {
            seconds = *v;
            return true;
        }
    }
    return false;
}

// Bytes scale linearly: the sample bytes, less overhead for each, per sample second times length,
// plus one overhead. Example: 5 s samples of 101000 and 81000 bytes, overhead 1000, length 100
// give 180000 / 10 × 100 + 1000 = 1801000.
Projection ProjectFromSamples(const std::vector<SampleMeasure>& samples, double length,
                              long long overheadBytes, const SampleMeasure* lead) {
    Projection p;
    // `seconds` counts the bytes, `encoded` the time.
    double seconds = 0, encoded = 0, bytes = 0, wall = 0, transcode = 0;
    // True only when there are samples and each one told a transcode time no larger than its wall
    // time.
    bool toldTranscode = !samples.empty();
    auto told = [](const SampleMeasure& s) {
        return s.transcodeSeconds >= 0 && s.transcodeSeconds <= s.wallSeconds;
    };
    for (const SampleMeasure& s : samples) {
        seconds += s.seconds;
        encoded += std::max(s.seconds, s.encodedSeconds);
        bytes += static_cast<double>(std::max(0LL, s.bytes - overheadBytes));
        wall += s.wallSeconds;
        transcode += s.transcodeSeconds;
        toldTranscode = toldTranscode && told(s);
    }
    // Without seconds to scale by, p is returned as built by default.
    if (!(seconds > 0) || !(length > 0))
        return p;
    p.bytes = bytes / seconds * length + static_cast<double>(overheadBytes);
    const double count = static_cast<double>(samples.size());
    // Each sample starts on a picture that stands alone (a keyframe), which
    // a whole conversion pays once per group of pictures only: with the
    // lead, a much shorter run, the bytes are split into a part every run
    // pays and a part per second, as the time is below. Pieces with a
    // run-in are not split: their own packets start inside a group.
    const bool runIn = std::any_of(samples.begin(), samples.end(),
                                   [](const SampleMeasure& s) { return s.encodedSeconds > s.seconds; });
    // The lead and the mean sample give two points of a line: perSecond is its slope and everyRun
    // its value at zero, clamped to 0..meanBytes. Example: a mean of 50000 bytes over 5 s and a
    // lead of 12000 over 1 s give perSecond 9500 and everyRun 2500.
    if (lead && !runIn && lead->bytes > 0 && lead->seconds > 0 &&
        lead->encodedSeconds <= lead->seconds && lead->seconds < seconds / count) {
        const double meanBytes = bytes / count;
        const double leadBytes = static_cast<double>(std::max(0LL, lead->bytes - overheadBytes));
        const double perSecond =
            std::max(0.0, (meanBytes - leadBytes) / (seconds / count - lead->seconds));
        const double everyRun = std::clamp(leadBytes - perSecond * lead->seconds, 0.0, meanBytes);
        // everyRun is paid once per guessed keyframe group, and at least once.
        const double groups = std::max(1.0, std::ceil(length / kKeyframeSecondsGuess));
        p.bytes = perSecond * length + everyRun * groups + static_cast<double>(overheadBytes);
    }
    // Unless every sample told its transcode time, time is wall time per encoded second scaled to
    // length.
    if (!toldTranscode) {
        p.seconds = wall / encoded * length;
        return p;
    }
    // The mean wall time spent outside transcoding in one run, added once.
    const double besides = (wall - transcode) / count;
    const double meanLength = encoded / count;
    // The same two-point line as for bytes. Example: a mean of 4 s to transcode 5 s and a lead of
    // 1.2 s for 1 s give perSecond 0.7 and everyRun 0.5, so 100 s take 0.5 + 70 + besides.
    if (lead && told(*lead) && lead->seconds >= 0 && lead->seconds < meanLength) {
        const double meanTranscode = transcode / count;
        const double perSecond =
            std::max(0.0, (meanTranscode - lead->transcodeSeconds) / (meanLength - lead->seconds));
        const double everyRun = std::max(
            0.0, std::min(meanTranscode, lead->transcodeSeconds) - perSecond * lead->seconds);
        p.seconds = everyRun + perSecond * length + besides;
        return p;
    }
    p.seconds = transcode / encoded * length + besides;
    return p;
}

// Joins the file identity (or a hash of the path), the cut to the millisecond, and a hash of the
// transcoder path and the command line built for a fixed output name. Short of a hash collision,
// changing any of these gives a new key, and cache_ is looked up by key.
std::string ForecastKey(const RunSettings& settings, const Task& task) {
    // The output's name is no part of what the conversion costs.
    const std::string commandLine =
        TaskCommandLine(settings, task, "sample" + settings.outputExtension);
    std::string key = task.hasIdentity
                          ? IntToStr(static_cast<int64_t>(task.identity.device)) + ":" +
                                IntToStr(static_cast<int64_t>(task.identity.file))
                          : "path:" + Hex(HashText(task.input));
    char cut[64];
    std::snprintf(cut, sizeof cut, "|%.3f-%.3f|", task.cutStart, task.cutEnd);
    return key + cut + Hex(HashText(settings.transcoderPath + "\n" + commandLine));
}

std::string ForecastBasis(const Forecast& f) {
    if (!f.known)
        return f.reason.empty() ? std::string("no estimate") : "no estimate: " + f.reason;
    if (f.whole)
        return "the whole " + ShortDecimal(f.sampleSeconds) + " s encoded";
    return IntToStr(f.samples) + (f.samples == 1 ? " sample of " : " samples of ") +
           ShortDecimal(f.sampleSeconds) + " s";
}

std::string FormatByteSize(double bytes) {
    // Non-positive or NaN sizes show "0 KB".
    if (!(bytes > 0))
        return "0 KB";
    // Units of 1024, stepping up at 1000. Example: 1536000 bytes is 1500 KB, so it shows as "1.5
    // MB". Anything under 1 KB shows as "1 KB".
    const double kb = bytes / 1024.0;
    char buffer[64];
    if (kb < 1000) {
        std::snprintf(buffer, sizeof buffer, "%.0f KB", std::max(1.0, std::round(kb)));
        return buffer;
    }
    const double mb = kb / 1024.0;
    if (mb < 1000) {
        std::snprintf(buffer, sizeof buffer, mb < 100 ? "%.1f MB" : "%.0f MB", mb);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.2f GB", mb / 1024.0);
    return buffer;
}

struct Forecaster::Job {
    explicit Job(EventLoop& loop) : limit(loop) {}
    Request_ request;
    std::vector<SamplePiece> pieces;
    double runIn = 0;  // encoded before each piece and not counted
    // Index of the next piece to encode. It equals pieces.size() while the lead runs.
    size_t next = 0;
    std::vector<SampleMeasure> measures;
    // Set only by a lead that succeeded and told its transcode time.
    std::optional<SampleMeasure> lead;
    bool leading = false;  // the running sample is the lead
    std::unique_ptr<ChildProcess> child;
    std::string samplePath;
    std::string statsPath;  // the video packets of a sample with a run-in
    std::chrono::steady_clock::time_point began;
    std::string text;  // what the running sample printed (its end)
    LoopTimer limit;
    // Set by the limit timer, so the failure names the time limit as its reason.
    bool overTime = false;
    // Written by the child's ended event and read by Next, so the end is handled from the pump and
    // not inside the child's callback.
    bool ended = false;
    ChildExit exit;
};

Forecaster::Forecaster(EventLoop& loop, ForecastListener& listener)
    : loop_(loop), listener_(listener), pump_(loop) {}

Forecaster::~Forecaster() {
    // Jobs are dropped first, then the samples' folder is removed.
    CancelAll();
    if (!folder_.empty())
        RemoveFolderTree(folder_);
}

void Forecaster::SetSettings(const RunSettings& settings) {
    // Queued keys were built from the old settings. cache_ stays, since every key includes the
    // settings' command line.
    CancelAll();
    settings_ = settings;
}

void Forecaster::Request(const Task& task) {
    // Pending tasks get no forecast.
    if (task.pending)
        return;
    const std::string key = ForecastKey(settings_, task);
    // A running job keeps going when its key is unchanged. With a new key it is dropped and the
    // task is queued again.
    if (job_ && job_->request.id == task.id) {
        if (job_->request.key == key)
            return;
        job_.reset();  // stale: its transcoder goes with it
    }
    // An already queued task is updated in place and keeps its position.
    for (Request_& r : queue_)
        if (r.id == task.id) {
            r.key = key;
            r.task = task;
            Schedule();
            return;
        }
    queue_.push_back({task.id, key, task});
    Schedule();
}

void Forecaster::Forget(uint64_t taskId) {
    if (job_ && job_->request.id == taskId)
        job_.reset();
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [&](const Request_& r) { return r.id == taskId; }),
                 queue_.end());
    Schedule();
}

void Forecaster::CancelAll() {
    queue_.clear();
    if (job_) {
        job_.reset();
    }
    pump_.Stop();
}

bool Forecaster::Busy() const {
    return job_ != nullptr || !queue_.empty();
}

void Forecaster::Schedule() {
    // Next runs from the loop after zero delay. Calls made while the pump is armed merge into that
    // one run.
    if (!pump_.Active())
        pump_.Start(0, [this] { Next(); });
}

namespace {

constexpr const char* kFolderMark = "quillon-forecast-";

// Digits only, at most 19 of them.
bool Digits(std::string_view text, unsigned long long& value) {
    // Nineteen digits always fit in an unsigned long long, so the loop below cannot overflow.
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    return true;
}

// The samples' folders in `base` that programs which have ended left (a
// program killed outright removes nothing): each is named for the process
// that made it, its number and its start.
void RemoveFoldersOfEndedPrograms(const std::string& base) {
    std::vector<DirEntry> entries;
    std::string error;
    if (!ListDirectory(base, entries, error))
        return;
    const std::string host = CurrentProcess().host;
    for (const DirEntry& e : entries) {
        if (!e.isDirectory || e.name.rfind(kFolderMark, 0) != 0)
            continue;
        // "quillon-forecast-<pid>-<start>-<random>"
        const std::string_view rest = std::string_view(e.name).substr(17);
        const size_t first = rest.find('-');
        const size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
        unsigned long long pid = 0, start = 0;
        if (second == std::string_view::npos || !Digits(rest.substr(0, first), pid) ||
            !Digits(rest.substr(first + 1, second - first - 1), start) || pid == 0)
            continue;
        const ProcessIdentity maker{host, static_cast<long long>(pid), start};
        // A folder is removed only when StateOf says its maker is Gone. Makers in any other state
        // keep theirs.
        if (StateOf(maker) == ProcessState::Gone)
            RemoveFolderTree(AddBackslash(base) + e.name);
    }
}

}  // namespace

bool Forecaster::MakeFolder(std::string& error) {
    // folder_ is reused while it exists. A new one is named for this process's pid and start, and
    // its parent is then swept of the folders of ended programs.
    if (!folder_.empty() && DirectoryExists(folder_))
        return true;
    const ProcessIdentity self = CurrentProcess();
    std::string why;
    if (!MakeTemporaryFolder(std::string(kFolderMark) + IntToStr(self.pid) + "-" +
                                 IntToStr(static_cast<int64_t>(self.start)) + "-",
                             folder_, why)) {
        folder_.clear();
        error = "the temporary folder for the samples cannot be made: " + why;
        return false;
    }
    const size_t cut = folder_.find_last_of(kPathDirChars);
    if (cut != std::string::npos)
        RemoveFoldersOfEndedPrograms(folder_.substr(0, cut));
    return true;
}

void Forecaster::Next() {
    if (job_) {
        // A job whose child has ended is handled here, from the pump. A job still running is left
        // alone.
        if (job_->ended)
            SampleEnded(job_->exit.code, job_->exit.kind == ChildExit::Kind::Exited);
        return;
    }
    if (queue_.empty())
        return;
    Request_ request = std::move(queue_.front());
    queue_.erase(queue_.begin());
    // A cached answer needs no run. Schedule is armed first, so the rest of the queue moves on
    // after the listener returns.
    if (const auto known = cache_.find(request.key); known != cache_.end()) {
        const Forecast f = known->second;
        Schedule();
        listener_.ForecastEnded(request.id, f);
        return;
    }
    job_ = std::make_unique<Job>(loop_);
    job_->request = std::move(request);
    const Task& t = job_->request.task;
    const double length = t.CutLength();
    job_->pieces = PlanSamples(t.cutStart, length);
    // One piece covering the whole cut: its encoding is the answer itself.
    const bool whole = job_->pieces.size() == 1 && job_->pieces.front().length >= length;
    // Each piece gets a run-in only when pieces are parts of the cut and a fixed video bitrate is
    // asked.
    if (!whole && VideoBitRateAsked(settings_.arguments) > 0)
        job_->runIn = kRunInSeconds;
    if (job_->pieces.empty()) {
        Forecast f;
        f.reason = "the length of the input is not known";
        Finish(f);
        return;
    }
    std::string error;
    if (!MakeFolder(error)) {
        Forecast f;
        f.reason = error;
        Finish(f);
        return;
    }
    StartSample();
}

void Forecaster::StartSample() {
    Job& job = *job_;
    // While the lead runs, next equals the size, so the last piece is picked and then replaced by
    // the lead.
    SamplePiece piece = job.pieces[std::min(job.next, job.pieces.size() - 1)];
    if (job.leading)
        piece = {job.pieces.front().start, kLeadSeconds};
    // The run-in, within the part to convert.
    const double runIn =
        job.leading ? 0
                    : std::min(job.runIn, piece.start - std::max(0.0, job.request.task.cutStart));
    Task sample = job.request.task;
    sample.cutStart = piece.start - std::max(0.0, runIn);
    sample.cutEnd = piece.start + piece.length;
    job.samplePath = AddBackslash(folder_) + "sample" + settings_.outputExtension;
    job.statsPath = AddBackslash(folder_) + "vstats.txt";
    // Removed first, so a file left by an earlier sample is not measured.
    RemoveFile(job.samplePath);
    RemoveFile(job.statsPath);
    // "-benchmark" makes ffmpeg tell its own transcoding time at the end;
    // "-vstats_file" lists the video packets, to leave out the run-in's.
    const std::string commandLine =
        " -benchmark" + (runIn > 0 ? " -vstats_file " + QuoteArgument(job.statsPath) : "") +
        TaskCommandLine(settings_, sample, job.samplePath);
    job.child = std::make_unique<ChildProcess>(loop_);
    job.text.clear();
    job.ended = false;
    job.overTime = false;
    ChildProcess::Events events;
    Job* self = &job;
    events.output = [self](std::string_view bytes) {
        self->text.append(bytes);
        // Past 8192 bytes only the last 4096 are kept. The end is what LastWords and
        // ReadTranscodeSeconds read.
        if (self->text.size() > 8192)
            self->text.erase(0, self->text.size() - 4096);
    };
    // The event only records the end and schedules. SampleEnded runs later from Next.
    events.ended = [this, self](const ChildExit& exit) {
        self->exit = exit;
        self->ended = true;
        self->limit.Stop();
        Schedule();
    };
    std::string error;
    ChildOptions options;
    options.lowPriority = true;
    // Taken before the start, so wall time includes launching the transcoder.
    job.began = std::chrono::steady_clock::now();
    ++samplesStarted_;
    if (!job.child->Start(settings_.transcoderPath, commandLine, std::move(events), error,
                          options)) {
        Forecast f;
        f.reason = "the transcoder cannot be started: " + error;
        Finish(f);
        return;
    }
    // Past kSampleTimeLimitMs the child is stopped, and overTime picks the reason.
    job.limit.Start(kSampleTimeLimitMs, [self] {
        self->overTime = true;
        if (self->child)
            self->child->Stop();
    });
}

void Forecaster::SampleEnded(int exitCode, bool exited) {
    Job& job = *job_;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job.began).count();
    job.child.reset();
    long long bytes = FileSize(job.samplePath);
    RemoveFile(job.samplePath);
    std::string stats, statsError;
    const bool statsRead = ReadWholeFile(job.statsPath, stats, statsError);
    RemoveFile(job.statsPath);
    // A sample fails when it was not a normal exit, exited nonzero, or wrote no bytes.
    const bool failed = !exited || exitCode != 0 || bytes <= 0;
    // A failed sample ends the forecast with a reason. A failed lead does not.
    if (failed && !job.leading) {
        Forecast f;
        if (job.overTime)
            f.reason = "a sample took longer than " + IntToStr(kSampleTimeLimitMs / 1000) + " s";
        else if (exited && exitCode == 0)
            f.reason = "a sample wrote nothing";
        else {
            const std::string said = LastWords(job.text);
            f.reason = "a sample failed" + (said.empty() ? std::string() : ": " + said);
        }
        Finish(f);
        return;
    }
    const Task& t = job.request.task;
    const bool whole = job.pieces.size() == 1 && job.pieces.front().length >= t.CutLength();
    if (job.leading) {
        // A lead that failed leaves the time to the samples alone.
        SampleMeasure lead{kLeadSeconds, bytes, wall};
        if (!failed && ReadTranscodeSeconds(job.text, lead.transcodeSeconds))
            job.lead = lead;
    } else {
        const SamplePiece piece = job.pieces[job.next];
        // The same run-in StartSample gave this piece.
        const double runIn = std::min(job.runIn, piece.start - std::max(0.0, t.cutStart));
        SampleMeasure measure{piece.length, bytes, wall};
        if (runIn > 0) {
            RunInSample sample;
            sample.fileBytes = bytes;
            // The header never exceeds the file, so bytes - header is not negative.
            sample.header = std::min(bytes, ContainerOverheadGuess(settings_.outputExtension));
            sample.pieceSeconds = piece.length;
            sample.runInSeconds = runIn;
            const double share = piece.length / (piece.length + runIn);
            // Packet sizes are used only when the listed video fits in the file after the header.
            // Otherwise the piece takes its time share: a 10 s piece with a 5 s run-in, 300000
            // bytes and header 1200 gives 1200 + round(298800 × 2/3) = 200400.
            if (statsRead && ReadVideoStats(stats, share, sample.pieceVideo, sample.allVideo) &&
                sample.allVideo <= bytes - sample.header)
                measure.bytes = PieceBytes(sample, VideoBitRateAsked(settings_.arguments));
            else  // no packets listed: the piece's share of everything
                measure.bytes = sample.header +
                                std::llround(static_cast<double>(bytes - sample.header) * share);
            // Includes the run-in, which ProjectFromSamples counts in the time but not in the
            // bytes.
            measure.encodedSeconds = piece.length + runIn;
        }
        ReadTranscodeSeconds(job.text, measure.transcodeSeconds);
        job.measures.push_back(measure);
        ++job.next;
        // After the samples, the lead: unless the part was encoded whole
        // (its time is the answer) or the transcoder tells no time of its own.
        job.leading =
            job.next == job.pieces.size() && !whole && job.measures.back().transcodeSeconds >= 0;
        if (job.next < job.pieces.size() || job.leading) {
            StartSample();
            return;
        }
    }
    // Reached after the lead, or after the last piece when no lead follows.
    const Projection p = ProjectFromSamples(job.measures, t.CutLength(),
                                            ContainerOverheadGuess(settings_.outputExtension),
                                            job.lead ? &*job.lead : nullptr);
    Forecast f;
    f.known = true;
    f.bytes = p.bytes;
    f.seconds = p.seconds;
    f.samples = static_cast<int>(job.measures.size());
    // For a whole encoding this is the full cut length.
    f.sampleSeconds = job.pieces.front().length;
    f.whole = whole;
    Finish(f);
}

// Failures are cached too, so the same key is answered without a new run. job_ is dropped before
// the listener hears, so a request it makes for the same task is not taken as the running job.
void Forecaster::Finish(const Forecast& forecast) {
    const uint64_t id = job_->request.id;
    cache_[job_->request.key] = forecast;
    job_.reset();
    Schedule();
    listener_.ForecastEnded(id, forecast);
}
