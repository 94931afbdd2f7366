// The task list view on its own: what only the widget decides. Its texts,
// selection helpers, keys, width reports and popup are met through the main
// window in task_list_test.
#include "widgets/adv_list_view.h"

#include <gtest/gtest.h>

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
        return list->RowRect(row).center();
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

// The columns show the caption and the first three texts; numbers that name
// no row, sub-item or column read empty and write nothing.
TEST_F(AdvListViewTest, ShowsFourColumnsAndIgnoresNumbersOutOfRange) {
    AddRows({"/v/a.avi", "/v/b.avi"});
    for (int i = 0; i < kSubItemCount; ++i)
        list->SetSubItem(1, i, "text " + std::to_string(i) + " é");
    QAbstractItemModel* m = list->model();
    auto shown = [m](int row, int col) { return m->data(m->index(row, col)).toString(); };
    ASSERT_EQ(m->columnCount(), 4);
    EXPECT_EQ(shown(1, 0), "/v/b.avi");
    EXPECT_EQ(shown(1, 1), QString::fromUtf8("text 0 é"));
    EXPECT_EQ(shown(1, 3), QString::fromUtf8("text 2 é"));
    EXPECT_EQ(list->SubItem(0, 9), "");  // rows keep their own texts

    list->SetSubItem(1, 10, "x");
    list->SetSubItem(1, -1, "x");
    list->SetSubItem(5, 0, "x");
    list->SetCaption(-1, "x");
    list->DeleteRow(9);
    EXPECT_EQ(list->SubItem(1, 10), "");
    EXPECT_EQ(list->SubItem(5, 0), "");
    EXPECT_EQ(list->Caption(2), "");
    EXPECT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->Caption(0), "/v/a.avi");
}

// A width below zero is taken as zero; other columns stay untouched.
TEST_F(AdvListViewTest, ColumnWidthsAreNeverNegative) {
    list->SetColumnWidthAt(1, -20);
    EXPECT_EQ(list->ColumnWidthAt(1), 0);
    EXPECT_EQ(list->ColumnWidthAt(0), 260);
    list->SetColumnWidthAt(1, 17);
    EXPECT_EQ(list->ColumnWidthAt(1), 17);
    list->SetColumnWidthAt(7, 50);  // no such column
    EXPECT_EQ(list->ColumnWidthAt(7), 0);
}

TEST_F(AdvListViewTest, HeaderSortsNothingAndTakesItsColour) {
    AddRows({"/v/b.avi", "/v/a.avi"});
    QHeaderView* h = list->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(100, h->height() / 2));
    EXPECT_EQ(list->Caption(0), "/v/b.avi");
    for (const QColor colour : {QColor(243, 243, 243), QColor(200, 220, 240)}) {
        list->SetHeaderColor(colour);
        EXPECT_EQ(h->grab().toImage().pixelColor(250, 2).rgb(), colour.rgb());
    }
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
}

}  // namespace
