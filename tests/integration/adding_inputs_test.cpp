// Adding inputs through the open dialog, the folder chooser and the command
// line's list file, with the stand-in transcoder where only the adding
// matters and the real ffmpeg where the probed length does (probing at
// start-up and a batch through ffmpeg are in ffmpeg_run_test).
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <filesystem>

#include "gui/task_list_fixture.h"
#include "support/run_program.h"

namespace {

using Rows = std::vector<std::string>;

class AddingInputs : public TaskListFixture {
public:
    static QStringList Names(std::initializer_list<std::string> paths) {
        QStringList l;
        for (const auto& p : paths)
            l << QString::fromStdString(p);
        return l;
    }
    bool ListButtonsOn() {
        return main().tbtnUp->isEnabled() && main().tbtnDown->isEnabled() &&
               main().tbtnRemove->isEnabled() && main().tbtnClear->isEnabled() &&
               main().tbtnStart->isEnabled();
    }
};

// The first chosen name comes last; any extension is taken from the dialog.
TEST_F(AddingInputs, OpenDialogAddsTheFirstChosenNameLast) {
    desktop.openAnswers.push_back(Names({File("A.avi"), File("clip"), File("x.flv")}));
    Press(main().tbtnAddFile);
    ASSERT_EQ(desktop.dialogFilters.size(), 1);
    EXPECT_EQ(desktop.dialogFilters[0], main().OpenDialogFilter);
    EXPECT_EQ(Captions(), (Rows{"clip", "x.flv", "A.avi"}));
    EXPECT_EQ(Task(0).OutputName, "clip");
    EXPECT_EQ(Task(0).OutputExt, "");  // no profile loaded yet
    // More than one row: nothing is selected for the editor.
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
    EXPECT_TRUE(list().hasFocus());
    EXPECT_TRUE(ListButtonsOn());
}

TEST_F(AddingInputs, OneFileFromTheOpenDialogIsSelectedAndShown) {
    main().OutputExtension = ".mp4";
    desktop.openAnswers.push_back(Names({File("movie.final.avi")}));
    main().mnuAddFiles->trigger();
    WaitForAdding(main());
    ASSERT_EQ(list().RowCount(), 1);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(list().currentIndex().row(), 0);
    EXPECT_EQ(EditorValues(), (Rows{"movie.final.mp4", "00:00:00.0", "00:00:10.00"}));
    const ltvItemData t = Task(0);
    EXPECT_EQ(t.OutputName, "movie.final");
    EXPECT_EQ(t.OutputExt, ".mp4");
    EXPECT_EQ(t.StatusText, "OK");
    EXPECT_EQ(t.SizeText, "320x240");
    EXPECT_TRUE(list().hasFocus());
    EXPECT_TRUE(ListButtonsOn());
}

TEST_F(AddingInputs, CancelledOpenDialogStillSelectsASingleRow) {
    Drop({File("a.avi")});
    ASSERT_TRUE(Selected().empty());
    Press(main().tbtnAddFile);  // no answer: cancelled
    EXPECT_EQ(list().RowCount(), 1);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(Value("New Filename"), "a");
    // With an empty list a cancelled dialog leaves the buttons off.
    main().tbtnClearClick();
    Press(main().tbtnAddFile);
    EXPECT_EQ(list().RowCount(), 0);
    EXPECT_FALSE(main().tbtnStart->isEnabled());
}

TEST_F(AddingInputs, FolderChooserScansTheFolderAndSelectsNothing) {
    File("in/b.MOV");
    File("in/A.mpg");
    File("in/c.txt");
    File("in/.hidden.avi");
    File("in/sub/d.avi");
    desktop.folderAnswers.push_back(QString::fromStdString(tmp.file("in")));
    Press(main().tbtnAddDir);
    ASSERT_EQ(desktop.folderCaptions.size(), 1);
    EXPECT_EQ(desktop.folderCaptions[0], "Add a directory to the Task List");
    EXPECT_EQ(Captions(), (Rows{"A.mpg", "b.MOV"}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
    EXPECT_TRUE(list().hasFocus());
    EXPECT_TRUE(ListButtonsOn());

    // Cancelled: nothing more; the buttons stay on.
    main().mnuAddDirectory->trigger();
    EXPECT_EQ(list().RowCount(), 2);
    EXPECT_TRUE(ListButtonsOn());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(AddingInputs, FolderThatCannotBeListedIsNamedInAMessage) {
    const std::string gone = tmp.file("vanished");
    desktop.folderAnswers.push_back(QString::fromStdString(gone));
    Press(main().tbtnAddDir);
    EXPECT_EQ(list().RowCount(), 0);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QString::fromStdString(gone)))
        << desktop.boxes[0].text.toStdString();
    EXPECT_FALSE(main().tbtnStart->isEnabled());
}

TEST_F(AddingInputs, TranscoderThatCannotStartIsReportedOncePerCommand) {
    std::filesystem::remove(app + "wmaspi.dll");
    desktop.openAnswers.push_back(Names({File("a.avi"), File("b.avi"), File("c.avi")}));
    Press(main().tbtnAddFile);
    EXPECT_EQ(list().RowCount(), 3);
    EXPECT_EQ(Task(0).LengthText, "");
    EXPECT_EQ(desktop.boxes.size(), 1u);
    Drop({File("d.avi"), File("e.avi")});
    EXPECT_EQ(list().RowCount(), 5);
    EXPECT_EQ(desktop.boxes.size(), 2u);
}

TEST(AddingInputsAtStartup, ListFileNamesInputsOrReportsItsPath) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::filesystem::create_directories(tmp.file("dir"));
    WriteTextFile(tmp.file("dir/b.avi"), "video");
    WriteTextFile(tmp.file("a.avi"), "video");
    WriteTextFile(tmp.file("list.TMP"), tmp.file("a.avi") + "\r\n" + tmp.file("dir") + "\r\n" +
                                            tmp.file("a.avi") + "\r\n");
    {
        Program p(app, {QString::fromStdString(tmp.file("list.TMP")), "ignored.avi"});
        ASSERT_EQ(p.main->ltvTask->RowCount(), 2);
        EXPECT_EQ(p.main->Tasks.At(0).input, tmp.file("a.avi"));
        EXPECT_EQ(p.main->Tasks.At(1).input, tmp.file("dir") + "/b.avi");
        EXPECT_TRUE(p.main->tbtnStart->isEnabled());
        EXPECT_TRUE(desktop.boxes.empty());
    }
    const std::string missing = tmp.file("missing.tmp");
    Program p(app, {QString::fromStdString(missing)});
    EXPECT_EQ(p.main->ltvTask->RowCount(), 0);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QString::fromStdString(missing)));
}

// ---- with the real ffmpeg ----------------------------------------------------------

class AddingRealClips : public TaskListFixture {
public:
    void SetUp() override {
        if (SystemFfmpegPath().empty())
            GTEST_SKIP() << "ffmpeg is not installed";
        app = MakeAppDir(tmp, SystemFfmpegPath());
        Start();
    }
};

TEST_F(AddingRealClips, DroppedFolderOfClipsAndACutOfOne) {
    std::filesystem::create_directories(tmp.file("clips"));
    ASSERT_EQ(MakeTestClip(tmp.file("clips/b.mp4"), 3, false, "640x360"), "");
    ASSERT_EQ(MakeTestClip(tmp.file("clips/a.avi"), 1, false, "320x240"), "");
    Drop({tmp.file("clips")});
    ASSERT_EQ(Captions(), (Rows{"a.avi", "b.mp4"}));
    EXPECT_NEAR(Task(0).LengthSec, 1.0, 0.1);
    EXPECT_NEAR(Task(1).LengthSec, 3.0, 0.1);
    EXPECT_EQ(Task(1).SizeText, "640x360");

    // Cutting the three-second clip from its first second on.
    ClickRow(1);
    Type(1, "0:0:1");
    const ltvItemData t = Task(1);
    EXPECT_EQ(t.CutStartText, "00:00:01");
    EXPECT_NEAR(t.CutLengthSec, t.LengthSec - 1, 0.05);
    // A start at the clip's end is refused.
    Type(1, "0:0:" + QString::number(static_cast<int>(t.LengthSec) + 1));
    EXPECT_EQ(Task(1).CutStartText, "00:00:01");
}

}  // namespace

// What gives no task is said when it matters: a named pipe always (reading
// one would wait for ever), a name that is not there or a file of another
// type only when nothing at all was added.
TEST_F(AddingInputs, WhatGivesNoTaskIsSaidWhenItMatters) {
    const std::string folder = tmp.file("with a pipe");
    std::filesystem::create_directories(folder);
    WriteTextFile(folder + "/clip.avi", "video");
    ASSERT_EQ(mkfifo((folder + "/live.avi").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::vector<std::string> names;
        int added;
        const char* said;  // a part of the message; empty: none
    } cases[] = {
        {"a pipe in a folder", {folder}, 1, "live.avi\": it is a named pipe"},
        {"a missing name among good ones", {File("good.avi"), tmp.file("gone.avi")}, 1, ""},
        {"only missing names",
         {tmp.file("gone.avi"), tmp.file("lost.avi")},
         0,
         "Nothing was added to the task list."},
        {"only another type", {File("notes.txt")}, 0, "not a video file of an accepted type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main().tbtnClearClick();
        desktop.boxes.clear();
        main().AddDroppedNames(c.names);
        ASSERT_TRUE(WaitForAdding(main()));
        QCoreApplication::processEvents();  // the message opens from the loop
        EXPECT_EQ(list().RowCount(), c.added);
        if (*c.said == 0) {
            EXPECT_TRUE(desktop.boxes.empty());
            continue;
        }
        ASSERT_EQ(desktop.boxes.size(), 1u);
        EXPECT_NE(desktop.boxes[0].text.indexOf(QString::fromUtf8(c.said)), -1)
            << desktop.boxes[0].text.toStdString();
    }
}
