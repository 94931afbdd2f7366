// The profiles that ship with the program, read through the program's own INI
// class and argument assembly and handed to the real ffmpeg: every profile
// converts at its defaults into the container and codecs it promises, and
// every pair of pick-list choices within a group converts cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/probe.h"
#include "engine/profile_check.h"
#include "engine/task_arguments.h"
#include "engine/text_util.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "prefs/newinifile.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"
#include "support/covering_pairs.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kProfileDir = QUILLON_SOURCE_DIR "/data/Profiles";
const char kFfprobe[] = "/usr/bin/ffprobe";

// The generated input: a 16:9 size whose height is no multiple of 16 and
// 5.1 sound at 48 kHz, as films have: every profile must cope with more
// channels and another sample rate than its encoders may take.
const int kClipWidth = 160, kClipHeight = 90;
// What the custom size dialog writes into the "Video Size" row.
const char kCustomSize[] = "176x144";

// The output types the catalogue must cover, with what ffprobe calls the
// container written for each (the ISO family is told apart by its brand).
struct Container {
    const char* type;
    const char* formatName;  // contained in ffprobe's format_name
    const char* brand;       // major_brand, or empty when not checked
};
const Container kContainers[] = {
    {"avi", "avi", ""},   {"mpg", "mpeg", ""},     {"mpeg", "mpeg", ""},   {"mp4", "mp4", "isom"},
    {"wmv", "asf", ""},   {"mov", "mov", "qt"},    {"vob", "mpeg", ""},    {"asf", "asf", ""},
    {"flv", "flv", ""},   {"swf", "swf", ""},      {"3gp", "3gp", "3gp4"}, {"3g2", "3g2", "3g2a"},
    {"webm", "webm", ""}, {"mkv", "matroska", ""},
};

// The codec that ffprobe reports for what an encoder writes.
std::string CodecOf(const std::string& encoder) {
    const std::string table =
        " libx264=h264 libx265=hevc mpeg4=mpeg4 libxvid=mpeg4 mpeg1video=mpeg1video "
        "mpeg2video=mpeg2video wmv1=wmv1 wmv2=wmv2 flv=flv1 libvpx-vp9=vp9 aac=aac libmp3lame=mp3 "
        "mp2=mp2 ac3=ac3 wmav2=wmav2 libopus=opus libvorbis=vorbis libsvtav1=av1 "
        "h264_nvenc=h264 hevc_nvenc=hevc h264_vaapi=h264 hevc_vaapi=hevc h264_qsv=h264 "
        "hevc_qsv=hevc ";
    const size_t at = table.find(" " + encoder + "=");
    if (encoder.empty() || at == std::string::npos)
        return "";
    const size_t from = at + encoder.size() + 2;
    return table.substr(from, table.find(' ', from) - from);
}

// The rows the editors show before a profile is loaded stay in their editors
// ("Video Size" must be in the video editor for the custom size dialog).
const std::map<std::string, ParamGroup> kEditorRows = {
    {"video codec", ParamGroup::Video},    {"video size", ParamGroup::Video},
    {"bit rate", ParamGroup::Video},       {"frame rate", ParamGroup::Video},
    {"aspect", ParamGroup::Video},         {"disable video", ParamGroup::Video},
    {"audio codec", ParamGroup::Audio},    {"audio bitrate", ParamGroup::Audio},
    {"sample rate", ParamGroup::Audio},    {"channels", ParamGroup::Audio},
    {"volumn", ParamGroup::Audio},         {"disable audio", ParamGroup::Audio},
    {"deinterlace", ParamGroup::Advanced}, {"bit exact algorithms", ParamGroup::Advanced}};

// Why a profile's hardware encoder cannot open on this machine (what the
// program's own check of the profile finds); empty when it can, or when the
// profile uses none.
std::string HardwareMissing(const std::string& profilePath) {
    std::string type, arguments, reason;
    if (!ProfileDefaults(profilePath, type, arguments, reason))
        return {};
    bool hardware = false;
    for (const std::string& e : EncodersOf(arguments))
        hardware = hardware || HardwareEncoder(e);
    if (!hardware)
        return {};
    PollLoop loop;
    ProfileChecker checker(loop, SystemFfmpegPath(), "");
    std::optional<ProfileCheckVerdict> verdict;
    checker.Check({"", arguments, "." + type},
                  [&](const ProfileChecker::Request&, const ProfileCheckVerdict& v) { verdict = v; });
    loop.RunUntil([&] { return verdict.has_value(); }, 60000);
    return verdict && !verdict->works ? verdict->reason : std::string();
}

std::vector<std::string> ShippedProfileFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kProfileDir, ec))
        if (e.is_regular_file() && EqualsNoCase(e.path().extension().string(), ".apf"))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Tail(const std::string& text, size_t n = 1500) {
    return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

// What ffprobe reports of a file: the values of the entries asked for, in
// ffprobe's order, one a line.
std::vector<std::string> Probe(const std::string& path, const std::string& entries) {
    return SplitLines(RunToEnd(
        kFfprobe, " -v error -of default=nw=1:nk=1 " + entries + " " + QuoteArgument(path)));
}

// The length of a file; for containers whose header states none (a Flash
// movie), the end of the last packet.
double Duration(const std::string& stated, const std::string& path) {
    if (const auto d = TryParseDecimal(stated))
        return *d;
    double end = -1;
    for (const std::string& line :
         Probe(path, "-show_entries packet=pts_time,duration_time -of csv=p=0")) {
        const size_t comma = line.find(',');
        const auto pts = TryParseDecimal(line.substr(0, comma));
        if (comma != std::string::npos && pts)
            end = std::max(end, *pts + TryParseDecimal(line.substr(comma + 1)).value_or(0));
    }
    return end;
}

// The file read strictly: sections are the lines "[name]", keys stand at the
// start of their lines. What the program's substring lookups read must agree.
struct StrictIni {
    std::vector<std::string> order;           // section names in file order
    std::map<std::string, std::string> keys;  // "section/key" in lower case
    std::string Get(const std::string& section, const std::string& key) const {
        const auto it = keys.find(LowerAscii(section + "/" + key));
        return it == keys.end() ? "<missing>" : it->second;
    }
};

StrictIni ParseStrict(const std::string& text) {
    StrictIni ini;
    std::string section;
    for (const std::string& line : SplitLines(text)) {
        if (!line.empty() && line.front() == '[' && line.back() == ']')
            ini.order.push_back(section = line.substr(1, line.size() - 2));
        else if (const size_t eq = line.find('='); eq != std::string::npos)
            ini.keys.emplace(LowerAscii(section + "/" + line.substr(0, eq)), line.substr(eq + 1));
    }
    return ini;
}

// The editor rows of one variant: the value each row shows, by group and name.
using ShownRows = std::map<std::pair<ParamGroup, std::string>, std::string>;

ShownRows DefaultRows(const std::vector<ProfileParameter>& params) {
    ShownRows rows;
    for (const ProfileParameter& p : params)
        rows.emplace(std::make_pair(p.group, LowerAscii(p.name)), InitialShownValue(p));
    return rows;
}

std::string Assemble(const std::vector<ProfileParameter>& params, const ShownRows& rows,
                     std::string* problem) {
    return AssembleArguments(
        params,
        [&](ParamGroup g, const std::string& name) -> std::optional<std::string> {
            const auto it = rows.find({g, LowerAscii(name)});
            return it == rows.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        problem);
}

const ProfileParameter* FindParam(const std::vector<ProfileParameter>& params,
                                  const std::string& name) {
    for (const ProfileParameter& p : params)
        if (EqualsNoCase(p.name, name))
            return &p;
    return nullptr;
}

// The value a pick list puts on the command line at its default caption.
std::string DefaultValue(const ProfileParameter& p) {
    const std::vector<std::string> captions = SplitCommaList(p.caption);
    const std::vector<std::string> values = SplitCommaList(p.value);
    for (size_t k = 0; k < captions.size() && k < values.size(); ++k)
        if (captions[k] == InitialShownValue(p))
            return values[k];
    return {};
}

// The display aspect ("w:h") of the first video stream of every input in
// ffmpeg's report, in input order; the frame size when no aspect is stated;
// "none" for an input without video.
std::vector<std::string> DisplayAspects(const std::string& report) {
    std::vector<std::string> aspects;
    bool video = true;
    for (const std::string& line : SplitLines(report)) {
        if (line.rfind("Input #", 0) == 0) {
            aspects.push_back("none");
            video = false;
            continue;
        }
        if (video || aspects.empty() || line.find("Stream #") == std::string::npos ||
            line.find(": Video: ") == std::string::npos)
            continue;
        video = true;
        // "[SAR 4:3 DAR 16:9]" of the codec, or ", SAR 4:3 DAR 16:9," of the
        // stream, which then wins.
        if (const size_t dar = line.rfind(" DAR "); dar != std::string::npos) {
            aspects.back() = line.substr(dar + 5, line.find_first_of("],", dar) - dar - 5);
            continue;
        }
        // ", 640x480," or ", 640x480 [" : the first "<digits>x<digits>" word.
        for (const std::string& word : SplitCommaList(line + ",")) {
            const std::string w = word.substr(word.find_first_not_of(' '));
            const std::string size = w.substr(0, w.find(' '));
            const size_t x = size.find('x');
            if (x != std::string::npos && TryStrToInt(size.substr(0, x)) &&
                TryStrToInt(size.substr(x + 1))) {
                aspects.back() = size.substr(0, x) + ":" + size.substr(x + 1);
                break;
            }
        }
    }
    return aspects;
}

// The lines of ffmpeg's warnings and errors that tell of a fault. An
// option left unused because its stream is disabled ("Disable Video" beside
// a video bit rate) is no fault: the choice itself says so.
std::string Complaints(const std::string& log) {
    std::string complaints;
    // SVT-AV1 prints its banner ("Svt[info]: ...") whatever ffmpeg's level.
    for (const std::string& line : SplitLines(log))
        if (line.find("has not been used for any stream") == std::string::npos &&
            line.rfind("Svt[info]:", 0) != 0)
            complaints += line + "\n";
    return complaints;
}

// "16:9" as 1.777...; 0 when it is no ratio.
double AspectValue(const std::string& ratio) {
    const size_t colon = ratio.find(':');
    if (colon == std::string::npos)
        return 0;
    const auto w = TryParseDecimal(ratio.substr(0, colon));
    const auto h = TryParseDecimal(ratio.substr(colon + 1));
    return w && h && *h != 0 ? *w / *h : 0;
}

class ShippedProfile : public ::testing::TestWithParam<std::string> {
protected:
    // The generated inputs, made on first use: one second for the checks of
    // the output, three frames for the many runs of the pairs. Null when ffmpeg
    // or ffprobe is missing.
    static const TempDir* Media() {
        if (!media_ && !SystemFfmpegPath().empty() && fs::exists(kFfprobe)) {
            media_ = std::make_unique<TempDir>();
            MakeClip(media_->file("clip.avi"), "1");
            MakeClip(media_->file("short.avi"), "0.12");
        }
        return media_.get();
    }
    static void TearDownTestSuite() { media_.reset(); }

    static void MakeClip(const std::string& path, const std::string& seconds) {
        const std::string size = std::to_string(kClipWidth) + "x" + std::to_string(kClipHeight);
        int code = -1;
        const std::string out = RunToEnd(
            SystemFfmpegPath(),
            " -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=" + seconds +
                ":size=" + size + ":rate=25 -f lavfi -i sine=duration=" + seconds +
                ":sample_rate=48000 -ac 6 -c:v mpeg4 -q:v 3 -c:a pcm_s16le " + QuoteArgument(path),
            &code);
        ASSERT_EQ(code, 0) << out;
    }

    void SetUp() override {
        path_ = kProfileDir + "/" + GetParam();
        // Read without saving: the source file stays exactly as written.
        const TNewInifile ini(path_);
        params_ = WalkProfile(ini);
        type_ = ProfileType(ini);
    }

    // The conversion command line of the program for one output.
    static std::string ConversionLine(const std::string& in, const std::string& args,
                                      const std::string& out) {
        return " -hide_banner -loglevel error -y -i " + QuoteArgument(in) + args + " " +
               QuoteArgument(out);
    }

    static std::unique_ptr<TempDir> media_;
    std::string path_, type_;
    std::vector<ProfileParameter> params_;
};

std::unique_ptr<TempDir> ShippedProfile::media_;

}  // namespace

TEST(ShippedProfiles, CoverEveryOutputTypeUnderPortableNames) {
    std::set<std::string> types, lowerNames;
    for (const std::string& file : ShippedProfileFiles()) {
        SCOPED_TRACE(file);
        // The path is rebuilt from the display name with ".apf" in lower case.
        EXPECT_EQ(fs::path(file).extension().string(), ".apf");
        EXPECT_EQ(file.find_first_of("\\/:*?\"<>|"), std::string::npos);
        EXPECT_TRUE(lowerNames.insert(LowerAscii(file)).second) << "two names differ in case only";
        types.insert(LowerAscii(ProfileType(TNewInifile(kProfileDir + "/" + file))));
    }
    for (const Container& c : kContainers)
        EXPECT_TRUE(types.count(c.type)) << "no profile writes ." << c.type;
}

TEST_P(ShippedProfile, KeepsTheFileRules) {
    const std::string text = ReadTextFile(path_);
    // CR LF after every line, as the program writes; plain ASCII, the same in
    // every code page; "[" only in section headers (it would end a section).
    std::string rejoined;
    for (const std::string& line : SplitLines(text)) {
        rejoined += line + "\r\n";
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](unsigned char c) {
            return c >= 0x20 && c < 0x7f;
        })) << line;
        if (line.find('[') != std::string::npos) {
            EXPECT_TRUE(line.front() == '[' && line.back() == ']' &&
                        line.find_first_of("[]=", 1) == line.size() - 1)
                << line;
        }
    }
    EXPECT_EQ(rejoined, text) << "a line break other than CR LF";

    const StrictIni strict = ParseStrict(text);
    ASSERT_FALSE(strict.order.empty());
    EXPECT_EQ(strict.order.front(), "Main");
    EXPECT_EQ(strict.Get("Main", "Type"), type_);
    ASSERT_EQ(strict.Get("Main", "Para"), std::to_string(params_.size()));
    ASSERT_FALSE(params_.empty());
    ASSERT_EQ(strict.order.size(), params_.size() + 1) << "a section no position names";

    std::set<std::string> names = {"main"}, switches;
    for (size_t i = 0; i < params_.size(); ++i) {
        const ProfileParameter& p = params_[i];
        SCOPED_TRACE(p.name);
        // Positions stand in order, one section each, in the order of the file.
        EXPECT_EQ(strict.Get("Main", std::to_string(i)), p.name);
        EXPECT_EQ(strict.order[i + 1], p.name);
        EXPECT_TRUE(names.insert(LowerAscii(p.name)).second) << "name used twice";

        // Every key read through the substring lookups is the key's own line.
        EXPECT_EQ(std::to_string(p.sort), strict.Get(p.name, "Sort"));
        EXPECT_EQ(p.readOnly ? "1" : "0", strict.Get(p.name, "ReadOnly"));
        EXPECT_EQ(p.isList ? "1" : "0", strict.Get(p.name, "List"));
        EXPECT_EQ(p.cmd, strict.Get(p.name, "cmd"));
        EXPECT_EQ(p.caption, strict.Get(p.name, "Caption"));
        EXPECT_EQ(p.value, strict.Get(p.name, "Value"));
        if (p.isList) {
            EXPECT_EQ(std::to_string(p.index), strict.Get(p.name, "Index"));
        }

        // Every parameter has its own group, the editors' names stay in their
        // editors, and a switch given twice would silently lose one value.
        EXPECT_TRUE(p.sort >= 1 && p.sort <= 3);
        if (const auto row = kEditorRows.find(LowerAscii(p.name)); row != kEditorRows.end()) {
            EXPECT_EQ(p.group, row->second) << "a row of another editor";
        }
        EXPECT_FALSE(p.cmd.empty());
        EXPECT_TRUE(switches.insert(p.cmd).second) << p.cmd << " given twice";

        if (p.isList) {
            const std::vector<std::string> captions = SplitCommaList(p.caption);
            ASSERT_FALSE(captions.empty());
            EXPECT_EQ(SplitCommaList(p.value).size(), captions.size()) << "captions without values";
            EXPECT_TRUE(p.index >= 0 && p.index < static_cast<int>(captions.size()));
            std::set<std::string> seen;
            for (const std::string& c : captions)
                EXPECT_TRUE(!c.empty() && seen.insert(LowerAscii(c)).second)
                    << c << " offered twice";
        } else {
            EXPECT_TRUE(p.readOnly) << "a free value the user could mistype";
            EXPECT_FALSE(p.value.empty());
        }
    }
    for (const char* name : {"Video Codec", "Audio Codec"})
        EXPECT_NE(FindParam(params_, name), nullptr) << "no " << name;
    const ProfileParameter* size = FindParam(params_, "Video Size");
    ASSERT_TRUE(size && size->isList);
    const std::vector<std::string> captions = SplitCommaList(size->caption);
    for (const char* caption : {"Original Size", "Custom Size"})
        EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end())
            << "Video Size lacks " << caption;
}

TEST_P(ShippedProfile, ConvertsAtItsDefaults) {
    const TempDir* media = Media();
    if (!media)
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    if (const std::string missing = HardwareMissing(path_); !missing.empty())
        GTEST_SKIP() << "this machine has no such hardware: " << missing;
    const auto container =
        std::find_if(std::begin(kContainers), std::end(kContainers),
                     [&](const Container& c) { return EqualsNoCase(c.type, type_); });
    ASSERT_NE(container, std::end(kContainers)) << "unknown output type " << type_;
    const ProfileParameter* vcodec = FindParam(params_, "Video Codec");
    const ProfileParameter* acodec = FindParam(params_, "Audio Codec");
    ASSERT_TRUE(vcodec && acodec);
    const std::string videoCodec = CodecOf(DefaultValue(*vcodec));
    const std::string audioCodec = CodecOf(DefaultValue(*acodec));
    ASSERT_FALSE(videoCodec.empty()) << "unknown video encoder " << DefaultValue(*vcodec);
    ASSERT_FALSE(audioCodec.empty()) << "unknown audio encoder " << DefaultValue(*acodec);
    std::string size = std::to_string(kClipWidth) + "x" + std::to_string(kClipHeight);
    if (const ProfileParameter* row = FindParam(params_, "Video Size");
        row && !DefaultValue(*row).empty())
        size = DefaultValue(*row);

    std::string problem;
    const std::string args = Assemble(params_, DefaultRows(params_), &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_FALSE(args.empty());
    const std::string out = media->file("defaults." + type_);
    fs::remove(out);
    int code = -1;
    const std::string log =
        RunToEnd(SystemFfmpegPath(), ConversionLine(media->file("clip.avi"), args, out), &code);
    ASSERT_EQ(code, 0) << "arguments:" << args << "\n" << Tail(log);

    SCOPED_TRACE("arguments:" + args);
    const auto format =
        Probe(out, "-show_entries format=format_name,duration:format_tags=major_brand");
    ASSERT_GE(format.size(), 2u);
    EXPECT_NE(format[0].find(container->formatName), std::string::npos) << format[0];
    if (*container->brand) {
        const std::string brand = format.size() > 2 ? format[2] : "";
        EXPECT_EQ(brand.substr(0, brand.find(' ')), container->brand);
    }
    EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=codec_name,width,height"),
              (std::vector<std::string>{videoCodec, size.substr(0, size.find('x')),
                                        size.substr(size.find('x') + 1)}));
    EXPECT_EQ(Probe(out, "-select_streams a:0 -show_entries stream=codec_name"),
              std::vector<std::string>{audioCodec});
    EXPECT_NEAR(Duration(format[1], out), 1.0, 0.5);
}

// Every pair of choices within each group of the profile (video, audio,
// advanced), the other groups at their defaults, converts without a failure
// and without a warning, and an aspect asked for beside a listed size is the
// aspect the file shows. Pairs, not the whole product: a failure between two
// choices is met, and a few dozen short conversions cover a profile.
TEST_P(ShippedProfile, EveryPairOfChoicesWithinAGroupConvertsCleanly) {
    const TempDir* media = Media();
    if (!media)
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    if (const std::string missing = HardwareMissing(path_); !missing.empty())
        GTEST_SKIP() << "this machine has no such hardware: " << missing;
    struct Variant {
        std::string args, choices;
        std::string aspect;  // the aspect asked for beside a listed size, else empty
    };
    const ShownRows defaults = DefaultRows(params_);
    std::vector<Variant> variants;
    std::set<std::string> seen;
    for (const ParamGroup group : {ParamGroup::Video, ParamGroup::Audio, ParamGroup::Advanced}) {
        std::vector<const ProfileParameter*> lists;
        std::vector<size_t> sizes;
        for (const ProfileParameter& p : params_) {
            if (p.isList && p.group == group) {
                lists.push_back(&p);
                sizes.push_back(SplitCommaList(p.caption).size());
            }
        }
        for (const std::vector<size_t>& row : CoverPairs(sizes)) {
            ShownRows rows = defaults;
            Variant v;
            bool listedSize = false, noVideo = false;
            std::string aspect;
            for (size_t f = 0; f < lists.size(); ++f) {
                const ProfileParameter& p = *lists[f];
                std::string shown = SplitCommaList(p.caption)[row[f]];
                const bool isSize = EqualsNoCase(p.name, "Video Size");
                if (isSize && shown == "Custom Size")
                    shown = kCustomSize;
                if (isSize)
                    listedSize = shown.find('x') != std::string::npos && shown != kCustomSize;
                if (EqualsNoCase(p.name, "Aspect") && shown.find(':') != std::string::npos)
                    aspect = shown;
                if (EqualsNoCase(p.name, "Disable Video"))
                    noVideo = shown == "Yes";
                rows[{p.group, LowerAscii(p.name)}] = shown;
                v.choices += (v.choices.empty() ? "" : "; ") + p.name + " = " + shown;
            }
            std::string problem;
            v.args = Assemble(params_, rows, &problem);
            ASSERT_TRUE(problem.empty()) << v.choices << ": " << problem;
            v.aspect = listedSize && !noVideo ? aspect : "";
            if (seen.insert(v.args).second)
                variants.push_back(std::move(v));
        }
    }

    // A few outputs per run of ffmpeg (each output takes the options written
    // in front of it), which saves starting it a hundred times; when a run
    // fails or warns, each of its variants runs alone to name the culprit.
    const std::string in = media->file("short.avi");
    auto output = [&](size_t i) { return media->file("v" + std::to_string(i) + "." + type_); };
    const size_t kPerRun = 12;
    for (size_t first = 0; first < variants.size(); first += kPerRun) {
        const size_t last = std::min(variants.size(), first + kPerRun);
        std::string line = " -hide_banner -loglevel warning -y -i " + QuoteArgument(in);
        for (size_t i = first; i < last; ++i) {
            fs::remove(output(i));  // left by the profile before
            line += variants[i].args + " " + QuoteArgument(output(i));
        }
        int code = -1;
        const std::string log = RunToEnd(SystemFfmpegPath(), line, &code);
        if (code != 0 || !Complaints(log).empty()) {
            for (size_t i = first; i < last; ++i) {
                const std::string alone =
                    RunToEnd(SystemFfmpegPath(),
                             " -hide_banner -loglevel warning -y -i " + QuoteArgument(in) +
                                 variants[i].args + " " + QuoteArgument(output(i)),
                             &code);
                EXPECT_TRUE(code == 0 && Complaints(alone).empty())
                    << variants[i].choices << "\narguments:" << variants[i].args << "\n"
                    << Tail(alone, 600);
            }
            ADD_FAILURE() << "the run of variants " << first << " to " << last - 1
                          << " failed or warned:\n"
                          << Tail(log);
            continue;
        }
        // The files read back in one run: each input's video line tells its
        // display aspect.
        std::string probe = " -hide_banner";
        for (size_t i = first; i < last; ++i)
            probe += " -i " + QuoteArgument(output(i));
        const std::vector<std::string> shown = DisplayAspects(RunToEnd(SystemFfmpegPath(), probe));
        for (size_t i = first; i < last; ++i) {
            SCOPED_TRACE(variants[i].choices + "\narguments:" + variants[i].args);
            std::error_code ec;
            EXPECT_GT(fs::file_size(output(i), ec), 0u);
            if (variants[i].aspect.empty())
                continue;
            ASSERT_LT(i - first, shown.size());
            const double wanted = AspectValue(variants[i].aspect);
            const double got = AspectValue(shown[i - first]);
            EXPECT_NEAR(got / wanted, 1.0, 0.01)
                << "asked for " << variants[i].aspect << ", shows " << shown[i - first];
        }
    }
}

// Every value of the rows an encoder may refuse (the sample rate, the audio
// bit rate and the channels, in every combination, with each audio encoder;
// the video bit rate with each video encoder) is taken, with the command
// line a task gets (ArgumentsForTask: the adapted rates included), for
// inputs of several sample rates and channel layouts where a row keeps the
// input's own. A fifth of a second of 64x64 each, many outputs a run.
TEST_P(ShippedProfile, EveryRateBitRateAndChannelValueIsTakenByItsEncoders) {
    if (!Media())
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    if (const std::string missing = HardwareMissing(path_); !missing.empty())
        GTEST_SKIP() << "this machine has no such hardware: " << missing;
    // Sound as users bring it: stereo at 44.1 kHz, 5.1 at 48 kHz, mono at
    // 22.05 kHz and at 8 kHz (a telephone's recording), without a picture
    // (the sound's values need none); the video's values on a picture with
    // stereo sound.
    const struct {
        const char* name;
        int rate;
        const char* layout;
        bool picture;
    } inputs[] = {{"st44", 44100, "stereo", false},
                  {"surround48", 48000, "5.1", false},
                  {"mono22", 22050, "mono", false},
                  {"mono8", 8000, "mono", false},
                  {"picture", 48000, "stereo", true}};
    std::vector<Task> tasks;
    for (const auto& in : inputs) {
        const std::string path = media_->file(std::string(in.name) + ".mov");
        if (!fs::exists(path)) {
            int code = -1;
            const std::string said = RunToEnd(
                SystemFfmpegPath(),
                " -hide_banner -loglevel error -y" +
                    std::string(in.picture ? " -f lavfi -i testsrc=size=64x64:rate=25:duration=0.2"
                                           : "") +
                    " -f lavfi -i sine=sample_rate=" + std::to_string(in.rate) +
                    ":duration=0.2 -af aformat=channel_layouts=" + in.layout +
                    " -c:v mpeg4 -c:a pcm_s16le " + QuoteArgument(path),
                &code);
            ASSERT_EQ(code, 0) << said;
        }
        const ProbeResult probe = ParseProbeReport(
            RunToEnd(SystemFfmpegPath(), " -hide_banner -i " + QuoteArgument(path)), path);
        Task t = NewTask(path, FactsOf(probe.lengthText, probe.sizeText), "." + type_);
        t.probe.streams = probe.streams;
        ASSERT_EQ(t.probe.streams.audio.size(), 1u) << in.name;
        tasks.push_back(t);
    }

    // The variants: the rows' captions, the others at their defaults.
    struct Variant {
        std::string choices, args;
        bool original = false;  // a row keeps the input's own rate or channels
        bool video = false;     // a value of the video's
    };
    std::vector<Variant> variants;
    const ShownRows defaults = DefaultRows(params_);
    auto add = [&](const std::vector<std::pair<const ProfileParameter*, std::string>>& shown) {
        ShownRows rows = defaults;
        Variant v;
        for (const auto& [p, caption] : shown) {
            rows[{p->group, LowerAscii(p->name)}] = caption;
            v.choices += (v.choices.empty() ? "" : "; ") + p->name + " = " + caption;
            v.original = v.original || caption == "Original";
        }
        std::string problem;
        v.args = Assemble(params_, rows, &problem);
        ASSERT_EQ(problem, "") << v.choices;
        variants.push_back(std::move(v));
    };
    auto captions = [&](const char* row) {
        const ProfileParameter* p = FindParam(params_, row);
        return p && p->isList ? SplitCommaList(p->caption) : std::vector<std::string>{};
    };
    const ProfileParameter* acodec = FindParam(params_, "Audio Codec");
    const ProfileParameter* abitrate = FindParam(params_, "Audio Bitrate");
    const ProfileParameter* arate = FindParam(params_, "Sample Rate");
    const ProfileParameter* channels = FindParam(params_, "Channels");
    const ProfileParameter* vcodec = FindParam(params_, "Video Codec");
    const ProfileParameter* vbitrate = FindParam(params_, "Bit Rate");
    ASSERT_TRUE(acodec && abitrate && arate && channels && vcodec && vbitrate)
        << "a row of the rates is missing";
    for (const std::string& c : captions("Audio Codec"))
        for (const std::string& b : captions("Audio Bitrate"))
            for (const std::string& r : captions("Sample Rate"))
                for (const std::string& n : captions("Channels"))
                    add({{acodec, c}, {abitrate, b}, {arate, r}, {channels, n}});
    for (const std::string& c : captions("Video Codec"))
        for (const std::string& b : captions("Bit Rate")) {
            add({{vcodec, c}, {vbitrate, b}});
            variants.back().video = true;
            variants.back().original = false;
        }

    // Many outputs a run; a run that fails or warns is run again one output
    // at a time to name the values.
    const size_t kPerRun = 32;
    auto output = [&](size_t i) { return media_->file("value" + std::to_string(i) + "." + type_); };
    for (size_t k = 0; k < tasks.size(); ++k) {
        const Task& task = tasks[k];
        std::vector<const Variant*> these;
        for (const Variant& v : variants)
            if (inputs[k].picture ? v.video : !v.video && (v.original || k == 1))
                these.push_back(&v);
        auto outputArgs = [&](size_t i) {
            const TaskArguments a = ArgumentsForTask(these[i]->args, "." + type_, task);
            return a.streams + a.switches + " " + QuoteArgument(output(i));
        };
        for (size_t first = 0; first < these.size(); first += kPerRun) {
            const size_t last = std::min(these.size(), first + kPerRun);
            const std::string head =
                " -hide_banner -loglevel warning -y -i " + QuoteArgument(task.input);
            std::string line = head;
            for (size_t i = first; i < last; ++i)
                line += outputArgs(i);
            int code = -1;
            const std::string log = RunToEnd(SystemFfmpegPath(), line, &code);
            if (code == 0 && Complaints(log).empty())
                continue;
            for (size_t i = first; i < last; ++i) {
                const std::string alone = RunToEnd(SystemFfmpegPath(), head + outputArgs(i), &code);
                EXPECT_TRUE(code == 0 && Complaints(alone).empty())
                    << inputs[k].name << ": " << these[i]->choices
                    << "\narguments:" << outputArgs(i) << "\n"
                    << Tail(alone, 600);
            }
        }
    }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShippedProfile);
INSTANTIATE_TEST_SUITE_P(Catalogue, ShippedProfile, ::testing::ValuesIn(ShippedProfileFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
