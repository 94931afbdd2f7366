// The task as the list's texts: what ReadItemData formats from a typed task
// and what WriteItemData takes back into it.
#include "engine/task_record.h"

#include <gtest/gtest.h>

#include "engine/task_list.h"
#include "platform/path_delim.h"

namespace {

// Builds a task as NewTask makes it from probed facts: the given length text, a fixed size of
// "320x240" and ".mp4" as the output extension.
Task Probed(const std::string& path, const std::string& length) {
    return NewTask(path, FactsOf(length, "320x240"), ".mp4");
}

}  // namespace

// A fresh task covers the whole input, so one length text fills the length, full end, cut length
// and cut end alike. A length that does not parse, such as "N/A" or empty, keeps its text but
// gives -1 in all four seconds fields.
TEST(TaskRecord, AFreshTaskReadsBackWholeWithItsSeconds) {
    const struct {
        const char* length;
        double seconds;
    } cases[] = {
        {"00:00:10.00", 10},
        {"01:02:03.04", 3723.04},
        {"N/A", -1},  // no duration that reads: its texts as found, its seconds -1
        {"", -1},
    };
    // The path is built with kPathDelim so that the expected output name "a b" holds with each
    // platform's separator. The name is the stem with no folder and no extension, and the space
    // inside it is kept.
    const std::string input = std::string("v") + kPathDelim + "a b.avi";
    for (const auto& c : cases) {
        TaskList list;
        list.Add(Probed(input, c.length));
        ltvItemData r;
        ReadItemData(list, 0, kFieldAll, r);
        EXPECT_EQ(r.InputFile, input);
        EXPECT_EQ(r.SizeText, "320x240");
        EXPECT_EQ(r.StatusText, "OK");
        EXPECT_EQ(r.OutputName, "a b");
        EXPECT_EQ(r.OutputExt, ".mp4");
        EXPECT_EQ(r.FullStartText, "00:00:00.0");
        EXPECT_EQ(r.CutStartText, "00:00:00.0");
        for (const std::string* text :
             {&r.LengthText, &r.FullEndText, &r.CutLengthText, &r.CutEndText})
            EXPECT_EQ(*text, c.length);
        EXPECT_EQ(r.FullStartSec, 0);
        EXPECT_EQ(r.CutStartSec, 0);
        for (double s : {r.LengthSec, r.FullEndSec, r.CutLengthSec, r.CutEndSec})
            EXPECT_DOUBLE_EQ(s, c.seconds) << c.length;
    }
}

// A cut the user typed is written to the millisecond and its length follows
// from it; a point left where it was keeps the transcoder's own text.
TEST(TaskRecord, CutTextsComeFromTheNumbers) {
    // Worked case {2, 10}: the start moved, so it is written as "00:00:02". The end stayed at the
    // full 10, so it keeps "00:00:10.00". The length is 10 − 2 = 8, written as "00:00:08" with 8
    // seconds.
    const struct {
        double start, end;
        const char *startText, *endText, *lengthText;
        double lengthSec;
    } cases[] = {
        {0, 10, "00:00:00.0", "00:00:10.00", "00:00:10.00", 10},
        {2, 10, "00:00:02", "00:00:10.00", "00:00:08", 8},
        {1.25, 5.75, "00:00:01.25", "00:00:05.75", "00:00:04.5", 4.5},
        {0, 6.5, "00:00:00.0", "00:00:06.5", "00:00:06.5", 6.5},
    };
    for (const auto& c : cases) {
        TaskList list;
        list.Add(Probed("/v/a.avi", "00:00:10.00"));
        // The edit sets only the numbers, so every expected text below is what ReadItemData
        // derives from them.
        list.Edit(0, [&](Task& t) {
            t.cutStart = c.start;
            t.cutEnd = c.end;
        });
        ltvItemData r;
        ReadItemData(list, 0, kFieldAll, r);
        EXPECT_EQ(r.CutStartText, c.startText);
        EXPECT_EQ(r.CutEndText, c.endText);
        EXPECT_EQ(r.CutLengthText, c.lengthText);
        EXPECT_DOUBLE_EQ(r.CutLengthSec, c.lengthSec);
        EXPECT_EQ(r.LengthText, "00:00:10.00");  // the input's own never changes
    }
}

TEST(TaskRecord, SelectorsTouchOnlyTheirFields) {
    TaskList list;
    list.Add(Probed("/v/a.avi", "00:00:10.00"));
    // A cut end of 4 makes the cut fields differ from the length: both read "00:00:04" and 4
    // seconds, while the length stays at 10.
    list.Edit(0, [](Task& t) { t.cutEnd = 4; });

    // Selectors are used as raw sub-item indexes: 0 is the length, 1 the size, 7 the cut length
    // and 9 the cut end. The size has no seconds field, so its secs member is null.
    const struct {
        int selector;
        std::string ltvItemData::*text;
        double ltvItemData::*secs;  // null when the selector has no seconds
        const char* expectText;
        double expectSecs;
    } cases[] = {
        {0, &ltvItemData::LengthText, &ltvItemData::LengthSec, "00:00:10.00", 10},
        {1, &ltvItemData::SizeText, nullptr, "320x240", 0},
        {7, &ltvItemData::CutLengthText, &ltvItemData::CutLengthSec, "00:00:04", 4},
        {9, &ltvItemData::CutEndText, &ltvItemData::CutEndSec, "00:00:04", 4},
    };
    for (const auto& c : cases) {
        ltvItemData r;
        // Seeding the seconds with 123 makes any seconds field that a selector writes outside its
        // own show up as changed.
        r.LengthSec = r.CutLengthSec = r.CutEndSec = 123;
        ReadItemData(list, 0, c.selector, r);
        EXPECT_EQ(r.*c.text, c.expectText) << c.selector;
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

    // kFieldInputFile fills only the path, so every other text stays empty.
    ltvItemData caption;
    ReadItemData(list, 0, kFieldInputFile, caption);
    EXPECT_EQ(caption.InputFile, "/v/a.avi");
    EXPECT_TRUE(caption.LengthText.empty());

    // RecordOf turns the stored task into record form, so it can be compared with SubItemField one
    // sub-item at a time.
    const ltvItemData before = RecordOf(list.At(0));
    // Selectors -3, 10 and 99 must read nothing. They must also write nothing, even though the
    // record offered carries another path and another length.
    for (int bad : {-3, 10, 99}) {
        ltvItemData r;
        ReadItemData(list, 0, bad, r);
        EXPECT_TRUE(r.InputFile.empty() && r.LengthText.empty() && r.CutEndText.empty());
        WriteItemData(list, 0, bad, RecordOf(Probed("/x", "1:1:1")));
        const ltvItemData after = RecordOf(list.At(0));
        EXPECT_EQ(after.InputFile, before.InputFile);
        for (int i = 0; i < kSubItemCount; ++i)
            EXPECT_EQ(SubItemField(after, i), SubItemField(before, i)) << bad << " " << i;
    }
    // A row that does not exist reads and writes nothing.
    ltvItemData none;
    // The list has only row 0. Reading row 1 leaves the record empty, and writing it neither
    // changes the task nor adds a row.
    ReadItemData(list, 1, kFieldAll, none);
    EXPECT_TRUE(none.InputFile.empty());
    WriteItemData(list, 1, kFieldAll, before);
    EXPECT_EQ(list.Count(), 1);
}

TEST(TaskRecord, WritingOneFieldChangesOnlyThatField) {
    const struct {
        int selector;
        const char* text;
        double seconds;
    } cases[] = {
        {kFieldStatus, "Complete", 0},    {kFieldStatus, "Stop", 0},
        {kFieldOutputName, "renamed", 0}, {kFieldOutputExt, ".mkv", 0},
        {kFieldCutStart, "00:00:02", 2},
    };
    for (const auto& c : cases) {
        TaskList list;
        list.Add(Probed("/v/a.avi", "00:00:10.00"));
        const ltvItemData before = RecordOf(list.At(0));
        ltvItemData r;
        // SubItemField returns an assignable text, so the same helper both fills and checks any
        // selector. The seconds are set beside it because a cut start write also takes its number.
        SubItemField(r, c.selector) = c.text;
        r.CutStartSec = c.seconds;
        WriteItemData(list, 0, c.selector, r);
        const ltvItemData after = RecordOf(list.At(0));
        EXPECT_EQ(SubItemField(after, c.selector), c.text);
        for (int i = 0; i < kSubItemCount; ++i)
            if (i != c.selector && !(c.selector == kFieldCutStart && i == kFieldCutLength)) {
                EXPECT_EQ(SubItemField(after, i), SubItemField(before, i))
                    << c.selector << " " << i;
            }
        EXPECT_EQ(after.InputFile, before.InputFile);
    }
    // A status text the program does not use changes nothing.
    TaskList list;
    list.Add(Probed("/v/a.avi", "00:00:10.00"));
    ltvItemData r;
    // "Done!" is not one of the status texts, so the status stays Ready.
    r.StatusText = "Done!";
    WriteItemData(list, 0, kFieldStatus, r);
    EXPECT_EQ(list.At(0).status, TaskStatus::Ready);
}

// Each TaskStatus maps to its constant text and back again. "complete" is refused and leaves its
// output argument as Failed.
TEST(TaskRecord, StatusTextsAndTheirStates) {
    const struct {
        TaskStatus status;
        const char* text;
    } cases[] = {
        {TaskStatus::Ready, kStatusOK},          {TaskStatus::Converting, kStatusConverting},
        {TaskStatus::Complete, kStatusComplete}, {TaskStatus::Failed, kStatusFailed},
        {TaskStatus::Stopped, kStatusStop},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(StatusText(c.status), c.text);
        // Starting from Ready means that a lookup which did not write shows up for every status
        // except Ready.
        TaskStatus back = TaskStatus::Ready;
        ASSERT_TRUE(StatusFromText(c.text, back));
        EXPECT_EQ(back, c.status);
    }
    TaskStatus s = TaskStatus::Failed;
    EXPECT_FALSE(StatusFromText("complete", s));
    EXPECT_EQ(s, TaskStatus::Failed);
}
