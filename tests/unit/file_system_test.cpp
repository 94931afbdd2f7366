// Files and folders whose names hold blanks and letters beyond ASCII: the
// paths are UTF-8 texts, which Windows must be handed through its wide calls.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/path_delim.h"
#include "prefs/newinifile.h"
#include "support/test_support.h"

namespace {

// Each name, from plain text to a doubled blank and multi-byte UTF-8, goes through the whole round
// of making, writing, reading, listing, copying, renaming and removing.
TEST(FileSystem, NamesBeyondAsciiAreReadWrittenListedAndRenamed) {
    const std::string content =
        "[Main]\r\nProfile Name=F\xC3\xBC\xC3\x9F"
        "e\r\n";
    for (const std::string name :
         {"plain", "my  clip",
          "F\xC3\xBC\xC3\x9F"
          "e \xE2\x80\x93 \xC3\xA9t\xC3\xA9 \xC2\xBD",
          "\xE6\x97\xA5\xE6\x9C\xAC \xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE"}) {
        SCOPED_TRACE(name);
        // A fresh temporary folder for each name means the listing below sees only this pass's
        // entries.
        TempDir tmp;
        const std::string dir = tmp.file(name) + kPathDelim;
        std::string error;
        // The subfolder has the same name as the file's stem, so the listing must tell a folder
        // apart from the .ini beside it.
        ASSERT_TRUE(MakeDirectories(dir + name, error)) << error;
        EXPECT_TRUE(DirectoryExists(dir + name));
        EXPECT_TRUE(DirectoryWritable(dir));

        const std::string file = dir + name + ".ini";
        ASSERT_TRUE(ReplaceFileContent(file, content, error)) << error;
        EXPECT_TRUE(FileExists(file));
        // The size is in bytes, so it must match the UTF-8 length of the content and not a count
        // of letters.
        EXPECT_EQ(FileSize(file), static_cast<long long>(content.size()));
        std::string read;
        ASSERT_TRUE(ReadWholeFile(file, read, error)) << error;
        EXPECT_EQ(read, content);
        // The INI reader must open a non-ASCII path and return the non-ASCII value unchanged.
        EXPECT_EQ(TNewInifile(file).ReadString("Main", "Profile Name", ""),
                  "F\xC3\xBC\xC3\x9F"
                  "e");

        std::vector<DirEntry> entries;
        ASSERT_TRUE(ListDirectory(dir, entries, error)) << error;
        std::vector<std::string> names;
        for (const DirEntry& e : entries)
            names.push_back(e.name + (e.isDirectory ? "/" : ""));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{name + ".ini", name + "/"}));

        const std::string copy = dir + "copy " + name + ".ini";
        ASSERT_TRUE(CopyFileReplacing(file, copy, error)) << error;
        // Renaming must replace the existing target, after which only the renamed file remains.
        ASSERT_TRUE(RenameFile(copy, file, error)) << error;  // over the original
        EXPECT_FALSE(PathExists(copy));
        EXPECT_TRUE(SameFile(file, dir + name + ".ini"));
        EXPECT_TRUE(RemoveFile(file));
        EXPECT_FALSE(PathExists(file));
    }
}

}  // namespace
