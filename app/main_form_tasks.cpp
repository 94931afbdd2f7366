// The main window's task list: ordering commands, adding inputs, drops and the
// per-task output settings.
#include "app/main_form.h"

void TMainForm::ConnectTaskHandlers() {}
