// What a test conversion of a profile says, and how it is kept.
#include "engine/profile_check.h"

#include <gtest/gtest.h>

// Each case gives JudgeProfileCheck an exit code, the size written, ffmpeg's console text and the
// switch text. The expected reason names the encoder and quotes the console line that explains the
// failure. In the NVENC case that is the line tagged h264_nvenc, "Cannot load libcuda.so.1",
// without its bracketed prefix.
TEST(ProfileCheck, TheEncoderThatCannotOpenIsNamedWithFfmpegsWords) {
    const struct {
        const char* what;
        int exit;
        // Size of the written output: -1 in every failing case here, and 0 in the case where exit
        // 0 still fails because nothing was written.
        long long size;
        const char* text;
        const char* arguments;
        bool works;
        const char* reason;
    } cases[] = {
        {"it converts", 0, 4000, "", " -c:v libx264 -c:a aac", true, ""},
        {"no NVIDIA driver", 1, -1,
         "Input #0, avi, from 'sample.avi':\n[h264_nvenc @ 0x563a4e76b900] Cannot load "
         "libcuda.so.1\nError initializing output stream 0:0 -- Error while opening encoder for "
         "output stream #0:0 - maybe incorrect parameters such as bit_rate, rate, width or "
         "height\nConversion failed!\n",
         " -c:v h264_nvenc -c:a aac", false,
         "needs the encoder h264_nvenc, which cannot open on this machine: Cannot load "
         "libcuda.so.1"},
        {"no Quick Sync", 1, -1,
         "[hevc_qsv @ 0x560d69e3c900] Error initializing an internal MFX session: unsupported "
         "(-3)\nConversion failed!\n",
         " -vcodec hevc_qsv", false,
         "needs the encoder hevc_qsv, which cannot open on this machine: Error initializing an "
         "internal MFX session: unsupported (-3)"},
        {"an encoder this ffmpeg lacks", 1, -1, "Unknown encoder 'libfdk_aac'\n",
         " -c:v libx264 -c:a libfdk_aac", false,
         "needs the encoder libfdk_aac, which this ffmpeg does not have"},
        {"no VA-API device", 1, -1,
         "Device creation failed: -22.\nFailed to set value '/dev/dri/renderD128' for option "
         "'vaapi_device': Invalid argument\nError parsing global options: Invalid argument\n",
         " -c:v h264_vaapi -vaapi_device /dev/dri/renderD128", false,
         "needs the encoder h264_vaapi, which cannot open on this machine: Failed to set value "
         "'/dev/dri/renderD128' for option 'vaapi_device': Invalid argument"},
        {"a software profile that fails", 1, -1,
         "Error parsing global options: Invalid argument\n", " -c:v libx264", false,
         "a test conversion fails: Error parsing global options: Invalid argument"},
        {"exit 0 and nothing written", 0, 0, "", " -c:v mpeg4", false,
         "a test conversion wrote nothing"},
    };
    for (const auto& c : cases) {
        // One loop runs every case, so the trace names the case behind a failed expectation.
        SCOPED_TRACE(c.what);
        const ProfileCheckVerdict v = JudgeProfileCheck(c.exit, c.size, c.text, c.arguments);
        EXPECT_EQ(v.works, c.works);
        EXPECT_EQ(v.reason, c.reason);
    }
    // Hardware is told from the encoder name alone: hevc_vaapi counts, libx264 does not.
    EXPECT_TRUE(HardwareEncoder("hevc_vaapi"));
    EXPECT_FALSE(HardwareEncoder("libx264"));
    // Both -c:a and -acodec are read, in the order of the text; copy is no encoder and is left
    // out, which leaves h264_nvenc then aac.
    EXPECT_EQ(EncodersOf(" -c:v h264_nvenc -c:a copy -acodec aac -b:a 128k"),
              (std::vector<std::string>{"h264_nvenc", "aac"}));
}

TEST(ProfileCheck, KeptResultsReadBackAndDamagedLinesArePassedOver) {
    std::map<std::string, ProfileCheckVerdict> checks;
    checks[std::string(32, 'a')] = {true, ""};
    // A reason holding a percent sign, quotes and a line break must come back unchanged from the
    // written text.
    checks[std::string(32, 'b')] = {false, "needs the encoder h264_nvenc: 100% \"broken\"\nhere"};
    const std::string text = WriteProfileChecks(checks);
    // A line with no fields and a key line ending in a damaged %zz are both passed over, so only
    // the two written entries return.
    const auto back = ReadProfileChecks(text + "garbage\n" + std::string(32, 'c') + " 0 %zz\n");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back.at(std::string(32, 'a')).works);
    EXPECT_EQ(back.at(std::string(32, 'b')).reason, checks[std::string(32, 'b')].reason);
    // Another switch, another type: another key.
    EXPECT_NE(ProfileCheckKey("/usr/bin/ffmpeg", " -c:v libx264", ".mp4"),
              ProfileCheckKey("/usr/bin/ffmpeg", " -c:v libx264", ".mkv"));
    // Keys are 32 characters long, the length of the keys used above.
    EXPECT_EQ(ProfileCheckKey("/usr/bin/ffmpeg", " -c:v libx264", ".mp4").size(), 32u);
}
