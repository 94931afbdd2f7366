// The task as a record of texts: the input file (the row's caption) and ten
// texts (its sub-items), the way the list shows a task and the way a task is
// read and written field by field. The texts are formatted from the typed
// task (task.h) on every read; a write takes the numbers from the record's
// seconds fields, never from its texts.
#pragma once

#include <string>

#include "engine/task.h"

class TaskList;

// Status texts of a task (StatusText of task.h gives them).
inline constexpr const char* kStatusOK = "OK";
inline constexpr const char* kStatusConverting = "Converting";
inline constexpr const char* kStatusComplete = "Complete";
inline constexpr const char* kStatusStop = "Stop";
inline constexpr const char* kStatusFailed = "Failed";

// Field selectors of ReadItemData and WriteItemData: the whole record, the
// caption (the input file), or one sub-item by its place in the row.
enum TaskField : int {
    kFieldAll = -2,
    kFieldInputFile = -1,
    kFieldLength = 0,
    kFieldSize = 1,
    kFieldStatus = 2,
    kFieldOutputName = 3,
    kFieldOutputExt = 4,
    kFieldFullStart = 5,
    kFieldFullEnd = 6,
    kFieldCutLength = 7,
    kFieldCutStart = 8,
    kFieldCutEnd = 9,
};
inline constexpr int kSubItemCount = 10;

struct ltvItemData {
    std::string InputFile;      // caption
    std::string LengthText;     // sub-item 0, column "Length"
    std::string SizeText;       // sub-item 1, column "Size"
    std::string StatusText;     // sub-item 2, column "Status"
    std::string OutputName;     // sub-item 3
    std::string OutputExt;      // sub-item 4
    std::string FullStartText;  // sub-item 5
    std::string FullEndText;    // sub-item 6
    std::string CutLengthText;  // sub-item 7
    std::string CutStartText;   // sub-item 8
    std::string CutEndText;     // sub-item 9
    double LengthSec = 0;
    double FullStartSec = 0;
    double FullEndSec = 0;
    double CutLengthSec = 0;
    double CutStartSec = 0;
    double CutEndSec = 0;
};

// The whole record of a task. The length texts are the transcoder's own (the
// input's duration as printed); a cut point the user typed is written to the
// millisecond; the start of every input is "00:00:00.0".
ltvItemData RecordOf(const Task& task);

// Reads the fields the selector names from row `index` into `record`: -2 all,
// -1 the caption, 0..9 one sub-item (for 0, 5, 6, 7, 8, 9 also its seconds).
// Any other selector, or a row that does not exist, reads nothing.
void ReadItemData(const TaskList& tasks, int index, int selector, ltvItemData& record);
// Writes the fields the selector names from `record` into the task of row
// `index`: the texts of the input, size, status, output name and extension,
// and the seconds of the length and the cut (its length follows from its
// start and end). The full range's start and end are the input's and are
// not written.
void WriteItemData(TaskList& tasks, int index, int selector, const ltvItemData& record);

// The text field of a sub-item number (0..9).
std::string& SubItemField(ltvItemData& record, int subItem);
const std::string& SubItemField(const ltvItemData& record, int subItem);
