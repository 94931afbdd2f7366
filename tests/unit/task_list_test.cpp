// The task list: the one store of tasks, its lookups and what it tells
// those who show it.
#include "engine/task_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every notice as a line, and checks that the pairs come in order.
class Recorder : public TaskListObserver {
public:
    std::vector<std::string> seen;
    int open = 0;  // a "before" without its "after"
    void BeforeInsert(int f, int l) override { Note("+", f, l, 1); }
    void AfterInsert(int f, int l) override { Note("+.", f, l, -1); }
    void BeforeRemove(int f, int l) override { Note("-", f, l, 1); }
    void AfterRemove(int f, int l) override { Note("-.", f, l, -1); }
    void BeforeReset() override { Note("reset", 0, 0, 1); }
    void AfterReset() override { Note("reset.", 0, 0, -1); }
    void Changed(int f, int l) override { Note("~", f, l, 0); }

private:
    void Note(const char* what, int f, int l, int depth) {
        open += depth;
        EXPECT_GE(open, 0);
        EXPECT_LE(open, 1);
        seen.push_back(std::string(what) + std::to_string(f) + ":" + std::to_string(l));
    }
};

Task Input(const std::string& path, unsigned long long file = 0) {
    Task t = NewTask(path, FactsOf("00:00:10.00", "320x240"), ".mp4");
    if (file != 0) {
        t.hasIdentity = true;
        t.identity = FileIdentity{1, file};
    }
    return t;
}

std::vector<std::string> Inputs(const TaskList& list) {
    std::vector<std::string> v;
    for (const Task& t : list.All())
        v.push_back(t.input);
    return v;
}

}  // namespace

TEST(TaskList, IdsStayWithTheirTasksThroughEveryChange) {
    TaskList list;
    Recorder r;
    list.AddObserver(&r);
    const uint64_t a = list.Add(Input("/v/a.avi", 11));
    const uint64_t b = list.Add(Input("/v/b.avi", 12));
    list.AddAll({Input("/v/c.avi", 13), Input("/v/d.avi")});
    ASSERT_EQ(list.Count(), 4);
    EXPECT_NE(a, b);
    const uint64_t c = list.At(2).id, d = list.At(3).id;

    list.SwapAll({{0, 1}, {1, 2}});  // a b c d -> b c a d
    EXPECT_EQ(Inputs(list),
              (std::vector<std::string>{"/v/b.avi", "/v/c.avi", "/v/a.avi", "/v/d.avi"}));
    EXPECT_EQ(list.RowOf(a), 2);
    EXPECT_EQ(list.RowOf(b), 0);
    EXPECT_EQ(list.RowOf(c), 1);

    list.Remove(1);  // c goes
    EXPECT_EQ(list.RowOf(c), -1);
    EXPECT_EQ(list.Find(c), nullptr);
    EXPECT_EQ(list.RowOf(a), 1);
    EXPECT_EQ(list.RowOf(d), 2);
    EXPECT_EQ(list.Find(d)->input, "/v/d.avi");

    // An edit cannot take a task's id; a new task never reuses one.
    list.Edit(0, [](Task& t) {
        t.id = 999;
        t.outputName = "renamed";
    });
    EXPECT_EQ(list.At(0).id, b);
    EXPECT_EQ(list.At(0).outputName, "renamed");
    EXPECT_GT(list.Add(Input("/v/e.avi")), d);

    EXPECT_EQ(r.seen, (std::vector<std::string>{"+0:0", "+.0:0", "+1:1", "+.1:1", "+2:3", "+.2:3",
                                                "~0:2", "-1:1", "-.1:1", "~0:0", "+3:3", "+.3:3"}));
    list.RemoveObserver(&r);
    list.Clear();
    EXPECT_EQ(r.seen.size(), 12u);
}

// An input is found by its identity (any spelling of it) or, when it had
// none, by its path as written; a removed or replaced task is found no more.
TEST(TaskList, FindsAnInputByItsIdentityOrItsPath) {
    TaskList list;
    list.Add(Input("/v/a.avi", 11));
    list.Add(Input("/v/gone.avi"));  // no identity: not there when added
    const FileIdentity sameAsA{1, 11}, other{1, 99};
    const struct {
        const char* path;
        const FileIdentity* identity;
        int row;
    } cases[] = {
        {"/v/a.avi", &sameAsA, 0},
        {"/v/../v/a.avi", &sameAsA, 0},  // another spelling of the same file
        {"/v/link-to-a.avi", &sameAsA, 0},
        {"/v/a.avi", nullptr, 0},  // by the text
        {"/v/gone.avi", nullptr, 1},
        {"/v/gone.avi", &other, 1},  // a file there now, listed by its text
        {"/v/b.avi", &other, -1},
        {"/v/b.avi", nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.RowOfInput(c.path, c.identity), c.row) << c.path;

    list.Swap(0, 1);
    EXPECT_EQ(list.RowOfInput("/v/x.avi", &sameAsA), 1);
    list.RemoveRows({1});
    EXPECT_EQ(list.RowOfInput("/v/a.avi", &sameAsA), -1);
    list.Replace({Input("/w/a.avi", 11)});
    EXPECT_EQ(list.RowOfInput("/anything", &sameAsA), 0);
    EXPECT_EQ(list.RowOfInput("/v/gone.avi", nullptr), -1);
}

// Rows spread over a long list go in one step (a reset), adjacent ones as
// runs from the last to the first; what stays keeps its order.
TEST(TaskList, RemovesRowsInRunsOrAtOnce) {
    const struct {
        int count;
        std::vector<int> rows;
        std::vector<std::string> told;
        int left;
    } cases[] = {
        {5, {1, 2, 4}, {"-4:4", "-.4:4", "-1:2", "-.1:2"}, 2},
        {5, {0, 0, 3, 99, -1}, {"-3:3", "-.3:3", "-0:0", "-.0:0"}, 3},  // doubles and nonsense
        {30, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, {"reset0:0", "reset.0:0"}, 20},
        {3, {}, {}, 3},
    };
    for (const auto& c : cases) {
        TaskList list;
        for (int i = 0; i < c.count; ++i)
            list.Add(
                Input("/v/" + std::to_string(i) + ".avi", static_cast<unsigned long long>(i + 1)));
        Recorder r;
        list.AddObserver(&r);
        list.RemoveRows(c.rows);
        EXPECT_EQ(r.seen, c.told);
        ASSERT_EQ(list.Count(), c.left);
        for (int row = 0; row < list.Count(); ++row) {
            EXPECT_EQ(list.RowOf(list.At(row).id), row);
            if (row > 0) {
                EXPECT_LT(std::stoi(list.At(row - 1).input.substr(3)),
                          std::stoi(list.At(row).input.substr(3)));
            }
        }
    }
}
