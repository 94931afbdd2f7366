/*
 * Turns a profile's switch text and a probed task into the transcoder's stream maps, switches and
 * notes. ReadSwitches pairs words into options and values, and ReadProfile records the values that
 * matter. It marks the filter and size switches removed, so SwitchText writes the profile anew
 * without them. ArgumentsForTask then chooses the tracks the container can hold, builds the
 * picture and sound filter chains, and adds pixel format, sample rate and bit rate switches after
 * the profile's remaining switches. It also writes a note for each track or chapter list left out.
 */
#include "engine/task_arguments.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <optional>

#include "engine/probe.h"
#include "engine/text_util.h"
#include "engine/track_choice.h"
#include "platform/command_line.h"

namespace {

// One option of the profile's switches and its value.
struct Switch {
    std::string option;  // "-c:a"
    std::string value;   // "aac"; empty for a switch without one
    bool hasValue = false;
    // Set by ReadProfile for a switch whose value is written back by ArgumentsForTask instead;
    // SwitchText skips it.
    bool removed = false;
};

// Lets "-2" or "-0.5" count as a value rather than as an option.
bool IsNumber(std::string_view word) {
    return TryParseDecimal(word).has_value();
}

// Options that take no value, so that a word after them is never taken as
// theirs.
bool IsFlag(std::string_view option) {
    for (const char* flag : {"-an", "-vn", "-sn", "-dn", "-bitexact", "-shortest", "-y", "-n"})
        if (option == flag)
            return true;
    return false;
}

std::vector<Switch> ReadSwitches(const std::vector<std::string>& words) {
    std::vector<Switch> switches;
    for (size_t i = 0; i < words.size(); ++i) {
        Switch s;
        s.option = words[i];
        // A lone "-" or a negative number is a word on its own, never an option.
        const bool option = s.option.size() > 1 && s.option[0] == '-' && !IsNumber(s.option);
        // The next word is taken as the value when it is empty, does not begin with '-', or is a
        // number: "-itsoffset -2" pairs up, while in "-c:v -an" the "-an" stays its own switch.
        if (option && !IsFlag(s.option) && i + 1 < words.size() &&
            (words[i + 1].empty() || words[i + 1][0] != '-' || IsNumber(words[i + 1]))) {
            s.value = words[++i];
            s.hasValue = true;
        }
        switches.push_back(std::move(s));
    }
    return switches;
}

bool Named(const Switch& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s.option == n)
            return true;
    return false;
}

// A word of the command line: as it is when it reads back as one word.
std::string Word(const std::string& text) {
    // "scale=1280:720" splits back into itself and stays bare; a text that splits differently,
    // such as one holding a space, is quoted.
    const std::vector<std::string> words = SplitCommandLine(text);
    return words.size() == 1 && words.front() == text ? text : QuoteArgument(text);
}

// What the profile's switches say, read once.
struct ProfileFacts {
    std::vector<Switch> switches;
    bool rewritten = false;  // a switch was taken out: the text is written anew
    std::vector<std::string> videoFilters, audioFilters;
    std::string size, aspect, rate, audioBitrate, audioCodec, videoCodec, frameRate, pixelFormat,
        format, channels;
    bool noVideo = false, noAudio = false;
};

ProfileFacts ReadProfile(const std::string& arguments) {
    ProfileFacts f;
    f.switches = ReadSwitches(SplitCommandLine(arguments));
    for (Switch& s : f.switches) {
        // The -vn and -an flags are read before the value check below, which skips every switch
        // without a value.
        if (Named(s, {"-vn"}))
            f.noVideo = true;
        else if (Named(s, {"-an"}))
            f.noAudio = true;
        if (!s.hasValue)
            continue;
        // Filters and the size are taken out because ArgumentsForTask writes them back: the
        // filters in its own -vf and -af chains, and the size as a scale filter or as -s again.
        // The other values read here stay in the text.
        if (Named(s, {"-vf", "-filter:v"})) {
            f.videoFilters.push_back(s.value);
            s.removed = true;
        } else if (Named(s, {"-af", "-filter:a"})) {
            f.audioFilters.push_back(s.value);
            s.removed = true;
        } else if (Named(s, {"-s", "-s:v"})) {
            f.size = s.value;
            s.removed = true;
        } else if (Named(s, {"-aspect", "-aspect:v"})) {
            f.aspect = s.value;
        } else if (Named(s, {"-ar", "-ar:a"})) {
            f.rate = s.value;
        } else if (Named(s, {"-b:a", "-ab"})) {
            f.audioBitrate = s.value;
        } else if (Named(s, {"-ac", "-ac:a"})) {
            f.channels = s.value;
        } else if (Named(s, {"-c:a", "-acodec", "-codec:a"})) {
            f.audioCodec = s.value;
        } else if (Named(s, {"-c:v", "-vcodec", "-codec:v"})) {
            f.videoCodec = s.value;
        } else if (Named(s, {"-r", "-r:v"})) {
            f.frameRate = s.value;
        } else if (Named(s, {"-pix_fmt", "-pix_fmt:v"})) {
            f.pixelFormat = s.value;
        } else if (Named(s, {"-f"})) {
            f.format = s.value;
        }
        f.rewritten = f.rewritten || s.removed;
    }
    return f;
}

std::string SwitchText(const std::string& arguments, const ProfileFacts& f) {
    // A profile with nothing taken out keeps its text exactly as typed.
    if (!f.rewritten)
        return arguments;
    std::string text;
    for (const Switch& s : f.switches) {
        if (s.removed)
            continue;
        // Each word is written with a space before it, so the text begins with a space, as the
        // task's own switches appended to it do.
        text += " " + Word(s.option);
        if (s.hasValue)
            text += " " + Word(s.value);
    }
    return text;
}

// "1280x720"; false for anything else.
bool ReadSize(std::string_view text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    const auto w = TryStrToInt(text.substr(0, x));
    const auto h = TryStrToInt(text.substr(x + 1));
    // A size with a space, a sign or '$' anywhere is refused, even when both halves read as
    // numbers.
    if (!w || !h || *w <= 0 || *h <= 0 || text.find_first_of(" +-$") != std::string_view::npos)
        return false;
    width = *w;
    height = *h;
    return true;
}

// "16:9", "4/3" or "1.7778" as a number; 0 when it is none.
double ReadRatio(std::string_view text) {
    // "16:9" gives 16/9, about 1.7778. "0:9", "16:", "-1" and "wide" give 0, which callers treat
    // as no ratio.
    const size_t sep = text.find_first_of(":/");
    if (sep == std::string_view::npos) {
        const auto v = TryParseDecimal(text);
        return v && *v > 0 ? *v : 0;
    }
    const auto a = TryParseDecimal(text.substr(0, sep));
    const auto b = TryParseDecimal(text.substr(sep + 1));
    return a && b && *a > 0 && *b > 0 ? *a / *b : 0;
}

// The deinterlacer of the profile's "Auto", resolved for an input of this
// field order: every frame deinterlaced, none (the filter goes), or left to
// the frames' own marks when the order is not known.
std::optional<std::string> ResolveDeinterlace(const std::string& filter, FieldOrder order) {
    // Only a bwdif or yadif filter that names deint=interlaced or deint=1 is changed. A
    // progressive input drops it, an unknown order keeps it, and an interlaced one turns
    // "bwdif=mode=1:deint=interlaced" into "bwdif=mode=1:deint=all". The lengths 16 and 7 are
    // those of the two texts being replaced.
    const bool deinterlacer = filter.rfind("bwdif", 0) == 0 || filter.rfind("yadif", 0) == 0;
    const size_t at = filter.find("deint=interlaced");
    const size_t one = filter.find("deint=1");
    if (!deinterlacer || (at == std::string::npos && one == std::string::npos))
        return filter;
    if (order == FieldOrder::Progressive)
        return std::nullopt;
    if (!Interlaced(order))
        return filter;
    std::string resolved = filter;
    if (at != std::string::npos)
        resolved.replace(at, 16, "deint=all");
    else
        resolved.replace(one, 7, "deint=all");
    return resolved;
}

// The filters of a chain, split at the commas between them (a comma inside
// quotes or escaped belongs to a filter's arguments).
std::vector<std::string> SplitChain(const std::string& chain) {
    std::vector<std::string> filters;
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < chain.size(); ++i) {
        const char c = chain[i];
        // A backslash and the character after it are copied together, so an escaped quote or comma
        // neither toggles quoting nor splits.
        if (c == '\\' && i + 1 < chain.size()) {
            current += c;
            current += chain[++i];
            continue;
        }
        // The quote itself stays in the filter's text; it only toggles whether commas split.
        if (c == '\'')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            filters.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last filter is kept even when empty ("a," gives "a" and ""); Join skips empty parts.
    filters.push_back(current);
    return filters;
}

std::string Join(const std::vector<std::string>& parts, const char* sep) {
    std::string text;
    for (const std::string& p : parts) {
        // Skipping empty parts avoids doubled separators: {"a", "", "b"} joined with "," gives
        // "a,b".
        if (p.empty())
            continue;
        text += (text.empty() ? "" : sep) + p;
    }
    return text;
}

bool IsMpegAudioLayer2(std::string_view codec) {
    return codec == "mp2" || codec == "mp2fixed";
}

// The bit rates MPEG audio layer II allows: MPEG-1 at 32, 44.1 and 48 kHz,
// MPEG-2 (half rates) at 16, 22.05 and 24 kHz.
bool Layer2Allows(int rate, long bitrate) {
    static const int kMpeg1[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int kMpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // For example, 22050 Hz at 64000 is allowed, since 64 is in kMpeg2. 48000 Hz at 8000 is
    // refused, since 8 is not in kMpeg1, and 44100 Hz at 128500 is refused because it is not whole
    // kb/s.
    const bool mpeg1 = rate == 32000 || rate == 44100 || rate == 48000;
    const bool mpeg2 = rate == 16000 || rate == 22050 || rate == 24000;
    if (!mpeg1 && !mpeg2)
        return false;
    if (bitrate % 1000 != 0)
        return false;
    const int k = static_cast<int>(bitrate / 1000);
    const auto& table = mpeg1 ? kMpeg1 : kMpeg2;
    return std::find(std::begin(table), std::end(table), k) != std::end(table);
}

// The full rate a low rate is raised to: 44.1 kHz for the rates of its
// family (11025, 22050), 48 kHz for the others.
int FullRateFor(int rate) {
    // 11025 and 22050 divide 44100 and give 44100. 8000 leaves 4100 and gives 48000, as do 0 and
    // negative rates.
    return rate > 0 && 44100 % rate == 0 ? 44100 : 48000;
}

// Encoders that write 10 bits as well as 8, in the 4:2:0 every player takes.
bool TakesTenBits(std::string_view encoder) {
    return encoder == "libx265" || encoder == "libx264" || encoder == "libvpx-vp9";
}

bool CopiesIntoMatroska(std::string_view codec) {
    for (const char* c : {"subrip", "ass", "ssa", "webvtt", "text", "dvd_subtitle",
                          "hdmv_pgs_subtitle", "dvb_subtitle"})
        if (codec == c)
            return true;
    return false;
}

std::string Describe(const char* kind, const std::string& label) {
    // A label "2: eng" gives "Audio track 2 (eng)". The character after the colon is dropped, and
    // a label without a colon is used whole with nothing in brackets.
    const size_t colon = label.find(':');
    const std::string rest = colon == std::string::npos ? "" : label.substr(colon + 1);
    return std::string(kind) + " track " + label.substr(0, colon) +
           (rest.size() > 1 ? " (" + rest.substr(1) + ")" : "");
}

// An empty note adds no blank line.
void AddNote(std::string& notes, const std::string& note) {
    if (!note.empty())
        notes += note + "\n";
}

}  // namespace

// "128k" gives 128000 and "1.5M" gives 1500000. A lowercase 'm' is not a suffix, so "1m" gives 0,
// as do an empty text, zero and negatives.
long ReadBitrate(std::string_view text) {
    double scale = 1;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) {
        scale = 1000;
        text.remove_suffix(1);
    } else if (!text.empty() && text.back() == 'M') {
        scale = 1000000;
        text.remove_suffix(1);
    }
    const auto v = TryParseDecimal(text);
    return v && *v > 0 ? std::lround(*v * scale) : 0;
}

// The rules are compared in lowercase. The containers from AVI onward keep ContainerRules'
// defaults and differ only in name, and an unknown format is named by its own lowercased text.
ContainerRules RulesOfContainer(std::string_view format) {
    const std::string f = LowerAscii(format);
    ContainerRules r;
    using Text = ContainerRules::Text;
    if (f == "mkv" || f == "matroska") {
        r = {"MKV", true, Text::AsTheyAre, true, true, true, false, true};
    } else if (f == "webm") {
        r = {"WebM", true, Text::WebVtt, false, true, true, false, true};
    } else if (f == "mp4" || f == "m4v" || f == "ipod") {
        r = {"MP4", true, Text::TimedText, false, true, true, true, true};
    } else if (f == "mov") {
        r = {"MOV", true, Text::TimedText, false, true, true, true, true};
    } else if (f == "3gp" || f == "3g2") {
        r = {f == "3gp" ? "3GP" : "3G2", false, Text::TimedText, false, false, false, true, true};
    } else if (f == "avi") {
        r.name = "AVI";
    } else if (f == "flv") {
        r.name = "FLV";
    } else if (f == "swf") {
        r.name = "SWF";
    } else if (f == "asf" || f == "asf_stream") {
        r.name = "ASF";
    } else if (f == "wmv") {
        r.name = "WMV";
    } else if (f == "vob" || f == "dvd" || f == "svcd" || f == "vcd") {
        r.name = "VOB";
    } else if (f == "mpg" || f == "mpeg") {
        r.name = "MPEG";
    } else {
        // A container the program does not know is taken as the plainest.
        r.name = LowerAscii(format);
    }
    return r;
}

// A box 1280x720 at aspect 4/3: 1280/720 is about 1.78, which is over 1.33, so the height is 720
// and the width is 960. An odd box is first cut to even sizes (1281 becomes 1280). Sizes round
// half-even to an even number between 2 and the box's side. On false, width and height are left
// untouched.
bool FitInBox(int boxWidth, int boxHeight, double aspect, int& width, int& height) {
    if (boxWidth < 2 || boxHeight < 2 || !(aspect > 0) || !std::isfinite(aspect))
        return false;
    const int bw = boxWidth / 2 * 2, bh = boxHeight / 2 * 2;
    auto even = [](double x, int most) {
        const int v = static_cast<int>(RoundHalfEvenToInt(x / 2)) * 2;
        return std::clamp(v, 2, most);
    };
    if (static_cast<double>(bw) / bh > aspect) {
        height = bh;
        width = even(bh * aspect, bw);
    } else {
        width = bw;
        height = even(bw / aspect, bh);
    }
    return true;
}

// 1440x1080 stored with 4:3 pixels gives 1920/1080, about 1.78; a rotation of 90 or 270 gives its
// inverse. Any unknown or nonpositive part gives 0.
double DisplayAspect(const VideoFacts& v) {
    if (v.codedWidth <= 0 || v.codedHeight <= 0 || v.sarNum <= 0 || v.sarDen <= 0)
        return 0;
    const double stored = static_cast<double>(v.codedWidth) * v.sarNum /
                          (static_cast<double>(v.codedHeight) * v.sarDen);
    return v.rotation % 180 == 90 ? 1.0 / stored : stored;
}

TaskArguments ArgumentsForTask(const std::string& profileArguments,
                               const std::string& outputExtension, const Task& task) {
    ProfileFacts profile = ReadProfile(profileArguments);
    std::string ext = outputExtension;
    // ".mkv" and "mkv" read alike, and the profile's -f, when given, decides the container rather
    // than the extension.
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    const ContainerRules rules = RulesOfContainer(profile.format.empty() ? ext : profile.format);
    const StreamFacts& streams = task.probe.streams;
    TaskArguments out;
    std::string extra;  // what the task adds after the profile's switches

    // ---- the streams ----
    out.streams = " -map 0:V:0?";
    std::vector<const AudioTrackFacts*> keptAudio;
    // With streams never probed, nothing is known to choose by: every audio track is mapped, or
    // only the first where the container keeps one.
    if (!streams.known) {
        if (!profile.noAudio)
            out.streams += rules.severalAudio ? " -map 0:a?" : " -map 0:a:0?";
    } else {
        if (!profile.noAudio) {
            std::string note;
            std::vector<size_t> chosen =
                ChosenTracks(streams.audio, task.audioChoice, "audio", note);
            AddNote(out.notes, note);
            // Of several chosen tracks, a one-track container keeps the input's default among
            // them, else the first chosen, and notes each of the others.
            if (!rules.severalAudio && chosen.size() > 1) {
                const auto def = std::find_if(chosen.begin(), chosen.end(),
                                              [&](size_t i) { return streams.audio[i].isDefault; });
                const size_t keep = def == chosen.end() ? chosen.front() : *def;
                for (const size_t i : chosen)
                    if (i != keep)
                        AddNote(out.notes, Describe("Audio", AudioTrackLabel(i, streams.audio[i])) +
                                               " is left out: " + rules.name +
                                               " keeps one audio track.");
                chosen = {keep};
            }
            for (const size_t i : chosen) {
                out.streams += " -map 0:" + IntToStr(streams.audio[i].stream);
                keptAudio.push_back(&streams.audio[i]);
            }
            // A kept track that plays first: the input's default one, else the first.
            if (!keptAudio.empty() &&
                std::none_of(keptAudio.begin(), keptAudio.end(),
                             [](const AudioTrackFacts* a) { return a->isDefault; }))
                extra += " -disposition:a:0 default";
        }
        std::string note;
        const std::vector<size_t> chosen =
            ChosenTracks(streams.subtitles, task.subtitleChoice, "subtitle", note);
        AddNote(out.notes, note);
        int kept = 0;
        // `kept` counts only mapped subtitles, so -c:s:N names the Nth subtitle in the output; a
        // track left out does not advance it.
        for (const size_t i : chosen) {
            const SubtitleTrackFacts& s = streams.subtitles[i];
            const std::string what = Describe("Subtitle", SubtitleTrackLabel(i, s));
            std::string codec;
            std::string why;
            using Text = ContainerRules::Text;
            // A container with no subtitles drops them all. Matroska rules copy the listed codecs
            // and turn other text into SubRip. Text-only containers refuse picture subtitles and
            // convert text into timed text or WebVTT.
            if (rules.textSubtitles == Text::None) {
                why = rules.name + " carries no subtitles.";
            } else if (rules.textSubtitles == Text::AsTheyAre) {
                if (CopiesIntoMatroska(s.codec))
                    codec = "copy";
                else if (!s.picture)
                    codec = "srt";
                else
                    why = rules.name + " cannot carry " + s.codec + " subtitles.";
            } else if (s.picture) {
                why = rules.name + " carries text subtitles only, and these are pictures.";
            } else {
                codec = rules.textSubtitles == Text::TimedText ? "mov_text" : "webvtt";
            }
            if (codec.empty()) {
                AddNote(out.notes, what + " is left out: " + why);
                continue;
            }
            out.streams += " -map 0:" + IntToStr(s.stream);
            extra += " -c:s:" + IntToStr(kept++) + " " + codec;
        }
        if (streams.chapters > 0 && !rules.chapters)
            AddNote(out.notes, "The chapters (" + IntToStr(streams.chapters) +
                                   ") are left out: " + rules.name + " holds none.");
    }
    out.streams += " -map_metadata 0";

    // ---- the picture ----
    // A stream copied as it is takes no filter and no new format.
    const bool video = !profile.noVideo && profile.videoCodec != "copy" &&
                       (!streams.known || streams.video.stream >= 0);
    if (video) {
        std::vector<std::string> chain;
        // Each -vf value is split into filters so that a deinterlacer can be resolved or dropped
        // by itself.
        for (const std::string& filters : profile.videoFilters)
            for (const std::string& f : SplitChain(filters))
                if (const auto kept = ResolveDeinterlace(f, streams.video.fieldOrder))
                    chain.push_back(*kept);
        int boxW = 0, boxH = 0;
        // A readable size becomes an exact scale to the largest even size of the display aspect
        // that fits the box, and setsar=1 marks the pixels square. The profile's -aspect, when it
        // reads, wins over the input's. When no aspect is known, FitInBox fails and ffmpeg's
        // force_original_aspect_ratio fits the picture instead.
        if (ReadSize(profile.size, boxW, boxH)) {
            const double asked = ReadRatio(profile.aspect);
            const double aspect = asked > 0 ? asked : DisplayAspect(streams.video);
            int w = 0, h = 0;
            if (FitInBox(boxW, boxH, aspect, w, h))
                chain.push_back("scale=" + IntToStr(w) + ":" + IntToStr(h));
            else
                chain.push_back("scale=" + IntToStr(boxW) + ":" + IntToStr(boxH) +
                                ":force_original_aspect_ratio=decrease:force_divisible_by=2");
            chain.push_back("setsar=1");
        } else if (!profile.size.empty()) {
            // ReadProfile took -s out, so a size it cannot read is put back unchanged.
            extra += " -s " + Word(profile.size);  // not a size the program reads: as it was
        }
        // A VA-API encoder takes frames on its device: they are uploaded
        // there, in a format it reads.
        const bool vaapi = profile.videoCodec.size() > 6 &&
                           profile.videoCodec.compare(profile.videoCodec.size() - 6, 6, "_vaapi") == 0;
        if (vaapi && std::none_of(chain.begin(), chain.end(), [](const std::string& f) {
                return f.rfind("hwupload", 0) == 0;
            })) {
            chain.push_back("format=nv12|vaapi");
            chain.push_back("hwupload");
        }
        // The upload to a hardware encoder's device (and the format it
        // uploads in) goes last: every filter before it works on frames in
        // memory.
        const auto upload = std::find_if(chain.begin(), chain.end(), [](const std::string& f) {
            return f.rfind("hwupload", 0) == 0;
        });
        // Only the first hwupload is moved, together with a format= filter right before it. For
        // example, format=nv12, hwupload, scale=1280:720, setsar=1 becomes scale=1280:720,
        // setsar=1, format=nv12, hwupload.
        if (upload != chain.end()) {
            auto first = upload;
            if (first != chain.begin() && std::prev(first)->rfind("format=", 0) == 0)
                --first;
            std::vector<std::string> moved(first, std::next(upload));
            chain.erase(first, std::next(upload));
            chain.insert(chain.end(), moved.begin(), moved.end());
        }
        if (!chain.empty())
            extra += " -vf " + Word(Join(chain, ","));
        // Variable frame rate is asked only when the profile fixes no rate and the container
        // allows it.
        if (profile.frameRate.empty() && rules.variableFrameRate)
            extra += " -fps_mode:v vfr";
        // Only a 10-bit or 8-bit capable encoder with no -pix_fmt of its own gets one: 4:2:0 at 10
        // bits when the input has more than 8 bits, else at 8 bits.
        if (profile.pixelFormat.empty() && TakesTenBits(profile.videoCodec) &&
            !streams.video.pixelFormat.empty())
            extra += PixelFormatDepth(streams.video.pixelFormat) > 8 ? " -pix_fmt yuv420p10le"
                                                                     : " -pix_fmt yuv420p";
    }

    // ---- the sound ----
    if (!profile.noAudio && profile.audioCodec != "copy") {
        std::vector<std::string> chain;
        for (const std::string& filters : profile.audioFilters)
            chain.push_back(filters);
        // For a container without a start offset, the sound is resampled to start at 0 and fill
        // gaps.
        if (!rules.startOffset)
            chain.push_back("aresample=async=1:first_pts=0");
        if (!chain.empty())
            extra += " -af " + Word(Join(chain, ","));
        // An -ar that does not read as a number counts as none given.
        const int chosenRate = profile.rate.empty() ? 0 : TryStrToInt(profile.rate).value_or(0);
        const long bitrate = ReadBitrate(profile.audioBitrate);
        for (size_t k = 0; k < keptAudio.size(); ++k) {
            const int rate = chosenRate > 0 ? chosenRate : keptAudio[k]->sampleRate;
            if (rate <= 0)
                continue;
            int mended = 0;
            // For MP2 without a bit rate, 128000 is checked. At 8000 Hz no layer II rate fits, so
            // the track is raised to 48000, and 11025 Hz is raised to 44100.
            if (IsMpegAudioLayer2(profile.audioCodec) &&
                !Layer2Allows(rate, bitrate ? bitrate : 128000))
                mended = FullRateFor(rate);
            else if (chosenRate == 0 && rate < 32000 && !rules.encoderDelay &&
                     profile.audioCodec != "libopus")
                mended = FullRateFor(rate);
            // The index is the track's place among the kept audio tracks, which matches the
            // output's audio numbering.
            if (mended > 0 && mended != rate)
                extra += " -ar:a:" + IntToStr(static_cast<int64_t>(k)) + " " + IntToStr(mended);
            // ffmpeg's AAC encoder writes at most 6144 bits per channel in a
            // frame of 1024 samples, 6 bits a sample: a low rate or few
            // channels hold less than a high bit rate asks (mono at 8 kHz
            // 48 kb/s). It would clamp with a warning; the track is given
            // the most it holds instead.
            const int chosenChannels =
                profile.channels.empty() ? 0 : TryStrToInt(profile.channels).value_or(0);
            const int channels = chosenChannels > 0 ? chosenChannels : keptAudio[k]->channels;
            // Mono at 8000 Hz holds at most 6 × 8000 × 1 = 48000, so a profile asking 64k gets
            // -b:a:0 48000 for that track. A track whose channel count is unknown gets no cap.
            const long most = 6L * (mended > 0 ? mended : rate) * channels;
            if (profile.audioCodec == "aac" && bitrate > 0 && channels > 0 && bitrate > most)
                extra += " -b:a:" + IntToStr(static_cast<int64_t>(k)) + " " +
                         IntToStr(static_cast<int64_t>(most));
        }
    }

    // The task's own switches come after the profile's, so they follow whatever the profile set.
    out.switches = SwitchText(profileArguments, profile) + extra;
    return out;
}
