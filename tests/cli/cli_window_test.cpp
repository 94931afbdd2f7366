// The terminal program's --dry-run prints the command line the window's run
// gives the transcoder for the same profile and the same chosen values.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <filesystem>

#include "app/main_form.h"
#include "platform/file_system.h"
#include "cli/cli_fixture.h"
#include "support/standin_script.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/value_list_editor.h"

// A pointer to a member picks which of the form's editors gets the value.
TEST(CliAndWindow, DryRunLinesAreTheWindowsCommandLines) {
    struct Choice {
        TValueListEditor* TMainForm::*editor;
        const char* name;
        const char* caption;
    };
    // One run keeps the profile's values and the other changes values in all three editors.
    const std::vector<std::vector<Choice>> runs = {
        {},                                                // the profile's own values
        {{&TMainForm::vleVideo, "Video Size", "702x402"},  // a custom size
         {&TMainForm::vleVideo, "Frame Rate", "29.97 fps"},
         {&TMainForm::vleVideo, "Disable Video", "No"},
         {&TMainForm::vleAudio, "Audio Bitrate", "192 kbps"},
         {&TMainForm::vleAudio, "Volumn", "50%"},
         {&TMainForm::vleAdvanced, "Bit Exact Algorithms", "Yes"},
         {&TMainForm::vleAdvanced, "Encoder Preset", "Ultra Fast"}},
    };
    for (const auto& choices : runs) {
        RecordingDesktop desktop;
        CliApp c(StandinTranscoderPath());
        const std::string record = c.tmp.file("record.txt");
        StandinScript s;
        s.Convert().Record(record).Exit(0);
        s.WriteTo(c.app + kStandinScriptName);
        // The space and the apostrophe check that the quoting of the printed line reads back
        // through ShellWords.
        const std::string in = c.Input("in dir/it's a clip.avi");
        const std::string out = c.tmp.file("out dir");
        std::filesystem::create_directories(out);

        // Built up as the window is set, so both sides get the same profile, folder and values.
        std::vector<std::string> cli = {"--dry-run", "--profile", "MP4 - H.264 AAC", "--output",
                                        out};
        {
            // The window lives only in this block and is gone before the terminal run starts.
            Program p(c.app, {QString::fromStdString(in)});
            TMainForm& f = *p.main;
            f.cmbProfile->setCurrentIndex(f.cmbProfile->findText("MP4 - H.264 AAC"));
            f.edtOutputdir->setText(QString::fromStdString(out));
            for (const Choice& ch : choices) {
                (f.*ch.editor)->SetValues(ch.name, ch.caption);
                cli.insert(cli.end(), {"--set", std::string(ch.name) + "=" + ch.caption});
            }
            f.tbtnStartClick();
            // The standin writes its record during this run; the recorded call is then what the
            // printed line is compared with.
            ASSERT_TRUE(WaitUntilIdle(f));
        }
        cli.push_back(in);
        const auto calls = ReadStandinRecord(record);
        // The window must have called the transcoder exactly once.
        ASSERT_EQ(calls.size(), 1u);
        const StandinInvocation& window = calls[0];

        int code = -1;
        const std::string printed = c.Run(cli, &code);
        ASSERT_EQ(code, 0) << printed;
        // The trailing newline is checked here and stripped below, so the last word of the last
        // step is not spoiled.
        ASSERT_EQ(printed.back(), '\n');
        // The line makes the folder, writes what the window's run writes
        // (under the temporary name), and renames it to the output's name.
        std::vector<std::vector<std::string>> steps;
        const std::string line = printed.substr(0, printed.size() - 1);
        // Splits "a && b && c" into three steps; at the last part find returns npos and substr
        // takes the rest of the line.
        for (size_t at = 0;;) {
            const size_t and_ = line.find(" && ", at);
            steps.push_back(ShellWords(line.substr(at, and_ - at)));
            if (and_ == std::string::npos)
                break;
            at = and_ + 4;
        }
        ASSERT_EQ(steps.size(), 3u) << printed;
        EXPECT_EQ(steps[0], (std::vector<std::string>{"mkdir", "-p", "--", out}));
        const std::vector<std::string>& words = steps[1];
        ASSERT_FALSE(words.empty()) << printed;
        // The transcoder program and its arguments must equal the window's call word for word.
        EXPECT_EQ(words.front(), window.program);
        EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.end()), window.args) << printed;
        ASSERT_FALSE(window.args.empty());
        // The window writes to "<name>.converting.mp4" in the output folder.
        EXPECT_EQ(window.args.back(), out + "/it's a clip.converting.mp4");
        // The last step renames the temporary file to the final name and overwrites any file
        // there.
        EXPECT_EQ(steps[2], (std::vector<std::string>{"mv", "-f", "--", window.args.back(),
                                                      out + "/it's a clip.mp4"}));
    }
}

// A list saved in the window is a plan quillon-cli runs; opened again in the
// window, it shows what the run did.
TEST(CliAndWindow, AListSavedInTheWindowRunsInTheTerminalAndShowsWhatIsDone) {
    RecordingDesktop desktop;
    CliApp c(StandinTranscoderPath());
    StandinScript s;
    // Probing prints a report and then exits with 1.
    s.Probe()
        .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:10.00, start: 0.0\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
        .Exit(1);
    // Converting bad.avi fails with "Invalid data"; any other conversion succeeds.
    s.Convert("bad.avi").Chunk(0, "bad.avi: Invalid data found when processing input\n").Exit(1);
    s.Convert().Chunk(0, "Output #0\n").Exit(0);
    s.WriteTo(c.app + kStandinScriptName);
    const std::string good = c.Input("in/good.avi"), bad = c.Input("in/bad.avi");
    const std::string out = c.tmp.file("out");
    std::filesystem::create_directories(out);
    const std::string plan = c.tmp.file("batch.qplan");
    {
        // The window opens with both inputs, so the saved list holds two tasks.
        Program p(c.app, {QString::fromStdString(good), QString::fromStdString(bad)});
        TMainForm& f = *p.main;
        f.show();
        ASSERT_TRUE(WaitUntilIdle(f));
        f.cmbProfile->setCurrentIndex(f.cmbProfile->findText("MP4 - H.264 AAC"));
        f.edtOutputdir->setText(QString::fromStdString(out));
        ASSERT_EQ(f.Tasks.Count(), 2);
        // The recording desktop answers the save dialog with the plan's path.
        desktop.saveAnswers = {QString::fromStdString(plan)};
        f.ppmTaskPopup();
        f.mnuSaveList->trigger();
    }
    int code = -1;
    const std::string printed = c.Run({"--plan", plan}, &code);
    // The plan runs both tasks; good.avi still converts although bad.avi fails.
    EXPECT_EQ(code, 1) << printed;  // one task Failed
    ASSERT_TRUE(FileExists(out + "/good.mp4")) << printed;

    // A new window with no inputs opens the plan the terminal run has updated.
    Program p(c.app, std::vector<std::string>{});
    TMainForm& f = *p.main;
    f.show();
    ASSERT_TRUE(WaitUntilIdle(f));
    // The recording desktop answers the open dialog with the plan's path.
    desktop.openAnswers = {{QString::fromStdString(plan)}};
    f.ppmTaskPopup();
    f.mnuOpenList->trigger();
    ASSERT_EQ(f.Tasks.Count(), 2);
    // The first task shows the completed state and its output; the second shows Failed with the
    // transcoder's reason.
    EXPECT_EQ(f.Tasks.At(0).status, TaskStatus::Complete);
    EXPECT_EQ(f.Tasks.At(0).left, out + "/good.mp4");
    EXPECT_EQ(f.Tasks.At(1).status, TaskStatus::Failed);
    EXPECT_NE(f.Tasks.At(1).reason.find("Invalid data"), std::string::npos)
        << f.Tasks.At(1).reason;
}
