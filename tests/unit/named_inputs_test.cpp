// Inputs named on a command line or in a list file: what becomes a task, and
// what is passed over with which reason. A named pipe or a device is never
// taken for a file: reading one waits until another program writes.
#include "tasks/named_inputs.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tasks/input_listing.h"

namespace {

// Used by every sort; the reason given for a rejected file shows them joined as the mask
// "*.avi;*.mpg;", so changing this list changes that text too.
const std::vector<std::string> kExtensions = {".avi", ".mpg"};

// Collects what SortInputNames reports through its three callbacks, each list in the order the
// calls arrive: files taken, folders taken, and names passed over paired with their reason.
struct Sorted {
    std::vector<std::string> files, folders;
    std::vector<std::pair<std::string, std::string>> passed;
};

// With checkExtension false the tests can see which refusals are made by the kind of entry alone,
// apart from the extension test.
Sorted Sort(const std::vector<std::string>& names, bool checkExtension = true) {
    Sorted s;
    SortInputNames(
        names, kExtensions, checkExtension, [&](const std::string& f) { s.files.push_back(f); },
        [&](const std::string& d) { s.folders.push_back(d); },
        [&](const std::string& n, const std::string& why) { s.passed.emplace_back(n, why); });
    return s;
}

}  // namespace

// One name of each kind: an accepted file, a file of another type, a folder, and a path never
// created. The passed-over entries must come in input order, notes before missing.
TEST(NamedInputs, EveryNameIsTakenOrPassedOverWithItsReason) {
    TempDir dir;
    const std::string clip = dir.file("clip.avi");
    const std::string notes = dir.file("notes.txt");
    const std::string folder = dir.file("more.avi");
    WriteTextFile(clip, "video");
    WriteTextFile(notes, "words");
    // The folder's name ends in ".avi", yet it lands among the folders, so only files are judged
    // by their extension.
    std::filesystem::create_directory(folder);
    const std::string missing = dir.file("gone.avi");

    const Sorted s = Sort({clip, notes, folder, missing});
    EXPECT_EQ(s.files, std::vector<std::string>{clip});
    EXPECT_EQ(s.folders, std::vector<std::string>{folder});
    ASSERT_EQ(s.passed.size(), 2u);
    EXPECT_EQ(s.passed[0].first, notes);
    EXPECT_EQ(s.passed[0].second, "not a video file of an accepted type (*.avi;*.mpg;)");
    EXPECT_EQ(s.passed[1].first, missing);
    EXPECT_EQ(s.passed[1].second, "there is no such file or folder");

    // Without the extension check any file is taken.
    EXPECT_EQ(Sort({notes}, false).files, std::vector<std::string>{notes});
}

// The pipe is named like an accepted video, so only the kind of entry can make it refused.
TEST(NamedInputs, ANamedPipeOrDeviceIsNoFileWhateverItsName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipes among files";
#else
    TempDir dir;
    const std::string fifo = dir.file("waiting.avi");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {fifo, "it is a named pipe (FIFO), not a file"},
        {"/dev/null", "it is a character device, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings of the extension check must give the same reason, so a special file is
        // refused even when any file would be taken.
        for (const bool check : {true, false}) {
            const Sorted s = Sort({c.name}, check);
            EXPECT_TRUE(s.files.empty());
            EXPECT_TRUE(s.folders.empty());
            ASSERT_EQ(s.passed.size(), 1u);
            EXPECT_EQ(s.passed[0].second, c.reason);
        }
    }
    // A link to the pipe is the pipe.
    const std::string link = dir.file("link.avi");
    std::filesystem::create_symlink(fifo, link);
    // The link's own name is an accepted .avi, and the reason given is the pipe's, so the link is
    // followed and its target is what counts.
    EXPECT_EQ(PassedOverReason(link, kExtensions), "it is a named pipe (FIFO), not a file");
#endif
}

// Regular files that match go to names, and matching special files go to special. pipe.txt matches
// no mask and appears in neither list. The expected order, a.avi before C.mpg, is the reverse of
// plain byte order, where 'C' sorts before 'a'.
TEST(InputListing, AFolderScanLeavesSpecialFilesOutAndNamesThem) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipes among files";
#else
    TempDir dir;
    WriteTextFile(dir.file("b.avi"), "x");
    ASSERT_EQ(mkfifo(dir.file("a.avi").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("C.mpg").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.txt").c_str(), 0644), 0);  // matches no mask: not named either
    std::vector<std::string> names, special;
    std::string error;
    ASSERT_TRUE(ListInputFolder(dir.path(), "*.avi;*.mpg;", names, error, &special));
    EXPECT_EQ(names, std::vector<std::string>{"b.avi"});
    EXPECT_EQ(special, (std::vector<std::string>{"a.avi", "C.mpg"}));
    // Without the list to fill they are left out all the same.
    ASSERT_TRUE(ListInputFolder(dir.path(), "*.avi;*.mpg;", names, error));
    EXPECT_EQ(names, std::vector<std::string>{"b.avi"});
#endif
}

// The file is given first and "ignored.avi" second; on success inputs holds exactly the file's
// lines, so the starting entry and the second name are both gone.
TEST(NamedInputs, AListFileWithANulByteIsRefusedWhole) {
    TempDir dir;
    const struct {
        const char* name;
        std::string content;
        bool ok;
        std::vector<std::string> inputs;
    } cases[] = {
        {"plain", "/v/a.avi\n/v/b.avi\n", true, {"/v/a.avi", "/v/b.avi"}},
        {"NUL inside a line", std::string("/v/a.avi\n/v/b\0.avi\n/v/c.avi\n", 27), false, {}},
        {"NUL at the end", std::string("/v/a.avi\n\0", 10), false, {}},
        {"UTF-16 text", std::string("\xFF\xFE/\0v\0\n\0", 8), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = dir.file("list.tmp");
        WriteTextFile(list, c.content);
        std::vector<std::string> inputs = {"left over"};
        std::string error;
        EXPECT_EQ(ReadInputNames({list, "ignored.avi"}, inputs, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(inputs, c.inputs);
        } else {
            // The refusal names the list file and states that none of its lines were added.
            EXPECT_EQ(error, "The list file \"" + list +
                                 "\" is not a list of paths: it holds a NUL byte. Nothing of it "
                                 "was added.");
        }
    }
}
