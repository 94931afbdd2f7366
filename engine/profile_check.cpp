/*
 * Decides whether a profile's switches work with the machine's transcoder by running one tiny
 * conversion and reading what it prints. ProfileChecker queues requests and runs them one at a
 * time on the event loop. Next answers from known_ when it can; otherwise it makes the shared
 * sample input once, then runs the profile's own task command line on it. Finish judges the end
 * with JudgeProfileCheck, stores the verdict under ProfileCheckKey and saves every verdict through
 * WriteProfileChecks. The single timer next_ both defers work to a later loop turn and limits how
 * long a silent child may run.
 */
#include "engine/profile_check.h"

#include <algorithm>
#include <cstdint>

#include "engine/batch_run.h"
#include "engine/paths.h"
#include "engine/plan_file.h"
#include "engine/task.h"
#include "engine/text_util.h"
#include "platform/command_line.h"
#include "platform/config_folder.h"
#include "platform/file_system.h"
#include "platform/path_delim.h"

namespace {

// A check that prints nothing for this long is given up (a driver that
// hangs opening a device).
constexpr int kCheckLimitMs = 60000;
// Matches the half second of the generated sample, so the task built for a check is given the
// input's real length.
constexpr const char* kSampleLength = "00:00:00.50";

// Only exact words count: a switch with its value glued on, or a form not listed here, is not seen
// as naming an encoder.
bool EncoderSwitch(const std::string& word) {
    for (const char* s : {"-c:v", "-vcodec", "-codec:v", "-c:a", "-acodec", "-codec:a", "-c",
                          "-codec"})
        if (word == s)
            return true;
    return false;
}

// The line of ffmpeg's that tells most of why: one written by the encoder
// itself ("[h264_nvenc @ 0x55...] Cannot load libcuda.so.1"), else the last
// line before its summing-up ("Conversion failed!").
std::string SpecificLine(const std::vector<std::string>& lines, const std::string& encoder) {
    const std::string mark = "[" + encoder + " @ ";
    for (const std::string& line : lines)
        if (!encoder.empty() && line.rfind(mark, 0) == 0) {
            const size_t close = line.find("] ");
            // Returns what follows the "] " that closes the prefix, or the whole line when there
            // is none.
            return close == std::string::npos ? line : line.substr(close + 2);
        }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string& line = *it;
        // Walking back from the end, blank lines and ffmpeg's closing lines are passed over; if
        // nothing else is left the result is empty.
        if (line.find_first_not_of(" \t") == std::string::npos || line == "Conversion failed!" ||
            line.rfind("Error while opening encoder", 0) == 0)
            continue;
        return line;
    }
    return {};
}

// Folds each byte in by xor and then multiplication, in the FNV-1a order.
uint64_t Fnv(std::string_view text, uint64_t h = 1469598103934665603ULL) {
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace

std::vector<std::string> EncodersOf(const std::string& arguments) {
    const std::vector<std::string> words = SplitCommandLine(arguments);
    std::vector<std::string> encoders;
    // The value follows its switch, so a switch in last place names nothing; "-c:v libx264 -c:a
    // copy" gives just libx264, since a stream copy opens no encoder.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (EncoderSwitch(words[i]) && words[i + 1] != "copy")
            encoders.push_back(words[i + 1]);
    return encoders;
}

bool HardwareEncoder(std::string_view encoder) {
    for (const char* suffix : {"_nvenc", "_vaapi", "_qsv", "_amf", "_videotoolbox", "_v4l2m2m"})
        if (encoder.size() > std::string_view(suffix).size() &&
            encoder.substr(encoder.size() - std::string_view(suffix).size()) == suffix)
            return true;
    return false;
}

ProfileCheckVerdict JudgeProfileCheck(int exitCode, int64_t outputSize, std::string_view text,
                                      const std::string& arguments) {
    ProfileCheckVerdict v;
    // Success needs both a clean exit and a non-empty output; exit 0 with nothing written still
    // fails.
    if (exitCode == 0 && outputSize > 0) {
        v.works = true;
        return v;
    }
    const std::vector<std::string> lines = SplitLines(std::string(text));
    // The encoder that could not open: one that wrote a line of its own, or
    // one ffmpeg does not know.
    for (const std::string& encoder : EncodersOf(arguments)) {
        const bool spoke = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("[" + encoder + " @ ", 0) == 0;
        });
        const bool unknown = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("Unknown encoder '" + encoder + "'") != std::string::npos;
        });
        // An encoder this ffmpeg lacks is reported first; a line the encoder wrote only counts
        // with a failing exit, since encoders also write when they succeed.
        if (unknown) {
            v.reason = "needs the encoder " + encoder + ", which this ffmpeg does not have";
            return v;
        }
        if (spoke && exitCode != 0) {
            const std::string why = SpecificLine(lines, encoder);
            v.reason = "needs the encoder " + encoder + ", which cannot open on this machine" +
                       (why.empty() ? std::string() : ": " + why);
            return v;
        }
    }
    // A hardware encoder whose device could not be opened before it spoke
    // ("Failed to set value '/dev/dri/renderD128' for option 'vaapi_device'").
    for (const std::string& encoder : EncodersOf(arguments)) {
        if (!HardwareEncoder(encoder) || exitCode == 0)
            continue;
        for (const char* mark : {"Failed to set value", "Device creation failed"})
            for (const std::string& line : lines)
                if (line.rfind(mark, 0) == 0) {
                    v.reason = "needs the encoder " + encoder +
                               ", which cannot open on this machine: " + line;
                    return v;
                }
    }
    // Nothing tied to an encoder was found, so the reason carries the last meaningful line ffmpeg
    // printed.
    const std::string why = SpecificLine(lines, {});
    if (exitCode == 0)
        v.reason = "a test conversion wrote nothing";
    else
        v.reason = "a test conversion fails" + (why.empty() ? std::string() : ": " + why);
    return v;
}

std::string ProfileCheckKey(const std::string& transcoderPath, const std::string& arguments,
                            const std::string& extension) {
    // When the path cannot be resolved, the raw path is used for the name, the size and the change
    // stamp alike.
    const std::string real = CanonicalPath(transcoderPath);
    const std::string transcoder = (real.empty() ? transcoderPath : real) + "\n" +
                                   std::to_string(FileSize(real.empty() ? transcoderPath : real)) +
                                   "\n" + std::to_string(FileChangeStamp(real.empty() ? transcoderPath : real));
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    // Two 64-bit hashes, each written as 16 hex digits from the top nibble down, make a
    // 32-character key that ReadProfileChecks relies on; a hash of 0x1f becomes fourteen zeros
    // then "1f".
    for (const uint64_t h : {Fnv(transcoder), Fnv(arguments + "\n" + extension)})
        for (int shift = 60; shift >= 0; shift -= 4)
            key += kHex[(h >> shift) & 0xF];
    return key;
}

std::map<std::string, ProfileCheckVerdict> ReadProfileChecks(std::string_view text) {
    std::map<std::string, ProfileCheckVerdict> checks;
    for (const std::string& line : SplitLines(std::string(text))) {
        const size_t blank = line.find(' ');
        // A kept line is the 32-character key, a blank, the flag at index 33 and, for a failure,
        // the escaped reason from 35; "key 0" alone reads as a failure with no reason.
        if (blank != 32 || line.size() < 34)
            continue;  // not a line this program wrote
        ProfileCheckVerdict v;
        v.works = line[33] == '1';
        if (!v.works && line.size() > 35 && !UnescapePlanValue(line.substr(35), v.reason))
            continue;
        checks[line.substr(0, 32)] = v;
    }
    return checks;
}

std::string WriteProfileChecks(const std::map<std::string, ProfileCheckVerdict>& checks) {
    std::string text;
    for (const auto& [key, v] : checks)
        text += key + (v.works ? " 1" : " 0 " + EscapePlanValue(v.reason)) + "\n";
    return text;
}

ProfileChecker::ProfileChecker(EventLoop& loop, std::string transcoderPath, std::string cachePath)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      cachePath_(std::move(cachePath)),
      next_(loop) {
    std::string text, error;
    // With no path, or a file that cannot be read, known_ starts empty and every profile gets a
    // conversion.
    if (!cachePath_.empty() && ReadWholeFile(cachePath_, text, error))
        known_ = ReadProfileChecks(text);
}

ProfileChecker::~ProfileChecker() {
    child_.reset();  // its process group goes with it
    // The child is ended first because it writes into folder_.
    if (!folder_.empty())
        RemoveFolderTree(folder_);
}

const ProfileCheckVerdict* ProfileChecker::Known(const std::string& arguments,
                                                 const std::string& extension) const {
    // The key is recomputed on each call, reading the transcoder's size and change stamp from
    // disk, so a replaced transcoder misses the kept verdicts.
    const auto it = known_.find(ProfileCheckKey(transcoderPath_, arguments, extension));
    return it == known_.end() ? nullptr : &it->second;
}

void ProfileChecker::Check(Request request, Done done) {
    queue_.push_back({std::move(request), std::move(done)});
    // Next is deferred to the loop even for a kept verdict, so done never runs inside Check; while
    // a check runs, Finish starts Next instead.
    if (!running_)
        next_.Start(0, [this] { Next(); });
}

void ProfileChecker::Next() {
    // Kept verdicts are answered here one after another; the first request that needs a conversion
    // starts a child and returns.
    while (!running_ && !queue_.empty()) {
        running_ = std::make_unique<Pending>(std::move(queue_.front()));
        queue_.erase(queue_.begin());
        const Request& r = running_->request;
        if (const ProfileCheckVerdict* known = Known(r.arguments, r.extension)) {
            const ProfileCheckVerdict v = *known;
            // running_ is emptied before done runs, so a done that calls Check sees no running
            // check.
            auto finished = std::move(running_);
            if (finished->done)
                finished->done(finished->request, v);
            continue;
        }
        std::string folderError;
        // The folder is made at the first conversion and kept, with the sample in it, until the
        // checker is destroyed.
        if (folder_.empty() && !MakeTemporaryFolder("quillon-check-", folder_, folderError))
            folder_.clear();
        ChildProcess::Events events;
        // Each piece of output re-arms the limit, so only silence ends a check, not length.
        events.output = [this](std::string_view bytes) {
            text_.append(bytes);
            next_.Start(kCheckLimitMs, [this] { child_->Stop(0); });
        };
        events.ended = [this](const ChildExit& exit) {
            // Ended from its own event: the child goes on the next turn.
            next_.Start(0, [this, exit] { Finish(exit); });
        };
        text_.clear();
        std::string commandLine;
        // Without a sample, the request waits in running_ while the sample is made; Finish then
        // puts it back at the front of the queue.
        makingSample_ = sample_.empty();
        if (makingSample_) {
            // Half a second of a moving picture and a tone, made once.
            output_ = folder_ + kPathDelim + "sample.avi";
            commandLine =
                " -hide_banner -nostdin -y -f lavfi -i testsrc=size=352x288:rate=25:duration=0.5"
                " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 -c:v mpeg4"
                " -c:a pcm_s16le -ac 2 " +
                QuoteArgument(output_);
        } else {
            RunSettings settings;
            settings.transcoderPath = transcoderPath_;
            settings.outputDir = folder_;
            settings.outputExtension = r.extension;
            settings.arguments = r.arguments;
            // Built as a real task on the sample, so the child gets the same switches, mapping and
            // output that a conversion with this profile would get.
            const Task task = NewTask(sample_, FactsOf(kSampleLength, "352x288"), r.extension);
            output_ = folder_ + kPathDelim + "check" + r.extension;
            // A leftover file from an earlier check would otherwise count as output.
            RemoveFile(output_);
            commandLine = " -hide_banner" + TaskCommandLine(settings, task, output_);
        }
        child_ = std::make_unique<ChildProcess>(loop_);
        ChildOptions options;
        options.lowPriority = true;
        std::string error;
        // A missing folder is reported here rather than where it is made, sharing one failure path
        // with a start error.
        if (folder_.empty() ||
            !child_->Start(transcoderPath_, commandLine, std::move(events), error, options)) {
            ProfileCheckVerdict v;
            v.reason = folder_.empty() ? "no temporary folder for a test conversion"
                                       : "the transcoder cannot be started: " + error;
            // The sample is forgotten so the next conversion makes it again; this verdict is not
            // stored in known_.
            sample_.clear();
            auto finished = std::move(running_);
            child_.reset();
            if (finished->done)
                finished->done(finished->request, v);
            continue;  // nothing is kept: the next start tries again
        }
        // On expiry Stop(0) ends the child, whose ended event then reaches Finish like any other
        // end.
        next_.Start(kCheckLimitMs, [this] { child_->Stop(0); });
        return;
    }
}

void ProfileChecker::Finish(const ChildExit& exit) {
    child_.reset();
    // A child that did not exit on its own, such as one stopped by the limit, is judged as exit
    // code -1.
    const int code = exit.kind == ChildExit::Kind::Exited ? exit.code : -1;
    // -1 when nothing was written, 0 for an empty file; both fail in JudgeProfileCheck.
    const long long size = FileExists(output_) ? FileSize(output_) : -1;
    if (makingSample_) {
        makingSample_ = false;
        auto pending = std::move(running_);
        if (code == 0 && size > 0) {
            // The request waits again at the front, now with a sample.
            sample_ = output_;
            // At the front, the request runs before any requests queued after it.
            queue_.insert(queue_.begin(), std::move(*pending));
        } else {
            // Without the sample no profile can be told: this one is told
            // why (nothing is kept, the next request tries again).
            ProfileCheckVerdict v;
            v.reason = "the test picture cannot be made: " +
                       JudgeProfileCheck(code, size, text_, {}).reason;
            if (pending->done)
                pending->done(pending->request, v);
        }
        next_.Start(0, [this] { Next(); });
        return;
    }
    // The size has already been taken, so the output can go; the sample stays for later checks.
    RemoveFile(output_);
    const ProfileCheckVerdict v = JudgeProfileCheck(code, size, text_, running_->request.arguments);
    // Failures are kept too: a failed profile is not checked again until the transcoder's identity
    // or the switches change.
    known_[ProfileCheckKey(transcoderPath_, running_->request.arguments,
                           running_->request.extension)] = v;
    Save();
    auto finished = std::move(running_);
    if (finished->done)
        finished->done(finished->request, v);
    next_.Start(0, [this] { Next(); });
}

void ProfileChecker::Save() {
    if (cachePath_.empty())
        return;
    std::string error;
    // The folder is the cache path less its file name; it is made first so that the first save on
    // a new account has somewhere to write.
    const std::string dir = cachePath_.substr(0, cachePath_.size() - ExtractFileName(cachePath_).size());
    MakeDirectories(dir, error);
    ReplaceFileContent(cachePath_, WriteProfileChecks(known_), error);
}

std::string ProfileCheckCachePath() {
    const std::string base = UserStateBase();
    // An empty base gives an empty path, which keeps a checker's verdicts in memory only.
    return base.empty() ? std::string() : base + "Quillon" + kPathDelim + "profile-checks.txt";
}
