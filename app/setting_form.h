// The settings dialog: the preferences on its General page, profile editing on
// its Profiles page. Created once at start-up and hidden, not destroyed, when
// closed; while shown it disables the main window.
//
// The General page shows the main window's preferences in force when the
// dialog opens, and OK writes them back (and to Preferences.ini). OK stores
// the Profiles page into its profile. Every other way of closing (Cancel,
// Escape, the close box) puts both pages back as they were when the dialog
// opened, so nothing cancelled is stored later.
#pragma once

#include <QDialog>
#include <string>

#include "prefs/preferences.h"
#include "profiles/profile_editors.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TPanel;
class TValueListEditor;
class TMainForm;

class TSettingForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingForm(TMainForm* mainForm);

    QTabWidget* pgcSetting = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QLabel* labOutputDir = nullptr;
    QLineEdit* edtOutputDir = nullptr;
    QToolButton* sbtnBrowse = nullptr;
    QLabel* labSyn = nullptr;
    QComboBox* cmbSyn = nullptr;
    QLabel* labSimultaneous = nullptr;
    QSpinBox* spnSimultaneous = nullptr;
    QLabel* labHardwareSessions = nullptr;
    QSpinBox* spnHardwareSessions = nullptr;
    QLabel* labSegment = nullptr;
    QComboBox* cmbSegment = nullptr;
    QCheckBox* chkOpenDir = nullptr;
    QCheckBox* chkExit = nullptr;
    QCheckBox* chkTurnoff = nullptr;
    QCheckBox* chkKeepList = nullptr;
    QGroupBox* gpbOverWrite = nullptr;
    QRadioButton* rdbOverWrite = nullptr;
    QRadioButton* rdbRename = nullptr;
    QComboBox* cmbProfile = nullptr;
    QPushButton* btnSaveAs = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TPanel* panVideo = nullptr;
    QPushButton* btnVideo = nullptr;
    TValueListEditor* vleVideo = nullptr;
    TPanel* panAudio = nullptr;
    QPushButton* btnAudio = nullptr;
    TValueListEditor* vleAudio = nullptr;
    TPanel* panAdvanced = nullptr;
    QPushButton* btnAdvanced = nullptr;
    TValueListEditor* vleAdvanced = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnDefault = nullptr;

    // The file-save dialog's settings.
    const QString SaveDialogFilter = QStringLiteral("Profiles (*.apf)|*.apf");
    const QString SaveDialogDefaultExt = QStringLiteral(".apf");

    // Opening: on the General page; or on the Profiles page with the profile
    // at `profileIndex` of the list loaded afresh from its file.
    void ShowGeneralPage();
    void ShowProfilePage(int profileIndex);

    // The General page's controls as values (the profile fields of `base`
    // kept), and the values shown in them.
    PreferencesInForce Values(const PreferencesInForce& base) const;
    void SetValues(const PreferencesInForce& prefs);

    // The profile page.
    void cmbProfileChange();
    void LoadProfileIntoDialog(const std::string& path);
    void SaveEditorsToProfile(const std::string& path);
    void btnSaveAsClick();
    // Copies `source` to `destination` and stores the dialog's values in the
    // copy; false (after saying why) when the copy cannot be made.
    bool SaveProfileAs(const std::string& source, const std::string& destination);
    std::string CurrentProfilePath() const;

    void btnOKClick();
    void btnCancelClick();
    void btnDefaultClick();
    void sbtnBrowseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildGeneralPage();
    void BuildProfilesPage();
    void FormCreate();
    void FormShow();
    // Fills the profile list from the main window's catalogue; the profile
    // chosen stays chosen.
    void FillProfileList();
    // The Profiles page as it is now becomes what a Cancel goes back to.
    void KeepOpeningState();
    void RestoreOpeningState();

    TMainForm* mainForm_;
    PreferencesInForce* prefs_ = nullptr;  // the main window's, in force
    bool storedByOk_ = false;              // the closing in progress is OK's
    QString openingProfile_;               // by name: a Save as may move it in the list
    EditorsContent openingEditors_;
};
