// The main window's profile side: the profile list, the parameter editors,
// the custom size dialog and the switches of a run.
#include <QAbstractItemView>
#include <QBrush>
#include <QComboBox>
#include <QPalette>
#include <QEvent>
#include <QSignalBlocker>
#include <exception>
#include <functional>
#include <memory>

#include "widgets/guarded.h"
#include "app/main_form.h"
#include "platform/desktop.h"
#include "platform/event_loop_qt.h"
#include "platform/file_system.h"
#include "platform/path_delim.h"
#include "prefs/newinifile.h"
#include "profiles/profile_editors.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"
#include "app/size_form.h"
#include "widgets/parameter_cell.h"
#include "widgets/value_list_editor.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Runs a handler at a signal's end. An error it lets through (a profile file
// that cannot be read or written) goes to the application's error report
// here, so that it never unwinds through the widget set's own frames.
template <typename F>
void AtTopLevel(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowTopLevelError(QString::fromStdString(e.what()));
    }
}

// Calls `began` whenever a key press, a mouse press or release or a wheel
// turn reaches the watched objects, before they handle it.
class UserInputWatch : public QObject {
public:
    UserInputWatch(QObject* parent, std::function<void()> began)
        : QObject(parent), began_(std::move(began)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:  // the drop-down list takes Enter here
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
                began_();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> began_;
};

}  // namespace

void TMainForm::ConnectProfileHandlers() {
    // The list's change: a new selection (by the user or by the program, as
    // the preference load does), and the user picking the entry already
    // chosen, which reloads it. A user's pick that also changes the selection
    // raises both signals and loads once: the flag notes a load since the
    // user's last key or mouse input on the list.
    auto loadedSinceInput = std::make_shared<bool>(false);
    auto* watch = new UserInputWatch(cmbProfile, [loadedSinceInput] { *loadedSinceInput = false; });
    for (QObject* o : {static_cast<QObject*>(cmbProfile), static_cast<QObject*>(cmbProfile->view()),
                       static_cast<QObject*>(cmbProfile->view()->viewport())})
        o->installEventFilter(watch);
    connect(cmbProfile, &QComboBox::currentIndexChanged, this, [this, loadedSinceInput](int index) {
        *loadedSinceInput = true;
        KeepChosenProfile();
        if (index >= 0)
            AtTopLevel([this] { cmbProfileChange(); });
    });
    connect(cmbProfile, &QComboBox::activated, this, [this, loadedSinceInput](int index) {
        const bool loaded = *loadedSinceInput;
        *loadedSinceInput = false;
        if (index >= 0 && !loaded)
            AtTopLevel([this] { cmbProfileChange(); });
    });

    for (TValueListEditor* vle : {vleVideo, vleAudio, vleAdvanced}) {
        vle->OnDrawCell = DrawParameterCell;
        connect(vle, &TValueListEditor::MouseDown, this, [this] { RefreshAllEditors(); });
    }
    connect(vleVideo, &TValueListEditor::StringsChange, this,
            Guarded(this, &TMainForm::vleVideoStringsChange));
    // Another value is another conversion: its forecast is made anew.
    for (TValueListEditor* vle : {vleVideo, vleAudio, vleAdvanced})
        connect(vle, &TValueListEditor::StringsChange, this,
                Guarded(this, &TMainForm::UpdateForecastSettings));
}

std::string TMainForm::CurrentProfilePath() const {
    return ChosenProfilePath(cmbProfile);
}

void TMainForm::KeepChosenProfile() {
    Preferences.profileIndex = cmbProfile->currentIndex();
    Preferences.profileName =
        cmbProfile->currentIndex() < 0 ? std::string() : cmbProfile->currentText().toStdString();
}

void TMainForm::RefreshCatalogue() {
    Catalogue = ListProfiles(ProfileFolders);
    {
        const QSignalBlocker quiet(cmbProfile);
        FillProfileList(cmbProfile, Catalogue);
        cmbProfile->setCurrentIndex(Preferences.profileName.empty()
                                        ? -1
                                        : cmbProfile->findText(Q(Preferences.profileName)));
    }
    if (shown_)
        KeepChosenProfile();  // before the first showing, the file has the say
}

void TMainForm::cmbProfileChange() {
    const std::string path = CurrentProfilePath();
    if (!path.empty() && FileExists(path))
        LoadProfileIntoEditors(path);
}

void TMainForm::LoadProfileIntoEditors(const std::string& path) {
    if (!FileExists(path))
        return;
    // The file is read before any row goes, so a file that cannot be read
    // leaves the editors as they were.
    auto ini = std::make_unique<TNewInifile>(path);
    const std::string type = ProfileType(*ini);
    const std::vector<ProfileParameter> params = WalkProfile(*ini);

    OutputExtension = "." + type;
    loadedParameters_ = params;
    FillParameterEditors({vleVideo, vleAudio, vleAdvanced}, params);
    RefreshAllEditors();
    SaveAndFree(ini);
    UpdateForecastSettings();
}

void TMainForm::RefreshAllEditors() {
    RefreshEditors({vleOutput, vleVideo, vleAudio, vleAdvanced});
}

void TMainForm::vleVideoStringsChange() {
    const int row = vleVideo->CurrentRow();
    if (row < 0 || vleVideo->Key(row) != QStringLiteral("Video Size"))
        return;
    if (vleVideo->Values(QStringLiteral("Video Size")) != QStringLiteral("Custom Size"))
        return;
    if (TSizeForm* size = SizeForm()) {
        size->show();
        size->raise();
        size->activateWindow();
    }
}

void TMainForm::ConnectSizeForm() {
    if (!sizeForm_)
        return;
    connect(sizeForm_, &TSizeForm::SizeChosen, this,
            [this](const QString& size) { AtTopLevel([&] { SizeFormSizeChosen(size); }); });
    connect(sizeForm_, &TSizeForm::Closed, this, [this] { AtTopLevel([&] { SizeFormClosed(); }); });
}

void TMainForm::SizeFormSizeChosen(const QString& size) {
    // The drop-down list still open on the row would show no caption for a
    // size that is none of them: the cell shows the value itself.
    vleVideo->CloseEditor();
    vleVideo->SetValues(QStringLiteral("Video Size"), size);
}

void TMainForm::SizeFormClosed() {
    const int row = vleVideo->FindRow(QStringLiteral("Video Size"));
    if (row >= 0 && vleVideo->Value(row) == QStringLiteral("Custom Size"))
        vleVideo->SetValue(row, QStringLiteral("Original Size"));
}

bool TMainForm::ComposeProfileArguments(std::string& text, std::string& reason) const {
    text.clear();
    reason.clear();
    // Without a profile there is no output type: nothing a conversion could
    // be named or made by.
    if (cmbProfile->currentIndex() < 0 && OutputExtension.empty()) {
        reason = "No profile is chosen: choose one in the profile list before Start.";
        return false;
    }
    if (cmbProfile->currentIndex() < 0)
        return true;  // a type given without a profile: no switches
    // A chosen profile whose file is gone or cannot be read must not turn
    // into a run without its switches.
    const std::string name = cmbProfile->currentText().toStdString();
    auto refuse = [&](const std::string& why) {
        reason = "The profile \"" + name + "\" cannot be used. " + why;
        return false;
    };
    std::string type;
    std::vector<ProfileParameter> params;
    if (!ReadProfileForRun(CurrentProfilePath(), type, params, reason))
        return refuse(reason);

    const ShownValueLookup shown = ShownValues({vleVideo, vleAudio, vleAdvanced});
    std::string problem;
    std::string composed = AssembleArguments(params, shown, &problem);
    if (!problem.empty())
        return refuse(problem);
    // A test conversion found that these switches do not work here.
    if (profileChecker_)
        if (const ProfileCheckVerdict* known = profileChecker_->Known(composed, OutputExtension))
            if (!known->works)
                return refuse("It " + known->reason + ".");
    text = std::move(composed);
    return true;
}

bool TMainForm::PrepareProfileArguments() {
    ProfileArguments.clear();
    std::string text, reason;
    if (!ComposeProfileArguments(text, reason)) {
        Desktop().MessageBox(this, Q(reason), Q(AppTitle), MsgIcon::Information, MsgButtons::OK);
        return false;
    }
    ProfileArguments = std::move(text);
    return true;
}

void TMainForm::CheckProfiles() {
    if (profileChecker_ || !FileExists(TranscoderPath))
        return;
    profileChecker_ =
        std::make_unique<ProfileChecker>(GuiLoop(), TranscoderPath, ProfileCheckCachePath());
    for (const ProfileEntry& e : Catalogue) {
        std::string type, arguments, reason;
        if (!ProfileDefaults(e.path, type, arguments, reason))
            continue;  // said when the profile is chosen
        profileChecker_->Check({e.name, arguments, "." + type},
                               [this](const ProfileChecker::Request& r,
                                      const ProfileCheckVerdict& v) { MarkProfile(r.name, v); });
    }
}

void TMainForm::MarkProfile(const std::string& name, const ProfileCheckVerdict& verdict) {
    if (name == cmbProfile->currentText().toStdString())
        UpdateForecastSettings();
    const int at = cmbProfile->findText(Q(name));
    if (at < 0 || verdict.works)
        return;
    cmbProfile->setItemData(at, Q("Cannot be used on this machine: it " + verdict.reason + "."),
                            Qt::ToolTipRole);
    cmbProfile->setItemData(at, QBrush(cmbProfile->palette().color(QPalette::Disabled,
                                                                   QPalette::Text)),
                            Qt::ForegroundRole);
}
