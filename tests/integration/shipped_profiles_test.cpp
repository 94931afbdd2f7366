// The profiles that ship with the program, read through the program's own INI
// class and argument assembly and handed to the real ffmpeg: every profile
// converts at its defaults into the container and codecs it promises, and
// every caption of every pick list gives a command line ffmpeg accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/text_util.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "prefs/newinifile.h"
#include "profiles/profile_format.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kProfileDir = QUILLON_SOURCE_DIR "/data/Profiles";
const char kFfprobe[] = "/usr/bin/ffprobe";

// The generated input: a 16:9 size whose height is no multiple of 16 and
// 5.1 sound at 48 kHz, as films have: every profile must cope with more
// channels and another sample rate than its encoders may take.
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 90;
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

const Container* FindContainer(const std::string& type) {
    for (const Container& c : kContainers)
        if (EqualsNoCase(c.type, type))
            return &c;
    return nullptr;
}

// The codec that ffprobe reports for what an encoder writes.
std::string CodecOfEncoder(const std::string& encoder) {
    static const std::map<std::string, std::string> table = {
        {"libx264", "h264"},
        {"libx265", "hevc"},
        {"mpeg4", "mpeg4"},
        {"libxvid", "mpeg4"},
        {"mpeg1video", "mpeg1video"},
        {"mpeg2video", "mpeg2video"},
        {"wmv1", "wmv1"},
        {"wmv2", "wmv2"},
        {"flv", "flv1"},
        {"libvpx-vp9", "vp9"},
        {"aac", "aac"},
        {"libmp3lame", "mp3"},
        {"mp2", "mp2"},
        {"ac3", "ac3"},
        {"wmav2", "wmav2"},
        {"libopus", "opus"},
        {"libvorbis", "vorbis"},
    };
    const auto it = table.find(encoder);
    return it == table.end() ? std::string() : it->second;
}

// The rows of the three editors: the group a parameter name belongs to.
ParamGroup EditorGroupOf(const std::string& name) {
    static const std::map<std::string, ParamGroup> rows = {
        {"video codec", ParamGroup::Video},
        {"video size", ParamGroup::Video},
        {"bit rate", ParamGroup::Video},
        {"frame rate", ParamGroup::Video},
        {"aspect", ParamGroup::Video},
        {"disable video", ParamGroup::Video},
        {"audio codec", ParamGroup::Audio},
        {"audio bitrate", ParamGroup::Audio},
        {"sample rate", ParamGroup::Audio},
        {"channels", ParamGroup::Audio},
        {"volumn", ParamGroup::Audio},
        {"disable audio", ParamGroup::Audio},
        {"bit exact algorithms", ParamGroup::Advanced},
        {"deinterlace", ParamGroup::Advanced},
    };
    const auto it = rows.find(LowerAscii(name));
    return it == rows.end() ? ParamGroup::None : it->second;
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

struct ProbeStream {
    std::string type, codec;
    int width = 0, height = 0;
};
struct Probe {
    std::string formatName, brand, raw;
    double duration = -1;  // -1: the container states none
    std::vector<ProbeStream> streams;
    const ProbeStream* Find(const std::string& type) const {
        for (const ProbeStream& s : streams)
            if (s.type == type)
                return &s;
        return nullptr;
    }
};

// The end of the last packet: the length of containers whose header states
// none (a Flash movie).
double LastPacketEnd(const std::string& path) {
    int code = -1;
    const std::string text = RunToEnd(
        kFfprobe,
        " -v error -show_entries packet=pts_time,duration_time -of csv=p=0 " + QuoteArgument(path),
        &code);
    double end = -1;
    for (const std::string& line : SplitLines(text)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const auto pts = TryParseDecimal(line.substr(0, comma));
        const auto dur = TryParseDecimal(line.substr(comma + 1));
        if (pts)
            end = std::max(end, *pts + dur.value_or(0));
    }
    return end;
}

Probe ProbeFile(const std::string& path) {
    Probe p;
    int code = -1;
    p.raw = RunToEnd(kFfprobe,
                     " -v error -show_entries "
                     "stream=codec_type,codec_name,width,height:format=format_name,duration:"
                     "format_tags=major_brand -of default " +
                         QuoteArgument(path),
                     &code);
    std::string section;
    for (const std::string& line : SplitLines(p.raw)) {
        if (!line.empty() && line[0] == '[') {
            section = line;
            if (line == "[STREAM]")
                p.streams.emplace_back();
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (section == "[STREAM]") {
            ProbeStream& s = p.streams.back();
            if (key == "codec_type")
                s.type = value;
            else if (key == "codec_name")
                s.codec = value;
            else if (key == "width")
                s.width = TryStrToInt(value).value_or(0);
            else if (key == "height")
                s.height = TryStrToInt(value).value_or(0);
        } else if (section == "[FORMAT]") {
            if (key == "format_name")
                p.formatName = value;
            else if (key == "duration")
                p.duration = TryParseDecimal(value).value_or(-1);
            else if (key == "TAG:major_brand")
                p.brand = value;
        }
    }
    if (p.duration < 0)
        p.duration = LastPacketEnd(path);
    return p;
}

// The file read strictly: sections are the lines "[name]", keys stand at the
// start of their lines. What the program's substring lookups read must agree.
struct StrictIni {
    std::vector<std::string> order;                                  // section names in file order
    std::map<std::string, std::map<std::string, std::string>> keys;  // by lower-case names
    std::string Get(const std::string& section, const std::string& key) const {
        const auto s = keys.find(LowerAscii(section));
        if (s == keys.end())
            return "<missing>";
        const auto k = s->second.find(LowerAscii(key));
        return k == s->second.end() ? "<missing>" : k->second;
    }
};

StrictIni ParseStrict(const std::string& text) {
    StrictIni ini;
    std::string section;
    for (const std::string& line : SplitLines(text)) {
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            ini.order.push_back(section);
            ini.keys[LowerAscii(section)];
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            ini.keys[LowerAscii(section)].emplace(LowerAscii(line.substr(0, eq)),
                                                  line.substr(eq + 1));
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
            if (it == rows.end())
                return std::nullopt;
            return it->second;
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
    const std::string shown = InitialShownValue(p);
    for (size_t k = 0; k < captions.size() && k < values.size(); ++k)
        if (captions[k] == shown)
            return values[k];
    return {};
}

class ShippedProfile : public ::testing::TestWithParam<std::string> {
protected:
    // The generated inputs, made on first use: one second for the checks of
    // the output, a fifth of a second for the many runs that only have to be
    // accepted. Null when ffmpeg or ffprobe is missing.
    static const TempDir* Media() {
        if (!media_ && !SystemFfmpegPath().empty() && fs::exists(kFfprobe)) {
            media_ = std::make_unique<TempDir>();
            MakeClip(media_->file("clip.avi"), "1");
            MakeClip(media_->file("short.avi"), "0.2");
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
        return " -y -i " + QuoteArgument(in) + args + " " + QuoteArgument(out);
    }

    static std::unique_ptr<TempDir> media_;
    std::string path_, type_;
    std::vector<ProfileParameter> params_;
};

std::unique_ptr<TempDir> ShippedProfile::media_;

}  // namespace

TEST(ShippedProfiles, CoverEveryOutputTypeUnderPortableNames) {
    const std::vector<std::string> files = ShippedProfileFiles();
    std::set<std::string> types, lowerNames;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // The path is rebuilt from the display name with ".apf" in lower case.
        EXPECT_EQ(fs::path(file).extension().string(), ".apf");
        EXPECT_EQ(file.find_first_of("\\/:*?\"<>|"), std::string::npos);
        EXPECT_TRUE(lowerNames.insert(LowerAscii(file)).second) << "two names differ in case only";
        const TNewInifile ini(kProfileDir + "/" + file);
        types.insert(LowerAscii(ProfileType(ini)));
    }
    for (const Container& c : kContainers)
        EXPECT_TRUE(types.count(c.type)) << "no profile writes ." << c.type;
}

TEST_P(ShippedProfile, KeepsTheFileRules) {
    const std::string text = ReadTextFile(path_);
    ASSERT_FALSE(text.empty());
    // CR LF as the program writes; plain ASCII, the same in every code page.
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
        else if (c == '\r')
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
        else
            ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << i << " is not printable ASCII";
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // "[" only in section headers: it would end a section for every read.
    for (const std::string& line : SplitLines(text)) {
        if (line.find('[') != std::string::npos) {
            EXPECT_TRUE(line.front() == '[' && line.back() == ']' &&
                        line.find_first_of("[]=", 1) == line.size() - 1)
                << line;
        }
    }

    const StrictIni strict = ParseStrict(text);
    ASSERT_FALSE(strict.order.empty());
    EXPECT_EQ(strict.order.front(), "Main");
    EXPECT_EQ(strict.Get("Main", "Type"), type_);
    ASSERT_EQ(strict.Get("Main", "Para"), std::to_string(params_.size()));
    ASSERT_FALSE(params_.empty());
    ASSERT_EQ(strict.order.size(), params_.size() + 1) << "a section no position names";

    std::set<std::string> names, switches;
    for (size_t i = 0; i < params_.size(); ++i) {
        const ProfileParameter& p = params_[i];
        SCOPED_TRACE(p.name);
        // Positions stand in order, one section each, in the order of the file.
        EXPECT_EQ(strict.Get("Main", std::to_string(i)), p.name);
        EXPECT_EQ(strict.order[i + 1], p.name);
        EXPECT_FALSE(p.name.empty());
        EXPECT_EQ(p.name.find('='), std::string::npos);
        EXPECT_FALSE(EqualsNoCase(p.name, "Main"));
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
        const ParamGroup editor = EditorGroupOf(p.name);
        if (editor != ParamGroup::None) {
            EXPECT_EQ(p.group, editor) << "a row of another editor";
        }
        EXPECT_FALSE(p.cmd.empty());
        EXPECT_TRUE(switches.insert(p.cmd).second) << p.cmd << " given twice";

        if (p.isList) {
            const std::vector<std::string> captions = SplitCommaList(p.caption);
            const std::vector<std::string> values = SplitCommaList(p.value);
            ASSERT_FALSE(captions.empty());
            EXPECT_EQ(values.size(), captions.size()) << "captions without values";
            EXPECT_GE(p.index, 0);
            EXPECT_LT(p.index, static_cast<int>(captions.size()));
            std::set<std::string> seen;
            for (const std::string& c : captions) {
                EXPECT_FALSE(c.empty());
                EXPECT_TRUE(seen.insert(LowerAscii(c)).second) << c << " offered twice";
            }
        } else {
            EXPECT_TRUE(p.readOnly) << "a free value the user could mistype";
            EXPECT_FALSE(p.value.empty());
        }
    }
    for (const char* name : {"Video Codec", "Video Size", "Audio Codec"})
        EXPECT_NE(FindParam(params_, name), nullptr) << "no " << name;
    if (const ProfileParameter* size = FindParam(params_, "Video Size")) {
        EXPECT_TRUE(size->isList);
        const std::vector<std::string> captions = SplitCommaList(size->caption);
        for (const char* caption : {"Original Size", "Custom Size"})
            EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end())
                << "Video Size lacks " << caption;
    }
}

TEST_P(ShippedProfile, ConvertsAtItsDefaults) {
    const TempDir* media = Media();
    if (!media)
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    const Container* container = FindContainer(type_);
    ASSERT_NE(container, nullptr) << "unknown output type " << type_;
    const ProfileParameter* vcodec = FindParam(params_, "Video Codec");
    const ProfileParameter* acodec = FindParam(params_, "Audio Codec");
    ASSERT_TRUE(vcodec && acodec);
    const std::string videoCodec = CodecOfEncoder(DefaultValue(*vcodec));
    const std::string audioCodec = CodecOfEncoder(DefaultValue(*acodec));
    ASSERT_FALSE(videoCodec.empty()) << "unknown video encoder " << DefaultValue(*vcodec);
    ASSERT_FALSE(audioCodec.empty()) << "unknown audio encoder " << DefaultValue(*acodec);
    int width = kClipWidth, height = kClipHeight;
    if (const ProfileParameter* size = FindParam(params_, "Video Size")) {
        if (const std::string s = DefaultValue(*size); !s.empty()) {
            ASSERT_EQ(sscanf(s.c_str(), "%dx%d", &width, &height), 2) << s;
        }
    }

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

    const Probe probe = ProbeFile(out);
    SCOPED_TRACE("arguments:" + args + "\n" + probe.raw);
    EXPECT_NE(probe.formatName.find(container->formatName), std::string::npos);
    if (*container->brand) {
        EXPECT_EQ(probe.brand.substr(0, probe.brand.find(' ')), container->brand);
    }
    const ProbeStream* video = probe.Find("video");
    const ProbeStream* audio = probe.Find("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->codec, videoCodec);
    EXPECT_EQ(audio->codec, audioCodec);
    EXPECT_EQ(video->width, width);
    EXPECT_EQ(video->height, height);
    EXPECT_NEAR(probe.duration, 1.0, 0.5);
}

TEST_P(ShippedProfile, AcceptsEveryCaptionOfEveryPickList) {
    const TempDir* media = Media();
    if (!media)
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    // One variant per caption, the other rows at their defaults; captions
    // that give the same command line share a run.
    struct Variant {
        std::string args, captions;
    };
    const ShownRows defaults = DefaultRows(params_);
    std::string problem;
    std::vector<Variant> variants = {{Assemble(params_, defaults, &problem), "the defaults"}};
    ASSERT_TRUE(problem.empty()) << problem;
    for (const ProfileParameter& p : params_) {
        if (!p.isList)
            continue;
        for (const std::string& caption : SplitCommaList(p.caption)) {
            if (caption == InitialShownValue(p))
                continue;  // the defaults
            ShownRows rows = defaults;
            const bool custom = EqualsNoCase(p.name, "Video Size") && caption == "Custom Size";
            rows[{p.group, LowerAscii(p.name)}] = custom ? kCustomSize : caption;
            const std::string args = Assemble(params_, rows, &problem);
            const std::string label = p.name + " = " + (custom ? kCustomSize : caption);
            ASSERT_TRUE(problem.empty()) << label << ": " << problem;
            const auto same = std::find_if(variants.begin(), variants.end(),
                                           [&](const Variant& v) { return v.args == args; });
            if (same == variants.end())
                variants.push_back({args, label});
            else
                same->captions += "; " + label;
        }
    }
    // All variants are outputs of one ffmpeg run (each output takes the
    // options written in front of it), which saves starting ffmpeg dozens of
    // times; when that run fails, each variant runs alone to name the culprit.
    const std::string in = media->file("short.avi");
    auto output = [&](size_t i) { return media->file("v" + std::to_string(i) + "." + type_); };
    std::string line = " -hide_banner -loglevel error -y -i " + QuoteArgument(in);
    for (size_t i = 0; i < variants.size(); ++i) {
        fs::remove(output(i));  // left by the profile before
        line += variants[i].args + " " + QuoteArgument(output(i));
    }
    int code = -1;
    const std::string log = RunToEnd(SystemFfmpegPath(), line, &code);
    if (code != 0) {
        for (size_t i = 0; i < variants.size(); ++i) {
            const std::string alone = RunToEnd(
                SystemFfmpegPath(),
                " -hide_banner -loglevel error" + ConversionLine(in, variants[i].args, output(i)),
                &code);
            EXPECT_EQ(code, 0) << variants[i].captions << "\narguments:" << variants[i].args << "\n"
                               << Tail(alone, 600);
        }
        FAIL() << "the run of all variants failed:\n" << Tail(log);
    }
    for (size_t i = 0; i < variants.size(); ++i) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(output(i), ec), 0u)
            << variants[i].captions << "\narguments:" << variants[i].args;
    }
}

namespace {

std::string TestNameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

}  // namespace

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShippedProfile);
INSTANTIATE_TEST_SUITE_P(Catalogue, ShippedProfile, ::testing::ValuesIn(ShippedProfileFiles()),
                         TestNameOf);
