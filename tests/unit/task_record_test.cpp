#include "engine/task_record.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class VectorRows : public TaskRows {
public:
    struct Row {
        std::string caption;
        std::array<std::string, 10> sub;
    };
    std::vector<Row> rows;
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string Caption(int r) const override { return rows[r].caption; }
    void SetCaption(int r, const std::string& t) override { rows[r].caption = t; }
    std::string SubItem(int r, int i) const override { return rows[r].sub[i]; }
    void SetSubItem(int r, int i, const std::string& t) override { rows[r].sub[i] = t; }
};

ltvItemData NewTask(const std::string& path, const std::string& length) {
    ltvItemData r;
    r.InputFile = path;
    r.LengthText = length;
    r.SizeText = " 320x240";
    r.StatusText = kStatusOK;
    r.OutputName = "clip";
    r.OutputExt = ".mp4";
    r.FullStartText = "00:00:00.0";
    r.FullEndText = length;
    r.CutLengthText = length;
    r.CutStartText = "00:00:00.0";
    r.CutEndText = length;
    return r;
}

}  // namespace

TEST(TaskRecord, FreshTaskReadsBackWithItsSeconds) {
    VectorRows rows;
    rows.rows.resize(1);
    WriteItemData(rows, 0, kFieldAll, NewTask("/v/a.avi", "00:00:10.00"));
    ltvItemData r;
    ReadItemData(rows, 0, kFieldAll, r);
    EXPECT_EQ(r.InputFile, "/v/a.avi");
    EXPECT_EQ(r.FullStartSec, 0);
    EXPECT_EQ(r.CutStartSec, 0);
    for (double s : {r.LengthSec, r.FullEndSec, r.CutLengthSec, r.CutEndSec})
        EXPECT_EQ(s, 10);
}

TEST(TaskRecord, UnparsableLengthReadsAsMinusOne) {
    VectorRows rows;
    rows.rows.resize(1);
    WriteItemData(rows, 0, kFieldAll, NewTask("/v/a.avi", "N/A"));
    ltvItemData r;
    ReadItemData(rows, 0, kFieldAll, r);
    EXPECT_EQ(r.LengthText, "N/A");
    EXPECT_EQ(r.LengthSec, -1);
    EXPECT_EQ(r.CutEndSec, -1);
}

TEST(TaskRecord, SelectorsTouchOnlyTheirFields) {
    VectorRows rows;
    rows.rows.resize(1);
    WriteItemData(rows, 0, kFieldAll, NewTask("/v/a.avi", "00:00:10.00"));
    rows.rows[0].sub[7] = "00:00:04";

    const struct {
        int selector;
        std::string ltvItemData::*text;
        double ltvItemData::*secs;  // null when the selector has no seconds
        double expectSecs;
    } cases[] = {
        {0, &ltvItemData::LengthText, &ltvItemData::LengthSec, 10},
        {1, &ltvItemData::SizeText, nullptr, 0},
        {7, &ltvItemData::CutLengthText, &ltvItemData::CutLengthSec, 4},
        {9, &ltvItemData::CutEndText, &ltvItemData::CutEndSec, 10},
    };
    for (const auto& c : cases) {
        ltvItemData r;  // all seconds 0, all texts empty
        r.LengthSec = r.CutLengthSec = r.CutEndSec = 123;
        ReadItemData(rows, 0, c.selector, r);
        EXPECT_EQ(r.*c.text, rows.rows[0].sub[c.selector]) << c.selector;
        EXPECT_TRUE(r.InputFile.empty()) << c.selector;
        if (c.secs) {
            EXPECT_EQ(r.*c.secs, c.expectSecs) << c.selector;
        }
        // Every other seconds field keeps its value.
        for (double ltvItemData::*other :
             {&ltvItemData::LengthSec, &ltvItemData::CutLengthSec, &ltvItemData::CutEndSec})
            if (other != c.secs) {
                EXPECT_EQ(r.*other, 123) << c.selector;
            }
    }

    ltvItemData caption;
    ReadItemData(rows, 0, kFieldInputFile, caption);
    EXPECT_EQ(caption.InputFile, "/v/a.avi");
    EXPECT_TRUE(caption.LengthText.empty());

    for (int bad : {-3, 10, 99}) {
        ltvItemData r;
        ReadItemData(rows, 0, bad, r);
        EXPECT_TRUE(r.InputFile.empty() && r.LengthText.empty() && r.CutEndText.empty());
        VectorRows copy = rows;
        WriteItemData(copy, 0, bad, NewTask("/x", "1:1:1"));
        EXPECT_EQ(copy.rows[0].caption, rows.rows[0].caption);
        EXPECT_EQ(copy.rows[0].sub, rows.rows[0].sub);
    }
}

TEST(TaskRecord, WritingTheStatusChangesOnlyTheStatus) {
    VectorRows rows;
    rows.rows.resize(1);
    WriteItemData(rows, 0, kFieldAll, NewTask("/v/a.avi", "00:00:10.00"));
    const VectorRows before = rows;
    ltvItemData r;
    r.StatusText = kStatusComplete;
    WriteItemData(rows, 0, 2, r);
    EXPECT_EQ(rows.rows[0].sub[2], "Complete");
    for (int i = 0; i < 10; ++i)
        if (i != 2) {
            EXPECT_EQ(rows.rows[0].sub[i], before.rows[0].sub[i]) << i;
        }
    EXPECT_EQ(rows.rows[0].caption, before.rows[0].caption);
}

TEST(TaskRecord, SwappingRowsCarriesHiddenCutSettings) {
    VectorRows rows;
    rows.rows.resize(2);
    ltvItemData a = NewTask("/v/a.avi", "00:00:10.00");
    a.CutStartText = "00:00:02";
    a.OutputName = "first";
    ltvItemData b = NewTask("/v/b.avi", "00:00:20.00");
    WriteItemData(rows, 0, kFieldAll, a);
    WriteItemData(rows, 1, kFieldAll, b);
    ltvItemData r0, r1;
    ReadItemData(rows, 0, kFieldAll, r0);
    ReadItemData(rows, 1, kFieldAll, r1);
    WriteItemData(rows, 0, kFieldAll, r1);
    WriteItemData(rows, 1, kFieldAll, r0);
    ltvItemData moved;
    ReadItemData(rows, 1, kFieldAll, moved);
    EXPECT_EQ(moved.InputFile, "/v/a.avi");
    EXPECT_EQ(moved.OutputName, "first");
    EXPECT_EQ(moved.CutStartSec, 2);
    EXPECT_EQ(rows.rows[0].caption, "/v/b.avi");
}
