// Moving the selected tasks of the list up or down by one place, and the
// order in which selected rows are removed. The rows are represented by their
// selection marks only; the caller exchanges the rows' contents as told.
#pragma once

#include <utility>
#include <vector>

// One exchange of two rows' complete contents: first the upper row, then the
// lower one.
using RowSwap = std::pair<int, int>;

// Move Up: visits rows 1 .. n-1 from the top; a row that is selected when it
// is visited exchanges its content with the row above it, which then is
// marked selected while the visited row is marked not selected. A block of
// adjacent selected rows therefore moves up as a block with its marks, and a
// selected first row stays where it is unless the row below moves over it
// (it then loses its mark: A, B selected gives B, A with only B selected).
// `selected` is updated; the exchanges are returned in the order they must
// be made.
std::vector<RowSwap> MoveSelectedUp(std::vector<bool>& selected);

// Move Down: the mirror image, visiting rows n-2 .. 0 from the bottom.
std::vector<RowSwap> MoveSelectedDown(std::vector<bool>& selected);

// The selected rows from the last to the first, so that deleting them in this
// order keeps the indices of the rows not yet visited valid.
std::vector<int> SelectedRowsFromEnd(const std::vector<bool>& selected);
