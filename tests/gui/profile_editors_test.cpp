// The main window's parameter editors: what loading a profile puts into
// them, when it loads, how the rows look, when the custom size dialog opens
// (what it does is in size_form_test), and the switches a run gets.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <filesystem>

#include "engine/task_record.h"
#include "platform/file_system.h"
#include "profile_fixture.h"
#include "support/standin_script.h"
#include "widgets/adv_list_view.h"
#include "widgets/parameter_cell.h"

namespace {

struct Row {
    const char* key;
    const char* value;
    bool readOnly;
    bool pickList;
    QStringList captions;
};

void ExpectRows(const TValueListEditor* vle, const std::vector<Row>& rows) {
    ASSERT_EQ(vle->RowCount(), static_cast<int>(rows.size())) << vle->objectName().toStdString();
    for (int r = 0; r < vle->RowCount(); ++r) {
        SCOPED_TRACE(rows[r].key);
        EXPECT_EQ(vle->Key(r), rows[r].key);
        EXPECT_EQ(vle->Value(r), rows[r].value);
        const TItemProp* props = vle->ItemProps(r);
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(props->ReadOnly, rows[r].readOnly);
        EXPECT_EQ(props->EditStyle == TEditStyle::esPickList, rows[r].pickList);
        EXPECT_EQ(props->PickList, rows[r].captions);
    }
    // One row takes 18 pixels; an editor without rows shows one empty row.
    EXPECT_EQ(vle->height(), std::max<int>(1, static_cast<int>(rows.size())) * 18);
}

// Video Size at the same position as in kFilm, showing "Custom Size".
const std::string kClip = IniText({
    "[Main]",           "Para=4",
    "0=Video Codec",    "1=Video Size",
    "2=Audio Codec",    "3=Deinterlace",
    "[Video Codec]",    "Sort=1",
    "List=0",           "Caption=copy",
    "cmd=-vcodec",      "[Video Size]",
    "Sort=1",           "Caption=Original Size,Custom Size,",
    "Value=,,",         "Index=1",
    "cmd=-s",           "[Audio Codec]",
    "Sort=2",           "Caption=AAC,",
    "Value=aac,",       "cmd=-acodec",
    "[Deinterlace]",    "Sort=3",
    "Caption=No,Yes,",  "Value=,\\,",
    "cmd=-deinterlace",
});

}  // namespace

// Each load replaces every row of the three editors; a profile whose file
// was deleted leaves the loaded one in place.
TEST(ProfileEditors, LoadingFillsTheThreeEditors) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.AddProfile("Clip.apf", kClip);
    b.Start();
    TMainForm& f = b.main();
    b.Select("Film");
    const QStringList codecs{"MPEG-4", "H.264"};
    const QStringList sizes{"Original Size", "Custom Size", "320x240"};
    const std::vector<Row> filmVideo = {{"Video Codec", "H.264", true, true, codecs},
                                        {"Video Size", "Original Size", true, true, sizes},
                                        {"Frame Rate", "25 fps", true, false, {}},
                                        {"Bit Rate", "768k", false, false, {}}};
    const std::vector<Row> filmAudio = {{"Audio Codec", "AAC", true, true, {"AAC", "MP3"}},
                                        {"Volumn", "256", false, false, {}}};
    ExpectRows(f.vleVideo, filmVideo);
    ExpectRows(f.vleAudio, filmAudio);
    ExpectRows(f.vleAdvanced, {});
    EXPECT_EQ(f.OutputExtension, ".avi");

    b.Select("Clip");
    // Video Size at Custom Size, but it is not the current row: no dialog.
    ExpectRows(f.vleVideo,
               {{"Video Codec", "copy", false, false, {}},
                {"Video Size", "Custom Size", true, true, {"Original Size", "Custom Size"}}});
    ExpectRows(f.vleAudio, {{"Audio Codec", "AAC", true, true, {"AAC"}}});
    ExpectRows(f.vleAdvanced, {{"Deinterlace", "No", true, true, {"No", "Yes"}}});
    EXPECT_EQ(f.OutputExtension, ".mp4");
    EXPECT_FALSE(b.size().isVisible());

    b.Select("Film");
    std::filesystem::remove(b.ProfileFile("Clip.apf"));
    b.Select("Clip");
    ExpectRows(f.vleVideo, filmVideo);
    ExpectRows(f.vleAudio, filmAudio);
    EXPECT_EQ(f.OutputExtension, ".avi");
    EXPECT_FALSE(std::filesystem::exists(b.ProfileFile("Clip.apf")));
    EXPECT_TRUE(b.desktop.boxes.empty());  // choosing it was silent
}

// Listed at start-up (main_form_test), but not even read until chosen.
TEST(ProfileEditors, StartUpLoadsNoProfile) {
    ProfileBench b;
    const std::string lfOnly = "[Main]\nType=avi\nPara=1\n0=Video Codec\n[Video Codec]\nSort=1\n";
    b.AddProfile("Film.apf", lfOnly);
    b.Start();
    EXPECT_EQ(b.main().vleVideo->Key(1), "Video Size");  // the layout rows
    EXPECT_EQ(ReadTextFile(b.ProfileFile("Film.apf")), lfOnly);
    // Nothing chosen: Start is refused rather than run without a type.
    EXPECT_FALSE(b.main().PrepareProfileArguments());
    EXPECT_EQ(b.main().ProfileArguments, "");
    EXPECT_EQ(ReadTextFile(b.ProfileFile("Film.apf")), lfOnly);
}

TEST(ProfileEditors, MalformedParametersAreSkippedOrShowTheFirstCaption) {
    ProfileBench b;
    b.AddProfile("Bad.apf",
                 IniText({"[Main]",           "Type=mkv",     "Para=5",
                          "0=Orphan",         "1=Video Size", "2=Empty",
                          "3=Tail",           "4=Channels",   "[Orphan]",
                          "Sort=7",           "List=0",       "Caption=lost",
                          "[Video Size]",     "Sort=1",       "Caption=Original Size,Custom Size,",
                          "Index=9",          "[Empty]",      "Sort=1",
                          "Caption=no comma", "Index=0",      "[Channels]",
                          "Sort=2",           "Caption=1,2,", "Index=-1"}));
    b.Start();
    b.Select("Bad");
    TMainForm& f = b.main();
    ExpectRows(f.vleVideo,
               {{"Video Size", "Original Size", true, true, {"Original Size", "Custom Size"}},
                {"Empty", "", true, true, {}},
                {"Tail", "", true, true, {}}});
    ExpectRows(f.vleAudio, {{"Channels", "1", true, true, {"1", "2"}}});
    ExpectRows(f.vleAdvanced, {});
    EXPECT_EQ(f.OutputExtension, ".mkv");
    EXPECT_TRUE(b.desktop.boxes.empty());
    EXPECT_TRUE(f.PrepareProfileArguments());
}

TEST(ProfileEditors, ReloadingDiscardsTheUsersChanges) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.AddProfile("Clip.apf", kClip);
    b.Start();
    b.ShowMain();
    TMainForm& f = b.main();
    b.Select("Film");

    // A bit rate and another codec.
    f.vleVideo->SetValue(3, "1500k");
    ChooseCaption(f.vleVideo, 0, "MPEG-4");
    ASSERT_EQ(f.vleVideo->Value(0), "MPEG-4");

    // Another profile and back.
    b.Select("Clip");
    b.Select("Film");
    EXPECT_EQ(f.vleVideo->Value(3), "768k");
    EXPECT_EQ(f.vleVideo->Value(0), "H.264");

    // Picking the entry already chosen reloads it too.
    ChooseCaption(f.vleVideo, 0, "MPEG-4");
    f.cmbProfile->showPopup();
    QAbstractItemView* list = f.cmbProfile->view();
    ASSERT_TRUE(list->isVisible());
    list->setCurrentIndex(f.cmbProfile->model()->index(f.cmbProfile->currentIndex(), 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(f.vleVideo->Value(0), "H.264");

    // A pick that changes the selection loads once, as a change by the
    // program does.
    QSignalSpy changes(f.vleAdvanced, &TValueListEditor::StringsChange);
    b.Select("Clip");
    const qsizetype byProgram = changes.count();
    b.Select("Film");
    changes.clear();
    QTest::keyClick(f.cmbProfile, Qt::Key_Up);
    ASSERT_EQ(f.cmbProfile->currentText(), "Clip");
    EXPECT_EQ(changes.count(), byProgram);
    EXPECT_TRUE(b.desktop.boxes.empty());
}

TEST(ProfileEditors, AProfileWithACapitalExtensionIsFoundAgain) {
    ProfileBench b;
    // "Type=" with nothing after it gives the extension "." alone.
    b.AddProfile("Loud.APF", IniText({"[Main]", "Type=", "Para=1", "0=Volumn", "[Volumn]", "Sort=2",
                                      "List=0", "Caption=512", "cmd=-vol"}));
    b.Start();
    TMainForm& f = b.main();
    ASSERT_EQ(f.cmbProfile->itemText(0), "Loud");
    b.Select("Loud");
    EXPECT_EQ(f.OutputExtension, ".");
    ExpectRows(f.vleAudio, {{"Volumn", "512", false, false, {}}});
    EXPECT_TRUE(f.PrepareProfileArguments());
    EXPECT_EQ(f.ProfileArguments, " -vol 512");
}

// The cell colours of parameter_cell_test reach the screen of the editors:
// read-only free values in silver, the current row's name blue only in the
// editor that has the focus.
TEST(ProfileEditors, ReadOnlyFreeValuesAreGreyedAndTheCurrentNameIsBlue) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.Start();
    b.ShowMain();
    TMainForm& f = b.main();
    b.Select("Film");
    const QRgb silver = qRgb(192, 192, 192), blue = qRgb(49, 106, 197);
    EXPECT_EQ(f.vleVideo->CellStyleAt(2, 1).text.rgb(), silver);  // read-only free value
    EXPECT_NE(f.vleVideo->CellStyleAt(0, 1).text.rgb(), silver);  // pick list
    // The right end of a name cell, away from its text.
    auto nameColour = [](TValueListEditor* vle, int row) {
        const QRect cell = vle->visualRect(vle->model()->index(row, 0));
        return vle->grab().toImage().pixelColor(cell.right() - 3, cell.center().y()).rgb();
    };
    ClickName(f.vleVideo, 3);
    ASSERT_TRUE(f.vleVideo->HasFocusWithin());
    EXPECT_EQ(nameColour(f.vleVideo, 3), blue);
    ClickName(f.vleAudio, 1);
    EXPECT_EQ(nameColour(f.vleVideo, 3), f.vleVideo->palette().color(QPalette::Base).rgb());
    EXPECT_EQ(nameColour(f.vleAudio, 1), blue);
}

TEST(ProfileEditors, LoadingCustomSizeIntoTheCurrentRowOpensTheDialog) {
    const struct {
        const char* what;
        int currentRow;    // in vleVideo, before the load
        const char* file;  // the profile loaded then
        bool opens;
    } cases[] = {
        {"Video Size current, Custom Size at Index", 1, "Clip", true},
        {"another row current", 0, "Clip", false},
        {"Video Size current, another caption at Index", 1, "Film", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileBench b;
        b.AddProfile("Film.apf", kFilm);
        b.AddProfile("Clip.apf", kClip);
        b.Start();
        b.ShowMain();
        TMainForm& f = b.main();
        b.Select(c.file == std::string("Clip") ? "Film" : "Clip");
        ClickName(f.vleVideo, c.currentRow);
        ASSERT_EQ(f.vleVideo->CurrentRow(), c.currentRow);
        b.Select(c.file);
        EXPECT_EQ(b.size().isVisible(), c.opens);
        b.size().close();
    }
}

TEST(ProfileEditors, ACaptionWithoutValueRefusesTheRun) {
    ProfileBench b;
    const std::string record = b.tmp.file("record.txt");
    StandinScript().Convert().Record(record).Exit(0).WriteTo(b.app + kStandinScriptName);
    b.AddProfile(
        "Short.apf",
        IniText({"[Main]", "Para=2", "0=Video Codec", "1=Video Size", "[Video Codec]", "Sort=1",
                 "Caption=MPEG-4,", "Value=mpeg4,", "cmd=-vcodec", "[Video Size]", "Sort=1",
                 "Caption=Original Size,Custom Size,Small,", "Value=,,", "cmd=-s"}));
    const std::string input = b.tmp.file("clip.avi");
    WriteTextFile(input, "video");
    b.Start({QString::fromStdString(input)});
    b.ShowMain();
    TMainForm& f = b.main();
    const std::string out = b.tmp.file("out");
    std::filesystem::create_directories(out);
    f.edtOutputdir->setText(QString::fromStdString(out));
    b.Select("Short");
    ASSERT_EQ(f.ltvTask->RowCount(), 1);

    ChooseCaption(f.vleVideo, 1, "Small");
    b.desktop.boxes.clear();
    QTest::mouseClick(f.tbtnStart, Qt::LeftButton);
    ASSERT_EQ(b.desktop.boxes.size(), 1u);
    const RecordedBox& box = b.desktop.boxes[0];
    EXPECT_TRUE(box.text.contains("\"Short\"")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("\"Video Size\"")) << box.text.toStdString();
    EXPECT_EQ(box.caption, "Quillon");
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_TRUE(ReadStandinRecord(record).empty());  // nothing converted
    EXPECT_EQ(f.RunState(), TRunState::Idle);
    EXPECT_TRUE(f.tbtnStart->isEnabled());

    // With a caption that has its value the same run goes ahead.
    ChooseCaption(f.vleVideo, 1, "Original Size");
    b.desktop.boxes.clear();
    QTest::mouseClick(f.tbtnStart, Qt::LeftButton);
    WaitUntilIdle(f);
    const auto calls = ReadStandinRecord(record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{"-y", "-i", input, "-map", "0:V:0?", "-map_metadata", "0",
                                        "-vcodec", "mpeg4", "-fps_mode:v", "vfr",
                                        out + "/clip.converting.mp4"}));
    EXPECT_TRUE(FileExists(out + "/clip.mp4"));
}
