/*
 * Keeps, beside a plan, one state file per shard recording what each task position reached, named
 * "<plan>.state-K-of-N" and tied to the plan's text by a hash. WritePlanState and ReadPlanState
 * use the plan format's line, escape and segment helpers. The expected order of calls is
 * LoadPlanStates, which collects every matching state file whose fingerprint agrees, then
 * LatestRecords, which picks the record with the newest stamp for each position, then
 * ApplyLatestRecords, which copies those records onto the plan's tasks.
 */
#include "engine/plan_state.h"

#include <chrono>
#include <cstdio>

#include "engine/paths.h"
#include "engine/plan_file.h"
#include "engine/text_util.h"
#include "platform/file_system.h"

namespace {


// Digits only, with no sign. At most 18 digits keeps v*10 + 9 within int64_t, since 18 nines are
// below 2^63.
bool ReadWhole(std::string_view text, int64_t& n) {
    if (text.empty() || text.size() > 18)
        return false;
    int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    n = v;
    return true;
}

bool ReadShard(std::string_view text, int& k, int& n) {
    const size_t slash = text.find('/');
    int64_t a = 0, b = 0;
    // For example "2/4" gives k=2 and n=4, while "4/4", "0/0" and "-1/4" are refused. N at most
    // 1000000 keeps both values within int.
    if (slash == std::string_view::npos || !ReadWhole(text.substr(0, slash), a) ||
        !ReadWhole(text.substr(slash + 1), b) || b < 1 || a >= b || b > 1000000)
        return false;
    k = static_cast<int>(a);
    n = static_cast<int>(b);
    return true;
}

// The same line shape as the plan file: key, blank, value, LF.
void Put(std::string& out, const char* key, std::string_view value) {
    out += key;
    out += ' ';
    out += value;
    out += '\n';
}

// The folder part of a path, with its separator; empty for a bare name.
std::string FolderOf(const std::string& path) {
    // The file name's length is cut from the end. For example "/a/b.plan" gives "/a/", and
    // "b.plan" gives "".
    return path.substr(0, path.size() - ExtractFileName(path).size());
}

}  // namespace

std::string PlanFingerprint(std::string_view planText) {
    // A 64-bit hash over the bytes of the text: each byte is xored in, then the hash is
    // multiplied, and unsigned arithmetic wraps.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : planText) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    // Sixteen lowercase hexadecimal digits with leading zeros, which fill the 17-byte buffer with
    // its terminator.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string PlanStatePath(const std::string& planPath, int shardIndex, int shardCount) {
    // For example ("p.plan", 1, 4) gives "p.plan.state-1-of-4", the shape LoadPlanStates looks
    // for.
    return planPath + ".state-" + IntToStr(shardIndex) + "-of-" + IntToStr(shardCount);
}

int64_t RecordStampNow() {
    // Milliseconds of the system clock since its epoch. LatestRecords compares these stamps across
    // shards, so the order it finds holds only as far as those clocks agree.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string WritePlanState(const PlanState& state) {
    std::string out = std::string(kPlanStateMagic) + " " + IntToStr(kPlanStateVersion) + "\n";
    out += "# What shard " + IntToStr(state.shardIndex) + "/" + IntToStr(state.shardCount) +
           " of a Quillon plan has done: one block a task, as recorded last.\n";
    Put(out, "plan", EscapePlanValue(state.fingerprint));
    Put(out, "shard", IntToStr(state.shardIndex) + "/" + IntToStr(state.shardCount));
    // Unlike the plan, every text key is written even when empty. "handed-over" and the segment
    // lines appear only when they have something to say.
    for (const auto& [position, r] : state.tasks) {
        Put(out, "task", IntToStr(position));
        Put(out, "status", StatusText(r.status));
        Put(out, "stamp", IntToStr(r.stamp));
        Put(out, "output", EscapePlanValue(r.output));
        Put(out, "temporary", EscapePlanValue(r.temporary));
        Put(out, "left", EscapePlanValue(r.left));
        Put(out, "reason", EscapePlanValue(r.reason));
        if (r.handedOver)
            Put(out, "handed-over", "1");
        if (!r.segments.empty()) {
            Put(out, "segment-key", EscapePlanValue(r.segmentKey));
            for (const SegmentRecord& piece : r.segments)
                Put(out, "segment", SegmentLineValue(piece));
        }
        out += "end\n";
    }
    return out;
}

bool ReadPlanState(std::string_view text, PlanState& state, std::string& error) {
    // As in ReadPlan, the state is built in a local, and `state` is replaced only when the whole
    // text reads.
    PlanState read;
    TaskRecord* record = nullptr;
    PlanLines lines(text);
    bool sawHeader = false, sawShard = false;
    auto fail = [&](const std::string& why) {
        error = "line " + IntToStr(static_cast<int64_t>(lines.Number())) + ": " + why;
        return false;
    };
    std::string_view line;
    while (lines.Next(line)) {
        if (!sawHeader) {
            const auto [magic, version] = SplitPlanLine(line);
            if (magic != kPlanStateMagic)
                return fail("this is not the state of a Quillon plan (it does not begin with \"" +
                            std::string(kPlanStateMagic) + "\")");
            const std::string_view number = SplitPlanLine(version).first;
            int64_t major = 0;
            if (!ReadWhole(number.substr(0, number.find('.')), major) || major < 1)
                return fail("the version cannot be read");
            if (major > kPlanStateVersion)
                return fail("it was written by a later Quillon (version " + IntToStr(major) +
                            "; this one reads " + IntToStr(kPlanStateVersion) + ")");
            sawHeader = true;
            continue;
        }
        if (line.empty() || line.front() == '#')
            continue;
        const auto [key, raw] = SplitPlanLine(line);
        std::string value;
        // Every value is unescaped, "segment" included. That key is then parsed from its raw value
        // so that its own fields keep their escapes.
        if (!UnescapePlanValue(raw, value))
            return fail("a \"%\" in the value of \"" + std::string(key) +
                        "\" is not followed by two hexadecimal digits");
        if (key == "task") {
            // Unlike the plan reader, a new block before "end" is refused.
            if (record)
                return fail("\"task\" before the last task's \"end\"");
            int64_t position = 0;
            // The cap of 100000000 keeps the position within int for the cast below.
            if (!ReadWhole(value, position) || position > 100000000)
                return fail("\"task\" is the task's position in the plan, a whole number");
            // A position that appears twice is reset, so the later block replaces the earlier one.
            record = &read.tasks[static_cast<int>(position)];
            *record = TaskRecord{};
            continue;
        }
        if (key == "end") {
            if (!record)
                return fail("\"end\" without \"task\"");
            record = nullptr;
            continue;
        }
        // Outside a block, only "plan" and "shard" are read, and other keys are passed over.
        if (!record) {
            if (key == "plan") {
                read.fingerprint = value;
            } else if (key == "shard") {
                if (!ReadShard(value, read.shardIndex, read.shardCount))
                    return fail("\"shard\" is K/N with K from 0 to N-1");
                sawShard = true;
            }
            continue;
        }
        TaskRecord& r = *record;
        if (key == "status") {
            // A record holds a status a run has reached, so Ready is refused.
            if (!StatusFromText(value, r.status) || r.status == TaskStatus::Ready)
                return fail("the status \"" + value +
                            "\" is none of Converting, Complete, Failed, Stop");
        } else if (key == "stamp") {
            if (!ReadWhole(value, r.stamp))
                return fail("\"stamp\" is a whole number of milliseconds");
        } else if (key == "output") {
            r.output = value;
        } else if (key == "temporary") {
            r.temporary = value;
        } else if (key == "left") {
            r.left = value;
        } else if (key == "reason") {
            r.reason = value;
        } else if (key == "handed-over") {
            r.handedOver = value == "1";
        } else if (key == "segment-key") {
            r.segmentKey = value;
        } else if (key == "segment") {
            SegmentRecord piece;
            if (!ReadSegmentLineValue(raw, piece))
                return fail("\"segment\" is: the start and the end in seconds, and the file");
            r.segments.push_back(piece);
        }
    }
    if (!sawHeader)
        return fail("the file is empty");
    if (record)
        return fail("the last task has no \"end\": the file was cut short");
    // A state must name its shard. Its "plan" line is not required.
    if (!sawShard)
        return fail("the file names no shard");
    state = std::move(read);
    return true;
}

bool SavePlanState(const std::string& path, const PlanState& state, std::string& error) {
    return ReplaceFileContent(path, WritePlanState(state), error);
}

std::vector<PlanState> LoadPlanStates(const std::string& planPath, const std::string& fingerprint,
                                      std::vector<std::string>& problems) {
    std::vector<PlanState> states;
    const std::string folder = FolderOf(planPath);
    const std::string prefix = ExtractFileName(planPath) + ".state-";
    std::vector<DirEntry> entries;
    std::string error;
    // A bare plan name is looked for in ".".
    if (!ListDirectory(folder.empty() ? "." : folder, entries, error)) {
        problems.push_back("The folder of the plan cannot be listed. " + error);
        return states;
    }
    for (const DirEntry& e : entries) {
        if (e.isDirectory || e.name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Only "<plan>.state-K-of-N" itself: a replacement under way
        // ("...tmp<number>") is no state yet.
        const std::string_view tail = std::string_view(e.name).substr(prefix.size());
        const size_t of = tail.find("-of-");
        int64_t k = 0, n = 0;
        // Only names whose tail is exactly "K-of-N" in whole numbers are taken. A name such as
        // "...-of-4.tmp12" fails ReadWhole and is skipped. The K and N in the name are not
        // compared with the file's own "shard" line.
        if (of == std::string_view::npos || !ReadWhole(tail.substr(0, of), k) ||
            !ReadWhole(tail.substr(of + 4), n))
            continue;
        // FolderOf keeps the separator, so this joins to a path. For a bare plan name the folder
        // is empty and the path is just the entry's name.
        const std::string path = folder + e.name;
        std::string text, reason;
        PlanState state;
        if (!ReadWholeFile(path, text, reason)) {
            problems.push_back("The state file \"" + path + "\" cannot be read. " + reason);
            continue;
        }
        if (!ReadPlanState(text, state, reason)) {
            problems.push_back("The state file \"" + path + "\" cannot be used: " + reason + ".");
            continue;
        }
        // A state written for a different text of the plan is reported and not used.
        if (state.fingerprint != fingerprint) {
            problems.push_back("The state file \"" + path +
                               "\" belongs to another plan of that name; it is not read.");
            continue;
        }
        states.push_back(std::move(state));
    }
    return states;
}

std::map<int, TaskRecord> LatestRecords(const std::vector<PlanState>& states) {
    std::map<int, TaskRecord> latest;
    for (const PlanState& s : states)
        for (const auto& [position, r] : s.tasks) {
            const auto it = latest.find(position);
            // For each position, the record with the highest stamp wins. With >=, a tie goes to
            // the record seen last. For example, stamp 100 in shard 0 and 250 in shard 1 keep
            // shard 1's record.
            if (it == latest.end() || r.stamp >= it->second.stamp)
                latest[position] = r;
        }
    return latest;
}

int ApplyLatestRecords(std::vector<Task>& tasks, const std::map<int, TaskRecord>& latest) {
    int changed = 0;
    for (const auto& [position, record] : latest) {
        // Positions beyond the plan's tasks are passed over.
        if (position < 0 || position >= static_cast<int>(tasks.size()))
            continue;
        Task& t = tasks[static_cast<size_t>(position)];
        switch (record.status) {
            case TaskStatus::Complete: {
                // The file left by the run, or else the task's planned output. For example a
                // record with an empty "left" and a task output "/v/a.mp4" is applied only if
                // "/v/a.mp4" exists. Otherwise the task keeps its status and is not counted.
                const std::string& file = record.left.empty() ? t.output : record.left;
                if (file.empty() || !FileExists(file))
                    continue;
                t.status = TaskStatus::Complete;
                t.left = file;
                t.reason.clear();
                break;
            }
            case TaskStatus::Failed:
            case TaskStatus::Stopped:
                t.status = record.status;
                t.reason = record.reason;
                t.left = record.left;
                t.segments = record.segments;
                t.segmentKey = record.segmentKey;
                break;
            default:
                // Cut off by a kill: the pieces it finished serve the next run.
                t.segments = record.segments;
                t.segmentKey = record.segmentKey;
                continue;
        }
        ++changed;
    }
    return changed;
}
