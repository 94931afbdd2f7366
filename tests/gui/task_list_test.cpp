// The task list as a user drives it: selecting rows with the mouse, moving,
// removing and clearing tasks with the toolbar, the keys and the popup menu,
// the proportional column widths, and files dropped from the desktop.
#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QTimer>
#include <map>

#include "gui/task_list_fixture.h"
#include "tasks/task_model_ui.h"

namespace {

using Rows = std::vector<std::string>;

class TaskList : public TaskListFixture {
public:
    std::vector<bool> ListButtons() {
        std::vector<bool> on;
        for (QToolButton* b : {main().tbtnUp, main().tbtnDown, main().tbtnRemove, main().tbtnClear,
                               main().tbtnStart})
            on.push_back(b->isEnabled());
        return on;
    }
    const std::vector<bool> kAllOn{true, true, true, true, true};
    const std::vector<bool> kAllOff{false, false, false, false, false};
    std::vector<int> Widths() {
        return {list().ColumnWidthAt(0), list().ColumnWidthAt(1), list().ColumnWidthAt(2),
                list().ColumnWidthAt(3)};
    }
};

// The full table of moves is in task_list_logic_test; here the toolbar, the
// marks and the current row.
TEST_F(TaskList, MoveUpAndDownMoveSelectedBlocks) {
    const struct {
        const char* name;
        std::initializer_list<int> select;
        bool up;
        Rows after;  // from A, B, C
        std::vector<int> selectedAfter;
        const char* shown;  // the editor follows the first selected task
    } cases[] = {
        {"nothing selected", {}, true, {"a.avi", "b.avi", "c.avi"}, {}, ""},
        {"B and C up", {1, 2}, true, {"b.avi", "c.avi", "a.avi"}, {0, 1}, "b"},
        {"A and B up: A loses its mark", {0, 1}, true, {"b.avi", "a.avi", "c.avi"}, {0}, "b"},
        {"A and B down", {0, 1}, false, {"c.avi", "a.avi", "b.avi"}, {1, 2}, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main().tbtnClearClick();
        Add({"a.avi", "b.avi", "c.avi"});
        SelectRows(c.select);
        const int current = list().currentIndex().row();
        Press(c.up ? main().tbtnUp : main().tbtnDown);
        EXPECT_EQ(Captions(), c.after);
        EXPECT_EQ(Selected(), c.selectedAfter);
        EXPECT_EQ(Value("New Filename"), c.shown);
        EXPECT_EQ(list().currentIndex().row(), current);  // the current row stays where it was
        EXPECT_EQ(ListButtons(), kAllOn);
    }
}

TEST_F(TaskList, AMovedTaskCarriesItsWholeRecord) {
    Add({"a.avi", "b.avi", "c.avi"});
    ltvItemData b = Task(1);
    b.StatusText = "Complete";
    b.OutputName = "bee";
    b.OutputExt = ".mov";
    b.CutStartSec = 2;  // the cut is written as numbers; its texts follow
    b.CutEndSec = 7;
    main().WriteItemData(1, kFieldAll, b);
    b = Task(1);
    ASSERT_EQ(b.StatusText, "Complete");
    ASSERT_EQ(b.CutStartText, "00:00:02");
    ASSERT_EQ(b.CutEndText, "00:00:07");
    ASSERT_EQ(b.CutLengthText, "00:00:05");
    SelectRows({1});
    ASSERT_EQ(EditorValues(), (Rows{"bee", "00:00:02", "00:00:07"}));
    Press(main().tbtnUp);
    const ltvItemData moved = Task(0);
    EXPECT_EQ(moved.InputFile, b.InputFile);
    for (int i = 0; i < kSubItemCount; ++i)
        EXPECT_EQ(SubItemField(moved, i), SubItemField(b, i)) << i;
    EXPECT_EQ(Task(1).OutputName, "a");
    // The editor still shows the moved task.
    EXPECT_EQ(EditorValues(), (Rows{"bee", "00:00:02", "00:00:07"}));
}

// Rows spread over a longer list move and go in one step each; every task
// keeps its own record and report, and the selection follows the moved rows.
TEST_F(TaskList, ScatteredRowsMoveAndGoWithTheirRecords) {
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i)
        names.push_back("t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".avi");
    Add(names);
    ASSERT_EQ(list().RowCount(), 24);
    for (int i = 0; i < 24; ++i)
        main().Tasks.SetReport(i, "reason " + names[i], "log " + names[i]);
    std::vector<bool> odd(24);
    for (int i = 1; i < 24; i += 2)
        odd[i] = true;
    list().SetSelectedRows(odd);
    Press(main().tbtnUp);
    Rows moved;
    std::vector<int> even;
    for (int i = 0; i < 24; i += 2) {
        moved.push_back(names[i + 1]);
        moved.push_back(names[i]);
        even.push_back(i);
    }
    EXPECT_EQ(Captions(), moved);
    EXPECT_EQ(Selected(), even);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(main().Tasks.At(i).reason, "reason " + moved[i]) << i;
        EXPECT_EQ(Task(i).OutputName, moved[i].substr(0, 3)) << i;
    }
    Press(main().tbtnRemove);
    Rows kept;
    for (int i = 0; i < 24; i += 2)
        kept.push_back(names[i]);
    EXPECT_EQ(Captions(), kept);
    EXPECT_TRUE(Selected().empty());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(main().Tasks.At(i).log, "log " + kept[i]) << i;
        EXPECT_EQ(Task(i).OutputName, kept[i].substr(0, 3)) << i;
    }
    EXPECT_EQ(ListButtons(), kAllOn);
}

TEST_F(TaskList, RemoveAndClearWithTheButtonStates) {
    EXPECT_EQ(ListButtons(), kAllOff);
    Add({"a.avi", "b.avi", "c.avi", "d.avi"});
    EXPECT_EQ(ListButtons(), kAllOn);

    // Remove with nothing selected removes nothing but empties the editor.
    main().SetEditorValue(0, "Start Time", "typed");
    Press(main().tbtnRemove);
    EXPECT_EQ(list().RowCount(), 4);
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
    EXPECT_EQ(ListButtons(), kAllOn);

    SelectRows({1, 3});
    ASSERT_EQ(Value("New Filename"), "b");
    Press(main().tbtnRemove);
    EXPECT_EQ(Captions(), (Rows{"a.avi", "c.avi"}));
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(ListButtons(), kAllOn);

    // Removing the last rows disables the five buttons.
    SelectRows({0, 1});
    Press(main().tbtnRemove);
    EXPECT_EQ(list().RowCount(), 0);
    EXPECT_EQ(ListButtons(), kAllOff);
    // Clear of an empty list (from its popup entry) keeps them off.
    main().tbtnClearClick();
    EXPECT_EQ(ListButtons(), kAllOff);
}

TEST_F(TaskList, DeleteRemovesAndBackspaceClearsOnlyInTheList) {
    Add({"a.avi", "b.avi", "c.avi"});
    SelectRows({0, 2});
    ASSERT_TRUE(list().hasFocus());
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(Captions(), (Rows{"b.avi"}));
    Add({"c.avi"});

    // Backspace while typing in the per-task editor edits the text only.
    SelectRows({0});
    Type(1, "x", false);
    QTest::keyClick(vle().InPlaceEditor(), Qt::Key_Backspace);
    EXPECT_EQ(list().RowCount(), 2);
    QTest::keyClick(vle().InPlaceEditor(), Qt::Key_Escape);

    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(list().RowCount(), 0);
    EXPECT_EQ(ListButtons(), kAllOff);
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
}

TEST_F(TaskList, PopupEnablesItsEntriesForTheListsState) {
    auto open = [this] {
        const QPoint local(30, 30);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local,
                                list().viewport()->mapToGlobal(local));
        QCoreApplication::sendEvent(list().viewport(), &event);
        EXPECT_TRUE(main().ppmTask->isVisible());
        std::map<std::string, bool> on;
        for (QAction* a : main().ppmTask->actions())
            if (!a->isSeparator())
                on[a->text().toStdString()] = a->isEnabled();
        main().ppmTask->hide();
        return on;
    };
    // Nothing is Complete, Failed or stopped here: nothing to convert again.
    auto want = [](bool open, bool remove, bool clear) {
        return std::map<std::string, bool>{{"Open", open},
                                           {"Add Files...", true},
                                           {"Add Directorys...", true},
                                           {"Remove", remove},
                                           {"Clear", clear},
                                           {"Convert Again", false},
                                           {"Retry Failed", false},
                                           {"Show log", false},
                                           {"Open Task List...", true},
                                           {"Save Task List...", clear}};
    };
    EXPECT_EQ(open(), want(false, false, false));
    Add({"a.avi", "b.avi"});
    EXPECT_EQ(open(), want(false, false, true));
    SelectRows({1});
    EXPECT_EQ(open(), want(true, true, true));
    // The entries run the list's commands.
    main().mnuRemove->trigger();
    EXPECT_EQ(Captions(), (Rows{"a.avi"}));
    main().mnuClear->trigger();
    EXPECT_EQ(list().RowCount(), 0);
}

TEST_F(TaskList, ColumnsShareAChangeOfTheListsWidth) {
    const struct {
        const char* name;
        std::vector<int> from;  // empty: as they are
        int delta;
        std::vector<int> change;  // empty: see `to`
        std::vector<int> to;
    } cases[] = {
        {"wider by 100", {}, 100, {49, 17, 15, 19}, {}},
        {"narrower by 100", {}, -100, {-49, -17, -15, -19}, {}},
        {"dragged widths, halves to even", {261, 91, 79, 101}, 50, {}, {286, 100, 86, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.from.empty())
            for (int col = 0; col < 4; ++col)
                list().SetColumnWidthAt(col, c.from[col]);  // as the user drags them
        const std::vector<int> before = Widths();
        main().resize(main().width() + c.delta, main().height());
        std::vector<int> want = c.to;
        if (want.empty())
            for (int col = 0; col < 4; ++col)
                want.push_back(before[col] + c.change[col]);
        EXPECT_EQ(Widths(), want);
    }
    // A resize that keeps the width changes nothing.
    const std::vector<int> before = Widths();
    main().resize(main().width(), main().height() + 40);
    EXPECT_EQ(Widths(), before);
}

TEST_F(TaskList, ColumnsNeverGoBelowZeroAndComeBack) {
    list().setMinimumWidth(0);
    const int width = list().width();
    const std::vector<int> before = Widths();
    list().resize(1, list().height());
    EXPECT_EQ(Widths(), (std::vector<int>{0, 0, 0, 0}));
    list().resize(width, list().height());
    EXPECT_EQ(Widths(), before);
}

// One file named in several spellings is one task; a name that is not UTF-8
// is listed under its own bytes.
TEST_F(TaskList, TheSameFileBySeveralSpellingsIsOneTask) {
    const std::string bravo = File("clips/Bravo.avi");
    const std::string cafe = File("clips/caf\xe9.avi");
    std::filesystem::create_symlink(bravo, tmp.file("link.avi"));
    const std::vector<std::string> spellings[] = {
        {bravo},
        {tmp.file("./clips/Bravo.avi")},
        {tmp.file("clips/../clips/Bravo.avi")},
        {tmp.file("link.avi")},
    };
    for (const auto& names : spellings)
        Drop(names);
    // A file manager drops a name that is not UTF-8 percent-encoded.
    for (int i = 0; i < 2; ++i) {
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(cafe).toPercentEncoding("/"))});
        QDragEnterEvent enter(QPoint(100, 150), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&main(), &enter);
        QDropEvent drop(QPointF(100, 150), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&main(), &drop);
        WaitForAdding(main());
    }
    ASSERT_EQ(list().RowCount(), 2);
    EXPECT_EQ(main().Tasks.At(0).input, bravo);
    EXPECT_EQ(main().Tasks.At(1).input, cafe);
}

TEST_F(TaskList, DroppedFolderAddsItsInputsInNameOrder) {
    File("in/c.txt");
    File("in/B.mpg");
    File("in/a.avi");
    File("in/d/e.avi");
    EXPECT_TRUE(Drop({tmp.file("in")}));
    EXPECT_EQ(Captions(), (Rows{"a.avi", "B.mpg"}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(EditorValues(), (Rows{"", "", ""}));
}

TEST_F(TaskList, DroppedFilesNeedAnInputExtension) {
    const std::string upper = File("x.AVI");
    const std::string flv = File("x.flv");
    const std::string txt = File("notes.txt");
    Drop({flv, upper, txt});
    EXPECT_EQ(Captions(), (Rows{"x.AVI"}));
    EXPECT_TRUE(desktop.boxes.empty());
    // A drop of nothing that becomes a task leaves the buttons as they were.
    Press(main().tbtnClear);
    Drop({flv});
    EXPECT_EQ(list().RowCount(), 0);
    EXPECT_EQ(ListButtons(), kAllOff);
}

TEST_F(TaskList, DroppedLongPathArrivesWhole) {
    std::string dir = "deep";
    while (dir.size() < 300)
        dir += "/a_rather_long_folder_name";
    const std::string path = File(dir + "/clip.avi");
    ASSERT_GT(path.size(), 253u);
    Drop({path});
    ASSERT_EQ(list().RowCount(), 1);
    EXPECT_EQ(main().Tasks.At(0).input, path);
}

TEST_F(TaskList, SamePathIsListedOnce) {
    const std::string a = File("v/a.avi");
    const std::string upper = File("V/A.AVI");
    Drop({a});
    Drop({a});
    desktop.openAnswers.push_back({QString::fromStdString(a)});
    Press(main().tbtnAddFile);
    EXPECT_EQ(list().RowCount(), 1);
    Drop({upper});  // another spelling is another path
    EXPECT_EQ(list().RowCount(), 2);
    EXPECT_EQ(main().Tasks.At(1).input, upper);
}

TEST_F(TaskList, OnlyDragsOfLocalFilesAreAccepted) {
    auto enter = [this](QMimeData* mime) {
        std::unique_ptr<QMimeData> own(mime);
        QDragEnterEvent e(QPoint(100, 150), Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&main(), &e);
        return e.isAccepted();
    };
    const std::string a = File("a.avi");
    EXPECT_TRUE(enter(UrlsOf({a})));
    auto* web = new QMimeData;
    web->setUrls({QUrl("http://example.invalid/a.avi")});
    EXPECT_FALSE(enter(web));
    auto* text = new QMimeData;
    text->setText("a.avi");
    EXPECT_FALSE(enter(text));
}

// A batch run in progress: drops and list commands add and change nothing.
TEST_F(TaskList, DuringARunDropsAndCommandsChangeNothing) {
    StandinScript s;
    s.Convert().Chunk(0, "Input #0, avi\n  Duration: 00:00:10.00, start: 0.0\n");
    for (int i = 1; i <= 20; ++i)
        s.Chunk(50, "frame=1 time=00:00:0" + std::to_string(i / 3) + ".00 bitrate=1\r");
    Start(&s);
    Add({"a.avi", "b.avi"});
    const std::string c = File("c.avi");
    list().SetCurrentRow(1);
    desktop.openAnswers.push_back({QString::fromStdString(c)});
    desktop.folderAnswers.push_back(QString::fromStdString(tmp.path()));
    // Start returns with the run going: everything below comes during it.
    main().OutputExtension = ".mp4";
    main().tbtnStartClick();
    ASSERT_TRUE(main().RunActive());
    Drop({c});
    main().AddDroppedNames({c});
    main().tbtnAddFileClick();
    main().tbtnAddDirClick();
    main().tbtnUpClick();
    main().tbtnDownClick();
    main().ltvTaskKeyDown(Qt::Key_Delete);
    main().tbtnRemoveClick();
    main().ltvTaskKeyDown(Qt::Key_Backspace);
    main().tbtnClearClick();
    const int rowsDuring = list().RowCount();
    WaitUntilIdle(main());
    EXPECT_EQ(rowsDuring, 2);
    EXPECT_EQ(Captions(), (Rows{"a.avi", "b.avi"}));
    EXPECT_EQ(desktop.openAnswers.size(), 1u);  // no dialog was shown
    EXPECT_EQ(desktop.folderAnswers.size(), 1u);
}

}  // namespace
