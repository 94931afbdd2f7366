// The task list view: a caption and ten texts per row, four columns, the
// header, selection, and the events the main window listens to.
#include "widgets/adv_list_view.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "engine/task_record.h"

namespace {

class AdvListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(700, 300);
        list = new TAdvListView(window_.get());
        list->setGeometry(0, 0, 562, 250);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void AddRows(std::initializer_list<const char*> captions) {
        for (const char* c : captions)
            list->AppendRow(c);
    }
    QPoint RowPoint(int row) const {
        return list->visualItemRect(list->topLevelItem(row)).center();
    }
    std::vector<int> Selected() const {
        std::vector<int> rows;
        for (int r = 0; r < list->RowCount(); ++r) {
            if (list->IsRowSelected(r))
                rows.push_back(r);
        }
        return rows;
    }

    std::unique_ptr<QWidget> window_;
    TAdvListView* list = nullptr;
};

TEST_F(AdvListViewTest, AppendedRowHasItsCaptionAndTenEmptyTexts) {
    EXPECT_EQ(list->AppendRow("/v/a.avi"), 0);
    EXPECT_EQ(list->AppendRow("/v/b.avi"), 1);
    EXPECT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->Caption(1), "/v/b.avi");
    for (int i = 0; i < kSubItemCount; ++i)
        EXPECT_EQ(list->SubItem(1, i), "") << i;
    EXPECT_EQ(list->columnCount(), 4);
}

TEST_F(AdvListViewTest, EveryTextRoundTripsAndOnlyTheFirstThreeShow) {
    AddRows({"/v/a.avi", "/v/b.avi"});
    for (int i = 0; i < kSubItemCount; ++i)
        list->SetSubItem(1, i, "text " + std::to_string(i) + " é");
    list->SetCaption(1, "/v/ü.avi");
    for (int i = 0; i < kSubItemCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->SubItem(1, i), "text " + std::to_string(i) + " é");
        EXPECT_EQ(list->SubItem(0, i), "");  // rows keep their own texts
    }
    EXPECT_EQ(list->Caption(1), "/v/ü.avi");
    const QTreeWidgetItem* row = list->topLevelItem(1);
    EXPECT_EQ(row->text(0), QString::fromUtf8("/v/ü.avi"));
    EXPECT_EQ(row->text(1), QString::fromUtf8("text 0 é"));
    EXPECT_EQ(row->text(3), QString::fromUtf8("text 2 é"));
    EXPECT_EQ(list->columnCount(), 4);

    // Numbers that name no row or sub-item read empty and write nothing.
    list->SetSubItem(1, 10, "x");
    list->SetSubItem(1, -1, "x");
    list->SetSubItem(5, 0, "x");
    list->SetCaption(-1, "x");
    EXPECT_EQ(list->SubItem(1, 10), "");
    EXPECT_EQ(list->SubItem(1, -1), "");
    EXPECT_EQ(list->SubItem(5, 0), "");
    EXPECT_EQ(list->Caption(2), "");
    EXPECT_EQ(list->RowCount(), 2);
}

TEST_F(AdvListViewTest, TaskRecordReadsBackWhatItWrote) {
    AddRows({"", ""});
    ltvItemData in;
    in.InputFile = "/v/holiday.mov";
    in.LengthText = "00:10:00";
    in.SizeText = "640x480";
    in.StatusText = kStatusOK;
    in.OutputName = "holiday";
    in.OutputExt = ".mp4";
    in.FullStartText = "00:00:00";
    in.FullEndText = "00:10:00";
    in.CutLengthText = "00:09:00";
    in.CutStartText = "00:01:00";
    in.CutEndText = "00:10:00";
    WriteItemData(*list, 1, kSelectAll, in);
    ltvItemData out;
    ReadItemData(*list, 1, kSelectAll, out);
    EXPECT_EQ(out.InputFile, in.InputFile);
    for (int i = 0; i < kSubItemCount; ++i)
        EXPECT_EQ(SubItemField(out, i), SubItemField(in, i)) << i;
    EXPECT_EQ(list->Caption(0), "");
}

TEST_F(AdvListViewTest, ColumnsKeepTheWidthsTheyAreGiven) {
    const int widths[] = {260, 90, 80, 100};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(list->ColumnWidthAt(c), widths[c]) << c;
    list->SetColumnWidthAt(0, 300);
    list->SetColumnWidthAt(3, 55);
    list->resize(900, 250);  // the last column does not stretch
    EXPECT_EQ(list->ColumnWidthAt(0), 300);
    EXPECT_EQ(list->ColumnWidthAt(3), 55);

    // A width below zero is taken as zero; no crash, other columns untouched.
    list->SetColumnWidthAt(1, -20);
    list->SetColumnWidthAt(2, 0);
    EXPECT_EQ(list->ColumnWidthAt(1), 0);
    EXPECT_EQ(list->ColumnWidthAt(2), 0);
    EXPECT_EQ(list->ColumnWidthAt(0), 300);
    list->SetColumnWidthAt(1, 17);
    EXPECT_EQ(list->ColumnWidthAt(1), 17);
    list->SetColumnWidthAt(7, 50);  // no such column
    EXPECT_EQ(list->ColumnWidthAt(7), 0);
}

TEST_F(AdvListViewTest, HeaderIsFlatFixedInOrderAndColoured) {
    AddRows({"/v/b.avi", "/v/a.avi"});
    QHeaderView* h = list->header();
    EXPECT_FALSE(h->sectionsClickable());
    EXPECT_FALSE(h->sectionsMovable());
    EXPECT_FALSE(h->stretchLastSection());
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);

    // Clicking a header section sorts nothing.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(100, h->height() / 2));
    EXPECT_EQ(list->Caption(0), "/v/b.avi");

    list->SetHeaderColor(QColor(243, 243, 243));
    const QImage shot = h->grab().toImage();
    EXPECT_EQ(shot.pixelColor(250, 2).rgb(), QColor(243, 243, 243).rgb());
    list->SetHeaderColor(QColor(200, 220, 240));
    EXPECT_EQ(h->grab().toImage().pixelColor(250, 2).rgb(), QColor(200, 220, 240).rgb());
}

TEST_F(AdvListViewTest, SelectionHelpers) {
    AddRows({"a", "b", "c", "d"});
    EXPECT_EQ(list->SelectedCount(), 0);
    EXPECT_EQ(list->FirstSelected(), -1);
    list->SetRowSelected(3, true);
    list->SetRowSelected(1, true);
    EXPECT_EQ(list->SelectedCount(), 2);
    EXPECT_EQ(list->FirstSelected(), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    list->SetRowSelected(1, false);
    EXPECT_EQ(list->FirstSelected(), 3);

    list->SetCurrentRow(2);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(list->currentIndex().row(), 2);
    list->SetCurrentRow(-1);
    EXPECT_EQ(list->SelectedCount(), 0);

    list->DeleteRow(0);
    EXPECT_EQ(list->Caption(0), "b");
    list->DeleteRow(9);
    EXPECT_EQ(list->RowCount(), 3);
    list->ClearRows();
    EXPECT_EQ(list->RowCount(), 0);
}

TEST_F(AdvListViewTest, ClicksSelectWholeRowsSeveralAtATime) {
    AddRows({"a", "b", "c", "d"});
    QSignalSpy clicks(list, &TAdvListView::ItemClicked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(2));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(list->selectionModel()->isRowSelected(2, QModelIndex()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(1));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(3));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clicks.count(), 4);

    // A click below the rows is a click on the list too.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(50, 200));
    EXPECT_EQ(clicks.count(), 5);
}

TEST_F(AdvListViewTest, NothingIsEditedInPlace) {
    AddRows({"/v/a.avi"});
    QSignalSpy doubles(list, &TAdvListView::ItemDoubleClicked);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    EXPECT_EQ(list->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(list->Caption(0), "/v/a.avi");
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_FALSE(list->topLevelItem(0)->flags() & Qt::ItemIsEditable);
}

TEST_F(AdvListViewTest, KeysReachTheOwnerBeforeTheList) {
    AddRows({"a", "b", "c"});
    list->setFocus();
    QSignalSpy keys(list, &TAdvListView::KeyDown);
    // The owner's Delete removes the selected rows while the key is handled.
    QObject::connect(list, &TAdvListView::KeyDown, list, [this](int key) {
        if (key == Qt::Key_Delete) {
            for (int r = list->RowCount() - 1; r >= 0; --r) {
                if (list->IsRowSelected(r))
                    list->DeleteRow(r);
            }
        } else if (key == Qt::Key_Backspace) {
            list->ClearRows();
        }
    });
    list->SetCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->Caption(1), "c");
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(list->RowCount(), 0);
    QTest::keyClick(list, Qt::Key_A);
    ASSERT_EQ(keys.count(), 3);
    EXPECT_EQ(keys[0][0].toInt(), Qt::Key_Delete);
    EXPECT_EQ(keys[1][0].toInt(), Qt::Key_Backspace);
    EXPECT_EQ(keys[2][0].toInt(), Qt::Key_A);
}

TEST_F(AdvListViewTest, ReportsWidthChangesAndRightClicks) {
    QSignalSpy resized(list, &TAdvListView::Resized);
    list->resize(662, 250);
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(resized[0][0].toInt(), 662);
    list->resize(662, 200);  // height only
    EXPECT_EQ(resized.count(), 1);

    QSignalSpy menus(list, &TAdvListView::ContextMenuAt);
    const QPoint local(40, 40);
    const QPoint global = list->viewport()->mapToGlobal(local);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, global);
    QApplication::sendEvent(list->viewport(), &event);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus[0][0].toPoint(), global);
}

}  // namespace
