// The main window's profile side: the profile list, the parameter editors,
// the custom size dialog and the switches of a run.
#include "app/main_form.h"

void TMainForm::ConnectProfileHandlers() {}

bool TMainForm::PrepareProfileArguments() {
    ProfileArguments.clear();
    return true;
}
