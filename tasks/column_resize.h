// The task list's proportional column resize: a change of the list's width is
// spread over its four columns by fixed shares.
#pragma once

#include <array>

class ColumnResizer {
public:
    static constexpr int kColumns = 4;
    // "Input File", "Length", "Size", "Status"; they add up to 1.
    static constexpr std::array<double, kColumns> kShares{0.49, 0.17, 0.15, 0.19};
    // The list's width the column widths were laid out for.
    static constexpr int kInitialListWidth = 562;

    ColumnResizer();

    // The width a column should have. It follows every change of the list's
    // width and may go below 0 when the list shrinks a lot; the column then
    // shows Shown(), and the width comes back as the list grows again.
    int Wanted(int col) const;
    int Shown(int col) const;  // max(0, Wanted(col))
    int RememberedWidth() const { return remembered_; }

    // A width the column was given from outside (start-up, the user dragging
    // the header). Taken over unless it is just the shown form of the wanted
    // width (a wanted width below 0 shows as 0 and stays wanted).
    void ColumnSetTo(int col, int width);

    // The list's real width the columns are laid out for, taken without
    // changing a column: at start-up the widths set are meant for the list as
    // it is, whatever width the layout gave it.
    void StartAt(int listWidth) { remembered_ = listWidth; }

    // The list is now `listWidth` wide: d = listWidth - the remembered width,
    // which then becomes listWidth. With d = 0 nothing changes and false is
    // returned; otherwise each column, in order, becomes its width + d x its
    // share, rounded to the nearest integer with halves to the even one.
    bool ListResized(int listWidth);

private:
    std::array<int, kColumns> wanted_{260, 90, 80, 100};
    int remembered_ = kInitialListWidth;
};
