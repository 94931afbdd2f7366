// The cell colours of the parameter editors and of the per-task output
// editor. As painted on the real editors: profile_editors_test.
#include "widgets/parameter_cell.h"

#include <gtest/gtest.h>

#include "widgets/value_list_editor.h"

namespace {

// Checks the text and background colours that DrawParameterCell and DrawOutputCell give a
// TValueListEditor cell, starting each time from DefaultCellStyle on a fixed palette. Fill builds
// four rows that differ in being read-only and in having a pick list. CheckTable makes each case's
// row current, runs it through one drawing function and compares only the rgb values of both
// colours. A separate test checks that a row without item properties keeps its default style
// exactly.
const QColor kBase(255, 255, 255);
const QColor kText(0, 0, 0);
const QColor kButton(212, 208, 200);
const QColor kButtonText(1, 2, 3);
const QColor kHighlight(10, 36, 106);
const QColor kHighlightText(255, 255, 254);
const QColor kSilver(192, 192, 192);
const QColor kBlue(49, 106, 197);
// Same rgb as kText, so the rgb comparison cannot tell the two apart; kSilver, kBlue and kBlack
// are colours the palette below does not set.
const QColor kBlack(0, 0, 0);

// Every role gets a distinct colour, so each expected colour in the tables can be traced to one
// role; ButtonText is deliberately not black, unlike Text.
QPalette TestPalette() {
    QPalette p;
    p.setColor(QPalette::Base, kBase);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Button, kButton);
    p.setColor(QPalette::ButtonText, kButtonText);
    p.setColor(QPalette::Highlight, kHighlight);
    p.setColor(QPalette::HighlightedText, kHighlightText);
    return p;
}

// Rows: 0 free value, 1 read-only free value, 2 pick list (read-only), 3 pick
// list not read-only.
void Fill(TValueListEditor& vle) {
    vle.InsertRow("Bitrate", "768");
    vle.InsertRow("Codec", "mpeg4");
    vle.ItemProps(1)->ReadOnly = true;
    vle.InsertRow("Video Size", "640x480");
    vle.ItemProps(2)->ReadOnly = true;
    vle.ItemProps(2)->EditStyle = TEditStyle::esPickList;
    vle.ItemProps(2)->PickList = {"320x240", "640x480"};
    vle.InsertRow("Channels", "2");
    vle.ItemProps(3)->EditStyle = TEditStyle::esPickList;
    vle.ItemProps(3)->PickList = {"1", "2"};
}

using DrawFn = void (*)(TValueListEditor&, int, int, bool, bool, TValueListEditor::CellStyle&);

// One row of a colour table: which row is made current, which cell is drawn, whether the editor
// has focus, and the colours expected after drawing.
struct ColourCase {
    const char* name;
    int currentRow;
    int row, col;
    bool hasFocus;
    QColor text, background;
};

void CheckTable(DrawFn draw, const std::vector<ColourCase>& cases) {
    TValueListEditor vle;
    vle.setPalette(TestPalette());
    Fill(vle);
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        vle.SetCurrentRow(c.currentRow);
        // Only the value column (col 1) of the current row counts as current, so a name cell is
        // always drawn with isCurrent false, and currentRow -1 makes no cell current.
        const bool isCurrent = c.row == c.currentRow && c.col == 1;
        TValueListEditor::CellStyle style = vle.DefaultCellStyle(c.row, c.col, isCurrent);
        draw(vle, c.row, c.col, isCurrent, c.hasFocus, style);
        // rgb() drops alpha, so a colour that differs only in transparency still passes.
        EXPECT_EQ(style.text.rgb(), c.text.rgb());
        EXPECT_EQ(style.background.rgb(), c.background.rgb());
    }
}

TEST(DrawParameterCell, ColourTable) {
    // The rows are the four from Fill; for example "name of current row, focused" makes row 2
    // current and draws its name cell with focus, expecting button text on kBlue, while the same
    // cell without focus expects black on base.
    CheckTable(&DrawParameterCell,
               {
                   {"read-only free value is silver", 0, 1, 1, true, kSilver, kBase},
                   {"pick list is never silver", 0, 2, 1, false, kText, kBase},
                   {"editable pick list", 0, 3, 1, false, kText, kBase},
                   {"current free value: no highlight", 0, 0, 1, true, kBlack, kBase},
                   {"current read-only free value stays silver", 1, 1, 1, true, kSilver, kBase},
                   {"current pick list: black", 2, 2, 1, false, kBlack, kBase},
                   {"name of current row, focused: blue", 2, 2, 0, true, kButtonText, kBlue},
                   {"name of current row, not focused", 2, 2, 0, false, kBlack, kBase},
                   {"name of read-only current row, not focused", 1, 1, 0, false, kBlack, kBase},
                   {"name of another row: fixed look", 2, 0, 0, true, kButtonText, kButton},
                   {"no current row", -1, 0, 0, true, kButtonText, kButton},
               });
}

TEST(DrawParameterCell, RowWithoutPropertiesIsNotGreyed) {
    TValueListEditor vle;  // empty: one row without properties
    vle.setPalette(TestPalette());
    for (int col : {0, 1}) {
        // The style DefaultCellStyle returns is kept as the reference; with focus and in both
        // columns, DrawParameterCell must leave both its colours as they were.
        TValueListEditor::CellStyle style = vle.DefaultCellStyle(0, col, false);
        const TValueListEditor::CellStyle before = style;
        DrawParameterCell(vle, 0, col, false, true, style);
        EXPECT_EQ(style.text, before.text);
        EXPECT_EQ(style.background, before.background);
    }
}

TEST(DrawOutputCell, ColourTable) {
    // Unlike DrawParameterCell, a read-only value in another row keeps the palette's Text colour
    // instead of turning silver.
    CheckTable(&DrawOutputCell,
               {
                   {"read-only value of another row: not greyed", 0, 1, 1, true, kText, kBase},
                   {"current value: black on window", 0, 0, 1, true, kBlack, kBase},
                   {"current value, not focused", 0, 0, 1, false, kBlack, kBase},
                   {"name of current row, focused: blue", 0, 0, 0, true, kButtonText, kBlue},
                   {"name of current row, not focused", 0, 0, 0, false, kBlack, kBase},
                   {"name of another row", 0, 2, 0, true, kButtonText, kButton},
               });
}

}  // namespace
