#include "prefs/preferences.h"

#include <gtest/gtest.h>

#include "prefs/newinifile.h"
#include "profiles/catalogue.h"
#include "support/test_support.h"

TEST(Preferences, FirstCloseWritesEveryKeyInTheFileOrder) {
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    {
        auto ini = std::make_unique<TNewInifile>(path);
        DialogPreferences d = ReadDialogPreferences(*ini, kMainSection, "/app/");
        WriteAllPreferences(*ini, 0, "/app/", d);
        SaveAndFree(ini);
    }
    EXPECT_EQ(ReadTextFile(path),
              "[Main]\r\nOverwrite=1\r\nAuto Turn Off=0\r\nAuto Exit=0\r\nAuto Open Dir=1\r\n"
              "Syn Mode=0\r\nOutput Path=/app/\r\nProfile=0\r\n");
}

TEST(Preferences, MainAndDefaultHaveTheirOwnDefaults) {
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    WriteTextFile(path, "[Main]\r\nVersion=2.0\r\n[Default]\r\n");
    auto ini = std::make_unique<TNewInifile>(path);
    const DialogPreferences main = ReadDialogPreferences(*ini, kMainSection, "/app/");
    const DialogPreferences def = ReadDialogPreferences(*ini, kDefaultSection, "/app/");
    EXPECT_TRUE(main.autoOpenDir);
    EXPECT_FALSE(def.autoOpenDir);
    for (const auto& p : {main, def}) {
        EXPECT_EQ(p.outputPath, "/app/");
        EXPECT_EQ(p.synMode, 0);
        EXPECT_FALSE(p.autoExit);
        EXPECT_FALSE(p.autoTurnOff);
        EXPECT_TRUE(p.overwrite);
    }
    EXPECT_EQ(ReadProfileIndex(*ini), 0);
    SaveAndFree(ini);
}

TEST(Preferences, StoredValuesReadBack) {
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    WriteTextFile(
        path,
        "[Main]\nOutput Path=/videos [2020]/out/\nProfile=3\nSyn Mode=2\nAuto Open Dir=0\n"
        "Auto Exit=1\nAuto Turn Off=true\nOverwrite=0\n");
    auto ini = std::make_unique<TNewInifile>(path);
    const DialogPreferences p = ReadDialogPreferences(*ini, kMainSection, "/app/");
    EXPECT_EQ(p.outputPath, "/videos [2020]/out/");
    EXPECT_EQ(ReadOutputPath(*ini, "/app/"), "/videos [2020]/out/");
    EXPECT_EQ(ReadProfileIndex(*ini), 3);
    EXPECT_EQ(p.synMode, 2);
    EXPECT_FALSE(p.autoOpenDir);
    EXPECT_TRUE(p.autoExit);
    EXPECT_TRUE(p.autoTurnOff);
    EXPECT_FALSE(p.overwrite);
    SaveAndFree(ini);
}

TEST(Preferences, ShippedFileChoosesTheMp4ProfileOnAFirstStart) {
    const std::string data = std::string(QUILLON_SOURCE_DIR) + "/data/";
    TNewInifile ini(data + "Preferences.ini");
    const auto profiles = ListFilesByExt(data + "Profiles", ".apf");
    const int32_t index = ReadProfileIndex(ini);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, static_cast<int32_t>(profiles.size()));
    EXPECT_EQ(profiles[index], "MP4 - H.264 AAC.apf");
    EXPECT_EQ(ini.ReadString(kMainSection, "Version", ""), "2.0");
}
