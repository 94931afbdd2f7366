// The main window: toolbar, task list, the "Profile Detail" side panel with
// its editors and the preview, and the bottom bar with its settings face and
// its progress face. The form owns its controls, named as the program names
// them, and its handlers; the logic lives in engine/, tasks/ and profiles/.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/plan_file.h"
#include "engine/task_journal.h"
#include "engine/task_list.h"
#include "engine/probe_job.h"
#include "engine/profile_check.h"
#include "engine/task_record.h"
#include "prefs/preferences.h"
#include "profiles/catalogue.h"
#include "profiles/profile_format.h"
#include "widgets/value_label.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TAdvListView;
class TPanel;
class TValueListEditor;
class TSettingForm;
class TAboutForm;
class TSizeForm;
class TProcessForm;
class TFilterGraph;
class TVideoWindow;
class TDSTrackBar;

// What start-up takes from the system: the executable's directory and the
// command-line arguments (without the program name).
struct StartupInfo {
    QString appDir;
    QStringList args;
    // The arguments as the system's bytes (file names that are not UTF-8
    // stay as they are); when given, `args` is not read.
    std::vector<std::string> argBytes;
    // Treats the application folder as one that cannot be written whatever
    // its permissions say (for tests, which may run as root).
    bool appDirReadOnly = false;
    // Keeps the task list's journal in the user's state folder (benchmarks
    // measure the window without it).
    bool journal = true;
    // Checks every profile against the transcoder at start (tests whose
    // stand-in transcoder would be run by the checks leave it off).
    bool profileChecks = true;
    // Forecasts each task's size and time from samples (tests whose
    // stand-in transcoder would be run by the samples leave it off).
    bool forecasts = true;
};

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(const StartupInfo& info, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The windows created after this one; set once by the program entry.
    void SetForms(TProcessForm* process, TAboutForm* about, TSettingForm* setting, TSizeForm* size);
    TSizeForm* SizeForm() const { return sizeForm_; }

    // The task list: the one store of tasks, shown by ltvTask through its
    // model, converted by the run.
    TaskList Tasks;
    // The task record over the tasks (a task's fields as the list's texts).
    void ReadItemData(int index, int selector, ltvItemData& record) const;
    void WriteItemData(int index, int selector, ltvItemData record);

    // Program-wide values, fixed at start-up.
    std::string AppDir;          // the executable's directory, ending with the separator
    std::string TranscoderPath;  // AppDir + "wmaspi.dll"
    std::string VersionText;     // "Version" of "Main" in Preferences.ini, "2.0" by default
    std::string AppTitle;        // "Quillon"
    // The system's help file when there is one, else the shipped page
    // (AppDir + "Quillon.html"; ChooseHelpFile).
    std::string HelpFile;
    std::vector<std::string> InputExtensions;
    std::string InputMask;
    std::string OutputExtension;  // "." + the loaded profile's type; empty until one is loaded
    QString OpenDialogFilter;     // the file-open dialog's filter, "description|pattern|..."
    std::vector<std::string> CommandLineInputs;  // the inputs named on the command line
    // The folder of Preferences.ini and of the profiles Save as writes:
    // AppDir when it can be written, else the user's configuration folder.
    std::string ConfigDir;
    // The folders the profile catalogue is listed from, the user's own first.
    std::vector<std::string> ProfileFolders;
    std::string PreferencesPath() const { return ConfigDir + kPreferencesFile; }
    // The output folder until the user chooses one: AppDir in portable use,
    // else the user's home folder.
    std::string DefaultOutputDir;

    // The preferences in force. The output-path edit and the profile list
    // keep them current; the settings dialog shows them when it opens and
    // writes them on OK; the run and the completion actions read them. Read
    // from Preferences.ini at the first showing, written at the close.
    PreferencesInForce Preferences;
    // The preferences as this window last read or wrote them: a save writes
    // only what changed since, over the file as it is then, so two windows
    // never undo each other.
    PreferencesInForce PreferencesAsRead;
    // Shows the preferences in force in this window's own controls (the
    // output path), after the settings dialog changed them.
    void ShowPreferences();
    // The settings dialog wrote its values: they are as written now.
    void NoteDialogPreferencesSaved(const PreferencesInForce& saved);

    // The profile catalogue that both profile lists show, in their order.
    std::vector<ProfileEntry> Catalogue;
    // Lists the profile folders again (after a Save as) and refills the
    // profile list; the chosen profile stays chosen and nothing is reloaded.
    void RefreshCatalogue();

    // Run state: idle, running, stop requested (the run's own).
    TRunState RunState() const;
    int32_t ElapsedSeconds = 0;
    int32_t RemainingSeconds = 0;
    // The batch's whole percent done (0 to 100), as the run last told it.
    int RunTotalPercent = 0;

    // Controls --------------------------------------------------------------
    QToolBar* Toolbar1 = nullptr;
    QToolButton* tbtnAddFile = nullptr;
    QToolButton* tbtnAddDir = nullptr;
    QToolButton* tbtnUp = nullptr;
    QToolButton* tbtnDown = nullptr;
    QToolButton* tbtnRemove = nullptr;
    QToolButton* tbtnClear = nullptr;
    QToolButton* tbtnStart = nullptr;
    QToolButton* tbtnStop = nullptr;
    QToolButton* tbtnSetting = nullptr;
    QToolButton* tbtnAbout = nullptr;
    QToolButton* tbtnHelp = nullptr;

    TPanel* panMain = nullptr;
    TPanel* panLeft = nullptr;
    TAdvListView* ltvTask = nullptr;
    TPanel* panBottom = nullptr;
    TPanel* panBottomCenter = nullptr;
    QLabel* labProfile = nullptr;
    QComboBox* cmbProfile = nullptr;
    QPushButton* bbtnSetting = nullptr;
    QLabel* labOutputPath = nullptr;
    QLineEdit* edtOutputdir = nullptr;
    QPushButton* bbtnBrowser = nullptr;
    QPushButton* bbtnOpen = nullptr;
    TPanel* panBottomLeft = nullptr;
    QLabel* labConverting = nullptr;
    TValueLabel* labConvertingFile = nullptr;
    QLabel* labTimeElapsed = nullptr;
    TValueLabel* labElapsed = nullptr;
    QLabel* labTimeRemaining = nullptr;
    TValueLabel* labRemaining = nullptr;
    QLabel* labCurrentProgress = nullptr;
    QProgressBar* pgbCurrent = nullptr;
    TValueLabel* labCurProgress = nullptr;
    QLabel* labTotalProgressCaption = nullptr;
    QProgressBar* pgbTotal = nullptr;
    TValueLabel* labTotalProgress = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    TPanel* panSplitter = nullptr;
    TPanel* panProfile = nullptr;
    TPanel* panRight = nullptr;
    QSplitter* Splitter1 = nullptr;
    QGroupBox* gpbProfile = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TPanel* panOutput = nullptr;
    QPushButton* btnOutput = nullptr;
    TValueListEditor* vleOutput = nullptr;
    TPanel* panVideo = nullptr;
    QPushButton* btnVideo = nullptr;
    TValueListEditor* vleVideo = nullptr;
    TPanel* panAudio = nullptr;
    QPushButton* btnAudio = nullptr;
    TValueListEditor* vleAudio = nullptr;
    TPanel* panAdvanced = nullptr;
    QPushButton* btnAdvanced = nullptr;
    TValueListEditor* vleAdvanced = nullptr;

    TPanel* panPreview = nullptr;
    TFilterGraph* FilterGraph = nullptr;
    TVideoWindow* VideoWindow1 = nullptr;
    TDSTrackBar* TrackBar = nullptr;
    QToolButton* sbtnPlay = nullptr;
    QToolButton* sbtnPause = nullptr;
    QToolButton* sbtnStop = nullptr;
    TValueLabel* labPreviewTime = nullptr;

    QMenu* ppmTask = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuAddFiles = nullptr;
    QAction* mnuAddDirectory = nullptr;
    QAction* mnuRemove = nullptr;
    QAction* mnuClear = nullptr;
    QAction* mnuShowLog = nullptr;
    QAction* mnuConvertAgain = nullptr;
    QAction* mnuRetryFailed = nullptr;
    QAction* mnuSaveList = nullptr;
    QAction* mnuOpenList = nullptr;
    // The Stop button's menu: stop now, or let the converting tasks finish.
    QMenu* ppmStop = nullptr;
    QAction* mnuStopNow = nullptr;
    QAction* mnuStopAfterCurrent = nullptr;

    // Under the task list while inputs are being added.
    TPanel* panAdding = nullptr;
    // The forecast's total for the list, under it.
    TValueLabel* labEstimate = nullptr;
    QLabel* labAdding = nullptr;
    QPushButton* btnAddingCancel = nullptr;

    QTimer* timerTime = nullptr;

    // Adding inputs ---------------------------------------------------------------
    // Adding goes on in the background: each input waits its turn to be
    // probed, and its row is filled when its probe ends. The window stays
    // usable; Start waits until adding has ended.
    // Queues one task for `path` unless it is listed or queued already.
    void AddInputFile(const std::string& path);
    // Queues the matching files directly inside a folder, in name order.
    void AddInputDirectory(const std::string& dir);
    // Command-line and dropped names: folders are scanned, files with an input
    // extension added, anything else skipped.
    void AddInputs(const std::vector<std::string>& names, bool checkExtension);
    bool AddingActive() const;
    // Stops adding: what waits is dropped, probes under way end.
    void CancelAdding();
    // Shows the transcoder's last text of the first selected task.
    void mnuShowLogClick();

    // The run ----------------------------------------------------------------------
    std::string ProfileArguments;  // the profile's switches, built once per Start
    void tbtnStartClick();
    // Stop; with Shift held, Stop After Current Tasks.
    void tbtnStopClick();
    // The converting tasks finish, no other starts (the Stop button's menu,
    // Shift+Stop, Ctrl+Shift+F).
    void StopAfterCurrentTasks();
    void SetBusyControls();
    void SetIdleControls();
    bool RunActive() const { return run_ != nullptr; }
    // Test conversions of the profiles are waiting or running.
    bool ProfilesChecking() const { return profileChecker_ && profileChecker_->Busy(); }
    // The run has ended: the window unlocks (and closes when asked to meanwhile).
    void RunEnded();

    // Profiles (main_form_profiles.cpp) ------------------------------------------
    // Builds ProfileArguments from the chosen profile and the editors' values;
    // false (after telling the user why) when the run must not start.
    bool PrepareProfileArguments();
    // The same without a word: the switches, or why there are none.
    bool ComposeProfileArguments(std::string& text, std::string& reason) const;
    // The settings a run started now would get (nothing is said when there
    // can be none: `reason` tells why).
    bool ComposeRunSettings(struct RunSettings& settings, std::string& reason) const;
    // The forecasts follow the profile and its values.
    void UpdateForecastSettings();
    const class ForecastBoard* Forecasts() const { return forecasts_.get(); }
    // The file of the profile chosen in cmbProfile: the path rebuilt from its
    // display name, or, when no file is there, the path of the file the
    // catalogue listed (an extension in capitals on a system that tells
    // letter cases apart). Empty when nothing is chosen.
    std::string CurrentProfilePath() const;
    // The profile list's change: loads the chosen profile when its file exists.
    void cmbProfileChange();
    // The preferences follow the profile list's selection.
    void KeepChosenProfile();
    // Replaces the rows of vleVideo, vleAudio and vleAdvanced by the profile's
    // parameters and sets OutputExtension; a missing file changes nothing.
    void LoadProfileIntoEditors(const std::string& path);
    // Repaints vleOutput, vleVideo, vleAudio and vleAdvanced, so the current
    // row's marking shows in every editor.
    void RefreshAllEditors();
    // Choosing "Custom Size" in the "Video Size" row opens the size dialog.
    void vleVideoStringsChange();
    // The size dialog's answer goes into the "Video Size" row; a closing
    // without one puts "Original Size" back over "Custom Size".
    void SizeFormSizeChosen(const QString& size);
    void SizeFormClosed();

    // Task list (main_form_tasks.cpp) ----------------------------------------------
    // Ordering and removal: each acts on the selected rows as wholes.
    void tbtnUpClick();
    void tbtnDownClick();
    void tbtnRemoveClick();
    void tbtnClearClick();
    // Adding inputs through the open dialog and the folder chooser.
    void tbtnAddFileClick();
    void tbtnAddDirClick();
    // Dropped names: folders are scanned, files with an input extension added,
    // anything else skipped. Nothing happens while a run is active.
    void AddDroppedNames(const std::vector<std::string>& names);
    void ltvTaskKeyDown(int key);  // Backspace clears, Delete removes
    void ppmTaskPopup();           // enables the popup's entries for the list's state
    void ltvTaskDblClick();
    // Shows the first selected task in vleOutput, or empties its values.
    void ltvTaskClick();
    void ltvTaskResize(int newWidth);
    // vleOutput follows the selection however it changes.
    void ltvTaskSelectionChanged();
    // Sets the value of the row `key` (ASCII letter case ignored) in one of the
    // four editors: 0 vleOutput, 1 vleVideo, 2 vleAudio, 3 vleAdvanced; any other
    // group does nothing. A key no row has is appended with its value.
    void SetEditorValue(int group, const std::string& key, const std::string& value);
    // Checks the three values of vleOutput and stores them into the task shown.
    void vleOutputValidate();
    void vleOutputMouseDown(Qt::MouseButton button, QPoint pos);
    void vleOutputClick();
    // The task whose values vleOutput shows (0: none).
    uint64_t OutputTaskId = 0;
    // The column widths as the list's width changes them (see ltvTaskResize).
    std::shared_ptr<class ColumnResizer> ltvTaskColumns;
    // Around every command that changes rows: a value still being typed in
    // vleOutput is validated first, into its task; at the end the editor
    // follows the selection. Nested calls count.
    void BeginTaskListChange();
    void EndTaskListChange();
    int TaskListChanging = 0;

    // The journal and task lists on disk (main_form_journal.cpp) ------------------
    // The list's popup: the selected tasks, and every Failed or stopped
    // task, ready ("OK") to be converted again.
    void mnuConvertAgainClick();
    void mnuRetryFailedClick();
    // Writes the list as a plan file (engine/plan_file.h) through the save
    // dialog: the settings in force, and every task's output fixed as a run
    // of the whole list would name it now.
    void mnuSaveListClick();
    // Reads a plan file through the open dialog: its tasks replace the list
    // (after a question when the list has tasks), with their statuses, and
    // its profile, values and output folder are chosen. A ".tmp" list of
    // paths is added as the command line adds it.
    void mnuOpenListClick();
    // The settings a plan records: the profile, its values as the editors
    // show them, the switches they give, the output folder, extension and
    // the overwrite choice.
    PlanSettings CurrentPlanSettings() const;
    // Chooses a plan's profile (when the catalogue has it), its values (for
    // the rows the editors have) and its output folder.
    void ApplyPlanSettings(const PlanSettings& settings);
    // The file this window keeps its list in; empty when it keeps none.
    std::string JournalPath() const;
    // The journal is written now when anything changed.
    void FlushJournal();

    // Preview (main_form_preview.cpp) ---------------------------------------------
    // Play: the current row's file from its beginning; with rows but none
    // selected, row 0 is selected first; with no rows nothing happens.
    void sbtnPlayClick();
    // Activates the graph once, clears it, renders the current row's input
    // file and plays it. A file the media service cannot play raises its error.
    void PlaySelectedTask();
    // Pause / Resume: playing pauses, paused resumes, otherwise nothing.
    void sbtnPauseClick();
    void sbtnStopClick();
    // The seek bar's tick: its position (whole seconds) as time text.
    void TrackBarTimer(TDSTrackBar* sender, uint32_t position, uint32_t duration);

    // Window commands (main_form_commands.cpp) -----------------------------------
    void tbtnHelpClick();
    void tbtnAboutClick();
    void tbtnSettingClick();
    void bbtnSettingClick();
    void bbtnBrowserClick();
    void bbtnOpenClick();
    void panSplitterMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x);
    // Left and Right on the focused splitter bar widen and narrow the side panel.
    void panSplitterKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The side panel's width, bounded: at least kSidePanelMinWidth, and at
    // most what leaves the task area its minimum width in the window as it is.
    void SetSidePanelWidth(int wanted);
    static constexpr int kSidePanelMinWidth = 160;
    // The task area's least width: the bottom bar's controls all fit.
    static constexpr int kMainAreaMinWidth = 430;

    // Handlers ----------------------------------------------------------------
    void FormShow();
    void FormClose();
    void FormResize();
    void timerTimeTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Files and folders dropped from the desktop (main_form_tasks.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void ConnectProfileHandlers();  // main_form_profiles.cpp
    void ConnectTaskHandlers();     // main_form_tasks.cpp
    void ConnectCommandHandlers();  // main_form_commands.cpp
    void ConnectPreviewHandlers();  // main_form_preview.cpp
    void ConnectSizeForm();         // main_form_profiles.cpp
    void BuildToolbar();
    void BuildMainArea();
    void BuildBottomBar();
    void BuildSidePanel();
    void BuildPreview();
    void BuildPopupMenu();
    void BuildAddingBar();
    void BuildStopMenu();
    void ConnectJournalHandlers();  // main_form_journal.cpp
    // At the first showing: the lists of earlier sessions (offered after a
    // crash, brought back when kept), then this window's own journal.
    void StartJournal();
    void RemoveLeftovers();
    // Test conversions of every profile at its own values; the profile list
    // marks those that cannot be used here, and Start refuses them.
    void CheckProfiles();
    void MarkProfile(const std::string& name, const ProfileCheckVerdict& verdict);
    void ShowLeftovers(const std::vector<std::string>& removed);
    // At a normal close: the journal goes, or stays when the list is kept.
    void CloseJournal();
    // Tasks read from a plan into the list (replacing it or appended).
    void ListPlanTasks(std::vector<Task> tasks, bool replace);
    void UpdateStartEnabled();
    friend class MainInputSink;
    class TTaskModel* taskModel_ = nullptr;
    // Shared pointers: their types are complete only where they are made.
    std::shared_ptr<class MainInputSink> inputSink_;
    std::shared_ptr<class InputQueue> inputs_;
    std::shared_ptr<class MainRunListener> runListener_;
    void FormCreate(const StartupInfo& info);
    void ReadCommandLine(const std::vector<std::string>& args);
    void SetListButtonsEnabled(bool enabled);
    // After Add Files: a list of exactly one row shows it in the per-task editor.
    void SelectSingleRow();

    TProcessForm* processForm_ = nullptr;
    TAboutForm* aboutForm_ = nullptr;
    TSettingForm* settingForm_ = nullptr;
    TSizeForm* sizeForm_ = nullptr;
    class TLogForm* logForm_ = nullptr;
    friend class MainRunListener;
    // Before the run: it goes after it, which may tell it of its end.
    std::shared_ptr<class MainForecastListener> forecastListener_;
    std::shared_ptr<class ForecastBoard> forecasts_;
    bool forecastsWanted_ = true;
    void StartForecasts();  // main_form_forecast.cpp
    int EstimateColumnsWidth() const;
    void ShowBatchEstimate();
    friend class MainForecastListener;
    std::unique_ptr<class BatchRun> run_;
    bool journalWanted_ = true;
    bool profileChecksWanted_ = true;
    std::unique_ptr<ProfileChecker> profileChecker_;
    bool journalClosed_ = false;
    std::unique_ptr<class OwnJournal> ownJournal_;
    std::unique_ptr<class TaskJournal> journal_;
    // The parameters of the profile in the editors (for the switches a
    // plan records).
    std::vector<ProfileParameter> loadedParameters_;
    bool closeAfterRun_ = false;
    bool selectWhenAdded_ = false;  // Add Files: a single row is shown when adding ends
    bool shown_ = false;
};
