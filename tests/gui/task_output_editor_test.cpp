// The per-task output settings editor as a user meets it: it shows the
// selected task, takes a new file name and a cut typed into it, refuses bad
// times silently, and explains itself with a tip when no task is shown.
#include <QAbstractButton>
#include <QLineEdit>
#include <QScreen>

#include "gui/task_list_fixture.h"
#include "widgets/balloon_tip.h"

namespace {

using Rows = std::vector<std::string>;

// Every input probes as ten minutes long.
StandinScript TenMinutes() {
    StandinScript s;
    s.Probe()
        .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:10:00.00, start: 0.000000\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 640x480, 25 fps\n")
        .Exit(1);
    return s;
}

class OutputEditor : public TaskListFixture {
public:
    void SetUp() override {
        const StandinScript script = TenMinutes();
        Start(&script);
    }
    // The five fields an edit may change, and the status, joined by "|".
    std::string Stored(int row) {
        const ltvItemData t = Task(row);
        return t.OutputName + "|" + t.OutputExt + "|" + t.CutStartText + "|" + t.CutEndText + "|" +
               t.CutLengthText + "|" + t.StatusText;
    }
};

TEST_F(OutputEditor, ClickShowsTheTaskWithTheProfilesExtension) {
    Add({"holiday.avi", "b.mov"});
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
    main().OutputExtension = ".mp4";
    ClickRow(1);
    EXPECT_EQ(EditorValues(), (Rows{"b.mp4", "00:00:00.0", "00:10:00.00"}));
    ClickRow(0);
    EXPECT_EQ(EditorValues(), (Rows{"holiday.mp4", "00:00:00.0", "00:10:00.00"}));
    // The keyboard moves the selection; the editor follows.
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(Value("New Filename"), "b.mp4");
    // Nothing selected: the editor empties.
    ClickRow(1, Qt::ControlModifier);
    ASSERT_TRUE(Selected().empty());
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
}

// Every edit stores all five fields; a refused value keeps the task's own,
// its cell shows that value again and a tip says why. Values not changed
// keep the input's own texts: a rename never shortens the cut.
TEST_F(OutputEditor, TypedCutIsCheckedAndStored) {
    const std::string kUncut = "in||00:00:00.0|00:10:00.00|00:10:00.00|OK";
    const struct {
        const char* name;
        int row;  // 0 New Filename, 1 Start Time, 2 End Time
        const char* typed;
        std::string stored;
        const char* shown;  // the cell afterwards
        const char* tip;    // nullptr: none
    } cases[] = {
        {"start inside", 1, "0:1:0", "in||00:01:00|00:10:00.00|00:09:00|OK", "0:1:0", nullptr},
        {"start with its fraction", 1, "0:0:1.25", "in||00:00:01.25|00:10:00.00|00:09:58.75|OK",
         "0:0:1.25", nullptr},
        {"start at the length kept", 1, "0:10:0", kUncut, "00:00:00.0",
         "The start time must come before the end time."},
        {"start after the end kept", 1, "0:11:0", kUncut, "00:00:00.0",
         "The start time must come before the end time."},
        {"end beyond the length accepted", 2, "0:20:0",
         "in||00:00:00.0|00:20:00|00:20:00|OK", "0:20:0", nullptr},
        {"end with its fraction", 2, "0:0:6.5", "in||00:00:00.0|00:00:06.5|00:00:06.5|OK",
         "0:0:6.5", nullptr},
        {"end 0 kept", 2, "0:0:0", kUncut, "00:10:00.00",
         "The end time must come after the start time."},
        {"start not a time kept", 1, "abc", kUncut, "00:00:00.0",
         "The start time must come before the end time."},
        {"name without a dot", 0, "holiday", "holiday||00:00:00.0|00:10:00.00|00:10:00.00|OK",
         "holiday", nullptr},
        {"name with another extension", 0, "holiday.avi",
         "holiday|.avi|00:00:00.0|00:10:00.00|00:10:00.00|OK", "holiday.avi", nullptr},
        {"hidden name kept", 0, ".mp4", kUncut, "in",
         "The file name must not be empty or name a folder."},
        {"name leaving the folder kept", 0, "../escaped", kUncut, "in",
         "The file name must not be empty or name a folder."},
        {"name of a subfolder kept", 0, "sub/x", kUncut, "in",
         "The file name must not be empty or name a folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main().tbtnClearClick();
        Add({"in.avi"});
        ClickRow(0);
        ASSERT_EQ(Value("New Filename"), "in");
        Type(c.row, c.typed);
        EXPECT_EQ(Stored(0), c.stored);
        EXPECT_EQ(vle().Value(c.row).toStdString(), c.shown);
        TBalloonTip* tip = TBalloonTip::Current();
        if (c.tip == nullptr) {
            EXPECT_EQ(tip, nullptr);
        } else {
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(tip->Text().toStdString(), c.tip);
        }
        HideBalloonTip();
    }
}

TEST_F(OutputEditor, ClickingAgainShowsWhatWasStored) {
    Add({"in.avi"});
    main().OutputExtension = ".mp4";
    ClickRow(0);
    Type(0, "holiday.avi");
    Type(1, "0:0:2.5");
    ClickRow(0);
    EXPECT_EQ(EditorValues(), (Rows{"holiday.mp4", "00:00:02.5", "00:10:00.00"}));
}

TEST_F(OutputEditor, EditOfStartAlsoStoresTheShownName) {
    // Added before a profile was loaded: no extension recorded.
    Add({"in.avi"});
    ASSERT_EQ(Task(0).OutputExt, "");
    main().OutputExtension = ".mp4";
    ClickRow(0);
    Type(1, "0:0:30");
    EXPECT_EQ(Task(0).OutputExt, ".mp4");
    EXPECT_EQ(Task(0).CutStartText, "00:00:30");
}

TEST_F(OutputEditor, EditGoesToTheFirstSelectedTaskOnly) {
    Add({"a.avi", "b.avi", "c.avi", "d.avi"});
    SelectRows({1, 3});
    ASSERT_EQ(Value("New Filename"), "b");
    Type(2, "0:5:0");
    EXPECT_EQ(Task(1).CutEndText, "00:05:00");
    for (int row : {0, 2, 3})
        EXPECT_EQ(Task(row).CutEndText, "00:10:00.00") << row;
}

// Typing, then leaving the cell by a move that changes the shown task.
TEST_F(OutputEditor, TypedValueGoesToTheTaskItWasTypedFor) {
    Add({"a.avi", "b.avi"});
    ClickRow(0);
    Type(1, "0:2:0", false);
    ClickRow(1);  // another task, without Enter
    EXPECT_EQ(Task(0).CutStartText, "00:02:00");
    EXPECT_EQ(Task(1).CutStartText, "00:00:00.0");
    EXPECT_EQ(EditorValues(), (Rows{"b", "00:00:00.0", "00:10:00.00"}));

    Type(1, "0:3:0", false);
    Press(main().tbtnUp);  // a toolbar command that moves the tasks
    EXPECT_EQ(Captions(), (Rows{"b.avi", "a.avi"}));
    EXPECT_EQ(Task(0).CutStartText, "00:03:00");
    EXPECT_EQ(Task(1).CutStartText, "00:02:00");
    // The task only moved: the editor keeps the text as typed.
    EXPECT_EQ(Value("Start Time"), "0:3:0");
}

TEST_F(OutputEditor, EditWithoutATaskStoresNothing) {
    Add({"a.avi"});
    main().SetEditorValue(0, "New Filename", "x.avi");  // shown without a task
    Type(1, "0:1:0");
    EXPECT_EQ(Stored(0), "a||00:00:00.0|00:10:00.00|00:10:00.00|OK");
    EXPECT_EQ(Value("Start Time"), "0:1:0");
}

TEST_F(OutputEditor, PressWithoutATaskShowsOneTipAndNoEditor) {
    const QPoint cell = EditorCell(1);
    QTest::mousePress(vle().viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(vle().InPlaceEditor(), nullptr);
    TBalloonTip* tip = TBalloonTip::Current();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Title(), "Tip:");
    EXPECT_EQ(tip->Text(), "Please select a file in Task List.");
    EXPECT_EQ(tip->Icon(), kBalloonInfo);
    EXPECT_EQ(tip->Target(), vle().viewport());
    EXPECT_TRUE(tip->isVisible());
    QTest::mouseRelease(vle().viewport(), Qt::LeftButton, {}, cell);
    QCoreApplication::processEvents();

    // A second press shows the tip again; it does not pile up.
    QTest::mouseClick(vle().viewport(), Qt::LeftButton, {}, cell);
    QCoreApplication::processEvents();
    EXPECT_EQ(vle().InPlaceEditor(), nullptr);
    ASSERT_NE(TBalloonTip::Current(), nullptr);
    EXPECT_EQ(main().findChildren<TBalloonTip*>().size(), 1);

    // The next press elsewhere takes it away; with a task shown no tip comes.
    Add({"a.avi"});
    ClickRow(0);
    EXPECT_EQ(TBalloonTip::Current(), nullptr);
    QTest::mouseClick(vle().viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(TBalloonTip::Current(), nullptr);
    EXPECT_NE(vle().InPlaceEditor(), nullptr);
}

TEST_F(OutputEditor, TipGoesAwayByItself) {
    const int kept = TBalloonTip::showMs;
    TBalloonTip::showMs = 100;
    ShowBalloonTip(vle().viewport(), kBalloonInfo, "Tip:", "text");
    TBalloonTip::showMs = kept;
    ASSERT_NE(TBalloonTip::Current(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return TBalloonTip::Current() == nullptr; }, 10000));
}

}  // namespace

// What the screen shows of the editor, not a fresh rendering of it: a value
// the program sets must reach the screen without the pointer passing over it.
TEST_F(OutputEditor, ShownTaskReachesTheScreen) {
    Add({"first.avi", "second.avi"});
    const QRect cell = vle().visualRect(vle().model()->index(0, 1));
    auto onScreen = [&] {
        QApplication::processEvents();
        const QPoint at = vle().viewport()->mapTo(&main(), cell.topLeft());
        return main()
            .screen()
            ->grabWindow(main().winId(), at.x(), at.y(), cell.width(), cell.height())
            .toImage();
    };
    auto rendered = [&] {
        return vle().viewport()->grab(cell).toImage().convertToFormat(onScreen().format());
    };
    for (int row : {1, 0, 1}) {
        ClickRow(row);
        QTest::qWait(50);
        EXPECT_EQ(onScreen(), rendered()) << "row " << row;
    }
}

// A cut that reads as no time at all is refused with a tip, and the cells
// show the cut that stays.
TEST_F(OutputEditor, ZeroLengthCutIsRefusedWithATip) {
    Add({"in.avi"});
    ClickRow(0);
    Type(1, "0:0:1");
    Type(2, "0:0:1.04");
    EXPECT_EQ(Stored(0), "in||00:00:01|00:10:00.00|00:09:59|OK");
    EXPECT_EQ(Value("End Time"), "00:10:00.00");
    TBalloonTip* tip = TBalloonTip::Current();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Text(), "The end time must come after the start time.");
}

// A film's tracks are offered in the editor's "Audio Track" and "Subtitles"
// rows; the one chosen is the only one the conversion keeps.
class OutputEditorTracks : public TaskListFixture {
public:
    void SetUp() override {}  // started with the film's script
};

TEST_F(OutputEditorTracks, TheTrackChosenIsTheOneConverted) {
    const std::string record = tmp.file("record.txt");
    StandinScript s;
    s.Probe()
        .Chunk(0, "Input #0, mov,mp4, from '%INPUT%':\n  Duration: 00:00:10.00, start: 0.000000\n")
        .Chunk(0, "  Stream #0:0(und): Video: h264 (High), yuv420p, 640x480, 25 fps (default)\n")
        .Chunk(0, "  Stream #0:1(eng): Audio: aac (LC), 48000 Hz, stereo, fltp (default)\n")
        .Chunk(0, "  Stream #0:2(fre): Audio: aac (LC), 48000 Hz, 5.1, fltp\n")
        .Chunk(0, "  Stream #0:3(eng): Subtitle: mov_text (tx3g / 0x67337874)\n")
        .Exit(1);
    s.Convert().Record(record).Chunk(0, "Output #0\n").Exit(0);
    Start(&s);
    Add({"film.mp4"});
    main().OutputExtension = ".mkv";
    ClickRow(0);
    TItemProp* audio = vle().ItemProps(vle().FindRow("Audio Track"));
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->PickList.size(), 4);  // All, two tracks, None
    EXPECT_NE(audio->PickList[2].indexOf("fre"), -1) << audio->PickList[2].toStdString();
    vle().SetValues("Audio Track", audio->PickList[2]);
    vle().SetValues("Subtitles", QStringLiteral("None"));
    main().vleOutputValidate();

    main().edtOutputdir->setText(QString::fromStdString(tmp.path()));
    main().tbtnStartClick();
    ASSERT_TRUE(WaitUntilIdle(main()));
    const auto calls = ReadStandinRecord(record);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> maps;
    for (size_t i = 0; i + 1 < calls[0].args.size(); ++i)
        if (calls[0].args[i] == "-map")
            maps.push_back(calls[0].args[i + 1]);
    EXPECT_EQ(maps, (std::vector<std::string>{"0:V:0?", "0:2"}));
}
