// The toolbar's 48 x 48 pictures, drawn rather than shipped as files. The
// greyed set for disabled buttons comes from QIcon's disabled mode.
#pragma once

#include <QIcon>

enum class ToolbarGlyph {
    AddFile,
    AddDir,
    Up,
    Down,
    Remove,
    Clear,
    Start,
    Stop,
    Settings,
    About,
    Help
};

QIcon ToolbarIcon(ToolbarGlyph glyph);
