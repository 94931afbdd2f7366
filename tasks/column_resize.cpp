/*
 * Tracks a wanted width per column and spreads each change of the list's width over the columns by
 * fixed shares.
 */
#include "tasks/column_resize.h"

#include <algorithm>

#include "engine/text_util.h"

ColumnResizer::ColumnResizer() = default;

int ColumnResizer::Wanted(int col) const {
    return col >= 0 && col < kColumns ? wanted_[col] : 0;
}

int ColumnResizer::Shown(int col) const {
    return std::max(0, Wanted(col));
}

void ColumnResizer::ColumnSetTo(int col, int width) {
    if (col < 0 || col >= kColumns || width == Shown(col))
        return;
    wanted_[col] = width;
}

bool ColumnResizer::ListResized(int listWidth) {
    const int d = listWidth - remembered_;
    remembered_ = listWidth;
    if (d == 0)
        return false;
    for (int c = 0; c < kColumns; ++c)
        wanted_[c] = static_cast<int>(RoundHalfEvenToInt(wanted_[c] + d * kShares[c]));
    return true;
}
