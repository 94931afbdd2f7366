// The task list's rules without windows: moving selected tasks, the
// proportional column widths and what an edit of a task's output settings
// stores. The window tests drive a few of each through the real list.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/task_record.h"
#include "engine/time_text.h"
#include "support/test_support.h"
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

// The list's own cases (widths dragged, wider and narrower by 100, never
// below zero) are in task_list_test.
TEST(ColumnResize, SpreadsAWidthChangeByShares) {
    const struct {
        const char* name;
        int delta;
        std::array<int, 4> to;  // from the start-up widths 260, 90, 80 and 100
    } cases[] = {
        {"widened by 2: only the first column gains", 2, {261, 90, 80, 100}},
        {"halves go to the even neighbour", 50, {284, 98, 88, 110}},
        {"unchanged width", 0, {260, 90, 80, 100}},
    };
    for (const auto& c : cases) {
        ColumnResizer r;
        EXPECT_EQ(r.ListResized(ColumnResizer::kInitialListWidth + c.delta), c.delta != 0);
        EXPECT_EQ((std::array<int, 4>{r.Shown(0), r.Shown(1), r.Shown(2), r.Shown(3)}), c.to)
            << c.name;
    }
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

// Typed through the editor (start inside, at or after the length, end
// beyond the length or 0, not a time) in task_output_editor_test.
TEST(OutputSettings, CutTimesAreCheckedAgainstTheTask) {
    const ltvItemData full = Task("00:10:00.00");
    ltvItemData earlier = full;  // cut from 00:02:00 to 00:08:00
    earlier.CutStartText = "00:02:00";
    earlier.CutStartSec = 120;
    earlier.CutEndText = "00:08:00";
    earlier.CutEndSec = 480;
    earlier.CutLengthText = "00:06:00";
    earlier.CutLengthSec = 360;
    const struct {
        const char* name;
        const ltvItemData* task;
        const char *start, *end, *cutStart, *cutEnd, *cutLength;
    } cases[] = {
        {"start after the end kept", &full, "0:5:0", "0:4:0", "00:00:00.0", "00:04:00", "00:04:00"},
        {"end not a time kept", &full, "0:1:0", "ten", "00:01:00", "00:10:00.00", "00:09:00"},
        {"negative start kept", &full, "-1:0:0", "0:9:0", "00:00:00.0", "00:09:00", "00:09:00"},
        {"fractions kept", &full, "0:0:1.5", "0:0:9.25", "00:00:01.5", "00:00:09.25", "00:00:07.75"},
        // Values not changed keep the input's own texts: the length is never
        // rewritten in tenths.
        {"both empty", &full, "", "", "00:00:00.0", "00:10:00.00", "00:10:00.00"},
        {"both as shown", &full, "00:00:00.0", "00:10:00.00", "00:00:00.0", "00:10:00.00",
         "00:10:00.00"},
        {"start equal to end refused, end accepted", &full, "0:3:0", "0:3:0", "00:00:00.0",
         "00:03:00", "00:03:00"},
        // Refused values keep the task's earlier cut, not the full range: the
        // start is refused against the typed end, the end against the start
        // that is left, and a refused end gives way to the earlier end.
        {"end before start", &earlier, "0:1:0", "0:0:30", "00:02:00", "00:08:00", "00:06:00"},
        {"end not a time, start after the earlier end", &earlier, "0:9:0", "ten", "00:02:00",
         "00:08:00", "00:06:00"},
        {"end not a time, start before the earlier end", &earlier, "0:5:0", "ten", "00:05:00",
         "00:08:00", "00:03:00"},
        {"start not a time, end after the earlier start", &earlier, "x", "0:3:0", "00:02:00",
         "00:03:00", "00:01:00"},
        {"start not a time, end before the earlier start", &earlier, "x", "0:1:0", "00:02:00",
         "00:08:00", "00:06:00"},
        // A cut that reads as no time at all would convert an empty file.
        {"zero-length cut refused", &earlier, "0:0:1", "0:0:1.04", "00:02:00", "00:08:00",
         "00:06:00"},
        {"a tenth is a cut", &earlier, "0:0:1", "0:0:1.1", "00:00:01", "00:00:01.1", "00:00:00.1"},
    };
    for (const auto& c : cases) {
        const OutputSettings s = CheckOutputSettings(*c.task, "in.mp4", c.start, c.end);
        EXPECT_EQ(s.CutStartText, c.cutStart) << c.name;
        EXPECT_EQ(s.CutEndText, c.cutEnd) << c.name;
        EXPECT_EQ(s.CutLengthText, c.cutLength) << c.name;
        EXPECT_EQ(s.zeroCutRefused, std::string(c.name) == "zero-length cut refused") << c.name;
    }
}

TEST(OutputSettings, NameIsSplitAtItsLastDot) {
    const ltvItemData task = Task("00:00:10.00");
    const struct {
        const char* typed;
        const char* name;
        const char* ext;
    } cases[] = {
        {"movie.final.mp4", "movie.final", ".mp4"},
        {"trip.", "trip", "."},
        {"..trip.mp4", "..trip", ".mp4"},
        {"caf\xe9.mp4", "caf\xe9", ".mp4"},  // not UTF-8: kept as its bytes
        // A name that would write a hidden file, leave the output folder or
        // name a folder keeps the task's own name.
        {"", "in", ".mp4"},
        {".mp4", "in", ".mp4"},
        {"...", "in", ".mp4"},
        {"../escaped", "in", ".mp4"},
        {"sub/x", "in", ".mp4"},
        {"sub\\x.avi", "in", ".mp4"},
        {"dir.d/clip", "in", ".mp4"},
    };
    for (const auto& c : cases) {
        const OutputSettings s = CheckOutputSettings(task, NativePath(c.typed), "", "");
        EXPECT_EQ(s.OutputName, c.name) << c.typed;
        EXPECT_EQ(s.OutputExt, c.ext) << c.typed;
        EXPECT_EQ(s.nameRefused, std::string(c.name) == "in") << c.typed;
    }
}

// Which typed values the cells must show again because the task kept its own.
TEST(OutputSettings, RefusedTimesAreNamed) {
    const ltvItemData task = Task("00:00:10.00");
    const struct {
        const char *start, *end;
        bool startRefused, endRefused;
    } cases[] = {
        {"0:0:1", "0:0:5", false, false}, {"00:00:00.0", "00:00:10.00", false, false},
        {"x", "0:0:5", true, false},      {"0:0:1", "", false, true},
        {"0:0:20", "0:0:30", true, false}, {"0:0:3", "0:0:3", true, false},
        {"0:0:3", "0:0:3.02", true, true},  // a cut of nothing: both go back
        {"00:00:00.0", "", false, true},
    };
    for (const auto& c : cases) {
        const OutputSettings s = CheckOutputSettings(task, "in.mp4", c.start, c.end);
        EXPECT_EQ(s.startRefused, c.startRefused) << c.start << " " << c.end;
        EXPECT_EQ(s.endRefused, c.endRefused) << c.start << " " << c.end;
    }
    // An input whose length is not known shows no end; left so, it is no refusal.
    ltvItemData unknown = Task("");
    const OutputSettings s = CheckOutputSettings(unknown, "in.mp4", "00:00:00.0", "");
    EXPECT_FALSE(s.startRefused || s.endRefused);
}

}  // namespace
