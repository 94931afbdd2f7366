/*
 * Builds a modeless two-page settings dialog over the main window's preferences and profile files.
 * The constructor creates the General and Profiles pages and connects their controls, then fills
 * the profile list and General controls from the preferences. A non-spontaneous show reloads the
 * General page, disables the main window and snapshots the Profiles page. A non-spontaneous hide
 * enables the main window again. Unless btnOKClick set storedByOk_ just before closing, that hide
 * also restores the General page from the preferences and the Profiles page from the snapshot. OK
 * writes the preferences file before the in-memory preferences, then stores the editors into the
 * chosen profile file.
 */
#include "app/setting_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/guarded.h"
#include "app/main_form.h"
#include "engine/paths.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "prefs/newinifile.h"
#include "profiles/profile_editors.h"
#include "widgets/editor_group.h"
#include "widgets/panel.h"
#include "widgets/parameter_cell.h"
#include "widgets/value_list_editor.h"

// The pages are built before any connect because the connects reach widgets, such as sbtnBrowse
// and cmbProfile, that BuildGeneralPage and BuildProfilesPage create; with a null mainForm, prefs_
// stays null and the handlers below check for that.
TSettingForm::TSettingForm(TMainForm* mainForm)
    : QDialog(nullptr), mainForm_(mainForm), prefs_(mainForm ? &mainForm->Preferences : nullptr) {
    setObjectName(QStringLiteral("SettingForm"));
    setWindowTitle(QStringLiteral("Settings"));
    // Modeless: instead of a modal loop, FormShow disables the main window and hideEvent enables
    // it again.
    setModal(false);
    resize(420, 440);
    auto* v = new QVBoxLayout(this);
    pgcSetting = Named(new QTabWidget(this), "pgcSetting", QStringLiteral("Settings pages"));
    v->addWidget(pgcSetting, 1);
    // The build order fixes the tab indexes that ShowGeneralPage and ShowProfilePage use: General
    // is 0, Profiles is 1.
    BuildGeneralPage();
    BuildProfilesPage();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOK = Named(new QPushButton(QStringLiteral("&OK"), this), "btnOK", QStringLiteral("OK"));
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel",
                      QStringLiteral("Cancel"));
    btnDefault = Named(new QPushButton(QStringLiteral("&Load Default"), this), "btnDefault",
                       QStringLiteral("Load Default"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnDefault);
    v->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, Guarded(this, &TSettingForm::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, Guarded(this, &TSettingForm::btnCancelClick));
    connect(btnDefault, &QPushButton::clicked, this, Guarded(this, &TSettingForm::btnDefaultClick));
    connect(sbtnBrowse, &QToolButton::clicked, this, Guarded(this, &TSettingForm::sbtnBrowseClick));
    // activated is emitted only when the user picks an entry, so the setCurrentIndex calls in
    // FillProfileList, ShowProfilePage and RestoreOpeningState do not by themselves reload a
    // profile from its file.
    connect(cmbProfile, &QComboBox::activated, this,
            Guarded(this, &TSettingForm::cmbProfileChange));
    connect(btnSaveAs, &QPushButton::clicked, this, Guarded(this, &TSettingForm::btnSaveAsClick));
    ConnectEditorGroupFolding(panVideo, btnVideo, vleVideo);
    ConnectEditorGroupFolding(panAudio, btnAudio, vleAudio);
    ConnectEditorGroupFolding(panAdvanced, btnAdvanced, vleAdvanced);
    // Each of the three editors gets the same cell painter, and a mouse press in any one of them
    // refreshes all three.
    for (TValueListEditor* vle : {vleVideo, vleAudio, vleAdvanced}) {
        vle->OnDrawCell = DrawParameterCell;
        connect(vle, &TValueListEditor::MouseDown, this, [this] {
            RefreshEditors({vleVideo, vleAudio, vleAdvanced});
        });
    }
    // Runs last, when every control it fills exists and is connected.
    FormCreate();
}

void TSettingForm::FormCreate() {
    FillProfileList();
    if (prefs_)
        SetValues(*prefs_);
}

void TSettingForm::FillProfileList() {
    if (!mainForm_)
        return;
    // The choice is kept by text, since refilling may move or drop entries, and no selection is
    // kept as an empty string; the leading :: on the next line calls the free function, not this
    // member.
    const QString chosen = cmbProfile->currentIndex() < 0 ? QString() : cmbProfile->currentText();
    ::FillProfileList(cmbProfile, mainForm_->Catalogue);
    // Example: "Film" at index 2 before the refill and at index 3 after it is selected at 3; when
    // "Film" is gone, findText gives -1 and nothing is selected.
    cmbProfile->setCurrentIndex(chosen.isEmpty() ? -1 : cmbProfile->findText(chosen));
}

void TSettingForm::ShowGeneralPage() {
    // Showing first lets FormShow, reached through showEvent, load the preferences before the
    // General tab is brought forward.
    show();
    pgcSetting->setCurrentIndex(0);
}

void TSettingForm::ShowProfilePage(int profileIndex) {
    // show() comes first: FormShow, reached through showEvent, snapshots the page before the
    // chosen profile is loaded, and KeepOpeningState below then replaces that snapshot with the
    // loaded rows.
    show();
    pgcSetting->setCurrentIndex(1);
    // An index at or past the end of the list becomes -1, no selection.
    cmbProfile->setCurrentIndex(profileIndex < cmbProfile->count() ? profileIndex : -1);
    // What the page shows now is what the dialog opened with, even when the
    // profile cannot be read (the error goes to the report, the rows stay).
    try {
        cmbProfileChange();
    } catch (...) {
        KeepOpeningState();
        throw;
    }
    KeepOpeningState();
}

// Starts from a copy of base, so every field the General page has no control for passes through
// unchanged.
PreferencesInForce TSettingForm::Values(const PreferencesInForce& base) const {
    PreferencesInForce p = base;
    p.outputPath = edtOutputDir->text().toStdString();
    // The index follows the order of the entries added in BuildGeneralPage: 0 Auto, 1 Force Mode,
    // 2 Progressive Mode, and -1 with no selection.
    p.synMode = cmbSyn->currentIndex();
    p.autoOpenDir = chkOpenDir->isChecked();
    p.autoExit = chkExit->isChecked();
    p.autoTurnOff = chkTurnoff->isChecked();
    p.overwrite = rdbOverWrite->isChecked();
    p.simultaneous = spnSimultaneous->value();
    p.hardwareSessions = spnHardwareSessions->value();
    p.keepTaskList = chkKeepList->isChecked();
    // The item data is seconds, for example 300 for "5 min"; with no selection, base's length is
    // kept.
    if (cmbSegment->currentIndex() >= 0)
        p.segmentLength = cmbSegment->currentData().toInt();
    return p;
}

// Fills the General controls only; the Profiles page is left as it is.
void TSettingForm::SetValues(const PreferencesInForce& p) {
    edtOutputDir->setText(QString::fromStdString(p.outputPath));
    // An index outside the list leaves it without a selection.
    cmbSyn->setCurrentIndex(p.synMode >= 0 && p.synMode < cmbSyn->count() ? p.synMode : -1);
    chkOpenDir->setChecked(p.autoOpenDir);
    chkExit->setChecked(p.autoExit);
    chkTurnoff->setChecked(p.autoTurnOff);
    // The two radio buttons share one group box and are exclusive, so the one set to true carries
    // the choice.
    rdbOverWrite->setChecked(p.overwrite);
    rdbRename->setChecked(!p.overwrite);
    // QSpinBox clamps to its range: a stored 0 shows as 1, and an OK afterwards writes 1.
    spnSimultaneous->setValue(p.simultaneous);
    spnHardwareSessions->setValue(p.hardwareSessions);
    chkKeepList->setChecked(p.keepTaskList);
    // A length the list does not offer (written into the file by hand)
    // gets an entry of its own, so that OK keeps it.
    int at = cmbSegment->findData(p.segmentLength);
    if (at < 0) {
        cmbSegment->addItem(QStringLiteral("%1 s").arg(p.segmentLength), p.segmentLength);
        at = cmbSegment->count() - 1;
    }
    cmbSegment->setCurrentIndex(at);
}

// Without a main window or preferences the dialog only closes, and with storedByOk_ still false
// the hide puts both pages back.
void TSettingForm::btnOKClick() {
    if (!mainForm_ || !prefs_) {
        close();
        return;
    }
    // The file first: when it cannot be written, nothing changes and the
    // dialog stays open.
    // Only the values changed here are written, over the file as it is now:
    // another window's changes stay, and a damaged file is kept aside.
    const PreferencesInForce next = Values(*prefs_);
    // Receives both the preferences in force and the new values; if it throws, the lines after it
    // do not run, so neither *prefs_ nor storedByOk_ changes.
    SaveDialogPreferencesFile(mainForm_->PreferencesPath(), *prefs_, next);
    *prefs_ = next;
    // What the dialog wrote is what the window now holds as written.
    mainForm_->NoteDialogPreferencesSaved(next);
    mainForm_->ShowPreferences();
    // The profile page is stored whichever page shows.
    const std::string path = CurrentProfilePath();
    // A profile whose file is gone is not recreated here: SaveEditorsToProfile runs only for an
    // existing file.
    if (!path.empty() && FileExists(path))
        SaveEditorsToProfile(path);
    KeepOpeningState();  // stored: nothing to go back to
    // Example: preferences naming "Film" while "Film" is shown make the main window run its own
    // cmbProfileChange after the file was stored; with "Clip" shown it does not.
    const std::string shown =
        cmbProfile->currentIndex() < 0 ? std::string() : cmbProfile->currentText().toStdString();
    if (prefs_->profileName == shown)
        mainForm_->cmbProfileChange();
    // Set just before close so that hideEvent skips RestoreOpeningState; hideEvent clears it
    // again.
    storedByOk_ = true;
    close();
}

std::string TSettingForm::CurrentProfilePath() const {
    return ChosenProfilePath(cmbProfile);
}

// The path is checked here and again in LoadProfileIntoDialog; with no path or no file the editors
// keep their rows.
void TSettingForm::cmbProfileChange() {
    const std::string path = CurrentProfilePath();
    if (!path.empty() && FileExists(path))
        LoadProfileIntoDialog(path);
}

void TSettingForm::LoadProfileIntoDialog(const std::string& path) {
    if (!FileExists(path))
        return;
    auto ini = std::make_unique<TNewInifile>(path);
    const std::vector<ProfileParameter> params = WalkProfile(*ini);
    // All three editors are filled from the one parameter list, then refreshed together once they
    // all hold their rows.
    FillParameterEditors({vleVideo, vleAudio, vleAdvanced}, params);
    RefreshEditors({vleVideo, vleAudio, vleAdvanced});
    SaveAndFree(ini);
}

// Unlike LoadProfileIntoDialog, there is no existence check here: callers check the file first, or
// have just copied it to path.
void TSettingForm::SaveEditorsToProfile(const std::string& path) {
    auto ini = std::make_unique<TNewInifile>(path);
    StoreEditorValues(*ini, EditorRows({vleVideo, vleAudio, vleAdvanced}));
    SaveAndFree(ini);
}

void TSettingForm::btnSaveAsClick() {
    // The dialog starts in the profile folder of the user's own, so that the
    // copy joins the catalogue.
    const QString folder =
        mainForm_ ? QString::fromStdString(mainForm_->ProfileFolders.front()) : QString();
    const QString destination =
        Desktop().GetSaveFileName(this, SaveDialogFilter, SaveDialogDefaultExt, folder);
    // An empty result means the file dialog was cancelled.
    if (destination.isEmpty())
        return;
    // The catalogue is refreshed before the dialog's own list is refilled, since FillProfileList
    // reads mainForm_->Catalogue; the shown profile stays chosen by name.
    if (SaveProfileAs(CurrentProfilePath(), destination.toStdString()) && mainForm_) {
        // A copy saved into a profile folder joins both lists at once.
        mainForm_->RefreshCatalogue();
        FillProfileList();
    }
}

bool TSettingForm::SaveProfileAs(const std::string& source, const std::string& destination) {
    // With no chosen profile or a missing source, nothing is written and false comes back, so
    // btnSaveAsClick leaves both lists as they are.
    if (source.empty() || !FileExists(source))
        return false;
    if (SameFile(source, destination)) {
        // Saving a profile as itself is saving it.
        SaveEditorsToProfile(source);
        return true;
    }
    std::string error;
    if (!CopyFileReplacing(source, destination, error)) {
        // The dialog's values are meant for a copy of the source only.
        Desktop().MessageBox(
            this,
            QStringLiteral("The profile cannot be saved as \"%1\". %2")
                .arg(QString::fromStdString(destination), QString::fromStdString(error)),
            QStringLiteral("Save as"), MsgIcon::Warning, MsgButtons::OK);
        return false;
    }
    // The copy is made first and the editors are written into it afterwards, so the source file
    // keeps its own values.
    SaveEditorsToProfile(destination);
    return true;
}

void TSettingForm::btnCancelClick() {
    close();  // the closing puts both pages back
}

void TSettingForm::btnDefaultClick() {
    // Nothing is read unless the answer is Yes.
    if (Desktop().MessageBox(this, QStringLiteral("Are you sure to load the default preferences?"),
                             QStringLiteral("Load Default"), MsgIcon::Question,
                             MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // prefs_ is set only from a main window, so this check also covers the *prefs_ used below.
    if (!mainForm_)
        return;
    auto ini = std::make_unique<TNewInifile>(mainForm_->PreferencesPath());
    // The values now shown are the starting point handed to ReadDialogPreferences together with
    // the default section.
    PreferencesInForce defaults = Values(*prefs_);
    ReadDialogPreferences(*ini, kDefaultSection, mainForm_->DefaultOutputDir, defaults);
    SaveAndFree(ini);
    // Only the controls change; the file and the preferences in force change on OK, and a Cancel
    // puts the shown values back.
    SetValues(defaults);
}

void TSettingForm::sbtnBrowseClick() {
    const QString folder =
        Desktop().BrowseForFolder(this, QStringLiteral("Select the output directory."), QString());
    // An empty folder means the browse was cancelled; the chosen folder goes through AddBackslash
    // before it is shown.
    if (!folder.isEmpty())
        edtOutputDir->setText(QString::fromStdString(AddBackslash(folder.toStdString())));
}

// Builds tab 0; the controls it creates are the ones Values reads and SetValues fills.
void TSettingForm::BuildGeneralPage() {
    TabSheet1 = Named(new QWidget(), "TabSheet1", QStringLiteral("General"));
    pgcSetting->addTab(TabSheet1, QStringLiteral("     General     "));
    auto* v = new QVBoxLayout(TabSheet1);

    labOutputDir = Named(new QLabel(QStringLiteral("Default Output Path:"), TabSheet1),
                         "labOutputDir", QStringLiteral("Default Output Path:"));
    v->addWidget(labOutputDir);
    auto* row = new QHBoxLayout();
    edtOutputDir =
        Named(new QLineEdit(TabSheet1), "edtOutputDir", QStringLiteral("Default Output Path"));
    labOutputDir->setBuddy(edtOutputDir);
    sbtnBrowse = Named(new QToolButton(TabSheet1), "sbtnBrowse",
                       QStringLiteral("Browse for the default output path"));
    sbtnBrowse->setText(QStringLiteral("..."));
    row->addWidget(edtOutputDir, 1);
    row->addWidget(sbtnBrowse);
    v->addLayout(row);

    labSyn = Named(new QLabel(QStringLiteral("Synchronization Mode:"), TabSheet1), "labSyn",
                   QStringLiteral("Synchronization Mode:"));
    v->addWidget(labSyn);
    cmbSyn = Named(new QComboBox(TabSheet1), "cmbSyn", QStringLiteral("Synchronization Mode"));
    cmbSyn->addItems(
        {QStringLiteral("Auto"), QStringLiteral("Force Mode"), QStringLiteral("Progressive Mode")});
    labSyn->setBuddy(cmbSyn);
    v->addWidget(cmbSyn);

    // How many tasks of a run convert at once.
    auto* simultaneous = new QHBoxLayout();
    labSimultaneous = Named(new QLabel(QStringLiteral("Simultaneous conversions:"), TabSheet1),
                            "labSimultaneous", QStringLiteral("Simultaneous conversions:"));
    spnSimultaneous = Named(new QSpinBox(TabSheet1), "spnSimultaneous",
                            QStringLiteral("Simultaneous conversions"));
    // The range keeps the count between 1 and kMaxSimultaneous, the same bound the tooltip states.
    spnSimultaneous->setRange(1, kMaxSimultaneous);
    spnSimultaneous->setToolTip(
        QStringLiteral("How many tasks are converted at the same time (1 to %1)").arg(kMaxSimultaneous));
    labSimultaneous->setBuddy(spnSimultaneous);
    simultaneous->addWidget(labSimultaneous);
    simultaneous->addWidget(spnSimultaneous);
    labHardwareSessions = Named(new QLabel(QStringLiteral("Hardware sessions:"), TabSheet1),
                                "labHardwareSessions", QStringLiteral("Hardware sessions:"));
    spnHardwareSessions = Named(new QSpinBox(TabSheet1), "spnHardwareSessions",
                                QStringLiteral("Hardware sessions"));
    // It has the same upper bound as the simultaneous count, not the count chosen there.
    spnHardwareSessions->setRange(1, kMaxSimultaneous);
    spnHardwareSessions->setToolTip(
        QStringLiteral("Of those, how many may use one hardware encoder (NVENC, Quick Sync, "
                       "VA-API) at the same time: most devices take one or two"));
    labHardwareSessions->setBuddy(spnHardwareSessions);
    simultaneous->addSpacing(12);
    simultaneous->addWidget(labHardwareSessions);
    simultaneous->addWidget(spnHardwareSessions);
    simultaneous->addStretch(1);
    v->addLayout(simultaneous);
    // Below: how a long task is cut into pieces converted at once.
    labSegment = Named(new QLabel(QStringLiteral("Segment length:"), TabSheet1), "labSegment",
                       QStringLiteral("Segment length:"));
    cmbSegment = Named(new QComboBox(TabSheet1), "cmbSegment", QStringLiteral("Segment length"));
    // Item data, not text, is what Values stores and SetValues looks up: Auto carries
    // kSegmentLengthAuto, Off carries 0, and each minute entry carries its seconds, from 60 for 1
    // min up to 600 for 10 min.
    cmbSegment->addItem(QStringLiteral("Auto"), kSegmentLengthAuto);
    cmbSegment->addItem(QStringLiteral("Off"), 0);
    for (const int minutes : {1, 2, 5, 10})
        cmbSegment->addItem(QStringLiteral("%1 min").arg(minutes), minutes * 60);
    cmbSegment->setToolTip(QStringLiteral(
        "A long file is cut at keyframes into pieces of this length, converted at the same "
        "time in the free slots and joined (Auto: files over 2 minutes, about two pieces per "
        "slot, none under 30 s; Off: every file whole)"));
    labSegment->setBuddy(cmbSegment);
    auto* segment = new QHBoxLayout();
    segment->addWidget(labSegment);
    segment->addWidget(cmbSegment);
    segment->addStretch(1);
    v->addLayout(segment);

    // Captures v by reference, so each check box is appended to the page's layout in call order;
    // the accessible name drops the trailing space of the first caption.
    auto check = [&](const char* name, const QString& caption) {
        auto* c = Named(new QCheckBox(caption, TabSheet1), name, caption.trimmed());
        v->addWidget(c);
        return c;
    };
    chkOpenDir = check("chkOpenDir",
                       QStringLiteral("Open the output directory when the task is completed. "));
    chkExit = check("chkExit", QStringLiteral("Exit the program when the task is completed."));
    chkTurnoff =
        check("chkTurnoff", QStringLiteral("Turn off the computer when the task is completed."));
    chkKeepList = check("chkKeepList", QStringLiteral("Keep the task list between sessions"));
    chkKeepList->setToolTip(
        QStringLiteral("The list, with what is done, comes back at the next start. After a "
                       "crash it is offered whatever this says."));

    gpbOverWrite = Named(new QGroupBox(QStringLiteral("Output File Overwrite"), TabSheet1),
                         "gpbOverWrite", QStringLiteral("Output File Overwrite"));
    auto* g = new QVBoxLayout(gpbOverWrite);
    rdbOverWrite = Named(new QRadioButton(QStringLiteral("Overwrite"), gpbOverWrite),
                         "rdbOverWrite", QStringLiteral("Overwrite"));
    rdbRename =
        Named(new QRadioButton(QStringLiteral("Not overwrite (Rename to <Filename> + Index"),
                               gpbOverWrite),
              "rdbRename", QStringLiteral("Not overwrite (Rename to <Filename> + Index"));
    // Overwrite is the choice until SetValues sets the stored one.
    rdbOverWrite->setChecked(true);
    g->addWidget(rdbOverWrite);
    g->addWidget(rdbRename);
    v->addWidget(gpbOverWrite);
    v->addStretch(1);
}

// Builds tab 1: the profile chooser with Save as, above the three editor groups in one scroll
// area.
void TSettingForm::BuildProfilesPage() {
    TabSheet2 = Named(new QWidget(), "TabSheet2", QStringLiteral("Profiles"));
    pgcSetting->addTab(TabSheet2, QStringLiteral("     Profiles     "));
    auto* v = new QVBoxLayout(TabSheet2);
    auto* row = new QHBoxLayout();
    cmbProfile = Named(new QComboBox(TabSheet2), "cmbProfile", QStringLiteral("Profile"));
    // Not editable, so findText in FillProfileList and RestoreOpeningState matches only entries of
    // the list.
    cmbProfile->setEditable(false);
    btnSaveAs = Named(new QPushButton(QStringLiteral("&Save as..."), TabSheet2), "btnSaveAs",
                      QStringLiteral("Save as..."));
    row->addWidget(cmbProfile, 1);
    row->addWidget(btnSaveAs);
    v->addLayout(row);

    ScrollBox1 = Named(new QScrollArea(TabSheet2), "ScrollBox1", QStringLiteral("Profile values"));
    // Resizable, so the stacked groups take the scroll area's width.
    ScrollBox1->setWidgetResizable(true);
    // Takes no parent here; setWidget below hands it to the scroll area.
    auto* stack = new QWidget();
    auto* s = new QVBoxLayout(stack);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(0);
    ScrollBox1->setWidget(stack);
    v->addWidget(ScrollBox1, 1);

    AddEditorGroup(stack, s, QStringLiteral("Video"), 160, panVideo, btnVideo, vleVideo);
    AddEditorGroup(stack, s, QStringLiteral("Audio"), 160, panAudio, btnAudio, vleAudio);
    AddEditorGroup(stack, s, QStringLiteral("Advanced"), 160, panAdvanced, btnAdvanced,
                   vleAdvanced);
    // The stretch keeps the groups at the top when they are shorter than the view.
    s->addStretch(1);
}

void TSettingForm::FormShow() {
    // Without a main window, no values are loaded and no snapshot is taken.
    if (!mainForm_)
        return;
    mainForm_->setEnabled(false);
    // The General page is reloaded from the preferences in force on each showing, so changes made
    // to them while the dialog was hidden appear.
    if (prefs_)
        SetValues(*prefs_);
    storedByOk_ = false;
    // The Profiles page as it now stands becomes the state a Cancel returns to; the General page
    // needs no snapshot, being restored from the preferences.
    KeepOpeningState();
}

void TSettingForm::KeepOpeningState() {
    // Stored by name, so a list refilled after a Save as still finds the profile; no selection is
    // kept as an empty name.
    openingProfile_ = cmbProfile->currentIndex() < 0 ? QString() : cmbProfile->currentText();
    openingEditors_ = CopyEditors({vleVideo, vleAudio, vleAdvanced});
}

// The General page comes from the preferences in force rather than from a copy, matching how
// FormShow filled it.
void TSettingForm::RestoreOpeningState() {
    if (prefs_)
        SetValues(*prefs_);
    // A name no longer in the list gives -1 and no selection; being programmatic, this does not
    // emit activated, so no file is read.
    cmbProfile->setCurrentIndex(openingProfile_.isEmpty() ? -1
                                                          : cmbProfile->findText(openingProfile_));
    // The editors' rows come from the copy KeepOpeningState made, not from the profile file.
    RestoreEditors({vleVideo, vleAudio, vleAdvanced}, openingEditors_);
}

void TSettingForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example restoring the window, and must
    // not reload the values being edited.
    if (!event->spontaneous())
        FormShow();
    // The keyboard comes here (Escape closes the dialog), also where no
    // window manager hands it the focus.
    activateWindow();
}

void TSettingForm::hideEvent(QHideEvent* event) {
    // A closing by the system (minimising) is no closing.
    if (!event->spontaneous()) {
        // The flag is cleared on each non-spontaneous hide, so the next closing is not taken for
        // OK's.
        if (!storedByOk_)
            RestoreOpeningState();
        storedByOk_ = false;
        if (mainForm_)
            mainForm_->setEnabled(true);
    }
    QDialog::hideEvent(event);
}
