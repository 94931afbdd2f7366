// The board of forecasts over a task list, against the stand-in transcoder:
// it forecasts what the list holds and nothing twice, a changed task anew and
// only that one, forgets what is removed, says why there is nothing when no
// conversion could be made, and takes a run's word over its samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/forecast_board.h"
#include "engine/time_text.h"
#include "support/driven_child.h"

namespace {

struct Heard : ForecastBoardListener {
    std::vector<uint64_t> changed;
    void EstimatesChanged(const std::vector<uint64_t>& ids) override {
        changed.insert(changed.end(), ids.begin(), ids.end());
    }
};

class ForecastBoardStandin : public StandinChildTest {
protected:
    Task Clip(const std::string& name, double length) {
        WriteTextFile(tmp_.file(name), "video");
        return NewTask(tmp_.file(name), FactsOf(FormatSeconds(length), "320x240"), ".mp4");
    }
    RunSettings Settings() {
        RunSettings s;
        s.transcoderPath = program_;
        s.outputDir = tmp_.file("out");
        s.outputExtension = ".mp4";
        s.arguments = " -c:v libx264";
        return s;
    }
    size_t Calls() { return ReadStandinRecord(record_).size(); }
    size_t CallsFor(const std::string& input) {
        const auto calls = ReadStandinRecord(record_);
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
            return std::find(c.args.begin(), c.args.end(), input) != c.args.end();
        }));
    }
    bool Settled(PollLoop& loop, ForecastBoard& board) {
        return loop.RunUntil(
            [&] {
                const BatchEstimate t = board.Total();
                return t.waiting == 0 && !board.Samples().Busy();
            },
            20000);
    }
    std::string record_ = tmp_.file("calls.txt");
};

}  // namespace

TEST_F(ForecastBoardStandin, FollowsTheListAndForecastsOnlyWhatChanged) {
    UseScript(StandinScript().Record(record_).Convert().Exit(0));
    PollLoop loop;
    TaskList list;
    Heard heard;
    ForecastBoard board(loop, list, heard);
    board.SetSettings(Settings());
    const uint64_t a = list.Add(Clip("a.avi", 60));
    const uint64_t b = list.Add(Clip("b.avi", 5));
    EXPECT_EQ(board.Total().waiting, 2);
    ASSERT_TRUE(Settled(loop, board));
    EXPECT_EQ(board.Of(a).state, TaskEstimate::State::Known);
    EXPECT_EQ(board.Of(b).state, TaskEstimate::State::Known);
    EXPECT_EQ(board.Of(b).basis, "the whole 5 s encoded");
    const BatchEstimate total = board.Total();
    EXPECT_EQ(total.tasks, 2);
    EXPECT_DOUBLE_EQ(total.bytes, board.Of(a).bytes + board.Of(b).bytes);
    const size_t first = Calls();
    EXPECT_EQ(CallsFor(tmp_.file("b.avi")), 1u);

    // Typing a cut changes the task many times in a row: it is sampled once,
    // for the last value, and the other task not at all.
    for (double end : {50.0, 40.0, 30.0})
        list.Edit(list.RowOf(a), [&](Task& t) { t.cutEnd = end; });
    EXPECT_EQ(board.Of(a).state, TaskEstimate::State::Known) << "taken up before it settled";
    loop.RunUntil([] { return false; }, ForecastBoard::kSettleMs + 100);
    ASSERT_TRUE(Settled(loop, board));
    EXPECT_EQ(CallsFor(tmp_.file("b.avi")), 1u);
    EXPECT_EQ(Calls(), first + 3) << "three samples, for the last cut only";

    // A status or a percent is no new conversion.
    list.SetPercent(list.RowOf(b), 40);
    loop.RunUntil([] { return false; }, ForecastBoard::kSettleMs + 100);
    EXPECT_EQ(board.Of(b).state, TaskEstimate::State::Known);

    // Other settings: both anew; the same ones again: nothing.
    RunSettings other = Settings();
    other.arguments += " -crf 30";
    board.SetSettings(other);
    loop.RunUntil([] { return false; }, ForecastBoard::kSettleMs + 100);
    ASSERT_TRUE(Settled(loop, board));
    EXPECT_EQ(Calls(), first + 3 + 4) << "both forecast anew";
    const size_t afterOther = Calls();
    board.SetSettings(other);
    loop.RunUntil([] { return false; }, ForecastBoard::kSettleMs + 100);
    EXPECT_EQ(Calls(), afterOther);

    // Removed: out of the total, and forgotten.
    list.Remove(list.RowOf(a));
    loop.RunUntil([] { return false; }, ForecastBoard::kSettleMs + 100);
    EXPECT_EQ(board.Total().tasks, 1);
    EXPECT_EQ(board.Of(a).state, TaskEstimate::State::None);
}

TEST_F(ForecastBoardStandin, NoSettingsSayWhyAndARunHasTheLastWord) {
    UseScript(StandinScript().Record(record_).Convert().Exit(0));
    PollLoop loop;
    TaskList list;
    Heard heard;
    ForecastBoard board(loop, list, heard);
    board.SetSettings(std::nullopt, "no estimate: No profile is chosen");
    const uint64_t id = list.Add(Clip("a.avi", 5));
    loop.RunUntil([] { return false; }, ForecastBoard::kSettleMs + 100);
    EXPECT_EQ(board.Of(id).state, TaskEstimate::State::None);
    EXPECT_EQ(board.Of(id).basis, "no estimate: No profile is chosen");
    EXPECT_EQ(Calls(), 0u);

    board.SetSettings(Settings());
    ASSERT_TRUE(Settled(loop, board));
    const TaskEstimate forecast = board.Of(id);
    ASSERT_EQ(forecast.state, TaskEstimate::State::Known);

    // The run converts it: at first the forecast stands, and what it has
    // written counts once enough of it is done; Complete is the real size.
    TaskStartedEvent started;
    started.id = id;
    started.temporary = tmp_.file("a.part");
    board.TaskStarted(started);
    EXPECT_EQ(board.Of(id).state, TaskEstimate::State::Converting);
    EXPECT_DOUBLE_EQ(board.Of(id).bytes, forecast.bytes);
    WriteTextFile(tmp_.file("a.mp4"), std::string(12345, 'x'));
    TaskEndedEvent ended;
    ended.id = id;
    ended.status = TaskStatus::Complete;
    ended.output = tmp_.file("a.mp4");
    board.TaskEnded(ended);
    EXPECT_EQ(board.Of(id).state, TaskEstimate::State::Done);
    EXPECT_DOUBLE_EQ(board.Of(id).bytes, 12345);
    EXPECT_EQ(board.Total().bytes, 12345);
    EXPECT_EQ(board.Total().seconds, 0);

    // Failed instead: it waits to be converted again, as forecast before
    // (from what is kept, without a sample).
    board.TaskStarted(started);
    ended.status = TaskStatus::Failed;
    board.TaskEnded(ended);
    const size_t calls = Calls();
    ASSERT_TRUE(loop.RunUntil([&] { return board.Of(id).state == TaskEstimate::State::Known; },
                              5000));
    EXPECT_DOUBLE_EQ(board.Of(id).bytes, forecast.bytes);
    EXPECT_EQ(Calls(), calls);
}
