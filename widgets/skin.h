// The program's look: one style and font for every window.
#pragma once

class QApplication;

void ApplySkin(QApplication& app);
