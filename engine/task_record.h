// One task: an input file with its length, frame size, status, output name and
// cut. The task list's rows are the only store of tasks; this record is the
// working copy through which a row is read and written.
#pragma once

#include <string>

// Status texts of a task.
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

// The rows of the task list as the record sees them: a caption and ten texts
// per row. The list view implements it; tests use VectorTaskRows.
class TaskRows {
public:
    virtual ~TaskRows() = default;
    virtual int RowCount() const = 0;
    virtual std::string Caption(int row) const = 0;
    virtual void SetCaption(int row, const std::string& text) = 0;
    virtual std::string SubItem(int row, int index) const = 0;
    virtual void SetSubItem(int row, int index, const std::string& text) = 0;
};

// Reads the fields the selector names from row `index` into `record`: -2 all,
// -1 the caption, 0..9 one sub-item (for 0, 5, 6, 7, 8, 9 also its seconds).
// Any other selector, or a row that does not exist, reads nothing.
void ReadItemData(const TaskRows& rows, int index, int selector, ltvItemData& record);
// Writes the fields the selector names from `record` into row `index`.
void WriteItemData(TaskRows& rows, int index, int selector, const ltvItemData& record);

// The text field of a sub-item number (0..9).
std::string& SubItemField(ltvItemData& record, int subItem);
const std::string& SubItemField(const ltvItemData& record, int subItem);
