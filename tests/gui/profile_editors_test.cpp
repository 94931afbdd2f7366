// The main window's parameter editors: what loading a profile puts into
// them, when it loads, how the rows look, the custom size hand-over, and the
// switches a run gets from them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "engine/task_record.h"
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

TEST(ProfileEditors, LoadingFillsTheThreeEditors) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.Start();
    b.Select("Film");
    TMainForm& f = b.main();
    const QStringList codecs{"MPEG-4", "H.264"};
    const QStringList sizes{"Original Size", "Custom Size", "320x240"};
    ExpectRows(f.vleVideo, {{"Video Codec", "H.264", true, true, codecs},
                            {"Video Size", "Original Size", true, true, sizes},
                            {"Frame Rate", "25 fps", true, false, {}},
                            {"Bit Rate", "768k", false, false, {}}});
    ExpectRows(f.vleAudio, {{"Audio Codec", "AAC", true, true, {"AAC", "MP3"}},
                            {"Volumn", "256", false, false, {}}});
    ExpectRows(f.vleAdvanced, {});
    EXPECT_EQ(f.OutputExtension, ".avi");
    EXPECT_FALSE(b.size().isVisible());
    EXPECT_TRUE(b.desktop.boxes.empty());
}

TEST(ProfileEditors, AnotherProfileReplacesEveryRow) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.AddProfile("Clip.apf", kClip);
    b.Start();
    TMainForm& f = b.main();
    b.Select("Film");
    b.Select("Clip");
    // Video Size at Custom Size, but it is not the current row: no dialog.
    ExpectRows(f.vleVideo,
               {{"Video Codec", "copy", false, false, {}},
                {"Video Size", "Custom Size", true, true, {"Original Size", "Custom Size"}}});
    ExpectRows(f.vleAudio, {{"Audio Codec", "AAC", true, true, {"AAC"}}});
    ExpectRows(f.vleAdvanced, {{"Deinterlace", "No", true, true, {"No", "Yes"}}});
    EXPECT_EQ(f.OutputExtension, ".mp4");
    EXPECT_FALSE(b.size().isVisible());
}

TEST(ProfileEditors, OutputExtensionComesFromTheType) {
    const struct {
        const char* main;
        const char* extension;
    } cases[] = {
        {"[Main]\r\nType=avi\r\n", ".avi"},
        {"[Main]\r\nPara=0\r\n", ".mp4"},
        {"[Main]\r\nType=\r\n", "."},
        {"", ".mp4"},
    };
    for (const auto& c : cases) {
        ProfileBench b;
        b.AddProfile("P.apf", c.main);
        b.Start();
        EXPECT_EQ(b.main().OutputExtension, "");  // nothing loaded yet
        b.Select("P");
        EXPECT_EQ(b.main().OutputExtension, c.extension) << c.main;
        ExpectRows(b.main().vleVideo, {});
    }
}

TEST(ProfileEditors, StartUpListsProfilesButLoadsNone) {
    ProfileBench b;
    const std::string lfOnly = "[Main]\nType=avi\nPara=1\n0=Video Codec\n[Video Codec]\nSort=1\n";
    b.AddProfile("Film.apf", lfOnly);
    b.Start();
    TMainForm& f = b.main();
    EXPECT_EQ(f.cmbProfile->count(), 1);
    EXPECT_EQ(f.cmbProfile->currentIndex(), -1);
    EXPECT_EQ(f.vleVideo->RowCount(), 6);  // the layout rows
    EXPECT_EQ(f.vleVideo->Key(1), "Video Size");
    EXPECT_EQ(f.OutputExtension, "");
    EXPECT_EQ(ReadTextFile(b.ProfileFile("Film.apf")), lfOnly);  // not even opened
    EXPECT_TRUE(f.PrepareProfileArguments());
    EXPECT_EQ(f.ProfileArguments, "");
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

    // The user types a bit rate and picks another codec.
    QTest::mouseClick(f.vleVideo->viewport(), Qt::LeftButton, {}, CellCenter(f.vleVideo, 3, 1));
    auto* line = qobject_cast<QLineEdit*>(f.vleVideo->InPlaceEditor());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, "1500k");
    QTest::keyClick(line, Qt::Key_Return);
    ChooseCaption(f.vleVideo, 0, "MPEG-4");
    ASSERT_EQ(f.vleVideo->Value(3), "1500k");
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

    // The same with the mouse.
    ChooseCaption(f.vleVideo, 0, "MPEG-4");
    f.cmbProfile->showPopup();
    ASSERT_TRUE(list->isVisible());
    const QRect item = list->visualRect(list->model()->index(f.cmbProfile->currentIndex(), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_FALSE(list->isVisible());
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

TEST(ProfileEditors, ADeletedProfileLeavesTheLoadedOneInPlace) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.AddProfile("Clip.apf", kClip);
    b.Start();
    TMainForm& f = b.main();
    b.Select("Film");
    std::filesystem::remove(b.ProfileFile("Clip.apf"));
    b.Select("Clip");
    EXPECT_EQ(f.vleVideo->RowCount(), 4);
    EXPECT_EQ(f.vleVideo->Value(0), "H.264");
    EXPECT_EQ(f.vleAudio->RowCount(), 2);
    EXPECT_EQ(f.OutputExtension, ".avi");
    EXPECT_FALSE(std::filesystem::exists(b.ProfileFile("Clip.apf")));
    EXPECT_TRUE(f.PrepareProfileArguments());  // no file, no switches
    EXPECT_EQ(f.ProfileArguments, "");
    EXPECT_TRUE(b.desktop.boxes.empty());
}

TEST(ProfileEditors, AProfileWithACapitalExtensionIsFoundAgain) {
    ProfileBench b;
    b.AddProfile("Loud.APF", IniText({"[Main]", "Type=mkv", "Para=1", "0=Volumn", "[Volumn]",
                                      "Sort=2", "List=0", "Caption=512", "cmd=-vol"}));
    b.Start();
    TMainForm& f = b.main();
    ASSERT_EQ(f.cmbProfile->itemText(0), "Loud");
    b.Select("Loud");
    EXPECT_EQ(f.OutputExtension, ".mkv");
    ExpectRows(f.vleAudio, {{"Volumn", "512", false, false, {}}});
    EXPECT_TRUE(f.PrepareProfileArguments());
    EXPECT_EQ(f.ProfileArguments, " -vol 512");
}

TEST(ProfileEditors, ReadOnlyFreeValuesAreGreyedAndTheCurrentNameIsBlue) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.Start();
    b.ShowMain();
    TMainForm& f = b.main();
    b.Select("Film");
    const QRgb silver = qRgb(192, 192, 192);
    EXPECT_EQ(f.vleVideo->CellStyleAt(2, 1).text.rgb(), silver);  // read-only free value
    EXPECT_NE(f.vleVideo->CellStyleAt(0, 1).text.rgb(), silver);  // pick list
    EXPECT_NE(f.vleVideo->CellStyleAt(3, 1).text.rgb(), silver);  // free value
    EXPECT_NE(f.vleAudio->CellStyleAt(0, 1).text.rgb(), silver);

    ClickName(f.vleVideo, 3);
    ASSERT_TRUE(f.vleVideo->HasFocusWithin());
    const QColor window = f.vleVideo->palette().color(QPalette::Base);
    EXPECT_EQ(f.vleVideo->CellStyleAt(3, 0).background, QColor(49, 106, 197));
    EXPECT_EQ(f.vleVideo->CellStyleAt(3, 1).background, window);
    EXPECT_EQ(f.vleVideo->CellStyleAt(3, 1).text, QColor(Qt::black));

    ClickName(f.vleAudio, 1);
    EXPECT_EQ(f.vleVideo->CellStyleAt(3, 0).background, window);
    EXPECT_EQ(f.vleVideo->CellStyleAt(3, 0).text, QColor(Qt::black));
    EXPECT_EQ(f.vleAudio->CellStyleAt(1, 0).background, QColor(49, 106, 197));
    for (TValueListEditor* vle : {f.vleVideo, f.vleAudio, f.vleAdvanced})
        EXPECT_TRUE(vle->OnDrawCell) << vle->objectName().toStdString();
}

TEST(ProfileEditors, CustomSizeOpensTheSizeDialog) {
    ProfileBench b;
    b.AddProfile("Film.apf", kFilm);
    b.Start();
    b.ShowMain();
    TMainForm& f = b.main();
    b.Select("Film");

    ChooseCaption(f.vleVideo, 1, "320x240");
    EXPECT_EQ(f.vleVideo->Value(1), "320x240");
    EXPECT_FALSE(b.size().isVisible());

    ChooseCaption(f.vleVideo, 1, "Custom Size");
    EXPECT_EQ(f.vleVideo->Value(1), "Custom Size");
    EXPECT_TRUE(b.size().isVisible());
    EXPECT_FALSE(f.isEnabled());
    b.size().close();
    EXPECT_EQ(f.vleVideo->Value(1), "Original Size");
    EXPECT_TRUE(f.isEnabled());

    // "Custom Size" in another row is just a caption.
    f.vleVideo->SetCurrentRow(0);
    f.vleVideo->SetValue(1, "Custom Size");
    EXPECT_FALSE(b.size().isVisible());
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
    StandinScript script;
    script.Probe()
        .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:02.00, start: 0.0\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
        .Exit(1);
    script.Convert().Record(record).Exit(0);
    script.WriteTo(b.app + kStandinScriptName);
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
    EXPECT_EQ(f.RunState, 0);
    EXPECT_TRUE(f.tbtnStart->isEnabled());

    // With a caption that has its value the same run goes ahead.
    ChooseCaption(f.vleVideo, 1, "Original Size");
    b.desktop.boxes.clear();
    QTest::mouseClick(f.tbtnStart, Qt::LeftButton);
    const auto calls = ReadStandinRecord(record);
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0].args;
    const auto at = std::find(args.begin(), args.end(), "-vcodec");
    ASSERT_NE(at, args.end());
    ASSERT_NE(at + 1, args.end());
    EXPECT_EQ(*(at + 1), "mpeg4");
    EXPECT_EQ(std::find(args.begin(), args.end(), "-s"), args.end());
}
