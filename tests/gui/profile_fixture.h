// An application folder with profiles, the program's windows over it, and
// the moves a user makes on the profile side: choosing a profile, making a
// row current, choosing a caption from a row's drop-down list.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <initializer_list>
#include <memory>
#include <string>

#include "support/app_dir.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/value_list_editor.h"

// Lines joined with CR LF, as profile files are written.
inline std::string IniText(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// Video: a pick list at Index 1, "Video Size" (Original Size shown), a
// read-only free value and a free value; Audio: a pick list and a free value;
// no Advanced parameter.
inline const std::string kFilm = IniText({
    "[Main]",
    "Type=avi",
    "Para=6",
    "0=Video Codec",
    "1=Video Size",
    "2=Frame Rate",
    "3=Bit Rate",
    "4=Audio Codec",
    "5=Volumn",
    "[Video Codec]",
    "Sort=1",
    "Caption=MPEG-4,H.264,",
    "Value=mpeg4,libx264,",
    "Index=1",
    "cmd=-vcodec",
    "[Video Size]",
    "Sort=1",
    "Caption=Original Size,Custom Size,320x240,",
    "Value=,,320x240,",
    "cmd=-s",
    "[Frame Rate]",
    "Sort=1",
    "List=0",
    "ReadOnly=1",
    "Caption=25 fps",
    "Value=25",
    "cmd=-r",
    "[Bit Rate]",
    "Sort=1",
    "List=0",
    "Caption=768k",
    "cmd=-b:v",
    "[Audio Codec]",
    "Sort=2",
    "ReadOnly=0",
    "Caption=AAC,MP3,",
    "Value=aac,libmp3lame,",
    "cmd=-acodec",
    "[Volumn]",
    "Sort=2",
    "List=0",
    "Caption=256",
    "cmd=-vol",
});

struct ProfileBench {
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::unique_ptr<Program> program;

    std::string ProfileFile(const std::string& fileName) const {
        return app + "Profiles/" + fileName;
    }
    void AddProfile(const std::string& fileName, const std::string& content) const {
        WriteTextFile(ProfileFile(fileName), content);
    }
    // Builds the windows (after the profiles are in place).
    void Start(const QStringList& args = {}) { program = std::make_unique<Program>(app, args); }
    TMainForm& main() const { return *program->main; }
    TSizeForm& size() const { return *program->size; }

    // Shows the main window and makes it the active one, as a user sees it.
    void ShowMain() const {
        main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main()));
        main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    }

    // Selects a profile by its display name, as the program does.
    void Select(const QString& displayName) const {
        const int index = main().cmbProfile->findText(displayName);
        ASSERT_GE(index, 0) << displayName.toStdString();
        main().cmbProfile->setCurrentIndex(index);
    }
};

inline QPoint CellCenter(const TValueListEditor* vle, int row, int col) {
    return vle->visualRect(vle->model()->index(row, col)).center();
}

// A press on a row's name makes the row current.
inline void ClickName(TValueListEditor* vle, int row) {
    QTest::mouseClick(vle->viewport(), Qt::LeftButton, {}, CellCenter(vle, row, 0));
}

// Opens the row's drop-down list (Alt+Down) and picks `caption` with Enter.
inline void ChooseCaption(TValueListEditor* vle, int row, const QString& caption) {
    QTest::mouseClick(vle->viewport(), Qt::LeftButton, {}, CellCenter(vle, row, 1));
    ASSERT_EQ(vle->CurrentRow(), row);
    // Alt+Down on the grid, or on its drop-down list when that is open already.
    auto* open = qobject_cast<QComboBox*>(vle->InPlaceEditor());
    if (open)
        QTest::keyClick(open, Qt::Key_Down, Qt::AltModifier);
    else
        QTest::keyClick(vle, Qt::Key_Down, Qt::AltModifier);
    auto* combo = qobject_cast<QComboBox*>(vle->InPlaceEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->view()->isVisible());
    const int at = combo->findText(caption);
    ASSERT_GE(at, 0) << caption.toStdString();
    combo->view()->setCurrentIndex(combo->model()->index(at, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
}
