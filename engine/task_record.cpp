/*
 * Converts between a Task and the ltvItemData record a list row shows. RecordOf formats every text
 * and seconds field from the task, and ReadItemData copies the selected part of that record out.
 * WriteItemData routes the selected fields back through TaskList::Edit, so the list re-indexes the
 * task and tells its observers. Sub-items are addressed by number through SubItemField, and
 * SecondsField gives the seconds of the sub-items that hold a time.
 */
#include "engine/task_record.h"

#include "engine/probe.h"
#include "engine/task_list.h"
#include "engine/text_util.h"
#include "engine/time_text.h"

std::string& SubItemField(ltvItemData& r, int subItem) {
    // Any number outside 0..8, not only 9, lands on CutEndText, so callers check the range first.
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
    // Reuses the one switch and hands back the field as const.
    return SubItemField(const_cast<ltvItemData&>(r), subItem);
}

ltvItemData RecordOf(const Task& t) {
    ltvItemData r;
    r.InputFile = t.input;
    r.LengthText = t.probe.lengthText;
    r.LengthSec = t.probe.length;
    r.SizeText = SizeText(t.probe);
    // A pending task shows no status text.
    r.StatusText = t.pending ? "" : StatusText(t.status);
    r.OutputName = t.outputName;
    r.OutputExt = t.outputExt;
    r.FullStartText = kProbeStartText;
    r.FullStartSec = 0;
    r.FullEndText = t.probe.lengthText;
    r.FullEndSec = t.probe.length;
    // A cut at 0 shows the probe's start text. A cut end equal to the length shows the
    // transcoder's own length text, so for a 60-second input cut from 12.5 to 60, only the start
    // is formatted.
    r.CutStartText = t.cutStart == 0 ? std::string(kProbeStartText) : FormatCutSeconds(t.cutStart);
    r.CutStartSec = t.cutStart;
    r.CutEndText = t.cutEnd == t.probe.length ? t.probe.lengthText : FormatCutSeconds(t.cutEnd);
    r.CutEndSec = t.cutEnd;
    r.CutLengthText = t.Uncut() ? t.probe.lengthText : FormatCutSeconds(t.cutEnd - t.cutStart);
    r.CutLengthSec = t.CutLength();
    return r;
}

namespace {

// The seconds field that goes with a sub-item, or null for 1 to 4.
double* SecondsField(ltvItemData& r, int subItem) {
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

void CopySubItem(const ltvItemData& from, int subItem, ltvItemData& to) {
    // Time sub-items carry their seconds along with their text.
    SubItemField(to, subItem) = SubItemField(from, subItem);
    if (double* secs = SecondsField(to, subItem))
        *secs = *SecondsField(const_cast<ltvItemData&>(from), subItem);
}

void WriteField(Task& t, int subItem, const ltvItemData& r) {
    switch (subItem) {
        case kFieldLength:
            t.probe.lengthText = r.LengthText;
            t.probe.length = r.LengthSec;
            break;
        case kFieldSize: {
            // The size text is parsed with empty other facts, and only width and height are taken
            // from it.
            const ProbedFacts size = FactsOf({}, r.SizeText);
            t.probe.width = size.width;
            t.probe.height = size.height;
            break;
        }
        case kFieldStatus:
            StatusFromText(r.StatusText, t.status);
            break;
        case kFieldOutputName:
            t.outputName = r.OutputName;
            break;
        case kFieldOutputExt:
            t.outputExt = r.OutputExt;
            break;
        // Cut points take the record's seconds; their texts are ignored.
        case kFieldCutStart:
            t.cutStart = r.CutStartSec;
            break;
        case kFieldCutEnd:
            t.cutEnd = r.CutEndSec;
            break;
        default:  // the full range is the input's; the cut's length follows from the cut
            break;
    }
}

}  // namespace

void ReadItemData(const TaskList& tasks, int index, int selector, ltvItemData& record) {
    if (!tasks.Valid(index))
        return;
    if (selector != kFieldAll && selector != kFieldInputFile &&
        (selector < 0 || selector >= kSubItemCount))
        return;
    // The whole record is built even for one field; fields not selected keep the caller's values.
    const ltvItemData all = RecordOf(tasks.At(index));
    if (selector == kFieldAll) {
        record = all;
    } else if (selector == kFieldInputFile) {
        record.InputFile = all.InputFile;
    } else {
        CopySubItem(all, selector, record);
    }
}

void WriteItemData(TaskList& tasks, int index, int selector, const ltvItemData& record) {
    if (!tasks.Valid(index))
        return;
    if (selector == kFieldAll) {
        tasks.Edit(index, [&](Task& t) {
            // The identity is looked up again only when the input actually changed.
            if (t.input != record.InputFile) {
                t.input = record.InputFile;
                t.hasIdentity = IdentityOf(t.input, t.identity);
            }
            // Sub-items 5, 6 and 7 reach WriteField's default and change nothing.
            for (int i = 0; i < kSubItemCount; ++i)
                WriteField(t, i, record);
        });
    } else if (selector == kFieldInputFile) {
        tasks.Edit(index, [&](Task& t) {
            t.input = record.InputFile;
            t.hasIdentity = IdentityOf(t.input, t.identity);
        });
    } else if (selector >= 0 && selector < kSubItemCount) {
        tasks.Edit(index, [&](Task& t) { WriteField(t, selector, record); });
    }
}
