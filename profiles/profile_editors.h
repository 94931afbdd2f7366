// The three parameter editors (Video, Audio, Advanced) of the main window and
// of the settings dialog, filled from a profile and read back by row name.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "profiles/catalogue.h"
#include "profiles/profile_format.h"

class QComboBox;
class TValueListEditor;

using ParameterEditors = std::array<TValueListEditor*, 3>;  // Video, Audio, Advanced

// Fills a profile list with the catalogue's display names, each keeping the
// file it was listed from; nothing is chosen afterwards.
void FillProfileList(QComboBox* list, const std::vector<ProfileEntry>& catalogue);

// The file of the profile chosen in a profile list (the file the catalogue
// listed); empty when nothing is chosen.
std::string ChosenProfilePath(const QComboBox* list);

// Replaces the editors' rows by the parameters: a pick list is read-only with
// its captions and shows the caption at Index; a free value shows its Caption
// text and is read-only as the profile says. A parameter without a group is
// left out. Each editor keeps its current row position, and takes 18 pixels a
// row (one empty row when it has none).
void FillParameterEditors(const ParameterEditors& editors,
                          const std::vector<ProfileParameter>& params);

// The editors' rows by group and name, for the argument assembly and for
// storing values into a profile.
ShownValueLookup ShownValues(const ParameterEditors& editors);
EditorRowLookup EditorRows(const ParameterEditors& editors);

// What the three editors hold (rows, values, row properties, current row),
// to be put back as it was.
struct EditorRowCopy {
    std::string key, value;
    bool readOnly = false;
    bool pickList = false;
    std::vector<std::string> captions;
};
struct EditorContent {
    std::vector<EditorRowCopy> rows;
    int currentRow = -1;
};
using EditorsContent = std::array<EditorContent, 3>;
EditorsContent CopyEditors(const ParameterEditors& editors);
void RestoreEditors(const ParameterEditors& editors, const EditorsContent& content);

// Each editor brings its row count up to date and repaints, its in-place
// editor too.
void RefreshEditors(std::initializer_list<TValueListEditor*> editors);
