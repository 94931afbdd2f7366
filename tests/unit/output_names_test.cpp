// Output names: a batch's final names never reach an input, a file the user
// keeps, or another task's output; temporary and partial names fit where the
// final name fits.
#include "engine/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/path_delim.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Every test file shares the first part of its identity and differs only by n, so two paths given
// one n compare as one file; that is how the cases model links and second spellings.
FileIdentity File(unsigned long long n) {
    return {1, n};
}

// A file system of the test's making: each path that is there, with the
// file it reaches (two paths of one number are two spellings of one file).
OutputPlanner::Lookup FakeDisk(std::map<std::string, unsigned long long> disk) {
    // The map is moved into the lookup, so each planner owns its own disk. A listed path reports
    // there and reachable, with its file's identity; any other path gets a default-built
    // PathState.
    return [disk = std::move(disk)](const std::string& path) {
        PathState state;
        const auto it = disk.find(path);
        if (it != disk.end())
            state = {true, true, File(it->second)};
        return state;
    };
}

// Builds names of an exact byte length for the length limits; zero times gives an empty string.
std::string Repeat(const std::string& part, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

}  // namespace

TEST(OutputPlanner, NamesKeepInputsExistingFilesAndEarlierTasksSafe) {
    struct Task {
        std::string outName;
        int index;
        std::string expected;
    };
    struct Case {
        const char* name;
        std::string outDir;
        bool rename;
        std::map<std::string, unsigned long long> disk;  // path: the file it reaches
        std::vector<std::string> inputs;                 // on the disk above, or missing
        std::vector<Task> tasks;                         // named in this order
    };
    // In "earlier tasks took the name and its indexed name", x at index 0 takes x.mp4 and x_3 at
    // index 1 takes x_3.mp4. x at index 2 then finds both given out, so it gets x_3_2.mp4 although
    // nothing is on the disk.
    const Case cases[] = {
        {"free name",
         "/out",
         false,
         {{"/in/clip.avi", 1}},
         {"/in/clip.avi"},
         {{"clip", 0, "/out/clip.mp4"}}},
        {"overwrite keeps the name of a file that is there",
         "/out/",
         false,
         {{"/out/clip.mp4", 2}, {"/in/clip.avi", 1}},
         {"/in/clip.avi"},
         {{"clip", 2, "/out/clip.mp4"}}},
        {"rename takes the index",
         "/out",
         true,
         {{"/out/clip.mp4", 2}},
         {"/in/clip.avi"},
         {{"clip", 2, "/out/clip_3.mp4"}}},
        {"rename finds a free name",
         "/out",
         true,
         {{"/out/clip.mp4", 2}, {"/out/clip_3.mp4", 3}, {"/out/clip_3_2.mp4", 4}},
         {"/in/clip.avi"},
         {{"clip", 2, "/out/clip_3_3.mp4"}}},
        {"the input itself, even when overwriting",
         "/in",
         false,
         {{"/in/clip.mp4", 1}},
         {"/in/clip.mp4"},
         {{"clip", 0, "/in/clip_1.mp4"}}},
        {"an input that is not there is still an input",
         "/in",
         false,
         {},
         {"/in/clip.mp4"},
         {{"clip", 0, "/in/clip_1.mp4"}}},
        {"a later task's input",
         "/in",
         false,
         {{"/in/a.avi", 1}, {"/in/b.mp4", 2}},
         {"/in/a.avi", "/in/b.mp4"},
         {{"b", 0, "/in/b_1.mp4"}}},
        {"the input by another spelling",
         "/link",
         false,
         {{"/link/clip.mp4", 1}, {"/in/clip.mp4", 1}},
         {"/in/clip.mp4"},
         {{"clip", 1, "/link/clip_2.mp4"}}},
        {"a link in the output folder to an input",
         "/out",
         false,
         {{"/out/clip.mp4", 1}, {"/in/clip.avi", 1}},
         {"/in/clip.avi"},
         {{"clip", 0, "/out/clip_1.mp4"}}},
        {"the indexed name is an input too",
         "/in",
         false,
         {{"/in/clip.mp4", 1}, {"/in/clip_1.mp4", 2}},
         {"/in/clip.mp4", "/in/clip_1.mp4"},
         {{"clip", 0, "/in/clip_1_2.mp4"}}},
        {"one stem in two input folders",
         "/out",
         false,
         {{"/a/clip.avi", 1}, {"/b/clip.avi", 2}},
         {"/a/clip.avi", "/b/clip.avi"},
         {{"clip", 0, "/out/clip.mp4"}, {"clip", 1, "/out/clip_2.mp4"}}},
        // Two tasks of one batch never share an output, even when overwriting.
        {"earlier tasks took the name and its indexed name",
         "/out",
         false,
         {},
         {"/a/x.mp4", "/b/x_3.avi", "/c/x.avi"},
         {{"x", 0, "/out/x.mp4"}, {"x_3", 1, "/out/x_3.mp4"}, {"x", 2, "/out/x_3_2.mp4"}}},
        {"a link to an earlier task's output",
         "/out",
         false,
         {{"/out/first.mp4", 5}, {"/out/alias.mp4", 5}},
         {"/in/first.avi", "/in/alias.avi"},
         {{"first", 0, "/out/first.mp4"}, {"alias", 1, "/out/alias_2.mp4"}}},
        {"rename over a chain given to earlier tasks",
         "/out",
         true,
         {{"/out/clip.mp4", 2}},
         {"/a/clip.avi", "/b/clip.avi", "/c/clip.avi"},
         {{"clip", 0, "/out/clip_1.mp4"},
          {"clip", 1, "/out/clip_2.mp4"},
          {"clip_1", 2, "/out/clip_1_3.mp4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Paths are put in native form before they serve as keys, so the lookup matches the
        // separators the planner builds on each platform.
        std::map<std::string, unsigned long long> disk;
        for (const auto& [path, file] : c.disk)
            disk[NativePath(path)] = file;
        OutputPlanner planner({NativePath(c.outDir), ".mp4", c.rename}, FakeDisk(disk));
        // All inputs are added before the first name is asked, so even a later task's input is
        // kept off an earlier task's output.
        for (const std::string& input : NativePaths(c.inputs)) {
            const auto it = disk.find(input);
            const FileIdentity file = it == disk.end() ? FileIdentity{} : File(it->second);
            // An input the disk lacks is added with no identity; the planner still keeps its path
            // off the outputs, as the "not there" case checks.
            planner.AddInput(input, it == disk.end() ? nullptr : &file);
        }
        // Names are asked in the listed order, since each name given is kept from the tasks after
        // it.
        for (const Task& t : c.tasks)
            EXPECT_EQ(planner.Name(t.outName, t.index), NativePath(t.expected)) << t.outName;
    }
}

TEST(OutputPlanner, TakenNamesAreKeptFromOtherTasksUntilReleased) {
    const std::string out = NativePath("/out/");
    OutputPlanner planner({NativePath("/out"), ".mp4", false},
                          FakeDisk({{NativePath("/in/a.avi"), 1}, {out + "kept.mp4", 2}}));
    const FileIdentity a = File(1);
    planner.AddInput(NativePath("/in/a.avi"), &a);

    // A temporary name converting under a task keeps a later task off it.
    planner.Take(out + "b.mp4");
    EXPECT_TRUE(planner.Taken(out + "b.mp4"));
    // b.mp4 is held, so the task at index 3 gets the suffix _4.
    EXPECT_EQ(planner.Name("b", 3), out + "b_4.mp4");
    planner.Release(out + "b.mp4");
    EXPECT_FALSE(planner.Taken(out + "b.mp4"));
    // Once released, b.mp4 is free again and index 4 gets it with no suffix.
    EXPECT_EQ(planner.Name("b", 4), out + "b.mp4");

    // For a temporary name anything there is taken, as are inputs and names
    // given out; a released name given to a task stays given.
    EXPECT_TRUE(planner.Taken(out + "kept.mp4"));
    EXPECT_TRUE(planner.Taken(NativePath("/in/a.avi")));
    EXPECT_TRUE(planner.Taken(out + "b_4.mp4"));
    EXPECT_FALSE(planner.Taken(out + "free.mp4"));
    // TemporaryOutputName checks each candidate through the predicate; b.converting.mp4 is free,
    // so the first form comes back.
    EXPECT_EQ(
        TemporaryOutputName(out + "b.mp4", [&](const std::string& p) { return planner.Taken(p); }),
        out + "b.converting.mp4");
}

// The limit counts bytes of the file name alone, not its folder. A 251-byte stem plus .mp4 is
// exactly 255 and stays whole; _2 would make 257, so the stem is cut to 249 bytes. A stem already
// ending in _2 loses that _2 to the same cut before _3 is added.
TEST(OutputPlanner, LongNamesGiveWayWithTheirNumberAndExtensionKept) {
    const std::string out = NativePath("/out/");
    const std::string longName = Repeat("n", 251);  // "<name>.mp4" is 255 bytes
    // Two-byte letters: a cut lands between letters, never inside one.
    const std::string wide = Repeat("\xC3\xA9", 126);  // 252 bytes
    OutputPlanner planner({NativePath("/out"), ".mp4", false}, FakeDisk({}));
    EXPECT_EQ(planner.Name(longName, 0), out + longName + ".mp4");
    EXPECT_EQ(planner.Name(longName, 1), out + Repeat("n", 249) + "_2.mp4");
    EXPECT_EQ(planner.Name(Repeat("n", 249) + "_2", 2), out + Repeat("n", 249) + "_3.mp4");
    // 126 two-byte letters plus .mp4 is 256 bytes; a cut to 251 would split a letter, so a whole
    // letter goes, leaving 250. With _5 the room is 249 bytes, so 124 letters, 248 bytes, remain.
    EXPECT_EQ(planner.Name(wide, 3), out + Repeat("\xC3\xA9", 125) + ".mp4");
    EXPECT_EQ(planner.Name(wide, 4), out + Repeat("\xC3\xA9", 124) + "_5.mp4");
}

// The marks shorten as the stem grows: a 240-byte stem still takes .converting (255 in all), 245
// takes .conv, 249 only .c, and a 251-byte stem is first cut to 249. When the shortened marks are
// taken a number follows, as in .c_2.
TEST(OutputNames, TemporaryAndPartialNamesFitWhereTheFinalNameFits) {
    const std::string out = NativePath("/out/");
    const std::string wide = Repeat("\xE6\x97\xA5", 80);  // 240 bytes, three-byte letters
    struct Case {
        std::string stem;  // of the final name, before ".mp4"
        std::set<std::string> taken;
        std::string temporary, partial;  // stems
    };
    // With 249 a's plus .c as the stem, a 249-byte cut plus .c would equal the final stem, so the
    // temporary name is numbered and shortened to 247 bytes to make room for _2; the partial name
    // differs and keeps 249. The wide stem plus abc is 243 bytes: .partial still fits at 255 but
    // .converting does not. With 11 b's ahead the stem is 251 bytes, and a 249-byte cut would
    // split a three-byte letter, so 248 bytes remain.
    const Case cases[] = {
        {"clip", {}, "clip.converting", "clip.partial"},
        {Repeat("a", 240), {}, Repeat("a", 240) + ".converting", Repeat("a", 240) + ".partial"},
        {Repeat("a", 245), {}, Repeat("a", 245) + ".conv", Repeat("a", 245) + ".part"},
        {Repeat("a", 249), {}, Repeat("a", 249) + ".c", Repeat("a", 249) + ".p"},
        {Repeat("a", 251), {}, Repeat("a", 249) + ".c", Repeat("a", 249) + ".p"},
        {Repeat("a", 245),
         {Repeat("a", 245) + ".conv", Repeat("a", 245) + ".part"},
         Repeat("a", 245) + ".c_2",
         Repeat("a", 245) + ".p_2"},
        // The cut name would be the final one: the next number is taken.
        {Repeat("a", 249) + ".c", {}, Repeat("a", 247) + ".c_2", Repeat("a", 249) + ".p"},
        {wide + "abc", {}, wide + "abc.conv", wide + "abc.partial"},
        {Repeat("b", 11) + wide,
         {},
         Repeat("b", 11) + Repeat("\xE6\x97\xA5", 79) + ".c",
         Repeat("b", 11) + Repeat("\xE6\x97\xA5", 79) + ".p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string final = out + c.stem + ".mp4";
        // The predicate strips the folder and the four bytes of .mp4, so the case's taken set
        // lists bare stems.
        auto taken = [&](const std::string& p) {
            return c.taken.count(p.substr(out.size(), p.size() - out.size() - 4)) > 0;
        };
        const std::string temporary = TemporaryOutputName(final, taken);
        const std::string partial = PartialOutputName(final, taken);
        EXPECT_EQ(temporary, out + c.temporary + ".mp4");
        EXPECT_EQ(partial, out + c.partial + ".mp4");
        EXPECT_LE(temporary.size() - out.size(), kMaxFileNameBytes);
        EXPECT_LE(partial.size() - out.size(), kMaxFileNameBytes);
    }
}

// The snapshot's answers are compared with LookAtPath for a link into the input folder, a dangling
// link, a folder named like an output, case variants of a name, paths outside the snapshot folder
// and a path beneath a folder.
TEST(FolderSnapshotLookup, TellsWhatALookAtEachPathWould) {
    TempDir tmp;
    const std::string in = tmp.file("in"), out = tmp.file("out");
    fs::create_directories(in);
    fs::create_directories(out + "/folder.mp4");
    WriteTextFile(in + "/clip.mp4", "input");
    WriteTextFile(out + "/old.mp4", "kept");
    WriteTextFile(out + "/Upper.MP4", "kept");
    std::error_code linkError;
    fs::create_symlink(in + "/clip.mp4", out + "/clip.mp4", linkError);
    if (!linkError)
        fs::create_symlink(out + "/nowhere.mp4", out + "/dangling.mp4", linkError);
    if (linkError)
        GTEST_SKIP() << "links cannot be made here: " << linkError.message();

    const OutputPlanner::Lookup snapshot = FolderSnapshotLookup(out);
    const std::string o = out + kPathDelim;
    for (const std::string& path :
         {o + "old.mp4", o + "clip.mp4", o + "dangling.mp4", o + "folder.mp4", o + "missing.mp4",
          o + "upper.mp4", o + "Upper.MP4", in + kPathDelim + "clip.mp4",
          in + kPathDelim + "missing.mp4", o + "folder.mp4" + kPathDelim + "inner.mp4"}) {
        SCOPED_TRACE(path);
        const PathState seen = snapshot(path), live = LookAtPath(path);
        EXPECT_EQ(seen.exists, live.exists);
        EXPECT_EQ(seen.reachable, live.reachable);
        EXPECT_EQ(seen.identity, live.identity);
    }

    // Planned through the snapshot: the link to the input is the input; a
    // kept file is replaced only when overwriting.
    FileIdentity input;
    ASSERT_TRUE(IdentityOf(in + "/clip.mp4", input));
    for (const bool rename : {false, true}) {
        OutputPlanner planner({out, ".mp4", rename}, snapshot);
        planner.AddInput(in + kPathDelim + "clip.mp4", &input);
        // The output-folder link reaches the input, so clip needs _1 in both modes; old.mp4 is
        // overwritten unless renaming, when index 1 gives old_2.
        EXPECT_EQ(planner.Name("clip", 0), o + "clip_1.mp4");
        EXPECT_EQ(planner.Name("old", 1), o + (rename ? "old_2.mp4" : "old.mp4"));
        EXPECT_EQ(planner.Name("new", 2), o + "new.mp4");
    }

    // A folder that is not there yet holds nothing.
    const OutputPlanner::Lookup none = FolderSnapshotLookup(tmp.file("later"));
    EXPECT_FALSE(none(tmp.file("later") + kPathDelim + "clip.mp4").exists);
}
