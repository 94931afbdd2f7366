// What each task's conversion is given beyond the profile: the streams its
// input holds, kept as the output's container allows, and the profile's
// switches fitted to that input.
#include "engine/task_arguments.h"

#include <gtest/gtest.h>

#include "engine/text_util.h"
#include "platform/command_line.h"

namespace {

AudioTrackFacts Audio(int stream, const char* language, const char* layout, int rate,
                      bool isDefault) {
    AudioTrackFacts a;
    a.stream = stream;
    a.codec = "aac";
    a.language = language;
    a.layout = layout;
    a.channels = std::string(layout) == "5.1" ? 6 : std::string(layout) == "mono" ? 1 : 2;
    a.sampleRate = rate;
    a.isDefault = isDefault;
    return a;
}

SubtitleTrackFacts Subtitle(int stream, const char* codec, const char* language, bool picture) {
    SubtitleTrackFacts s;
    s.stream = stream;
    s.codec = codec;
    s.language = language;
    s.picture = picture;
    return s;
}

VideoFacts Picture(int width, int height, int sarNum = 1, int sarDen = 1,
                   FieldOrder order = FieldOrder::Progressive, int rotation = 0,
                   const char* pixelFormat = "yuv420p") {
    VideoFacts v;
    v.stream = 0;
    v.codec = "h264";
    v.codedWidth = width;
    v.codedHeight = height;
    v.sarNum = sarNum;
    v.sarDen = sarDen;
    v.fieldOrder = order;
    v.rotation = rotation;
    v.pixelFormat = pixelFormat;
    return v;
}

// A film: English (default) and French sound, English and French text
// subtitles, English pictures of a disc, two chapters.
Task Film() {
    Task t;
    t.input = "/in/film.mkv";
    StreamFacts& s = t.probe.streams;
    s.known = true;
    s.video = Picture(1920, 1080);
    s.audio = {Audio(1, "eng", "stereo", 48000, true), Audio(2, "fre", "5.1", 48000, false)};
    s.subtitles = {Subtitle(3, "subrip", "eng", false), Subtitle(4, "ass", "fre", false),
                   Subtitle(5, "hdmv_pgs_subtitle", "eng", true)};
    s.chapters = 2;
    return t;
}

Task Clip(const VideoFacts& video, std::vector<AudioTrackFacts> audio = {}) {
    Task t;
    t.input = "/in/clip.mp4";
    t.probe.streams.known = true;
    t.probe.streams.video = video;
    t.probe.streams.audio = std::move(audio);
    return t;
}

// The command line's words after the input.
struct Line {
    std::vector<std::string> words;
    std::string notes;

    explicit Line(const TaskArguments& a)
        : words(SplitCommandLine(a.streams + a.switches)), notes(a.notes) {}
    // Every value of an option, in order.
    std::vector<std::string> All(const std::string& option) const {
        std::vector<std::string> values;
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == option)
                values.push_back(words[i + 1]);
        return values;
    }
    std::string One(const std::string& option) const {
        const auto v = All(option);
        return v.size() == 1 ? v[0] : v.empty() ? "<none>" : "<several>";
    }
    // The input's streams taken, with the subtitle codec each gets.
    std::string Streams() const {
        std::string text;
        int subtitle = 0;
        for (const std::string& map : All("-map")) {
            text += (text.empty() ? "" : " ") + map;
            const int n = map.rfind("0:", 0) == 0 &&
                                  map.find_first_not_of("0123456789", 2) == std::string::npos
                              ? std::stoi(map.substr(2))
                              : -1;
            if (n >= 3) {
                text += "=" + One("-c:s:" + std::to_string(subtitle++));
            }
        }
        return text;
    }
};

const std::string kMp4 = " -c:v libx264 -c:a aac -b:a 128k -pix_fmt yuv420p";

}  // namespace

// Every track in the containers that hold several; one in the others, the
// default; subtitles as the container carries them; whatever is left out is
// told with its reason.
TEST(TaskArguments, KeepsTheTracksEachContainerCarries) {
    const struct {
        const char* ext;
        const char* streams;
        std::vector<const char*> notes;  // a piece of each note, in order
    } cases[] = {
        {".mkv", "0:V:0? 0:1 0:2 0:3=copy 0:4=copy 0:5=copy", {}},
        {".mp4",
         "0:V:0? 0:1 0:2 0:3=mov_text 0:4=mov_text",
         {"Subtitle track 3 (eng, pictures) is left out: MP4 carries text subtitles only"}},
        {".mov", "0:V:0? 0:1 0:2 0:3=mov_text 0:4=mov_text", {"Subtitle track 3"}},
        {".webm", "0:V:0? 0:1 0:2 0:3=webvtt 0:4=webvtt", {"Subtitle track 3"}},
        {".avi",
         "0:V:0? 0:1",
         {"Audio track 2 (fre, 5.1) is left out: AVI keeps one audio track.",
          "Subtitle track 1 (eng, text) is left out: AVI carries no subtitles.", "Subtitle track 2",
          "Subtitle track 3", "The chapters (2) are left out: AVI holds none."}},
        {".3gp",
         "0:V:0? 0:1 0:3=mov_text 0:4=mov_text",
         {"Audio track 2", "Subtitle track 3", "The chapters (2)"}},
        {".vob",
         "0:V:0? 0:1",
         {"Audio track 2", "Subtitle track 1", "Subtitle track 2", "Subtitle track 3",
          "The chapters (2) are left out: VOB holds none."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const Line line(ArgumentsForTask(kMp4, c.ext, Film()));
        EXPECT_EQ(line.Streams(), c.streams);
        EXPECT_EQ(line.One("-map_metadata"), "0");
        const std::vector<std::string> notes = SplitLines(line.notes);
        ASSERT_EQ(notes.size(), c.notes.size()) << line.notes;
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_NE(notes[i].find(c.notes[i]), std::string::npos) << notes[i];
    }
}

// The task's own choice narrows the tracks: by number, by language (two- or
// three-letter code), none; a choice no track meets keeps every track and
// says so. The kept audio track that plays first is the default one.
TEST(TaskArguments, KeepsTheTracksTheTaskChose) {
    using K = TrackChoice::Kind;
    const struct {
        const char* name;
        const char* ext;
        TrackChoice audio, subtitles;
        const char* streams;
        const char* defaultAudio;  // the "-disposition:a:0" given, or "<none>"
        const char* note;          // a piece of the first note, or empty
    } cases[] = {
        {"the second audio track",
         ".mkv",
         {K::Number, 2, {}},
         {K::None, 0, {}},
         "0:V:0? 0:2",
         "default",
         ""},
        {"French by its short code",
         ".mp4",
         {K::Language, 0, "fr"},
         {K::Language, 0, "fra"},
         "0:V:0? 0:2 0:4=mov_text",
         "default",
         ""},
        {"English keeps the default track",
         ".mkv",
         {K::Language, 0, "eng"},
         {K::Number, 3, {}},
         "0:V:0? 0:1 0:5=copy",
         "<none>",
         ""},
        {"no sound", ".mkv", {K::None, 0, {}}, {K::None, 0, {}}, "0:V:0?", "<none>", ""},
        {"a number past the last",
         ".mkv",
         {K::Number, 7, {}},
         {K::None, 0, {}},
         "0:V:0? 0:1 0:2",
         "<none>",
         "The input has no audio track 7 (it has 2): every one is kept."},
        {"a language no track is in",
         ".mkv",
         {K::Language, 0, "deu"},
         {K::None, 0, {}},
         "0:V:0? 0:1 0:2",
         "<none>",
         "No audio track is in \"deu\": every one is kept."},
        {"French into AVI",
         ".avi",
         {K::Language, 0, "fre"},
         {K::None, 0, {}},
         "0:V:0? 0:2",
         "default",
         "The chapters (2) are left out: AVI holds none."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Task film = Film();
        film.audioChoice = c.audio;
        film.subtitleChoice = c.subtitles;
        const Line line(ArgumentsForTask(kMp4, c.ext, film));
        EXPECT_EQ(line.Streams(), c.streams);
        EXPECT_EQ(line.One("-disposition:a:0"), c.defaultAudio);
        if (*c.note)
            EXPECT_EQ(SplitLines(line.notes).at(0), c.note);
        else
            EXPECT_EQ(line.notes, "");
    }
}

// A task whose streams were never probed keeps the video and the sound by
// the general rule: every audio track where the container holds several.
TEST(TaskArguments, WithoutProbedStreamsKeepsVideoAndSound) {
    Task t;
    t.input = "/in/a.avi";
    EXPECT_EQ(Line(ArgumentsForTask(kMp4, ".mkv", t)).Streams(), "0:V:0? 0:a?");
    EXPECT_EQ(Line(ArgumentsForTask(kMp4, ".avi", t)).Streams(), "0:V:0? 0:a:0?");
    EXPECT_EQ(Line(ArgumentsForTask(kMp4 + " -an", ".mkv", t)).Streams(), "0:V:0?");
    EXPECT_EQ(ArgumentsForTask(kMp4, ".mkv", t).notes, "");
}

// "Auto" deinterlaces what the probe found interlaced, leaves a progressive
// input alone and leaves the frames' marks to decide when nothing is known;
// "Yes" and "No" keep their meaning.
TEST(TaskArguments, DeinterlacesAutoByTheFieldOrder) {
    const std::string yes = " -vf yadif", no = "";
    const std::string autoVf = std::string(" -vf ") + kAutoDeinterlace;
    const struct {
        std::string profile;
        FieldOrder order;
        const char* vf;
    } cases[] = {
        {autoVf, FieldOrder::TopFirst, "bwdif=mode=send_frame:deint=all"},
        {autoVf, FieldOrder::BottomFirst, "bwdif=mode=send_frame:deint=all"},
        {autoVf, FieldOrder::Progressive, "<none>"},
        {autoVf, FieldOrder::Unknown, kAutoDeinterlace},
        {" -vf yadif=deint=1", FieldOrder::TopFirst, "yadif=deint=all"},
        {yes, FieldOrder::Progressive, "yadif"},
        {yes, FieldOrder::TopFirst, "yadif"},
        {no, FieldOrder::TopFirst, "<none>"},
        {" -vf hqdn3d," + std::string(kAutoDeinterlace), FieldOrder::Progressive, "hqdn3d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile + " " + std::to_string(static_cast<int>(c.order)));
        const Task t = Clip(Picture(720, 576, 64, 45, c.order));
        EXPECT_EQ(Line(ArgumentsForTask(kMp4 + c.profile, ".mp4", t)).One("-vf"), c.vf);
    }
}

// A chosen size is a box: the picture keeps its display shape inside it
// with square pixels and even sides; an aspect asked for is the shape.
TEST(TaskArguments, FitsAChosenSizeInsideItsBox) {
    const struct {
        const char* name;
        VideoFacts video;
        std::string profile;
        const char* vf;
    } cases[] = {
        {"a portrait phone clip", Picture(1920, 1080, 1, 1, FieldOrder::Progressive, 90),
         " -s 1280x720", "scale=404:720,setsar=1"},
        {"a 4:3 clip", Picture(640, 480), " -s 1280x720", "scale=960:720,setsar=1"},
        {"a wide DVD", Picture(720, 576, 64, 45), " -s 1280x720", "scale=1280:720,setsar=1"},
        {"a 4:3 DVD into a DVD size", Picture(720, 576, 16, 15), " -s 720x576",
         "scale=720:540,setsar=1"},
        {"an interlaced DVD is deinterlaced first", Picture(720, 576, 16, 15, FieldOrder::TopFirst),
         " -vf yadif -s 640x480", "yadif,scale=640:480,setsar=1"},
        {"the aspect asked for", Picture(640, 480), " -s 1280x720 -aspect 16:9",
         "scale=1280:720,setsar=1"},
        {"an odd custom box", Picture(1280, 720), " -s 175x143", "scale=174:98,setsar=1"},
        {"an unknown picture fits by its pixels", VideoFacts{}, " -s 640x480",
         "scale=640:480:force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1"},
        {"the upload to a device comes after every filter in memory", Picture(640, 480),
         " -vf format=nv12|vaapi,hwupload -s 1280x720",
         "scale=960:720,setsar=1,format=nv12|vaapi,hwupload"},
        {"a VA-API encoder gets its frames uploaded", Picture(640, 480),
         " -c:v h264_vaapi -s 1280x720", "scale=960:720,setsar=1,format=nv12|vaapi,hwupload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Task t = Clip(c.video);
        if (c.video.stream < 0)
            t.probe.streams.known = false;
        const Line line(ArgumentsForTask(kMp4 + c.profile, ".mp4", t));
        EXPECT_EQ(line.One("-vf"), c.vf);
        EXPECT_EQ(line.One("-s"), "<none>");
    }
    int w = 0, h = 0;
    ASSERT_TRUE(FitInBox(176, 144, 16.0 / 9, w, h));
    EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), "176x100");  // 99 is odd: the even above
    EXPECT_FALSE(FitInBox(0, 720, 1.5, w, h));
    EXPECT_FALSE(FitInBox(1280, 720, 0, w, h));
}

// Where a container cannot store when the sound starts, the sound is made
// to start with the picture; the profile's own filters stay first.
TEST(TaskArguments, AlignsTheSoundWhereTheContainerStoresNoStart) {
    const Task t = Clip(Picture(320, 240), {Audio(1, "", "stereo", 48000, true)});
    const std::string align = "aresample=async=1:first_pts=0";
    for (const char* ext : {".avi", ".flv", ".mpg", ".mpeg", ".vob", ".asf", ".wmv", ".3gp"})
        EXPECT_EQ(Line(ArgumentsForTask(kMp4, ext, t)).One("-af"), align) << ext;
    for (const char* ext : {".mkv", ".mp4", ".mov", ".webm"})
        EXPECT_EQ(Line(ArgumentsForTask(kMp4, ext, t)).One("-af"), "<none>") << ext;
    EXPECT_EQ(Line(ArgumentsForTask(kMp4 + " -af volume=0.5", ".avi", t)).One("-af"),
              "volume=0.5," + align);
    EXPECT_EQ(Line(ArgumentsForTask(kMp4 + " -f vob", ".mpeg", t)).One("-af"), align);
}

// MPEG audio layer II takes 224 kb/s only at the full rates: such sound is
// resampled to 48 or 44.1 kHz; low rates are raised where the container
// cannot cut the encoder's padding; a rate the user chose stays.
TEST(TaskArguments, MendsSampleRatesTheEncoderRefuses) {
    const std::string mp2 = " -c:v mpeg2video -c:a mp2 -b:a 224k -ac 2 -f vob";
    const struct {
        std::string profile;
        const char* ext;
        int rate;
        const char* ar;  // the rate given to the first audio track
    } cases[] = {
        {mp2, ".mpeg", 22050, "44100"},
        {mp2, ".mpeg", 8000, "48000"},
        {mp2, ".mpeg", 16000, "48000"},
        {mp2, ".mpeg", 44100, "<none>"},
        {mp2, ".mpeg", 48000, "<none>"},
        {" -c:a mp2 -b:a 128k", ".mp4", 22050, "<none>"},
        {" -c:a mp2 -b:a 128k", ".mpg", 22050, "44100"},
        {mp2 + " -ar 32000", ".mpeg", 8000, "<none>"},
        {" -c:a mp2 -b:a 224k -ar 22050", ".mpg", 22050, "44100"},
        {" -c:a libmp3lame -b:a 128k", ".avi", 8000, "48000"},
        {" -c:a aac -b:a 128k", ".mkv", 11025, "44100"},
        {" -c:a aac -b:a 128k", ".mp4", 8000, "<none>"},
        {" -c:a libopus -b:a 128k", ".mkv", 8000, "<none>"},
        {" -c:a wmav2 -b:a 128k -ar 22050", ".wmv", 22050, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile + " " + c.ext + " " + std::to_string(c.rate));
        const Task t = Clip(Picture(320, 240), {Audio(1, "", "mono", c.rate, true)});
        EXPECT_EQ(Line(ArgumentsForTask(c.profile, c.ext, t)).One("-ar:a:0"), c.ar);
    }
    // Each track by its own rate.
    const Task two = Clip(Picture(320, 240), {Audio(1, "eng", "stereo", 48000, true),
                                              Audio(2, "fre", "stereo", 22050, false)});
    const Line line(ArgumentsForTask(" -c:a mp2 -b:a 224k", ".mkv", two));
    EXPECT_EQ(line.One("-ar:a:0"), "<none>");
    EXPECT_EQ(line.One("-ar:a:1"), "44100");
}

// ffmpeg's AAC encoder holds 6 bits a sample and channel: a bit rate above
// that (256 kb/s for a telephone's 8 kHz mono) is lowered to what the track
// holds, by its own rate and channels or those the profile chooses.
TEST(TaskArguments, LowersAnAacBitRateToWhatTheTrackHolds) {
    const struct {
        std::string profile;
        const char* ext;
        const char* layout;
        int rate;
        const char* ba;  // the bit rate given to the first audio track
    } cases[] = {
        {" -c:a aac -b:a 256k", ".mp4", "mono", 8000, "48000"},
        {" -c:a aac -b:a 256k -ac 2", ".mp4", "mono", 8000, "96000"},
        {" -c:a aac -b:a 256k", ".mp4", "mono", 22050, "132300"},
        {" -c:a aac -b:a 128k", ".mp4", "mono", 22050, "<none>"},
        {" -c:a aac -b:a 256k", ".mp4", "stereo", 44100, "<none>"},
        {" -c:a aac -b:a 128k -ar 8000 -ac 1", ".3gp", "stereo", 48000, "48000"},
        // Raised to 44.1 kHz where the container cannot cut the padding.
        {" -c:a aac -b:a 256k", ".mkv", "mono", 11025, "<none>"},
        {" -c:a libopus -b:a 256k", ".mkv", "mono", 8000, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile + " " + c.ext + " " + c.layout + " " + std::to_string(c.rate));
        const Task t = Clip(Picture(320, 240), {Audio(1, "", c.layout, c.rate, true)});
        EXPECT_EQ(Line(ArgumentsForTask(c.profile, c.ext, t)).One("-b:a:0"), c.ba);
    }
}

// "Original" keeps a variable frame rate variable where the container
// stores each frame's time, and 10-bit pictures 10-bit where the encoder
// takes them.
TEST(TaskArguments, KeepsTheSourcesTimingAndDepth) {
    const Task eight = Clip(Picture(320, 240));
    const Task ten = Clip(Picture(320, 240, 1, 1, FieldOrder::Progressive, 0, "yuv420p10le"));
    const std::string x265 = " -c:v libx265 -c:a aac";
    EXPECT_EQ(Line(ArgumentsForTask(x265, ".mp4", ten)).One("-pix_fmt"), "yuv420p10le");
    EXPECT_EQ(Line(ArgumentsForTask(x265, ".mp4", eight)).One("-pix_fmt"), "yuv420p");
    EXPECT_EQ(Line(ArgumentsForTask(x265 + " -pix_fmt yuv420p", ".mp4", ten)).One("-pix_fmt"),
              "yuv420p");
    EXPECT_EQ(Line(ArgumentsForTask(" -c:v mpeg4", ".avi", ten)).One("-pix_fmt"), "<none>");

    for (const char* ext : {".mp4", ".mov", ".mkv", ".webm", ".3gp"})
        EXPECT_EQ(Line(ArgumentsForTask(x265, ext, eight)).One("-fps_mode:v"), "vfr") << ext;
    for (const char* ext : {".avi", ".mpg", ".vob", ".flv", ".wmv"})
        EXPECT_EQ(Line(ArgumentsForTask(x265, ext, eight)).One("-fps_mode:v"), "<none>") << ext;
    EXPECT_EQ(Line(ArgumentsForTask(x265 + " -r 25", ".mp4", eight)).One("-fps_mode:v"), "<none>");
    EXPECT_EQ(Line(ArgumentsForTask(x265 + " -vn", ".mp4", eight)).One("-fps_mode:v"), "<none>");
}
