// The settings dialog's profile page: editing a profile and saving it, or a
// copy of it under a new name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "platform/file_system.h"
#include "prefs/newinifile.h"
#include "support/app_dir.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/value_list_editor.h"

namespace {

const char* kFilm =
    "[Main]\r\nType=avi\r\nPara=8\r\n0=Video Codec\r\n1=Video Size\r\n2=Bit Rate\r\n"
    "3=Frame Rate\r\n4=Aspect\r\n5=Disable Video\r\n6=Audio Codec\r\n7=Fixed\r\n"
    "[Video Codec]\r\nSort=1\r\nCaption=MPEG-4,H.264,\r\nValue=mpeg4,libx264,\r\n"
    "[Video Size]\r\nSort=1\r\nIndex=0\r\nCaption=Original Size,Custom Size,320x240,\r\n"
    "Value=,,320x240,\r\n"
    "[Bit Rate]\r\nSort=1\r\nList=0\r\nCaption=768k\r\nValue=768k\r\ncmd=-b:v\r\n"
    "[Frame Rate]\r\nSort=1\r\nCaption=25,30,\r\nValue=25,30,\r\n"
    "[Aspect]\r\nSort=1\r\nCaption=4:3,16:9,\r\nValue=4:3,16:9,\r\n"
    "[Disable Video]\r\nSort=1\r\nCaption=No,Yes,\r\nValue=,\\,\r\n"
    "[Audio Codec]\r\nSort=2\r\nCaption=MP3,AAC,\r\nValue=libmp3lame,aac,\r\n"
    "[Fixed]\r\nSort=3\r\nReadOnly=1\r\nList=0\r\nCaption=shown\r\nValue=stored\r\n";

struct Dialog {
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::string film = app + "Profiles/Film.apf";
    std::unique_ptr<Program> program;

    Dialog() {
        WriteTextFile(film, kFilm);
        WriteTextFile(app + "Profiles/Other.apf", "[Main]\r\nType=mp4\r\n");
        program = std::make_unique<Program>(app);
        main().show();  // the preference load chooses the first profile, Film
    }
    TMainForm& main() { return *program->main; }
    TSettingForm& dialog() { return *program->setting; }
    std::string Read(const std::string& path, const char* section, const char* key) {
        TNewInifile ini(path);
        return ini.ReadString(section, key, "<none>");
    }
};

}  // namespace

TEST(SettingsProfiles, OkStoresThePageIntoTheProfileAndReloadsTheMainEditors) {
    Dialog d;
    TSettingForm& s = d.dialog();
    ASSERT_EQ(d.main().cmbProfile->currentText(), "Film");
    d.main().bbtnSetting->click();
    EXPECT_EQ(s.pgcSetting->currentIndex(), 1);
    EXPECT_EQ(s.cmbProfile->currentText(), "Film");
    ASSERT_EQ(s.vleVideo->RowCount(), 6);
    EXPECT_EQ(s.vleVideo->height(), 6 * 18);

    s.vleVideo->SetValues("Video Codec", "h.264");       // letter case ignored
    s.vleVideo->SetValues("Video Size", "Custom Size");  // no dialog here: stored like any caption
    s.vleVideo->SetValues("Bit Rate", "2000k");
    s.vleAdvanced->SetValues("Fixed", "typed over");
    EXPECT_FALSE(d.program->size->isVisible());
    s.btnOK->click();

    EXPECT_EQ(d.Read(d.film, "Video Codec", "Index"), "1");
    EXPECT_EQ(d.Read(d.film, "Video Size", "Index"), "1");
    EXPECT_EQ(d.Read(d.film, "Bit Rate", "Caption"), "2000k");
    EXPECT_EQ(d.Read(d.film, "Bit Rate", "Value"), "2000k");
    EXPECT_EQ(d.Read(d.film, "Fixed", "Caption"), "shown");  // read-only: never written
    EXPECT_EQ(d.Read(d.film, "Fixed", "Value"), "stored");
    // The main window has the same profile: its editors show the stored values.
    EXPECT_EQ(d.main().vleVideo->Values("Video Codec"), "H.264");
    EXPECT_EQ(d.main().vleVideo->Values("Bit Rate"), "2000k");
    EXPECT_FALSE(s.isVisible());
}

// Every closing but OK puts both pages back as they were at the opening, so
// a later OK stores nothing that was cancelled.
TEST(SettingsProfiles, CancelPutsBothPagesBack) {
    const struct {
        const char* how;
        void (*close)(TSettingForm&);
    } cases[] = {
        {"Cancel", [](TSettingForm& s) { s.btnCancel->click(); }},
        {"Escape", [](TSettingForm& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"close box", [](TSettingForm& s) { s.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Dialog d;
        TSettingForm& s = d.dialog();
        d.main().bbtnSetting->click();
        s.vleAudio->SetValues("Audio Codec", "AAC");
        s.vleVideo->SetValues("Bit Rate", "9000k");
        s.cmbProfile->setCurrentIndex(s.cmbProfile->findText("Other"));
        s.cmbProfileChange();
        s.chkExit->setChecked(true);
        c.close(s);
        EXPECT_FALSE(s.isVisible());
        EXPECT_TRUE(d.main().isEnabled());
        EXPECT_FALSE(d.main().Preferences.autoExit);

        d.main().tbtnSetting->click();
        EXPECT_EQ(s.pgcSetting->currentIndex(), 0);
        EXPECT_FALSE(s.chkExit->isChecked());
        EXPECT_EQ(s.cmbProfile->currentText(), "Film");
        EXPECT_EQ(s.vleAudio->Values("Audio Codec"), "MP3");
        EXPECT_EQ(s.vleVideo->Values("Bit Rate"), "768k");
        s.btnOK->click();
        EXPECT_EQ(d.Read(d.film, "Audio Codec", "Index"), "0");
        EXPECT_EQ(d.Read(d.film, "Bit Rate", "Caption"), "768k");
        EXPECT_FALSE(d.main().Preferences.autoExit);
    }
}

TEST(SettingsProfiles, SaveAsWritesACopyAndLeavesTheSourceAlone) {
    Dialog d;
    TSettingForm& s = d.dialog();
    d.main().bbtnSetting->click();
    const std::string before = ReadTextFile(d.film);
    s.vleVideo->SetValues("Frame Rate", "30");
    const std::string copy = d.app + "Profiles/Film 30.apf";
    d.desktop.saveAnswers = {QString::fromStdString(copy), QString()};
    s.btnSaveAs->click();
    EXPECT_EQ(d.desktop.dialogFilters.back(), "Profiles (*.apf)|*.apf");
    EXPECT_EQ(d.Read(copy, "Frame Rate", "Index"), "1");
    EXPECT_EQ(d.Read(copy, "Main", "Type"), "avi");
    EXPECT_EQ(ReadTextFile(d.film), before);
    // The save dialog starts in the profile folder, and both lists show the
    // copy at once, their choices kept.
    EXPECT_EQ(d.desktop.saveFolders.back().toStdString(), d.app + "Profiles/");
    for (QComboBox* list : {s.cmbProfile, d.main().cmbProfile}) {
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->currentText(), "Film");
        EXPECT_GE(list->findText("Film 30"), 0);
    }
    EXPECT_EQ(d.main().Preferences.profileIndex, d.main().cmbProfile->findText("Film"));
    // A copy that sorts before the profile moves it down the lists; Cancel
    // still goes back to the profile the dialog showed.
    d.desktop.saveAnswers = {QString::fromStdString(d.app + "Profiles/A copy.apf")};
    s.btnSaveAs->click();
    ASSERT_EQ(s.cmbProfile->findText("A copy"), 0);
    s.btnCancel->click();
    EXPECT_EQ(s.cmbProfile->currentText(), "Film");
    EXPECT_EQ(d.main().cmbProfile->currentText(), "Film");

    s.btnSaveAs->click();  // cancelled: nothing happens
    EXPECT_TRUE(d.desktop.boxes.empty());

    // A destination that cannot be written is reported and nothing is stored.
    const std::string nowhere = d.tmp.file("missing folder/x.apf");
    EXPECT_FALSE(s.SaveProfileAs(d.film, nowhere));
    ASSERT_EQ(d.desktop.boxes.size(), 1u);
    EXPECT_TRUE(d.desktop.boxes[0].text.contains(QString::fromStdString(nowhere)));
    EXPECT_FALSE(FileExists(nowhere));
    EXPECT_EQ(ReadTextFile(d.film), before);
}

TEST(SettingsProfiles, FoldingAnEditorWithSixRows) {
    Dialog d;
    TSettingForm& s = d.dialog();
    d.main().bbtnSetting->click();
    s.btnVideo->click();
    EXPECT_EQ(s.vleVideo->height(), 1);
    EXPECT_EQ(s.btnVideo->text(), "+");
    s.btnVideo->click();
    EXPECT_EQ(s.vleVideo->height(), 109);
    EXPECT_EQ(s.btnVideo->text(), "-");
}
