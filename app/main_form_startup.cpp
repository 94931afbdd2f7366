// Start-up of the main window: the program-wide paths, the caption, the
// accepted input extensions, the profile list and the command-line inputs;
// and the window's show, close and resize handling.
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/main_form.h"
#include "engine/batch_run.h"
#include "engine/output_claims.h"
#include "engine/paths.h"
#include "engine/run_clock.h"
#include "engine/text_util.h"
#include "engine/time_text.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/path_delim.h"
#include "prefs/config_location.h"
#include "prefs/newinifile.h"
#include "prefs/preferences.h"
#include "prefs/program_setup.h"
#include "profiles/catalogue.h"
#include "tasks/column_resize.h"
#include "tasks/input_listing.h"
#include "tasks/named_inputs.h"
#include "widgets/adv_list_view.h"
#include "widgets/guarded.h"
#include "widgets/panel.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TMainForm::TMainForm(const StartupInfo& info, QWidget* parent) : QWidget(parent) {
    BuildControls();
    ConnectHandlers();
    FormCreate(info);
}

void TMainForm::ConnectHandlers() {
    connect(tbtnStart, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnStartClick));
    connect(tbtnStop, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnStopClick));
    ConnectProfileHandlers();
    ConnectTaskHandlers();
    ConnectCommandHandlers();
    ConnectPreviewHandlers();
    ConnectJournalHandlers();
}

TMainForm::~TMainForm() {
    // The edit loses the focus as the window goes: nothing of the window may
    // be reached by then.
    edtOutputdir->disconnect(this);
    // Hidden while the task list is still there: the list's view lays out
    // its rows as it hides, and QWidget's destructor comes after the list.
    hide();
    // A window that goes without its close (the program's end after a
    // close that was refused, a test) has ended normally all the same.
    CloseJournal();
}

void TMainForm::SetForms(TProcessForm* process, TAboutForm* about, TSettingForm* setting,
                         TSizeForm* size) {
    processForm_ = process;
    aboutForm_ = about;
    settingForm_ = setting;
    sizeForm_ = size;
    ConnectSizeForm();
}

void TMainForm::ReadItemData(int index, int selector, ltvItemData& record) const {
    ::ReadItemData(Tasks, index, selector, record);
}

void TMainForm::WriteItemData(int index, int selector, ltvItemData record) {
    ::WriteItemData(Tasks, index, selector, record);
}

void TMainForm::FormCreate(const StartupInfo& info) {
    // 1, 2: the program's own folder and the transcoder in it; where
    // preferences and saved profiles live (as quillon-cli reads them); the
    // version text. The preferences themselves are read at the first showing.
    SetupOptions options;
    options.appDirReadOnly = info.appDirReadOnly;
    journalWanted_ = info.journal;
    profileChecksWanted_ = info.profileChecks;
    forecastsWanted_ = info.forecasts;
    options.readPreferences = false;
    const ProgramSetup setup = ReadProgramSetup(info.appDir.toStdString(), options);
    AppDir = setup.appDir;
    TranscoderPath = setup.transcoderPath;
    // 3
    ltvTask->SetHeaderColor(QColor(243, 243, 243));

    // A configuration folder that cannot be made is reported; the program
    // goes on reading what it can.
    ConfigDir = setup.location.configDir;
    DefaultOutputDir = setup.location.defaultOutputDir;
    Preferences.outputPath = DefaultOutputDir;
    edtOutputdir->setText(Q(DefaultOutputDir));
    ProfileFolders = setup.location.profileFolders;
    if (!setup.locationProblem.empty())
        Desktop().MessageBox(this, Q(setup.locationProblem), QStringLiteral("Quillon"),
                             MsgIcon::Warning, MsgButtons::OK);

    // 4: the version text belongs to the installed program: it is read from
    // the preferences file shipped beside it. An unreadable file is reported
    // and the program goes on with the default.
    VersionText = setup.versionText;
    if (!setup.versionProblem.empty())
        Desktop().MessageBox(this, Q(setup.versionProblem), QStringLiteral("Quillon"),
                             MsgIcon::Error, MsgButtons::OK);

    // 5, 6
    AppTitle = "Quillon";
    HelpFile =
        ChooseHelpFile(AppDir, kHelpFileName, [](const std::string& f) { return FileExists(f); });
    QCoreApplication::setApplicationName(Q(AppTitle));
    setWindowTitle(Q(AppTitle + " V" + VersionText));

    // 8, 9: accepted inputs, the folder mask and the open dialog's filter.
    InputExtensions = InputExtensionList();
    InputMask = InputMaskOf(InputExtensions);
    std::string filter;
    for (const auto& ext : InputExtensions) {
        std::string upper = ext.substr(1);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        filter += upper + " Files (*" + ext + ")|*" + ext + "|";
    }
    OpenDialogFilter = Q("All Support Files(" + InputMask + ")|" + InputMask + "|" + filter +
                         "All Files (*.*)|*.*");

    // 10: the profile catalogue; the selection comes with the preferences, so
    // filling the list loads nothing.
    RefreshCatalogue();

    // 11, 12: inputs named on the command line; they are added once the
    // window is on screen.
    std::vector<std::string> args = info.argBytes;
    if (args.empty())
        for (const QString& a : info.args)
            args.push_back(QFile::encodeName(a).toStdString());
    ReadCommandLine(args);

    // 13: files and folders may be dropped on the window.
    setAcceptDrops(true);

    // 14: the progress face shows only during a run.
    panBottomCenter->resize(607, panBottomCenter->height());
    panBottomLeft->resize(607, panBottomLeft->height());
    panBottomLeft->hide();

    // 15
    ltvTask->SetColumnWidthAt(0, 260);
    ltvTask->SetColumnWidthAt(1, 90);
    ltvTask->SetColumnWidthAt(2, 80);
    ltvTask->SetColumnWidthAt(3, 100);
    // The widths are for the list at the width the window's layout gives it.
    // (The window is hidden: its layouts are placed one level at a time.)
    layout()->activate();
    panMain->layout()->activate();
    // The forecast's columns keep their widths; the four before them share
    // what the list has besides.
    ltvTaskColumns->StartAt(ltvTask->width() - EstimateColumnsWidth());

    // Centred on the screen.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TMainForm::ReadCommandLine(const std::vector<std::string>& args) {
    std::string error;
    if (!ReadInputNames(args, CommandLineInputs, error))
        Desktop().MessageBox(this, Q(error), Q(AppTitle), MsgIcon::Information, MsgButtons::OK);
}

void TMainForm::SetListButtonsEnabled(bool enabled) {
    for (QToolButton* b : {tbtnUp, tbtnDown, tbtnRemove, tbtnClear, tbtnStart})
        b->setEnabled(enabled);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        Guarded(this, &TMainForm::FormShow)();
        // The window is there first; the lists of earlier sessions come
        // back (a question over the window after a crash), then the inputs
        // named on the command line are added.
        QTimer::singleShot(0, this, Guarded(this, &TMainForm::StartJournal));
        // Then what a killed run left unfinished in the output folder goes
        // (a restored list has removed its own by then, and said so).
        QTimer::singleShot(0, this, Guarded(this, &TMainForm::RemoveLeftovers));
        if (profileChecksWanted_)
            QTimer::singleShot(0, this, Guarded(this, &TMainForm::CheckProfiles));
        QTimer::singleShot(0, this, Guarded(this, &TMainForm::StartForecasts));
        // The window is there first; the inputs named on the command line
        // follow, counted in as they are probed.
        if (!CommandLineInputs.empty())
            QTimer::singleShot(0, this, GuardedCall([this] {
                                   AddInputs(CommandLineInputs, /*checkExtension=*/true);
                               }));
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Inputs still being added are given up: their probes end now.
    CancelAdding();
    if (run_) {
        // A run is active: stop it first (as Stop does); the window closes
        // when the run has ended, so no transcoder is left behind.
        closeAfterRun_ = true;
        run_->RequestStop();
        event->ignore();
        return;
    }
    // A preferences file that cannot be written is reported; the window
    // still closes.
    Guarded(this, &TMainForm::FormClose)();
    event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panMain && event->type() == QEvent::Resize)
        FormResize();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::FormShow() {
    // An unreadable file is reported and the defaults stay in force, so the
    // window still gets its profile.
    std::string error, damage;
    Preferences = ReadPreferencesInForce(PreferencesPath(), DefaultOutputDir, AppDir, error, damage,
                                         &PreferencesAsRead);
    ShowPreferences();
    // A damaged file is said at once, with what is used instead; it is kept
    // aside when the preferences are saved.
    if (!damage.empty())
        Desktop().MessageBox(this, Q(damage), Q(AppTitle), MsgIcon::Warning, MsgButtons::OK);
    // The stored name chooses, the stored position serves older files; a
    // position outside the list chooses nothing, and nothing is loaded.
    cmbProfile->setCurrentIndex(ChooseProfile(Preferences, ProfileNames(Catalogue)));
    KeepChosenProfile();
    if (!error.empty())
        ShowTopLevelError(Q(error));
}

void TMainForm::RemoveLeftovers() {
    ShowLeftovers(RemoveDeadClaims(Preferences.outputPath));
}

void TMainForm::ShowLeftovers(const std::vector<std::string>& removed) {
    if (removed.empty())
        return;
    std::string text = "Quillon removed " +
                       std::string(removed.size() == 1 ? "an unfinished file" : "unfinished files") +
                       " that a conversion which ended without finishing left in the output "
                       "folder:\n";
    const size_t shown = std::min<size_t>(removed.size(), 10);
    for (size_t i = 0; i < shown; ++i)
        text += "\n" + removed[i];
    if (removed.size() > shown)
        text += "\n... and " + std::to_string(removed.size() - shown) + " more";
    Desktop().MessageBox(this, Q(text), Q(AppTitle), MsgIcon::Information, MsgButtons::OK);
}

void TMainForm::ShowPreferences() {
    // A relative output folder is taken inside the application folder, once,
    // and shown whole.
    Preferences.outputPath = ResolveOutputPath(Preferences.outputPath, AppDir);
    edtOutputdir->setText(Q(Preferences.outputPath));
}

void TMainForm::NoteDialogPreferencesSaved(const PreferencesInForce& saved) {
    // The window's own values (output folder, profile) stay as read: the
    // window writes them at its close when they changed.
    PreferencesInForce asRead = saved;
    asRead.outputPath = PreferencesAsRead.outputPath;
    asRead.profileName = PreferencesAsRead.profileName;
    asRead.profileIndex = PreferencesAsRead.profileIndex;
    PreferencesAsRead = asRead;
}

void TMainForm::FormClose() {
    CloseJournal();
    SavePreferencesFile(PreferencesPath(), PreferencesAsRead, Preferences);
    PreferencesAsRead = Preferences;
}

void TMainForm::FormResize() {
    const int w = panMain->width();
    panBottomCenter->resize(w, panBottomCenter->height());
    panBottomLeft->resize(w, panBottomLeft->height());
    // The file being converted takes the face's width (a long name is cut
    // in the middle, whole in its tooltip).
    labConvertingFile->setFixedWidth(std::max(0, w - labConvertingFile->x() - 10));
    bbtnSetting->move(panBottomCenter->width() - 90, bbtnSetting->y());
    // 9 pixels between the profile list and its button, 8 between the output
    // path and Browse (the lists start after their captions).
    cmbProfile->resize(bbtnSetting->x() - 9 - cmbProfile->x(), cmbProfile->height());
    bbtnOpen->move(panBottomCenter->width() - 90, bbtnOpen->y());
    bbtnBrowser->move(bbtnOpen->x() - 85, bbtnBrowser->y());
    edtOutputdir->resize(bbtnBrowser->x() - 8 - edtOutputdir->x(), edtOutputdir->height());
    labCurProgress->move(panBottomLeft->width() - 27, labCurProgress->y());
    pgbCurrent->resize(labCurProgress->x() - 123, pgbCurrent->height());
    labTotalProgress->move(panBottomLeft->width() - 27, labTotalProgress->y());
    pgbTotal->resize(labTotalProgress->x() - 123, pgbTotal->height());
}

void TMainForm::timerTimeTimer() {
    ElapsedSeconds += 1;
    labElapsed->setText(Q(FormatSeconds(ElapsedSeconds)));
    // The batch's share done, as the run last told it.
    RemainingSeconds = EstimateRemainingSeconds(ElapsedSeconds, RunTotalPercent, RemainingSeconds);
    labRemaining->setText(Q(FormatSeconds(RemainingSeconds)));
}
