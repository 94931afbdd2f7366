// The three parameter editors (Video, Audio, Advanced) of the main window and
// of the settings dialog, filled from a profile and read back by row name.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "profiles/profile_format.h"

class QComboBox;
class TValueListEditor;

using ParameterEditors = std::array<TValueListEditor*, 3>;  // Video, Audio, Advanced

// The file of the profile chosen in a profile list: the path rebuilt from its
// display name, or, when no file is there, the file the catalogue listed (kept
// as the item's data: an extension in capitals on a system that tells letter
// cases apart). Empty when nothing is chosen.
std::string ChosenProfilePath(const std::string& appDir, const QComboBox* list);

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

// Each editor brings its row count up to date and repaints, its in-place
// editor too.
void RefreshEditors(std::initializer_list<TValueListEditor*> editors);
