// The name/value grid driven through real mouse and key events: finding rows,
// editing in place, pick lists, validation, the empty grid, row heights and
// the column border.
#include "widgets/value_list_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

namespace {

// The order matters to the double-click test, which expects each double-click to step to the next
// entry and to wrap from "Custom Size" back to "320x240"; the drop-down test expects exactly these
// three entries.
const QStringList kSizes{"320x240", "640x480", "Custom Size"};

// Each test gets a real, shown and active top-level window holding the grid and a second line
// edit, so that focus can really leave the grid for another control.
class ValueListEditorTest : public ::testing::Test {
public:
    void SetUp() override {
        // The window owns both widgets as Qt children, so resetting window_ when the fixture is
        // destroyed also destroys vle and other; the raw pointers are not deleted separately.
        window_ = std::make_unique<QWidget>();
        window_->resize(320, 220);
        vle = new TValueListEditor(window_.get());
        vle->setGeometry(0, 0, 260, 126);
        // The column-border test checks that the value column is the viewport width minus 95, so a
        // change to this width must also change that expectation.
        vle->SetKeyColumnWidth(95);
        other = new QLineEdit(window_.get());
        // The grid ends at y 126, so this edit at y 180 lies outside it, and a click on it moves
        // focus without touching a grid cell.
        other->setGeometry(0, 180, 100, 22);
        window_->show();
        window_->activateWindow();
        // QTest mouse and key events need an active window to get focus; if activation fails, the
        // test stops here instead of failing later for an unclear reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // Rows: 0 plain, 1 plain read-only, 2 pick list (read-only, as loading
    // makes it), 3 plain.
    void FillParameters() {
        vle->InsertRow("Video Codec", "mpeg4");
        vle->InsertRow("Frame Rate", "25");
        // ItemProps is indexed by row, so each read-only or pick-list property is set right after
        // its own InsertRow, while the row number is known.
        vle->ItemProps(1)->ReadOnly = true;
        vle->InsertRow("Video Size", "640x480");
        vle->ItemProps(2)->ReadOnly = true;
        vle->ItemProps(2)->EditStyle = TEditStyle::esPickList;
        vle->ItemProps(2)->PickList = kSizes;
        vle->InsertRow("Bitrate", "768");
    }

    QPoint CellCenter(int row, int col) const {
        // visualRect gives viewport coordinates, which is why Click and DoubleClick send their
        // events to viewport() and not to the grid itself.
        return vle->visualRect(vle->model()->index(row, col)).center();
    }
    void Click(int row, int col) {
        QTest::mouseClick(vle->viewport(), Qt::LeftButton, {}, CellCenter(row, col));
    }
    void DoubleClick(int row, int col) {
        QTest::mouseDClick(vle->viewport(), Qt::LeftButton, {}, CellCenter(row, col));
    }
    // This is null both when no editor is open and when the open editor is not a QLineEdit, such
    // as the pick-list combo box.
    QLineEdit* LineEditor() const { return qobject_cast<QLineEdit*>(vle->InPlaceEditor()); }

    std::unique_ptr<QWidget> window_;
    TValueListEditor* vle = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(ValueListEditorTest, FindsRowsByKeyIgnoringAsciiLetterCaseOnly) {
    vle->InsertRow("New Filename", "a.mp4");
    vle->InsertRow("Start Time", "00:00:01");
    vle->InsertRow("Größe", "1");
    vle->InsertRow("start time", "second of that name");
    struct Case {
        const char* key;
        int row;
    } cases[] = {
        {"new FILENAME", 0}, {"START TIME", 1},  // the first row of that name
        {"GRößE", 2},                            // ASCII letters fold
        {"GRÖßE", -1},                           // Ö and ö are different letters here
        {"Start  Time", -1}, {"", -1},
    };
    // Only the first row with a matching key counts, so "START TIME" finds row 1 and never the
    // later "start time" row 3.
    for (const Case& c : cases)
        EXPECT_EQ(vle->FindRow(QString::fromUtf8(c.key)), c.row) << c.key;
    // A key that no row has reads back as an empty string, not as an error.
    EXPECT_EQ(vle->Values("start TIME"), "00:00:01");
    EXPECT_EQ(vle->Values("End Time"), "");

    // Setting by key finds the row the same way, or appends one.
    vle->SetValues("new filename", "holiday.mp4");
    EXPECT_EQ(vle->Value(0), "holiday.mp4");
    EXPECT_EQ(vle->Key(0), "New Filename");  // the key keeps its own spelling
    vle->SetValues("End Time", "00:10:00");
    // "End Time" was not found, so SetValues appended it after the four rows already there, at
    // index 4.
    ASSERT_EQ(vle->RowCount(), 5);
    EXPECT_EQ(vle->Key(4), "End Time");
    EXPECT_EQ(vle->Value(4), "00:10:00");
}

TEST_F(ValueListEditorTest, EmptyGridShowsOneEmptyRowThatCannotBeEdited) {
    QSignalSpy changes(vle, &TValueListEditor::StringsChange);
    // Qt's rowCount() counts the single placeholder row, while RowCount() counts only real rows,
    // so an empty grid reads 1 and 0.
    EXPECT_EQ(vle->rowCount(), 1);
    EXPECT_EQ(vle->RowCount(), 0);

    // Every way of starting an edit is tried on the placeholder: a click and typing, F2 and a
    // double-click.
    Click(0, 1);
    QTest::keyClicks(vle, "abc");
    QTest::keyClick(vle, Qt::Key_F2);
    DoubleClick(0, 1);
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    EXPECT_EQ(vle->CurrentRow(), -1);
    EXPECT_EQ(vle->RowCount(), 0);
    EXPECT_EQ(vle->item(0, 1)->text(), "");
    EXPECT_EQ(changes.count(), 0);
    // Writing to or deleting the placeholder must change nothing and emit no StringsChange.
    vle->SetValue(0, "x");  // no real row: nothing
    vle->DeleteRow(0);
    EXPECT_EQ(vle->rowCount(), 1);
    EXPECT_EQ(changes.count(), 0);

    // A row replaces the empty one; removing the rows brings it back.
    EXPECT_EQ(vle->InsertRow("Bitrate", "768"), 0);
    EXPECT_EQ(vle->rowCount(), 1);
    vle->InsertRow("Frame Rate", "25");
    vle->ClearRows();
    EXPECT_EQ(vle->rowCount(), 1);
    EXPECT_EQ(vle->RowCount(), 0);
    // The count of 3 expects one StringsChange for each of the two inserts and one for ClearRows.
    EXPECT_EQ(changes.count(), 3);
}

// A press on a name selects its row but never edits the name.
TEST_F(ValueListEditorTest, NamesAreNeverEdited) {
    FillParameters();
    Click(0, 0);
    EXPECT_EQ(vle->CurrentRow(), 0);
    // A press on the key column moves the current cell into the value column.
    EXPECT_EQ(vle->CurrentCol(), 1);
    DoubleClick(0, 0);
    // The keys go to whatever widget has focus, so if a name editor had opened, "zz" would land in
    // the key and Key(0) would differ.
    QTest::keyClicks(QApplication::focusWidget(), "zz");
    Click(3, 1);
    EXPECT_EQ(vle->Key(0), "Video Codec");
    EXPECT_EQ(vle->RowCount(), 4);
}

TEST_F(ValueListEditorTest, ValidateOnlyWhenTheUserLeavesAChangedCell) {
    FillParameters();
    // These two markers share the leave field with Qt key codes; Qt's codes for Down, Return and
    // Escape are far above 1, so the values never clash.
    const int kClickCell = 0, kClickOther = 1;  // or a key
    const struct {
        const char* name;
        const char* typed;  // "\b" is Backspace
        int leave;
        bool validated;
    } cases[] = {
        {"typed, clicked another cell", "1", kClickCell, true},
        {"typed, arrow to the next row", "2", Qt::Key_Down, true},
        {"typed, focus to another control", "3", kClickOther, true},
        {"typed, Enter", "4", Qt::Key_Return, true},
        {"nothing typed", "", kClickCell, false},
        {"typed and erased again", "x\b", kClickCell, false},
        {"typed, Escape", "5", Qt::Key_Escape, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vle->SetValue(0, "mpeg4");
        // Focus is moved away first, so the click below opens a fresh editor on row 0 in every
        // case.
        other->setFocus();
        Click(0, 1);
        QLineEdit* editor = LineEditor();
        ASSERT_NE(editor, nullptr);
        // End puts the cursor after "mpeg4", so the typed characters are appended; for example,
        // "1" should yield "mpeg41".
        QTest::keyClick(editor, Qt::Key_End);
        // The spy is created after the editor opens, so it counts only signals caused by typing
        // and by leaving the cell.
        QSignalSpy validate(vle, &TValueListEditor::Validate);
        for (const char* t = c.typed; *t; ++t)
            *t == '\b' ? QTest::keyClick(editor, Qt::Key_Backspace) : QTest::keyClick(editor, *t);
        EXPECT_EQ(validate.count(), 0);  // not while typing
        if (c.leave == kClickCell)
            Click(3, 1);
        else if (c.leave == kClickOther)
            QTest::mouseClick(other, Qt::LeftButton);
        else
            QTest::keyClick(editor, static_cast<Qt::Key>(c.leave));
        QCoreApplication::processEvents();  // Enter closes the editor from the event loop
        // For "x\b" the text ends up unchanged, so no Validate is expected and the value stays
        // "mpeg4".
        const QString after = c.validated ? "mpeg4" + QString(c.typed) : "mpeg4";
        EXPECT_EQ(vle->Value(0), after);
        ASSERT_EQ(validate.count(), c.validated ? 1 : 0);
        if (c.validated) {
            // Validate carries the row, the row's key and the new value, in that order.
            EXPECT_EQ(validate[0][0].toInt(), 0);
            EXPECT_EQ(validate[0][1].toString(), "Video Codec");
            EXPECT_EQ(validate[0][2].toString(), after);
        }
    }
}

TEST_F(ValueListEditorTest, ReadOnlyPlainRowRefusesEditing) {
    FillParameters();
    QSignalSpy changes(vle, &TValueListEditor::StringsChange);
    Click(1, 1);
    EXPECT_EQ(vle->CurrentRow(), 1);
    QTest::keyClicks(vle, "99");
    QTest::keyClick(vle, Qt::Key_F2);
    QTest::keyClick(vle, Qt::Key_Delete);
    DoubleClick(1, 1);
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    EXPECT_EQ(vle->Value(1), "25");
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ValueListEditorTest, TypingIntoAPickListRowIsRefused) {
    FillParameters();
    vle->SetValue(3, "640k");  // a value typing "6" could jump to
    QSignalSpy changes(vle, &TValueListEditor::StringsChange);
    Click(2, 1);
    // Row 3 holds "640k", so this also checks that typing "6" does not make the keyboard search
    // jump the current row there.
    QTest::keyClicks(vle, "6abc");
    QTest::keyClick(vle, Qt::Key_Delete);
    QTest::keyClick(vle, Qt::Key_Backspace);
    EXPECT_EQ(vle->Value(2), "640x480");
    EXPECT_EQ(vle->CurrentRow(), 2);
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ValueListEditorTest, DoubleClickStepsToTheNextCaptionAndWraps) {
    FillParameters();
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"320x240", "640x480"},
        {"640x480", "Custom Size"},
        {"Custom Size", "320x240"},  // after the last comes the first
        {"custom SIZE", "320x240"},  // found whatever the letter case
        {"800x600", "320x240"},      // not in the list: the first
        {"", "320x240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        vle->SetValue(2, c.before);
        QSignalSpy changes(vle, &TValueListEditor::StringsChange);
        DoubleClick(2, 1);
        EXPECT_EQ(vle->Value(2), c.after);
        // Each double-click, including one that wraps or starts from an unknown value, should emit
        // exactly one StringsChange and open no editor.
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    }
    // An empty pick list leaves the value alone.
    vle->ItemProps(2)->PickList.clear();
    vle->SetValue(2, "640x480");
    DoubleClick(2, 1);
    EXPECT_EQ(vle->Value(2), "640x480");
}

TEST_F(ValueListEditorTest, ChoosingFromTheDropDownSetsTheValue) {
    FillParameters();
    Click(2, 1);
    // F2 on a pick-list row opens a combo box that cannot be typed into, filled with that row's
    // own list.
    QTest::keyClick(vle, Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(vle->InPlaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    ASSERT_EQ(combo->count(), 3);  // the row's own list
    EXPECT_EQ(combo->currentText(), "640x480");

    QSignalSpy changes(vle, &TValueListEditor::StringsChange);
    // Down in the closed combo box changes the row's value at once, before the editor is closed.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(vle->Value(2), "Custom Size");
    EXPECT_EQ(changes.count(), 1);
    QTest::keyClick(combo, Qt::Key_Escape);  // the choice stays
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    EXPECT_EQ(vle->Value(2), "Custom Size");
}

TEST_F(ValueListEditorTest, TheDropDownButtonOpensTheList) {
    FillParameters();
    Click(2, 1);  // the button shows on the current pick-list row
    const QRect cell = vle->visualRect(vle->model()->index(2, 1));
    // The point 4 pixels inside the cell's right edge is where the drop-down button of the current
    // pick-list row is expected.
    QTest::mouseClick(vle->viewport(), Qt::LeftButton, {},
                      QPoint(cell.right() - 4, cell.center().y()));
    auto* combo = qobject_cast<QComboBox*>(vle->InPlaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->view()->isVisible());
    // The popup is closed here so that it does not stay open while the fixture tears down.
    combo->hidePopup();
}

TEST_F(ValueListEditorTest, ProgramChangesReachAnOpenEditorAndOpenNone) {
    FillParameters();
    Click(3, 1);
    ASSERT_NE(LineEditor(), nullptr);
    // A value set by the program should show up in an editor that is already open, not only after
    // that editor closes.
    vle->SetValue(3, "1024");
    EXPECT_EQ(LineEditor()->text(), "1024");

    vle->CloseEditor();
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    // Removing the current row moves the current cell but opens no editor.
    vle->DeleteRow(3);
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    vle->SetCurrentRow(0);
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    EXPECT_EQ(vle->CurrentRow(), 0);
}

TEST_F(ValueListEditorTest, ColumnBorderIsDraggedAndTheValueColumnFillsTheRest) {
    FillParameters();
    EXPECT_EQ(vle->columnWidth(1), vle->viewport()->width() - 95);
    QSignalSpy clicks(vle, &TValueListEditor::Clicked);

    // The press lands one pixel right of the 95-pixel border and grabs it; dragging to x 140 makes
    // the key column 140 wide.
    QTest::mousePress(vle->viewport(), Qt::LeftButton, {}, QPoint(96, 5));
    QTest::mouseMove(vle->viewport(), QPoint(120, 5));
    QTest::mouseMove(vle->viewport(), QPoint(140, 5));
    QTest::mouseRelease(vle->viewport(), Qt::LeftButton, {}, QPoint(140, 5));
    EXPECT_EQ(vle->columnWidth(0), 140);
    EXPECT_EQ(vle->columnWidth(1), vle->viewport()->width() - 140);
    EXPECT_EQ(vle->InPlaceEditor(), nullptr);
    // Dragging the border should neither open an editor nor emit Clicked.
    EXPECT_EQ(clicks.count(), 0);

    vle->SetKeyColumnWidth(160);
    vle->resize(400, vle->height());
    EXPECT_EQ(vle->columnWidth(0), 160);
    // With the key column set to 160 and the grid resized to 400, the value column is expected to
    // fill the remaining 240 pixels.
    EXPECT_EQ(vle->columnWidth(1), 240);
}

}  // namespace
