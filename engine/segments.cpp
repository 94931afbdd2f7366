#include "engine/segments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/batch_run.h"
#include "engine/conversion_job.h"
#include "engine/paths.h"
#include "engine/plan_file.h"
#include "engine/plan_state.h"
#include "engine/profile_check.h"
#include "engine/task_arguments.h"
#include "engine/text_util.h"
#include "engine/transcoder.h"
#include "engine/transcoder_options.h"
#include "platform/command_line.h"
#include "platform/file_system.h"

namespace {

// A piece that starts at a keyframe is sought a little before it, so that
// a time rounded to the microsecond never passes the keyframe by; it ends a
// little before the next piece's keyframe, so that the frame there is the
// next piece's alone. Both are far below a frame's duration.
constexpr double kSeekLead = 0.0002;
constexpr double kEndLead = 0.0005;

// The value of the profile's option `name` ("f", "movflags"), the last one
// given; empty when it has none.
std::string OptionValue(const std::string& arguments, std::string_view name) {
    const std::vector<std::string> words = SplitCommandLine(arguments);
    std::string value;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string option = OptionName(words[i]);
        const bool takes = OptionTakesValue(option) == 1;
        if (option == name && takes && i + 1 < words.size())
            value = words[i + 1];
        if (takes)
            ++i;
    }
    return value;
}

std::string FolderOfPath(const std::string& path) {
    // Windows takes "/" as well as "\\" between folders: a name written
    // either way is judged by its real folder.
#ifdef _WIN32
    const size_t at = path.find_last_of("\\/:");
#else
    const size_t at = path.find_last_of('/');
#endif
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// The task with its picture only: no sound, no subtitles, no chapters.
Task PictureOnly(const Task& task) {
    Task t = task;
    t.probe.streams.audio.clear();
    t.probe.streams.subtitles.clear();
    t.probe.streams.chapters = 0;
    return t;
}

}  // namespace

double SegmentLengthFor(int setting, double taskLength, int slots) {
    if (setting == 0 || !(taskLength > 0))
        return 0;
    if (setting == kSegmentAuto) {
        if (taskLength <= kAutoSegmentAbove)
            return 0;
        const int pieces = std::max(1, slots) * 2;
        return std::max(kAutoSegmentLeast, taskLength / pieces);
    }
    if (setting < 0)
        return 0;
    const double length = setting;
    return taskLength > length * 1.5 ? length : 0;
}

std::vector<SegmentSpan> PlanSegments(std::vector<double> keyframes, double start, double end,
                                      double length) {
    std::sort(keyframes.begin(), keyframes.end());
    std::vector<SegmentSpan> spans;
    if (!(end > start))
        return spans;
    std::vector<double> cuts{start};
    if (length > 0) {
        const double least = length / 2;
        for (int k = 1; start + k * length < end; ++k) {
            const double target = start + k * length;
            // The keyframe nearest the target that leaves room on both sides.
            double best = -1;
            for (auto it =
                     std::lower_bound(keyframes.begin(), keyframes.end(), cuts.back() + least);
                 it != keyframes.end() && *it <= end - least; ++it) {
                if (best < 0 || std::abs(*it - target) < std::abs(best - target))
                    best = *it;
                if (*it > target)
                    break;  // later ones are farther
            }
            if (best > cuts.back())
                cuts.push_back(best);
        }
    }
    // A picture that starts after the part does (its first keyframe comes
    // later than the sound): the first piece starts at that keyframe, so
    // that the join knows where the picture begins.
    const auto first = std::lower_bound(keyframes.begin(), keyframes.end(), start);
    if (first == keyframes.begin() && first != keyframes.end() && *first > start &&
        *first < (cuts.size() > 1 ? cuts[1] : end))
        cuts[0] = *first;
    for (size_t i = 0; i < cuts.size(); ++i)
        spans.push_back({cuts[i], i + 1 < cuts.size() ? cuts[i + 1] : end});
    return spans;
}

std::string WholeReason(const std::string& profileArguments, const std::string& outputExtension,
                        const Task& task) {
    std::string format = OptionValue(profileArguments, "f");
    if (format.empty())
        format = outputExtension.size() > 1 ? outputExtension.substr(1) : outputExtension;
    const std::string f = LowerAscii(format);
    static const char* const kJoinable[] = {"mp4", "m4v", "mov", "mkv", "matroska", "webm", "avi"};
    if (std::find(std::begin(kJoinable), std::end(kJoinable), f) == std::end(kJoinable))
        return "the " + RulesOfContainer(f).name + " container is not joined from pieces safely";
    for (const std::string& encoder : EncodersOf(profileArguments))
        if (HardwareEncoder(encoder))
            return "a hardware encoder takes few sessions at once";
    if (!StreamsKept(profileArguments).video)
        return "the profile keeps no picture";
    if (!task.probe.streams.known || task.probe.width <= 0 || task.probe.streams.video.stream < 0)
        return "the input's picture is not known";
    if (!(task.probe.length > 0))
        return "the input's length is not known";
    if (task.input.find_first_of("\r\n") != std::string::npos ||
        task.output.find_first_of("\r\n") != std::string::npos)
        return "the name holds a line break";
    return {};
}

std::string SegmentFileName(const std::string& temporary, int index) {
    const std::string ext = ExtractFileExt(ExtractFileName(temporary));
    return temporary.substr(0, temporary.size() - ext.size()) + ".part" + IntToStr(index) + ext;
}

std::string SoundFileName(const std::string& temporary) {
    const std::string ext = ExtractFileExt(ExtractFileName(temporary));
    return temporary.substr(0, temporary.size() - ext.size()) + ".sound" + ext;
}

std::string ConcatListName(const std::string& temporary) {
    const std::string ext = ExtractFileExt(ExtractFileName(temporary));
    return temporary.substr(0, temporary.size() - ext.size()) + ".list.txt";
}

std::string ConcatList(const std::vector<std::string>& files,
                       const std::vector<SegmentSpan>& spans) {
    std::string text = "ffconcat version 1.0\n";
    for (size_t i = 0; i < files.size(); ++i) {
        text += "file '";
        for (const char c : files[i]) {
            if (c == '\'')
                text += "'\\''";
            else
                text += c;
        }
        text += "'\n";
        if (i < spans.size())
            text += "duration " + MicroSeconds(spans[i].Length()) + "\n";
    }
    return text;
}

std::string MicroSeconds(double seconds) {
    const long long us = std::llround(std::max(0.0, seconds) * 1e6);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%lld.%06lld", us / 1000000, us % 1000000);
    return buffer;
}

std::string SegmentCommandLine(const std::string& profileArguments,
                               const std::string& outputExtension, const Task& task,
                               const SegmentSpan& span, bool last, const std::string& output) {
    const Task picture = PictureOnly(task);
    const TaskArguments args = ArgumentsForTask(profileArguments, outputExtension, picture);
    const CutArguments cut = CutOptions(task);
    // The first piece starts where the task's cut starts, as a whole
    // conversion would seek; the others at their keyframe.
    const bool first = std::abs(span.start - std::max(0.0, task.cutStart)) < 1e-6;
    std::string seek;
    double zero = 0;  // the input's time the piece's output starts at
    if (first) {
        seek = cut.seek;
        zero = std::max(0.0, task.cutStart);
    } else {
        zero = std::max(0.0, span.start - kSeekLead);
        seek = " -ss " + MicroSeconds(zero);
    }
    // Every piece but the last of an uncut task ends just before a frame
    // that is not its own: the next piece's keyframe, or the one at the
    // cut's end (a frame exactly there is past the cut).
    std::string length;
    if (!last || !cut.length.empty())
        length = " -t " + MicroSeconds(span.end - zero - kEndLead);
    // Only the picture map: the stream choice's metadata is the sound's.
    return ConversionCommandLine(seek, task.input, " -map 0:V:0",
                                 args.switches + length + " -an -sn -dn", output);
}

std::string SoundCommandLine(const std::string& profileArguments,
                             const std::string& outputExtension, const Task& task,
                             const std::string& output) {
    const TaskArguments args = ArgumentsForTask(profileArguments, outputExtension, task);
    // Does the stream choice keep anything but the picture?
    const std::vector<std::string> words = SplitCommandLine(args.streams);
    const bool audioKept = StreamsKept(profileArguments).audio;
    bool keeps = false;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "-map")
            continue;
        const std::string& map = words[++i];
        if (map.rfind("0:", 0) != 0 || map == "0:V:0?")
            continue;
        const std::optional<int32_t> number = TryStrToInt(map.substr(2));
        if (!number) {
            keeps = keeps || audioKept;  // "0:a?" and the like
            continue;
        }
        bool isAudio = false;
        for (const AudioTrackFacts& a : task.probe.streams.audio)
            isAudio = isAudio || a.stream == *number;
        keeps = keeps || !isAudio || audioKept;
    }
    if (!keeps)
        return {};
    const CutArguments cut = CutOptions(task);
    return ConversionCommandLine(cut.seek, task.input, args.streams,
                                 args.switches + cut.length + " -vn", output);
}

std::string JoinCommandLine(const std::string& profileArguments, const Task& task,
                            const std::string& list, const std::string& sound,
                            const std::string& output, double pictureStart) {
    // The sound keeps its own times (a track that begins after the picture
    // begins after it here too), and the picture begins where its first
    // piece does: the concat list starts at 0.
    std::string line = " -y -copyts";
    const double lead = pictureStart - std::max(0.0, task.cutStart);
    if (lead > 0.0005)
        line += " -itsoffset " + MicroSeconds(lead);
    line += " -f concat -safe 0 -i " + QuoteArgument(list);
    if (!sound.empty()) {
        line += " -i " + QuoteArgument(sound) + " -map 0:v:0 -map 1 -map_metadata 1";
    } else {
        line += " -i " + QuoteArgument(task.input) + " -map 0:v:0 -map_metadata 1";
        line += task.Uncut() ? " -map_chapters 1" : " -map_chapters -1";
    }
    line += " -c copy";
    const std::string format = OptionValue(profileArguments, "f");
    if (!format.empty())
        line += " -f " + QuoteArgument(format);
    const std::string movflags = OptionValue(profileArguments, "movflags");
    if (!movflags.empty())
        line += " -movflags " + QuoteArgument(movflags);
    return line + " " + QuoteArgument(output);
}

void KeyframeReader::Line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.rfind("#tb ", 0) == 0) {
        const size_t colon = line.find(':');
        const size_t slash = line.find('/');
        if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
            return;
        const std::optional<int32_t> num = TryStrToInt(line.substr(colon + 1, slash - colon - 1));
        const std::optional<int32_t> den = TryStrToInt(line.substr(slash + 1));
        if (num && den && *num > 0 && *den > 0) {
            num_ = *num;
            den_ = *den;
        }
        return;
    }
    if (line.empty() || line[0] < '0' || line[0] > '9' || den_ == 0)
        return;
    // stream, dts, pts, duration, size, crc[, F=0x..]
    std::vector<std::string> fields;
    size_t from = 0;
    while (from <= line.size()) {
        const size_t comma = line.find(',', from);
        const size_t to = comma == std::string_view::npos ? line.size() : comma;
        std::string_view field = line.substr(from, to - from);
        while (!field.empty() && field.front() == ' ')
            field.remove_prefix(1);
        fields.emplace_back(field);
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    if (fields.size() < 6)
        return;
    ++packets_;
    bool key = true;
    if (fields.size() > 6 && fields[6].rfind("F=0x", 0) == 0) {
        const long flags = std::strtol(fields[6].c_str() + 4, nullptr, 16);
        key = (flags & 1) != 0;
    }
    if (!key)
        return;
    char* endp = nullptr;
    const long long pts = std::strtoll(fields[2].c_str(), &endp, 10);
    if (endp == fields[2].c_str() || *endp != '\0' || pts < -(1LL << 62))
        return;  // no time (AV_NOPTS_VALUE)
    times_.push_back(static_cast<double>(pts) * num_ / den_);
}

std::vector<double> KeyframeReader::Times() const {
    std::vector<double> t = times_;
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    return t;
}

std::string KeyframeCommandLine(const std::string& input) {
    return " -hide_banner -loglevel error -i " + QuoteArgument(input) +
           " -map 0:V:0 -c copy -f framecrc -";
}

std::string SegmentKey(const std::string& profileArguments, const std::string& outputExtension,
                       const Task& task) {
    return PlanFingerprint(profileArguments + "\n" + outputExtension + "\n" + task.input + "\n" +
                           PlanSeconds(task.cutStart) + " " + PlanSeconds(task.cutEnd) + "\n" +
                           ArgumentsForTask(profileArguments, outputExtension, task).streams);
}

bool SegmentsCoverCut(const std::vector<SegmentRecord>& segments, const Task& task) {
    if (segments.empty())
        return false;
    constexpr double kSame = 0.0005;
    const double start = std::max(0.0, task.cutStart);
    const double end = start + task.CutLength();
    // The first piece starts at the cut, or later, at the picture's first
    // keyframe.
    if (segments.front().start < start - kSame || std::abs(segments.back().end - end) > kSame)
        return false;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (!(segments[i].end > segments[i].start))
            return false;
        if (i > 0 && std::abs(segments[i].start - segments[i - 1].end) > 1e-9)
            return false;
    }
    return true;
}

bool PieceFileOfTask(const Task& task, const std::string& output, const std::string& file) {
    return !file.empty() && !output.empty() && file != task.input && file != output &&
           file != task.left && FolderOfPath(file) == FolderOfPath(output) &&
           !SameFile(file, task.input);
}

void RemoveSegmentFiles(Task& task) {
    for (const SegmentRecord& r : task.segments)
        if (PieceFileOfTask(task, task.output, r.file))
            RemoveFile(r.file);
    task.segments.clear();
    task.segmentKey.clear();
}
