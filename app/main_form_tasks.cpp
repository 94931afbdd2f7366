// The main window's task list: ordering commands, adding inputs, drops and the
// per-task output settings.
#include <QDragEnterEvent>
#include <QDropEvent>

#include "app/main_form.h"

void TMainForm::ConnectTaskHandlers() {}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }

void TMainForm::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }

void TMainForm::dropEvent(QDropEvent* event) { event->ignore(); }
