// Quillon's own picture: the window's icon, the About box's picture and the
// desktop's icons all come from one drawing, data/icons/quillon.svg, built
// into the program.
#pragma once

#include <QIcon>
#include <QPixmap>

// The picture at `size` x `size` pixels; a null pixmap if the drawing cannot
// be read (it is built in, so only a broken build gets there).
QPixmap AppPicture(int size);
// The window's icon, with the picture drawn at the common icon sizes.
QIcon AppIcon();
