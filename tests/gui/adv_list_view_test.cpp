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

#include "engine/task_list.h"
#include "tasks/task_model_ui.h"

namespace {

class AdvListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(700, 300);
        model = new TTaskModel(tasks, window_.get());
        list = new TAdvListView(model, window_.get());
        list->setGeometry(0, 0, 562, 250);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void AddRows(std::initializer_list<const char*> captions) {
        for (const char* c : captions)
            tasks.Add(NewTask(c, {}, ".mp4"));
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

    TaskList tasks;
    std::unique_ptr<QWidget> window_;
    TTaskModel* model = nullptr;
    TAdvListView* list = nullptr;
};

// The columns show the input, its length as printed, its size and its status,
// each formatted from the task; the Status cell's tooltip tells why a task
// failed; changes to the list reach the view.
TEST_F(AdvListViewTest, ShowsEachTaskInItsColumns) {
    AddRows({"/v/a.avi"});
    tasks.Add(NewTask("/v/b \xc3\xa9.avi", FactsOf("00:01:05.32", "320x240"), ".mp4"));
    QAbstractItemModel* m = list->model();
    auto shown = [m](int row, int col) { return m->data(m->index(row, col)).toString(); };
    auto tip = [m](int row, int col) { return m->data(m->index(row, col), Qt::ToolTipRole).toString(); };
    ASSERT_EQ(m->columnCount(), 6);
    EXPECT_EQ(shown(1, 4), "");  // no forecasts given: the estimates stay empty
    EXPECT_EQ(shown(1, 5), "");
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(shown(1, 0), QString::fromUtf8("/v/b é.avi"));
    EXPECT_EQ(shown(1, 1), "00:01:05.32");
    EXPECT_EQ(shown(1, 2), "320x240");
    EXPECT_EQ(shown(1, 3), "OK");
    EXPECT_EQ(shown(0, 1), "");  // nothing probed: nothing shown
    EXPECT_EQ(shown(0, 2), "");

    const struct {
        TaskStatus status;
        int percent;
        const char* reason;
        bool pending;
        const char *cell, *tooltip;
    } cases[] = {
        {TaskStatus::Converting, -1, "", false, "Converting", "Converting"},
        {TaskStatus::Converting, 37, "", false, "Converting 37%", "Converting 37%"},
        {TaskStatus::Complete, -1, "", false, "Complete", "Complete"},
        {TaskStatus::Failed, -1, "no output written", false, "Failed", "no output written"},
        {TaskStatus::Stopped, -1, "", false, "Stop", "Stop"},
        {TaskStatus::Ready, -1, "", true, "", ""},  // still being probed
    };
    for (const auto& c : cases) {
        tasks.Edit(1, [&](Task& t) {
            t.status = c.status;
            t.percent = c.percent;
            t.reason = c.reason;
            t.pending = c.pending;
        });
        EXPECT_EQ(shown(1, 3), c.cell);
        EXPECT_EQ(tip(1, 3), c.tooltip);
        EXPECT_EQ(tip(1, 0), QString::fromUtf8("/v/b é.avi"));
    }
    tasks.Remove(0);
    EXPECT_EQ(list->RowCount(), 1);
    EXPECT_EQ(shown(0, 0), QString::fromUtf8("/v/b é.avi"));
    tasks.Clear();
    EXPECT_EQ(list->RowCount(), 0);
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
    EXPECT_EQ(tasks.At(0).input, "/v/b.avi");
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
    EXPECT_EQ(tasks.At(0).input, "/v/a.avi");
    EXPECT_EQ(doubles.count(), 1);
}

}  // namespace
