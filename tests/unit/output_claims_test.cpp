// Claims on temporary outputs: one owner a name, and only the files of
// owners that are gone removed.
#include "engine/output_claims.h"

#include <gtest/gtest.h>

#include "engine/paths.h"
#include "engine/plan_file.h"
#include "platform/file_system.h"
#include "platform/process_identity.h"
#include "support/test_support.h"

namespace {

void WriteClaim(const std::string& recordPath, const std::string& file, const std::string& host,
                long long pid, unsigned long long start) {
    WriteTextFile(recordPath, "quillon-claim 1\nfile " + EscapePlanValue(file) + "\nhost " +
                                  EscapePlanValue(host) + "\npid " + std::to_string(pid) +
                                  "\nstart " + std::to_string(start) + "\n");
}

}  // namespace

TEST(OutputClaims, ANameIsClaimedOnceAndItsRecordGoesWithTheClaim) {
    TempDir tmp;
    const std::string path = NativePath(tmp.file("clip.converting.mp4"));
    std::string error;
    ASSERT_TRUE(ClaimTemporary(path, error)) << error;
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(FileExists(ClaimRecordPath(path)));
    EXPECT_FALSE(ClaimTemporary(path, error));
    EXPECT_FALSE(error.empty());
    // A live owner's claim is never taken for a leftover.
    EXPECT_TRUE(RemoveDeadClaims(tmp.path()).empty());
    EXPECT_TRUE(FileExists(path));
    ReleaseClaim(path);
    EXPECT_FALSE(FileExists(ClaimRecordPath(path)));
    EXPECT_TRUE(FileExists(path));  // the file itself is the run's to name

    // A folder that cannot take the file: no claim, nothing left.
    EXPECT_FALSE(ClaimTemporary(tmp.file("no such folder/x.mp4"), error));
}

TEST(OutputClaims, OnlyTheFilesOfOwnersThatAreGoneAreRemoved) {
    const ProcessIdentity me = CurrentProcess();
    const struct {
        const char* what;
        std::string file;        // the file the record names
        std::string host;
        unsigned long long start;
        bool renamedRecord;      // the record's name is not the one of its file
        bool removed;
    } cases[] = {
        {"this process", "a.converting.mp4", me.host, me.start, false, false},
        {"a process of this number that started at another time", "b.converting.mp4", me.host,
         me.start + 1, false, true},
        {"another machine's process", "c.converting.mp4", me.host + "-elsewhere", me.start + 1,
         false, false},
        {"a record under another name", "d.converting.mp4", me.host, me.start + 1, true, false},
        {"a record naming a file of another folder", "../e.converting.mp4", me.host,
         me.start + 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string inside = NativePath(tmp.file("out"));
        std::string error;
        ASSERT_TRUE(MakeDirectories(inside, error)) << error;
        const std::string file = NativePath(inside + "/" + c.file);
        WriteTextFile(file, "written");
        // A record is always inside the folder looked at.
        std::string record = ClaimRecordPath(NativePath(inside + "/" + ExtractFileName(c.file)));
        if (c.renamedRecord)
            record = ClaimRecordPath(NativePath(inside + "/other.mp4"));
        WriteClaim(record, c.file, c.host, me.pid, c.start);
        const std::vector<std::string> removed = RemoveDeadClaims(inside);
        EXPECT_EQ(removed.size(), c.removed ? 1u : 0u);
        EXPECT_EQ(FileExists(file), !c.removed);
        EXPECT_EQ(FileExists(record), !c.removed);
    }
}

TEST(OutputClaims, ARecordWhoseFileIsGoneGoesAlone) {
    TempDir tmp;
    const ProcessIdentity me = CurrentProcess();
    const std::string file = NativePath(tmp.file("gone.converting.mp4"));
    WriteClaim(ClaimRecordPath(file), "gone.converting.mp4", me.host, me.pid, me.start + 1);
    EXPECT_TRUE(RemoveDeadClaims(tmp.path()).empty());
    EXPECT_FALSE(FileExists(ClaimRecordPath(file)));
}
