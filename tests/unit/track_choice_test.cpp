// The tracks a task keeps as a user names them: on quillon-cli's command
// line, in a plan, and in the per-task editor's pick lists.
#include "engine/track_choice.h"

#include <gtest/gtest.h>

TEST(TrackChoice, ReadsWhatTheCommandLineTakes) {
    using K = TrackChoice::Kind;
    const struct {
        const char* text;
        bool ok;
        TrackChoice choice;
        const char* back;  // as written again
    } cases[] = {
        {"all", true, {K::All, 0, {}}, "all"},
        {"ALL", true, {K::All, 0, {}}, "all"},
        {"none", true, {K::None, 0, {}}, "none"},
        {"2", true, {K::Number, 2, {}}, "2"},
        {"fre", true, {K::Language, 0, "fre"}, "fre"},
        {"EN", true, {K::Language, 0, "en"}, "en"},
        {"0", false, {}, ""},
        {"-1", false, {}, ""},
        {"99999999999", false, {}, ""},
        {"english", false, {}, ""},
        {"e1", false, {}, ""},
        {"", false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TrackChoice choice{K::None, 0, {}};
        std::string error;
        EXPECT_EQ(ParseTrackChoice(c.text, choice, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(choice, c.choice);
            EXPECT_EQ(TrackChoiceText(choice), c.back);
        } else {
            EXPECT_NE(error.find("all, none, a track's number"), std::string::npos) << error;
            EXPECT_EQ(choice.kind, K::None);  // left as it was
        }
    }
}

TEST(TrackChoice, KnowsTheCodesOfOneLanguage) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"fr", "fre", true}, {"fra", "FRE", true}, {"de", "ger", true},  {"deu", "ger", true},
        {"en", "eng", true}, {"eng", "eng", true}, {"xyz", "XYZ", true}, {"fr", "eng", false},
        {"es", "spa", true}, {"", "", false},      {"fr", "", false},    {"xx", "xxx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameLanguage(c.a, c.b), c.same) << c.a << " " << c.b;
}

// The pick lists offer "All", each track by number, language and layout,
// "None"; a caption chosen is the task's choice, and the choice shows as its
// caption again.
TEST(TrackChoice, PickListsShowEachTrack) {
    StreamFacts s;
    s.known = true;
    AudioTrackFacts a;
    a.stream = 1, a.language = "eng", a.layout = "stereo", a.codec = "aac";
    s.audio.push_back(a);
    a.stream = 2, a.language = "", a.layout = "5.1(side)";
    s.audio.push_back(a);
    a.stream = 3, a.language = "", a.layout = "", a.codec = "dts";
    s.audio.push_back(a);
    SubtitleTrackFacts t;
    t.stream = 4, t.language = "fre", t.picture = false;
    s.subtitles.push_back(t);
    t.stream = 5, t.language = "", t.picture = true;
    s.subtitles.push_back(t);

    const std::vector<std::string> audio = AudioChoiceCaptions(s);
    EXPECT_EQ(audio, (std::vector<std::string>{"All", "1: eng, stereo", "2: 5.1(side)", "3: dts",
                                               "None"}));
    EXPECT_EQ(SubtitleChoiceCaptions(s),
              (std::vector<std::string>{"All", "1: fre, text", "2: pictures", "None"}));
    for (const std::string& caption : audio) {
        TrackChoice choice;
        ASSERT_TRUE(ChoiceOfCaption(caption, audio, choice)) << caption;
        EXPECT_EQ(ChoiceCaption(choice, audio), caption);
    }
    TrackChoice choice;
    EXPECT_FALSE(ChoiceOfCaption("4: fre", audio, choice));
    EXPECT_EQ(ChoiceCaption(TrackChoice{TrackChoice::Kind::Language, 0, "fre"}, audio), "fre");
    // A task whose streams are not known offers the two that need none.
    EXPECT_EQ(AudioChoiceCaptions(StreamFacts{}), (std::vector<std::string>{"All", "None"}));
}
