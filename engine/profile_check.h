// Whether a profile works with this machine's transcoder: a tiny conversion
// of a generated half second of picture and tone, with the very command line
// a task of the profile gets. A listed encoder is not a working one (Debian's
// ffmpeg lists NVENC, VA-API and Quick Sync encoders on machines without such
// hardware), so only a conversion tells.
//
// The results are kept in a file per user, by the transcoder's identity
// (path, size, change time) and the profile's switches and type, so that a
// start checks only what changed; a new or changed ffmpeg is checked anew.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "platform/event_loop.h"

// The switches that name an encoder ("-c:v", "-vcodec", "-c:a", ...), and the
// encoders `arguments` names, in order.
std::vector<std::string> EncodersOf(const std::string& arguments);

// Hardware encoders: NVENC, VA-API, Quick Sync, AMF, VideoToolbox, V4L2.
bool HardwareEncoder(std::string_view encoder);

struct ProfileCheckVerdict {
    bool works = false;
    std::string reason;  // why it does not: the encoder and ffmpeg's own words
};

// What a check's end says: `exitCode` (-1 when it did not exit on its own),
// the size of what it wrote (-1: nothing), everything it printed, and the
// profile's switches (to name the encoder that could not open).
ProfileCheckVerdict JudgeProfileCheck(int exitCode, int64_t outputSize, std::string_view text,
                                      const std::string& arguments);

// The key a check is kept under: the transcoder as it is on the disk (a new
// ffmpeg is another key), the switches and the output's extension.
std::string ProfileCheckKey(const std::string& transcoderPath, const std::string& arguments,
                            const std::string& extension);

// The kept results, one a line ("<key> 1" or "<key> 0 <reason>", escaped as
// plan values); a damaged file reads as empty.
std::map<std::string, ProfileCheckVerdict> ReadProfileChecks(std::string_view text);
std::string WriteProfileChecks(const std::map<std::string, ProfileCheckVerdict>& checks);

// Runs checks one at a time on the loop, at low priority, each in a folder of
// its own that is removed afterwards, and keeps what they find in `cachePath`
// (none: in memory only).
class ProfileChecker {
public:
    struct Request {
        std::string name;       // the profile's name, for whoever asked
        std::string arguments;  // its switches at the values to check
        std::string extension;  // its output type, with the dot
    };
    using Done = std::function<void(const Request&, const ProfileCheckVerdict&)>;

    ProfileChecker(EventLoop& loop, std::string transcoderPath, std::string cachePath);
    ~ProfileChecker();
    ProfileChecker(const ProfileChecker&) = delete;
    ProfileChecker& operator=(const ProfileChecker&) = delete;

    // Checks `request` (at once from the kept results when they know it);
    // `done` is called from the loop, never from inside Check.
    void Check(Request request, Done done);
    // What is known of these switches, without a check; null when nothing.
    const ProfileCheckVerdict* Known(const std::string& arguments,
                                     const std::string& extension) const;
    // Whether any check waits or runs.
    bool Busy() const { return running_ != nullptr || !queue_.empty(); }

private:
    struct Pending {
        Request request;
        Done done;
    };
    void Next();
    void Finish(const ChildExit& exit);
    void Save();

    EventLoop& loop_;
    std::string transcoderPath_;
    std::string cachePath_;
    std::map<std::string, ProfileCheckVerdict> known_;
    std::vector<Pending> queue_;
    std::unique_ptr<Pending> running_;
    std::unique_ptr<ChildProcess> child_;
    std::string folder_;  // the running check's own folder
    std::string output_;
    std::string text_;
    std::string sample_;  // the generated input, made once
    bool makingSample_ = false;
    LoopTimer next_;
};

// Where the results are kept: the user's state folder ("Quillon" in it);
// empty when the system names none.
std::string ProfileCheckCachePath();
