#include "engine/task_record.h"

#include "engine/time_text.h"

std::string& SubItemField(ltvItemData& r, int subItem) {
    switch (subItem) {
        case 0:
            return r.LengthText;
        case 1:
            return r.SizeText;
        case 2:
            return r.StatusText;
        case 3:
            return r.OutputName;
        case 4:
            return r.OutputExt;
        case 5:
            return r.FullStartText;
        case 6:
            return r.FullEndText;
        case 7:
            return r.CutLengthText;
        case 8:
            return r.CutStartText;
        default:
            return r.CutEndText;
    }
}

const std::string& SubItemField(const ltvItemData& r, int subItem) {
    return SubItemField(const_cast<ltvItemData&>(r), subItem);
}

// The seconds field that goes with a sub-item, or null for 1 to 4.
static double* SecondsField(ltvItemData& r, int subItem) {
    switch (subItem) {
        case 0:
            return &r.LengthSec;
        case 5:
            return &r.FullStartSec;
        case 6:
            return &r.FullEndSec;
        case 7:
            return &r.CutLengthSec;
        case 8:
            return &r.CutStartSec;
        case 9:
            return &r.CutEndSec;
        default:
            return nullptr;
    }
}

static void ReadSubItem(const TaskRows& rows, int index, int subItem, ltvItemData& r) {
    std::string& field = SubItemField(r, subItem);
    field = rows.SubItem(index, subItem);
    if (double* secs = SecondsField(r, subItem))
        *secs = ParseTimeText(field);
}

void ReadItemData(const TaskRows& rows, int index, int selector, ltvItemData& record) {
    if (index < 0 || index >= rows.RowCount())
        return;
    if (selector == kFieldAll) {
        record.InputFile = rows.Caption(index);
        for (int i = 0; i < kSubItemCount; ++i)
            ReadSubItem(rows, index, i, record);
    } else if (selector == kFieldInputFile) {
        record.InputFile = rows.Caption(index);
    } else if (selector >= 0 && selector < kSubItemCount) {
        ReadSubItem(rows, index, selector, record);
    }
}

void WriteItemData(TaskRows& rows, int index, int selector, const ltvItemData& record) {
    if (index < 0 || index >= rows.RowCount())
        return;
    if (selector == kFieldAll) {
        rows.SetCaption(index, record.InputFile);
        for (int i = 0; i < kSubItemCount; ++i)
            rows.SetSubItem(index, i, SubItemField(record, i));
    } else if (selector == kFieldInputFile) {
        rows.SetCaption(index, record.InputFile);
    } else if (selector >= 0 && selector < kSubItemCount) {
        rows.SetSubItem(index, selector, SubItemField(record, selector));
    }
}
