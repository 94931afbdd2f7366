// The task list's rules without windows: moving selected tasks, the order of
// removal, the proportional column widths and what an edit of a task's output
// settings stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/task_record.h"
#include "engine/time_text.h"
#include "tasks/column_resize.h"
#include "tasks/output_settings.h"
#include "tasks/task_order.h"

namespace {

// Rows as letters, selection as upper case: "aBC" is A, B, C with B and C
// selected. Applies the moves as the list does and returns the rows after.
std::string Apply(const std::string& rows, bool up) {
    std::string content;
    std::vector<bool> marks;
    for (char c : rows) {
        content += static_cast<char>(c | 0x20);
        marks.push_back(c >= 'A' && c <= 'Z');
    }
    for (const RowSwap& s : up ? MoveSelectedUp(marks) : MoveSelectedDown(marks))
        std::swap(content[s.first], content[s.second]);
    for (size_t i = 0; i < content.size(); ++i)
        if (marks[i])
            content[i] = static_cast<char>(content[i] & ~0x20);
    return content;
}

TEST(TaskOrder, MovesSelectedTasksAsBlocks) {
    const struct {
        const char* before;
        bool up;
        const char* after;
    } cases[] = {
        {"abc", true, "abc"},  // nothing selected
        {"abc", false, "abc"},
        {"aBC", true, "BCa"},   // a block moves up with its marks
        {"ABc", true, "Bac"},   // the first row loses its mark when the row below passes it
        {"Abc", true, "Abc"},   // a selected first row stays
        {"abC", false, "abC"},  // a selected last row stays
        {"ABc", false, "cAB"},  // a block moves down
        {"aBc", false, "acB"},
        {"aBC", false, "acB"},   // mirror of "ABc" up: the last row loses its mark
        {"AbCd", true, "ACbd"},  // row 0 stays, C moves past b
        {"aBcDe", true, "BaDce"},
        {"aBcDe", false, "acBeD"},
        // Everything selected: the first row is never moved itself, so the
        // others pass it one by one and it ends up last (and unmarked).
        {"ABCD", true, "BCDa"},
        {"ABCD", false, "dABC"},
        {"", true, ""},
        {"A", false, "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Apply(c.before, c.up), c.after) << c.before << (c.up ? " up" : " down");
}

TEST(TaskOrder, SelectedRowsAreRemovedFromTheEnd) {
    EXPECT_EQ(SelectedRowsFromEnd({true, false, true, true}), (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(SelectedRowsFromEnd({false, false}), std::vector<int>{});
    EXPECT_EQ(SelectedRowsFromEnd({}), std::vector<int>{});
}

struct Widths {
    int w[4];
};

Widths Shown(const ColumnResizer& r) {
    return {{r.Shown(0), r.Shown(1), r.Shown(2), r.Shown(3)}};
}

void ExpectWidths(const ColumnResizer& r, Widths want, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(r.Shown(c), want.w[c]) << what << ", column " << c;
}

TEST(ColumnResize, SpreadsAWidthChangeByShares) {
    const struct {
        const char* name;
        Widths from;
        int delta;
        Widths to;
    } cases[] = {
        {"widened by 100", {260, 90, 80, 100}, 100, {309, 107, 95, 119}},
        {"narrowed by 100", {260, 90, 80, 100}, -100, {211, 73, 65, 81}},
        {"widened by 2: only the first column gains", {260, 90, 80, 100}, 2, {261, 90, 80, 100}},
        {"halves go to the even neighbour", {260, 90, 80, 100}, 50, {284, 98, 88, 110}},
        {"halves go to the even neighbour, odd start", {261, 91, 79, 101}, 50, {286, 100, 86, 110}},
        {"unchanged width", {260, 90, 80, 100}, 0, {260, 90, 80, 100}},
    };
    for (const auto& c : cases) {
        ColumnResizer r;
        for (int col = 0; col < 4; ++col)
            r.ColumnSetTo(col, c.from.w[col]);
        EXPECT_EQ(r.ListResized(ColumnResizer::kInitialListWidth + c.delta), c.delta != 0);
        ExpectWidths(r, c.to, c.name);
        EXPECT_EQ(r.RememberedWidth(), ColumnResizer::kInitialListWidth + c.delta);
    }
}

TEST(ColumnResize, ColumnsNeverGoNegativeAndComeBack) {
    ColumnResizer r;
    const Widths start = Shown(r);
    EXPECT_EQ(start.w[0], 260);
    // The list shrinks to almost nothing: every column shows 0, none below.
    r.ListResized(ColumnResizer::kInitialListWidth - 1000);
    ExpectWidths(r, {0, 0, 0, 0}, "shrunk");
    EXPECT_LT(r.Wanted(0), 0);
    // A width of 0 reported back for a column that wants less is not taken.
    r.ColumnSetTo(0, 0);
    EXPECT_LT(r.Wanted(0), 0);
    // Growing back to the old width restores every column.
    r.ListResized(ColumnResizer::kInitialListWidth);
    ExpectWidths(r, start, "restored");
}

TEST(ColumnResize, DraggedWidthIsWhereLaterChangesStart) {
    ColumnResizer r;
    r.ListResized(700);  // +138: 260 + 67.62 -> 328
    EXPECT_EQ(r.Shown(0), 328);
    r.ColumnSetTo(0, 400);         // the user drags the header
    r.ColumnSetTo(1, r.Shown(1));  // a report of the width it already has changes nothing
    r.ListResized(800);            // +100
    EXPECT_EQ(r.Shown(0), 449);
    r.ListResized(800);  // same width: nothing
    EXPECT_EQ(r.Shown(0), 449);
}

// A task of `length` seconds as AddInputFile leaves it (full cut), read back
// with its seconds.
ltvItemData Task(const std::string& lengthText) {
    ltvItemData t;
    t.InputFile = "/v/in.avi";
    t.LengthText = lengthText;
    t.StatusText = kStatusOK;
    t.OutputName = "in";
    t.OutputExt = ".mp4";
    t.FullStartText = "00:00:00.0";
    t.FullEndText = lengthText;
    t.CutLengthText = lengthText;
    t.CutStartText = "00:00:00.0";
    t.CutEndText = lengthText;
    t.LengthSec = t.FullEndSec = t.CutLengthSec = t.CutEndSec = ParseTimeText(lengthText);
    t.FullStartSec = t.CutStartSec = 0;
    return t;
}

TEST(OutputSettings, CutTimesAreCheckedAgainstTheTask) {
    const ltvItemData task = Task("00:10:00.00");
    const struct {
        const char* name;
        const char* start;
        const char* end;
        const char* cutStart;
        const char* cutEnd;
        const char* cutLength;
    } cases[] = {
        {"start inside", "0:1:0", "00:10:00.00", "00:01:00", "00:10:00", "00:09:00"},
        {"start at the length kept", "0:10:0", "00:10:00.00", "00:00:00", "00:10:00", "00:10:00"},
        {"start after the end kept", "0:5:0", "0:4:0", "00:00:00", "00:04:00", "00:04:00"},
        {"end beyond the length accepted", "00:00:00.0", "0:20:0", "00:00:00", "00:20:00",
         "00:20:00"},
        {"end 0 kept", "00:00:00.0", "0:0:0", "00:00:00", "00:10:00", "00:10:00"},
        {"start not a time kept", "abc", "00:10:00.00", "00:00:00", "00:10:00", "00:10:00"},
        {"end not a time kept", "0:1:0", "ten", "00:01:00", "00:10:00", "00:09:00"},
        {"negative start kept", "-1:0:0", "0:9:0", "00:00:00", "00:09:00", "00:09:00"},
        {"tenths kept", "0:0:1.5", "0:0:9.25", "00:00:01.5", "00:00:09.2", "00:00:07.8"},
        {"both empty", "", "", "00:00:00", "00:10:00", "00:10:00"},
        {"start equal to end refused, end accepted", "0:3:0", "0:3:0", "00:00:00", "00:03:00",
         "00:03:00"},
    };
    for (const auto& c : cases) {
        const OutputSettings s = CheckOutputSettings(task, "in.mp4", c.start, c.end);
        EXPECT_EQ(s.CutStartText, c.cutStart) << c.name;
        EXPECT_EQ(s.CutEndText, c.cutEnd) << c.name;
        EXPECT_EQ(s.CutLengthText, c.cutLength) << c.name;
    }
}

TEST(OutputSettings, RefusedValuesKeepTheTasksEarlierCut) {
    ltvItemData task = Task("00:10:00.00");
    task.CutStartText = "00:02:00";
    task.CutStartSec = 120;
    task.CutEndText = "00:08:00";
    task.CutEndSec = 480;
    task.CutLengthText = "00:06:00";
    task.CutLengthSec = 360;
    const struct {
        const char* name;
        const char* start;
        const char* end;
        const char* cutStart;
        const char* cutEnd;
        const char* cutLength;
    } cases[] = {
        // The start is refused against the typed end, the end against the
        // start that is left: both keep the earlier cut, not the full range.
        {"end before start", "0:1:0", "0:0:30", "00:02:00", "00:08:00", "00:06:00"},
        // A refused end gives way to the earlier end, which the start must precede.
        {"end not a time, start after the earlier end", "0:9:0", "ten", "00:02:00", "00:08:00",
         "00:06:00"},
        {"end not a time, start before the earlier end", "0:5:0", "ten", "00:05:00", "00:08:00",
         "00:03:00"},
        {"start not a time, end after the earlier start", "x", "0:3:0", "00:02:00", "00:03:00",
         "00:01:00"},
        {"start not a time, end before the earlier start", "x", "0:1:0", "00:02:00", "00:08:00",
         "00:06:00"},
    };
    for (const auto& c : cases) {
        const OutputSettings s = CheckOutputSettings(task, "x", c.start, c.end);
        EXPECT_EQ(s.CutStartText, c.cutStart) << c.name;
        EXPECT_EQ(s.CutEndText, c.cutEnd) << c.name;
        EXPECT_EQ(s.CutLengthText, c.cutLength) << c.name;
    }
}

TEST(OutputSettings, NameIsSplitAtItsLastDot) {
    const ltvItemData task = Task("00:00:10.00");
    const struct {
        const char* typed;
        const char* name;
        const char* ext;
    } cases[] = {
        {"holiday.avi", "holiday", ".avi"},
        {"holiday", "holiday", ""},
        {"movie.final.mp4", "movie.final", ".mp4"},
        {"", "", ""},
        {".mp4", "", ".mp4"},
        {"trip.", "trip", "."},
        {"dir.d/clip", "dir", ""},  // the name is cut at its last dot; the extension is the file's
    };
    for (const auto& c : cases) {
        const OutputSettings s = CheckOutputSettings(task, c.typed, "", "");
        EXPECT_EQ(s.OutputName, c.name) << c.typed;
        EXPECT_EQ(s.OutputExt, c.ext) << c.typed;
    }
}

TEST(OutputSettings, EditorShowsTheNameWithTheProfilesExtension) {
    ltvItemData task = Task("00:00:10.00");
    task.OutputName = "holiday";
    task.OutputExt = ".avi";
    task.CutStartText = "00:00:01";
    task.CutEndText = "00:00:05";
    const OutputSettingsView v = ShowOutputSettings(task, ".mp4");
    EXPECT_EQ(v.newFileName, "holiday.mp4");
    EXPECT_EQ(v.startTime, "00:00:01");
    EXPECT_EQ(v.endTime, "00:00:05");
    EXPECT_EQ(ShowOutputSettings(task, "").newFileName, "holiday");
}

}  // namespace
