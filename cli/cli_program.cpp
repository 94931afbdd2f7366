/*
 * The command-line front end: QuillonCli parses the options, reads the program setup and then
 * lists profiles, reports on a plan, runs one shard's share of a plan, or takes the default path.
 * On that path it chooses a profile, expands and lists the inputs, and probes them; it then
 * estimates, makes a plan, prints a dry run or converts. CliRun owns one PollLoop together with
 * the session, the reporter, the interrupt watch and the batch run. Its Probe, LayOutPieces,
 * Convert and Estimate each run that loop until their work ends or an interrupt sets endNow_; that
 * flag and drainRequested_ are never reset, so they carry from one step to the next. Messages go
 * to standard error through Say, and results go to standard output through Print.
 */
#include "cli/cli_program.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_set>

#include "cli/cli_estimate.h"
#include "cli/cli_options.h"
#include "cli/cli_plan.h"
#include "cli/cli_report.h"
#include "cli/cli_session.h"
#include "cli/cli_text.h"
#include "engine/batch_run.h"
#include "engine/input_queue.h"
#include "engine/output_names.h"
#include "engine/paths.h"
#include "engine/plan_file.h"
#include "engine/plan_state.h"
#include "engine/profile_check.h"
#include "engine/segments.h"
#include "engine/text_util.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interrupt_watch.h"
#include "platform/poll_loop.h"
#include "prefs/preferences.h"
#include "prefs/program_setup.h"
#include "profiles/catalogue.h"
#include "profiles/profile_values.h"
#include "tasks/input_listing.h"
#include "tasks/named_inputs.h"

namespace {

// Messages go to standard error, so standard output holds only results: profile lists, reports,
// dry-run lines and JSON events.
void Say(const std::string& text) {
    std::fputs(("quillon-cli: " + text + "\n").c_str(), stderr);
}

// Says the text and gives kExitUsage, so a caller can end with `return Refuse(...)`.
int Refuse(const std::string& text) {
    Say(text);
    return kExitUsage;
}

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
}

// Marks where a name starts and ends in a message, so leading or trailing spaces can be seen.
std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// What the program read at its start (as the window reads it) that could not
// be read; the program goes on with the rest and the defaults.
void SayProblems(const ProgramSetup& setup) {
    // Each problem is said only when its text is non-empty; none of them stops the program.
    if (!setup.locationProblem.empty())
        Say(setup.locationProblem);
    if (!setup.versionProblem.empty())
        Say(setup.versionProblem);
    if (!setup.preferencesProblem.empty())
        Say(setup.preferencesProblem + " The defaults are used.");
}

std::string ProfileList(const std::vector<ProfileEntry>& catalogue) {
    std::string text;
    for (const auto& e : catalogue)
        text += "\n  " + e.name;
    // Each name follows a newline and two spaces. An empty catalogue gives a sentence starting
    // with a space, so it reads on from "The profiles:".
    return text.empty() ? " none (the Profiles folders hold no .apf file)." : text;
}

// The profile named (exactly, else the one match with letter case ignored),
// or the one the preferences choose.
const ProfileEntry* FindProfile(const ProgramSetup& s, const std::optional<std::string>& name,
                                std::string& error) {
    // With no name given, ChooseProfile returns an index into the catalogue, or a negative number
    // when the preferences choose none.
    if (!name) {
        const int k = ChooseProfile(s.prefs, ProfileNames(s.catalogue));
        if (k >= 0)
            return &s.catalogue[static_cast<size_t>(k)];
        error = "No profile is chosen in Preferences.ini: name one with --profile. The profiles:" +
                ProfileList(s.catalogue);
        return nullptr;
    }
    const ProfileEntry* found = nullptr;
    int matches = 0;
    // An exact match returns at once, even after case-blind matches were counted. Otherwise a
    // case-blind match is taken only when it is the one one. Example: with profiles "HD" and "hd",
    // the name "hd" returns "hd", but "Hd" counts two matches and is refused.
    for (const auto& e : s.catalogue) {
        if (e.name == *name)
            return &e;
        if (EqualsNoCase(e.name, *name)) {
            found = &e;
            ++matches;
        }
    }
    // Zero matches and two or more matches both give the same error, with the list of profiles.
    if (matches == 1)
        return found;
    error = "There is no profile " + Quoted(*name) + ". The profiles:" + ProfileList(s.catalogue);
    return nullptr;
}

void ShowProfile(const std::string& name, const std::string& type, const ChosenValues& values) {
    Print(name + " (output type " + type + ")");
    const char* groups[] = {"Video", "Audio", "Advanced"};
    // Groups 1 to 3 are printed in this order under the names at g-1. A parameter whose group has
    // another value is never printed, and a group with no parameter gets no header.
    for (int g = 1; g <= 3; ++g) {
        bool header = false;
        for (const ProfileParameter& p : values.Parameters()) {
            if (static_cast<int>(p.group) != g)
                continue;
            if (!header) {
                Print(groups[g - 1]);
                header = true;
            }
            const std::string shown = values.Shown(p);
            std::string line = "  " + p.name + ": ";
            // The caption is a comma list of the choices. Only the first choice equal to the shown
            // value (case ignored) is bracketed. A shown value that matches none is added at the
            // end. Example: caption "low,mid,high" with "mid" shown gives "low | [mid] | high";
            // with "max" shown it gives "low | mid | high | [max]".
            if (p.isList) {
                bool listed = false;
                std::string items;
                for (const std::string& c : SplitCommaList(p.caption)) {
                    const bool chosen = !listed && EqualsNoCase(c, shown);
                    listed = listed || chosen;
                    items += (items.empty() ? "" : " | ") + (chosen ? "[" + c + "]" : c);
                }
                if (!listed && !shown.empty())
                    items += " | [" + shown + "]";
                line += items;
            } else {
                line += "[" + shown + "]" + (p.readOnly ? " (fixed)" : " (free value)");
            }
            Print(line);
        }
    }
}

// An input named on the command line that gives no task, and why.
// The inputs the arguments name: every argument ending in ".tmp" (letter
// case ignored) is a list file whose lines are inputs, wherever it stands
// among the others; every other argument is an input. False, naming the
// file, when a list file cannot be read.
bool ExpandListFiles(const std::vector<std::string>& args, std::vector<std::string>& names,
                     std::string& error) {
    // The list is cleared first, so it holds only the inputs of this call.
    names.clear();
    for (const std::string& arg : args) {
        // The extension is compared in lower case, so "LIST.TMP" is a list file too.
        if (LowerAscii(ExtractFileExt(arg)) != ".tmp") {
            names.push_back(arg);
            continue;
        }
        std::vector<std::string> entries;
        // The first list file that cannot be read ends the expansion; the caller refuses with the
        // error.
        if (!ReadListFile(arg, entries, error))
            return false;
        // A list file's lines take its place among the arguments, which keeps the order of the
        // command line.
        for (std::string& entry : entries)
            names.push_back(std::move(entry));
    }
    return true;
}

// A name a run writes an output under until it is Complete
// ("<name>.converting.mp4", "<name>.converting_2.mp4"): another run's file
// being written, no input.
bool ConversionTemporaryName(const std::string& name) {
    // The extension is stripped and the last ".converting" is found. The 11 characters of that
    // mark are skipped, and the rest must be empty or "_" followed by one or more digits. Example:
    // "a.converting_2.mp4" gives rest "_2", so it is true; "a.converting_.mp4" gives "_" and
    // "a.converting_x.mp4" gives "_x", so both are false.
    const std::string stem = StripExtension(name);
    const size_t mark = stem.rfind(".converting");
    if (mark == std::string::npos)
        return false;
    const std::string_view rest = std::string_view(stem).substr(mark + 11);
    return rest.empty() || (rest.size() > 1 && rest[0] == '_' &&
                            rest.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

// The files the named inputs give, in the order the window would list them:
// each once, a folder's matching files in name order. A file named again
// under another spelling ("in/../in/a.avi", a link to it) is the same file
// and stays where it was first listed. Names that give nothing are passed
// over with their reason.
std::vector<std::string> ListInputs(const std::vector<std::string>& names,
                                    std::vector<PassedOver>& passedOver) {
    const std::vector<std::string>& extensions = InputExtensionList();
    std::vector<std::string> files;
    // `seen` holds the spellings already taken, `listed` the identities of the files added, and
    // `used` the names SortInputNames turned into a file or a folder.
    std::set<std::string> seen, used;
    std::unordered_set<FileIdentity, FileIdentityHash> listed;
    // A spelling seen before is dropped at once. A file whose identity can be read is added only
    // if that identity is new. A file whose identity cannot be read is told apart by its spelling
    // alone.
    auto add = [&](const std::string& file) {
        if (!seen.insert(file).second)
            return;
        FileIdentity identity;
        if (IdentityOf(file, identity) && !listed.insert(identity).second)
            return;
        files.push_back(file);
    };
    // The first callback gets each name that is a file with a matching extension; the second gets
    // each folder.
    SortInputNames(
        names, extensions, /*checkExtension=*/true,
        [&](const std::string& file) {
            used.insert(file);
            add(file);
        },
        [&](const std::string& dir) {
            used.insert(dir);
            std::vector<std::string> inside, special;
            std::string error;
            // A folder that cannot be listed is passed over with the error, and the loops below
            // then go over whatever `inside` and `special` hold.
            if (!ListInputFolder(dir, InputMaskOf(extensions), inside, error, &special))
                passedOver.push_back({dir, "the folder cannot be listed. " + error});
            for (const auto& n : inside) {
                // These files are left out with a message but not passed over, so they do not
                // change the exit code, which depends on passedOver being empty.
                if (ConversionTemporaryName(n)) {
                    Say("Left out " + Quoted(AddBackslash(dir) + n) +
                        ": a conversion writes it under this name until it is Complete.");
                    continue;
                }
                add(AddBackslash(dir) + n);
            }
            // Entries the folder listing sets apart in `special` are passed over, with the reason
            // PassedOverReason gives for the full path.
            for (const auto& n : special)
                passedOver.push_back(
                    {AddBackslash(dir) + n, PassedOverReason(AddBackslash(dir) + n, extensions)});
        });
    // Every name that neither callback took is passed over, and an empty name gets its own reason.
    for (const auto& n : names) {
        if (used.count(n))
            continue;
        if (n.empty())
            passedOver.push_back({n, "an empty name names no file"});
        else
            passedOver.push_back({n, PassedOverReason(n, extensions)});
    }
    return files;
}

// A path that does not depend on the folder the program was started in.
std::string AbsoluteFrom(const std::string& path, const std::string& cwd) {
    // Empty paths, absolute paths and an empty cwd (the case for every run that makes no plan)
    // come back unchanged. A leading "./" is dropped, so with cwd "/home/u" the path "./in/a.avi"
    // becomes AddBackslash("/home/u") followed by "in/a.avi".
    if (path.empty() || IsAbsolutePath(path) || cwd.empty())
        return path;
    return AddBackslash(cwd) + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    // When getcwd fails, the empty result makes AbsoluteFrom leave every path as it was given.
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The last line a probe heard: what the transcoder said of an input it
// could not read.
std::string LastLine(const std::string& report) {
    // Lines are read from the end, and the first one holding a character other than a space or a
    // tab is returned; an all-blank report gives an empty string.
    const std::vector<std::string> lines = SplitLines(report);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find_first_not_of(" \t") != std::string::npos)
            return *it;
    return {};
}

// One run of the program on its loop: the inputs probed as the window adds
// them, then the tasks converted by a BatchRun, with the interrupts and the
// scheduler's drain turned into Stop and RequestDrain.
class CliRun : public InputSink {
public:
    // The members are built in their declared order: loop_ first, then session_, reporter_ and
    // watch_. So the loop exists before the session and the watch take it, and the session exists
    // before the reporter takes its Tasks(). Reordering the fields would hand them unbuilt
    // objects.
    explicit CliRun(ReportStyle style)
        : session_(loop_),
          reporter_(MakeReporter(style, session_.Tasks(), stdout, TerminalColumns())),
          watch_(
              loop_, [this](int count) { Interrupted(count); }, [this] { Drain(); }) {
        // The session gets the reporter only after both are built, because the reporter was made
        // from the session's tasks.
        session_.SetReporter(reporter_.get());
    }

    void Note(const std::string& text) { session_.Note(text); }

    // Probes the files (one probe per core, as the window adds). The tasks
    // come back in list order with their facts; a file the transcoder
    // cannot read as a video is passed over with what it said. False when
    // the program is to end: `code` is its exit code.
    bool Probe(const std::string& transcoder, const std::string& extension,
               const std::vector<std::string>& files, std::vector<Task>& tasks,
               std::vector<PassedOver>& passedOver, int& code) {
        // The queue probes into the local `probed` list and reports to this object through Probed,
        // AddingProgress and AddingEnded. hardware_concurrency may return 0, so at least one probe
        // runs.
        TaskList probed;
        const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        InputQueue queue(loop_, transcoder, probed, *this, cores);
        queue.SetOutputExtension(extension);
        for (const std::string& file : files)
            queue.AddFile(file);
        // The loop runs until AddingEnded sets addingDone_, or until an interrupt sets endNow_. No
        // run exists yet, so the first Ctrl+C is enough.
        loop_.RunUntil([&] { return addingDone_ || endNow_; });
        if (endNow_) {
            queue.Cancel();
            session_.Note("Stopped while the inputs were read; nothing was converted.");
            session_.EndWithoutRun();
            // The exit code comes from the session's summary after EndWithoutRun, not from
            // kExitUsage.
            code = session_.Summary().exitCode;
            return false;
        }
        // A transcoder that cannot start is a usage failure, and no task is returned.
        if (!transcoderFailure_.empty()) {
            code = Refuse("The transcoder cannot be started. " + transcoderFailure_);
            return false;
        }
        for (const Task& t : probed.All()) {
            const auto heard = lastLines_.find(t.id);
            // A task is unreadable only when its length is negative, its width is not positive and
            // Probed stored a line for it, which happens when neither length nor size was parsed.
            // A stored line that is empty leaves out the ": ..." part.
            if (t.probe.length < 0 && t.probe.width <= 0 && heard != lastLines_.end()) {
                passedOver.push_back(
                    {t.input, "the transcoder reads no video in it" +
                                  (heard->second.empty() ? std::string() : ": " + heard->second)});
                continue;
            }
            tasks.push_back(t);
        }
        // Inputs the queue passed over come after those the transcoder could not read.
        passedOver.insert(passedOver.end(), queuePassedOver_.begin(), queuePassedOver_.end());
        return true;
    }

    // Converts the tasks; `positions` are their places in the whole list
    // (the plan), `keeper` keeps a plan's state. The exit code.
    int Convert(const RunSettings& settings, std::vector<Task> tasks,
                const std::vector<int>& positions, PlanStateKeeper* keeper, int passedOver,
                PlanPieceExchange* exchange = nullptr) {
        std::string error;
        // The output folder is made before anything is added, so a failure leaves the session
        // empty.
        if (!MakeDirectories(settings.outputDir, error))
            return Refuse("The output folder " + Quoted(settings.outputDir) + " cannot be made. " +
                          error);
        TaskList& list = session_.List();
        // Tasks, ids, told entries and positions are all read by the same index below. So
        // `positions` must hold one entry per task, in the same order.
        const std::vector<uint64_t> ids = list.AddAll(std::move(tasks));
        session_.TakeList();
        session_.SetPassedOver(passedOver);
        std::vector<CliTask>& told = session_.Tasks();
        for (size_t i = 0; i < told.size(); ++i) {
            const Task& t = list.At(static_cast<int>(i));
            told[i].listPosition = positions[i];
            // With skipComplete, a task whose output CompleteInPlace accepts is marked skipped and
            // keeps its output name.
            if (settings.skipComplete && CompleteInPlace(t)) {
                told[i].skipped = true;
                told[i].output = t.output;
            }
            // The keeper and the exchange learn each task's id together with its place in the
            // whole plan.
            if (keeper)
                keeper->SetPosition(ids[i], positions[i]);
            if (exchange)
                exchange->SetPosition(ids[i], positions[i]);
        }
        session_.TellSkipped();
        run_ = std::make_unique<BatchRun>(loop_, list, settings);
        // The state is on disk before the run's lines tell of it.
        if (keeper)
            run_->AddListener(keeper);
        // The session listens after the keeper, so it hears of each change only once the keeper
        // has had it.
        run_->AddListener(&session_);
        run_->Start();
        // A drain asked for while the inputs were probed or the keyframes read is passed on now
        // that a run exists.
        if (drainRequested_)
            run_->RequestDrain();
        // During the run, a first Ctrl+C asks the run to stop and the loop waits for it to end; a
        // second one sets endNow_.
        loop_.RunUntil([&] { return session_.RunDone() || endNow_; });
        if (!session_.RunDone()) {
            // Ended at once: the transcoders are killed with their groups,
            // what they wrote is kept, and the end is told.
            run_->Abandon();
        }
        // The exit code comes from the session's summary, whether the run ended or was abandoned.
        return session_.Summary().exitCode;
    }

    // Lays out the pieces of every task longer than one and a half
    // `length` that can be cut, at its keyframes (read a few inputs at
    // once); the number of tasks cut. False when the program is to end.
    bool LayOutPieces(const PlanSettings& ps, const std::string& transcoder, double length,
                      std::vector<Task>& tasks, int& cut) {
        cut = 0;
        std::vector<size_t> waiting;
        // A task waits for keyframes only when SegmentLengthFor, asked as for one job at a time,
        // gives a positive length and WholeReason gives no reason to keep it whole.
        for (size_t i = 0; i < tasks.size(); ++i) {
            const Task& t = tasks[i];
            if (SegmentLengthFor(static_cast<int>(length), t.CutLength(), 1) > 0 &&
                WholeReason(ps.arguments, ps.outputExtension, t).empty())
                waiting.push_back(i);
        }
        // Between one and four keyframe jobs run at once; a hardware_concurrency of 0 gives 1.
        const size_t atOnce =
            std::max<size_t>(1, std::min<size_t>(4, std::thread::hardware_concurrency()));
        std::vector<std::unique_ptr<KeyframeJob>> jobs;
        size_t next = 0, ended = 0;
        // Each call starts the job of the next waiting task. Each job's end posts another call, so
        // at most atOnce jobs run together.
        std::function<void()> startNext = [&] {
            if (next >= waiting.size() || endNow_)
                return;
            const size_t index = waiting[next++];
            // The jobs are held by unique_ptr, so growing the vector moves pointers and never
            // moves a job that is running.
            jobs.push_back(std::make_unique<KeyframeJob>(loop_, transcoder));
            // The index is captured by value and the rest by reference. The references stay good
            // because this function does not return until every started job has reported.
            jobs.back()->Start(tasks[index].input, [&, index](const KeyframeOutcome& o) {
                ++ended;
                Task& t = tasks[index];
                // The spans cover the task's cut from cutStart (negative counts as 0) through
                // CutLength seconds.
                const double start = std::max(0.0, t.cutStart);
                std::vector<SegmentSpan> spans;
                if (o.started && !o.stopped)
                    spans = PlanSegments(o.times, start, start + t.CutLength(), length);
                // Fewer than two spans leave the task whole. That is said only when the job was
                // not stopped; a job that could not start gives its error instead.
                if (spans.size() >= 2) {
                    for (const SegmentSpan& span : spans)
                        t.segments.push_back({span.start, span.end, {}});
                    t.segmentKey = SegmentKey(ps.arguments, ps.outputExtension, t);
                    ++cut;
                } else if (!o.stopped) {
                    Say("Not cut into segments: " + Quoted(t.input) + " (" +
                        (o.started ? "no keyframe to cut at"
                                   : "its keyframes could not be read: " + o.error) +
                        "); it converts whole.");
                }
                // The next start is posted to the loop rather than made from inside this job's
                // callback.
                loop_.Post([&] { startNext(); });
            });
        };
        for (size_t k = 0; k < atOnce; ++k)
            startNext();
        // `ended` counts the jobs that reported; the layout is done when it equals the number of
        // waiting tasks.
        loop_.RunUntil([&] { return ended == waiting.size() || endNow_; });
        if (endNow_) {
            for (auto& job : jobs)
                if (job->Active())
                    job->Stop();
            // After an interrupt the loop keeps running until every started job has reported.
            // Otherwise a late callback would write to `tasks`, `cut` and `ended` after this
            // function had returned.
            loop_.RunUntil([&] { return ended == next; });
            session_.Note("Stopped while the keyframes were read; no plan was written.");
            return false;
        }
        return true;
    }

    // Forecasts the tasks and prints them; converts nothing. The exit code.
    int Estimate(const RunSettings& settings, const std::vector<Task>& tasks, bool json,
                 int exitCode) {
        // The estimate ends early when an interrupt has set endNow_; the given exit code is passed
        // through.
        return EstimateTasks(
            loop_, settings, tasks, json, [this] { return endNow_; }, exitCode, stdout);
    }

    // InputSink
    void Probed(uint64_t id, const ProbeOutcome& outcome) override {
        // A line is kept for a task only when neither length nor size text was parsed. A silent
        // probe gets the silence limit in whole seconds, rounded down by the integer division.
        if (outcome.parsed.lengthText.empty() && outcome.parsed.sizeText.empty())
            lastLines_[id] = outcome.silent ? "it said nothing for " +
                                                  IntToStr(kProbeSilenceLimitMs / 1000) + " s"
                                            : LastLine(outcome.report);
    }
    void AddingProgress(int done, int total) override { session_.AddingProgress(done, total); }
    void AddingEnded(const std::string& transcoderFailure,
                     const std::vector<std::string>& unreadable,
                     const std::vector<PassedOver>& passedOver, int) override {
        // Only the unreadable inputs reach the session. The passed-over ones are kept here and
        // merged in Probe, and the session is given 0 in place of the last argument.
        transcoderFailure_ = transcoderFailure;
        // What changed since the listing is passed over with the rest.
        queuePassedOver_.insert(queuePassedOver_.end(), passedOver.begin(), passedOver.end());
        session_.AddingEnded({}, unreadable, {}, 0);
        addingDone_ = true;
    }

private:
    void Interrupted(int count) {
        // With no active run (while probing, reading keyframes, estimating or after the run), any
        // interrupt ends the work at once.
        if (!run_ || !run_->Active()) {
            endNow_ = true;
            return;
        }
        // During a run, the first interrupt asks for a stop that lets the run end in order; any
        // later one ends at once.
        if (count == 1) {
            session_.Note("Stopping; press Ctrl+C again to end at once.");
            session_.NoteStop();
            run_->RequestStop();
        } else {
            endNow_ = true;
        }
    }
    void Drain() {
        // Only the first drain acts. With no active run, the flag waits for Convert to pass it on.
        if (drainRequested_)
            return;
        drainRequested_ = true;
        session_.Note("Draining: no new task starts; the converting ones finish.");
        if (run_ && run_->Active())
            run_->RequestDrain();
    }

    PollLoop loop_;
    CliSession session_;
    std::unique_ptr<CliReporter> reporter_;
    InterruptWatch watch_;
    std::unique_ptr<BatchRun> run_;
    // The last line the transcoder said for each task id whose probe gave neither length nor size.
    std::map<uint64_t, std::string> lastLines_;
    std::vector<PassedOver> queuePassedOver_;
    std::string transcoderFailure_;
    bool addingDone_ = false;
    // Set by an interrupt and never cleared, so every later loop of this run ends at once.
    bool endNow_ = false;
    bool drainRequested_ = false;
};

ReportStyle StyleOf(const CliOptions& o) {
    // --json wins; otherwise a terminal on standard output gets the terminal style, and anything
    // else gets plain lines.
    return o.json               ? ReportStyle::Json
           : StdoutIsTerminal() ? ReportStyle::Terminal
                                : ReportStyle::Plain;
}

RunSettings SettingsOf(const PlanSettings& plan, const ProgramSetup& setup, const CliOptions& o) {
    RunSettings settings;
    settings.transcoderPath = setup.transcoderPath;
    settings.outputDir = plan.outputDir;
    settings.outputExtension = plan.outputExtension;
    settings.arguments = plan.arguments;
    settings.rename = plan.rename;
    // --jobs and --segment-length override the preferences; every other setting comes from the
    // plan settings or the setup.
    settings.simultaneous = o.jobs.value_or(setup.prefs.simultaneous);
    settings.hardwareSessions = setup.prefs.hardwareSessions;
    settings.segmentLength = o.segmentLength.value_or(setup.prefs.segmentLength);
    return settings;
}

// The lines a dry run prints: each makes the output folder, writes the
// output under its temporary name and gives it its name only when the
// transcoder has ended well, so that a line pasted and cut short leaves no
// half file under the output's name.
int DryRun(const RunSettings& settings, const Plan& plan, const std::vector<ShareItem>& items,
           int exitCode) {
    // Planned outputs count as taken along with existing paths, so no temporary name collides with
    // another task's output.
    std::unordered_set<std::string> planned;
    for (const Task& t : plan.tasks)
        planned.insert(t.output);
    auto taken = [&](const std::string& p) { return planned.count(p) || PathExists(p); };
    // The command line is split into words with the transcoder path put first, then quoted for a
    // shell by ShellCommand.
    auto transcoder = [&](const std::string& commandLine) {
        std::vector<std::string> words = SplitCommandLine(commandLine);
        words.insert(words.begin(), settings.transcoderPath);
        return ShellCommand(words);
    };
    // Every printed line starts by making the output folder, so each line works alone.
    const std::string mkdir = ShellCommand({"mkdir", "-p", "--", settings.outputDir}) + " && ";
    for (const ShareItem& item : items) {
        const Task& t = plan.tasks[static_cast<size_t>(item.position)];
        const std::string temporary = TemporaryOutputName(t.output, taken);
        const std::string whole = WholeReason(settings.arguments, settings.outputExtension, t);
        // A task converts whole when the plan laid out no segments or WholeReason gives a reason.
        // A note is printed when such a task would still be cut when it runs.
        if (t.segments.empty() || !whole.empty()) {
            if (whole.empty() &&
                SegmentLengthFor(settings.segmentLength, t.CutLength(), settings.simultaneous) > 0)
                Print("# " + t.input +
                      ": cut into segments at its keyframes when it runs; converted whole, it is:");
            // Convert to the temporary name, then move it onto the output name. Each step joins
            // the next with &&, so a failure stops the rest.
            Print(mkdir + transcoder(TaskCommandLine(settings, t, temporary)) + " && " +
                  ShellCommand({"mv", "-f", "--", temporary, t.output}));
            continue;
        }
        // Pieces the plan lays out: this shard's, then the sound and the
        // join when all are this shard's.
        const int n = static_cast<int>(t.segments.size());
        std::vector<SegmentSpan> spans;
        for (const SegmentRecord& r : t.segments)
            spans.push_back({r.start, r.end});
        std::vector<std::string> files;
        for (int k = 0; k < n; ++k) {
            files.push_back(SegmentFileName(temporary, k + 1));
            // Empty `pieces` means the whole task is this shard's; otherwise only the listed
            // zero-based pieces get lines. The last piece (k + 1 == n) is told that it is the
            // last.
            const bool here = item.pieces.empty() || std::find(item.pieces.begin(),
                                                               item.pieces.end(),
                                                               k) != item.pieces.end();
            if (here)
                Print(mkdir + transcoder(SegmentCommandLine(
                                  settings.arguments, settings.outputExtension, t,
                                  {t.segments[k].start, t.segments[k].end}, k + 1 == n, files[k])));
        }
        // With only some of the pieces here, no join is printed, because another shard may finish
        // the last one.
        if (!item.pieces.empty()) {
            Print("# " + t.input + ": " + IntToStr(static_cast<int64_t>(item.pieces.size())) +
                  " of its " + IntToStr(n) +
                  " segments are this shard's; the shard that finishes the last one joins them");
            continue;
        }
        std::string sound = SoundFileName(temporary);
        const std::string soundLine =
            SoundCommandLine(settings.arguments, settings.outputExtension, t, sound);
        // An empty sound command line means no separate sound file, so the name is cleared and
        // neither the join nor the removal uses it.
        if (soundLine.empty())
            sound.clear();
        const std::string list = ConcatListName(temporary);
        std::vector<std::string> names;
        for (const std::string& f : files)
            names.push_back(ExtractFileName(f));
        // The removal deletes the concat list first, then every segment file, then the sound file
        // when there is one.
        std::vector<std::string> gone = files;
        gone.insert(gone.begin(), {"rm", "-f", "--", list});
        if (!sound.empty())
            gone.push_back(sound);
        // One line: the optional sound encode, the concat list written by printf into its file,
        // the join into the temporary name starting at the first span's start, the move onto the
        // output, and then the removal.
        Print((soundLine.empty() ? std::string() : transcoder(soundLine) + " && ") +
              ShellCommand({"printf", "%s", ConcatList(names, spans)}) + " > " + ShellCommand({list}) +
              " && " + transcoder(JoinCommandLine(settings.arguments, t, list, sound, temporary,
                                         spans.front().start)) +
              " && " + ShellCommand({"mv", "-f", "--", temporary, t.output}) + " && " +
              ShellCommand(gone));
    }
    // The exit code the caller gave is returned unchanged.
    return exitCode;
}

void SayPassedOver(const std::vector<PassedOver>& passedOver) {
    for (const PassedOver& p : passedOver)
        Say("Passed over " + Quoted(p.path) + ": " + p.reason + ".");
}

// --report PLAN: every task of the plan as its runs left it, over all
// shards, and the totals.
int Report(const std::string& planPath, bool json) {
    std::string text, error;
    Plan plan;
    // A plan that cannot be read or parsed is a usage failure.
    if (!ReadWholeFile(planPath, text, error))
        return Refuse("The plan " + Quoted(planPath) + " cannot be read. " + error);
    if (!ReadPlan(text, plan, error))
        return Refuse("The plan " + Quoted(planPath) + " cannot be used: " + error + ".");
    std::vector<std::string> problems;
    // The states are matched by the fingerprint of this plan text. Problems loading them are said,
    // but the report still goes on.
    const std::vector<PlanState> states = LoadPlanStates(planPath, PlanFingerprint(text), problems);
    for (const std::string& p : problems)
        Say(p);
    const PlanReport report = ReportOf(plan, states);
    for (const ReportRow& row : report.rows) {
        // One "task_report" JSON line per row. The segment counts are added only for tasks that
        // have segments.
        if (json) {
            JsonLine line;
            line.Text("event", "task_report")
                .Integer("task", row.position)
                .Name("input", row.input)
                .Text("status", row.status)
                .Text("reason", row.reason)
                .Name("output", row.output)
                .Name("left", row.left);
            if (row.segments > 0)
                line.Integer("segments", row.segments).Integer("segments_done", row.segmentsDone);
            Print(line.Done());
            continue;
        }
        std::string line =
            row.status + "  " + row.input + " -> " + (row.left.empty() ? row.output : row.left);
        if (row.segments > 0)
            line += " (segments " + IntToStr(row.segmentsDone) + " of " + IntToStr(row.segments) +
                    " done)";
        if (!row.reason.empty())
            line += ": " + row.reason;
        Print(line);
    }
    const int tasks = static_cast<int>(report.rows.size());
    if (json) {
        Print(JsonLine()
                  .Text("event", "report_ended")
                  .Name("plan", planPath)
                  .Integer("tasks", tasks)
                  .Integer("complete", report.complete)
                  .Integer("failed", report.failed)
                  .Integer("stopped", report.stopped)
                  .Integer("converting", report.converting)
                  .Integer("not_converted", report.notConverted)
                  .Integer("exit_code", report.exitCode)
                  .Done());
    } else {
        Print(IntToStr(report.complete) + " Complete, " + IntToStr(report.failed) + " Failed, " +
              IntToStr(report.stopped) + " Stop, " + IntToStr(report.converting) + " Converting, " +
              IntToStr(report.notConverted) + " not converted (" + IntToStr(tasks) +
              (tasks == 1 ? " task" : " tasks") + ").");
    }
    // The exit code is the one ReportOf derived from the task states.
    return report.exitCode;
}

// --plan PLAN: the share of the plan this run takes, its Complete tasks
// passed over unless --redo, its stale temporaries removed, its state kept.
int RunPlan(const ProgramSetup& setup, const CliOptions& o) {
    const std::string& planPath = *o.plan;
    std::string text, error;
    Plan plan;
    if (!ReadWholeFile(planPath, text, error))
        return Refuse("The plan " + Quoted(planPath) + " cannot be read. " + error);
    if (!ReadPlan(text, plan, error))
        return Refuse("The plan " + Quoted(planPath) + " cannot be used: " + error + ".");
    // A plan task needs a fixed, non-empty output. The index in the message counts from 0.
    for (size_t i = 0; i < plan.tasks.size(); ++i)
        if (!plan.tasks[i].outputFixed || plan.tasks[i].output.empty())
            return Refuse("The plan " + Quoted(planPath) + " cannot be run: task " +
                          IntToStr(static_cast<int64_t>(i)) +
                          " has no fixed output (make plans with --make-plan).");
    RunSettings settings = SettingsOf(plan.settings, setup, o);
    // The plan's state remembers the pieces a stopped or killed task finished.
    settings.keepSegments = true;
    // Complete tasks are skipped unless --redo, and the pieces of a stopped or killed task are
    // kept for the next run.
    settings.skipComplete = !o.redo;
    const std::vector<ShareItem> share = ShareOf(plan, o.shardIndex, o.shardCount);

    const std::string fingerprint = PlanFingerprint(text);
    std::vector<std::string> problems;
    const std::vector<PlanState> states = LoadPlanStates(planPath, fingerprint, problems);
    for (const std::string& p : problems)
        Say(p);
    // The newest record for each plan position, over every shard's state.
    const std::map<int, TaskRecord> latest = LatestRecords(states);
    // A dry run removes nothing and writes no state. It leaves out an item only when --redo is
    // off, the latest record is Complete and the output file exists.
    if (o.dryRun) {
        std::vector<ShareItem> left;
        for (const ShareItem& item : share) {
            const auto it = latest.find(item.position);
            const Task& t = plan.tasks[static_cast<size_t>(item.position)];
            const bool done = !o.redo && it != latest.end() &&
                              it->second.status == TaskStatus::Complete && FileExists(t.output);
            if (done)
                Say("Complete already: " + t.output);
            else
                left.push_back(item);
        }
        return DryRun(settings, plan, left, kExitComplete);
    }

    // This shard's state starts empty, with the fingerprint and shard numbers. It is replaced by a
    // loaded state with the same index and count, if there is one.
    const std::string statePath = PlanStatePath(planPath, o.shardIndex, o.shardCount);
    PlanState own;
    own.fingerprint = fingerprint;
    own.shardIndex = o.shardIndex;
    own.shardCount = o.shardCount;
    for (const PlanState& s : states)
        if (s.shardIndex == o.shardIndex && s.shardCount == o.shardCount)
            own = s;
    // Taking up the share removes the temporary files a killed run left, and lists those it could
    // not remove.
    const ShareStart start = TakeUpShare(plan, share, latest, own.tasks, o.redo);
    for (const std::string& f : start.removed)
        Say("Removed " + Quoted(f) + ", a temporary file a killed run of this plan left.");
    for (const std::string& f : start.kept)
        Say("The temporary file " + Quoted(f) +
            " that a killed run of this plan left cannot be removed.");

    // `run` is declared before `keeper`, so the keeper is destroyed first. Its note callback,
    // which holds `run` by reference, never outlives it.
    CliRun run(StyleOf(o));
    PlanStateKeeper keeper(statePath, std::move(own), latest,
                           [&run](const std::string& note) { run.Note(note); });
    // The state is written before anything converts; a state file that cannot be written ends the
    // run as a usage failure.
    if (!keeper.Save(error))
        return Refuse("The state file " + Quoted(statePath) + " cannot be written. " + error +
                      " A plan's run keeps its state beside the plan, so that a run after it "
                      "converts only what is left.");
    // An empty share is told but still goes through Convert, so the run ends with its summary.
    if (share.empty())
        run.Note("Shard " + IntToStr(o.shardIndex) + "/" + IntToStr(o.shardCount) +
                 " has no task: the plan holds " +
                 IntToStr(static_cast<int64_t>(plan.tasks.size())) + ".");
    std::vector<Task> tasks;
    std::vector<int> positions;
    PlanPieceExchange exchange(planPath, fingerprint, plan, o.shardIndex, o.shardCount);
    settings.exchange = &exchange;
    for (const ShareItem& item : share) {
        const int position = item.position;
        positions.push_back(position);
        // Every task starts Ready with no reason and no left file. Those TakeUpShare found
        // Complete start Complete, left at their output.
        Task t = plan.tasks[static_cast<size_t>(position)];
        t.status = TaskStatus::Ready;
        t.reason.clear();
        t.left.clear();
        if (start.complete.count(position)) {
            t.status = TaskStatus::Complete;
            t.left = t.output;
        }
        const auto record = latest.find(position);
        if (!t.segments.empty()) {
            // Laid out by the plan: every shard's pieces done count, and
            // --redo encodes this shard's anew.
            t.piecesFixed = true;
            t.piecesHere = item.pieces;
            // With --redo, the segment files this shard recorded are removed through a copy
            // holding its recorded segments, before PiecesDone recounts the pieces from every
            // state.
            if (o.redo) {
                const auto mine = own.tasks.find(position);
                if (mine != own.tasks.end()) {
                    Task recorded = t;
                    recorded.segments = mine->second.segments;
                    RemoveSegmentFiles(recorded);
                }
            }
            t.segments = PiecesDone(plan.tasks[static_cast<size_t>(position)], position, states);
        } else if (record != latest.end() && record->second.status != TaskStatus::Complete) {
            // The pieces an earlier run finished of a task it did not join.
            t.segments = record->second.segments;
            t.segmentKey = record->second.segmentKey;
            if (o.redo)
                RemoveSegmentFiles(t);
        }
        tasks.push_back(std::move(t));
    }
    // A plan run passes nothing over, so 0 is given.
    return run.Convert(settings, std::move(tasks), positions, &keeper, 0, &exchange);
}

}  // namespace

// --list-profiles: every profile's name, and after a tab why it cannot be
// used with this machine's transcoder when a test conversion says so.
int ListProfiles(const ProgramSetup& setup) {
    std::map<std::string, std::string> refusals;
    // Profiles are tested only when the transcoder file exists; otherwise every name is printed
    // with no reason.
    if (FileExists(setup.transcoderPath)) {
        PollLoop loop;
        ProfileChecker checker(loop, setup.transcoderPath, ProfileCheckCachePath());
        int waiting = 0;
        for (const auto& e : setup.catalogue) {
            std::string type, arguments, reason;
            // A profile whose defaults cannot be read is refused without a test conversion.
            if (!ProfileDefaults(e.path, type, arguments, reason)) {
                refusals[e.name] = reason;
                continue;
            }
            ++waiting;
            // Each answer counts `waiting` down, and the loop below runs until every check has
            // answered. Refusals are kept by name, so two profiles of the same name share one.
            checker.Check({e.name, arguments, "." + type},
                          [&](const ProfileChecker::Request& r, const ProfileCheckVerdict& v) {
                              if (!v.works)
                                  refusals[r.name] = v.reason;
                              --waiting;
                          });
        }
        loop.RunUntil([&] { return waiting == 0; });
    }
    for (const auto& e : setup.catalogue) {
        const auto refused = refusals.find(e.name);
        Print(refused == refusals.end() ? e.name
                                        : e.name + "\t(cannot be used here: " + refused->second + ")");
    }
    // Refusals do not change the exit code.
    return 0;
}

int QuillonCli(const std::vector<std::string>& args) {
    CliOptions o;
    std::string error;
    if (!ParseCliOptions(args, o, error))
        return Refuse(error + " See quillon-cli --help.");
    // --help is answered before the setup is read, so it works even when the program's folder
    // cannot be found.
    if (o.help) {
        std::fputs(CliUsage().c_str(), stdout);
        return 0;
    }
    const std::string appDir = ExecutableDir();
    if (appDir.empty())
        return Refuse("The program's own folder cannot be found.");
    const ProgramSetup setup = ReadProgramSetup(appDir);
    SayProblems(setup);
    // The version comes after SayProblems, so setup problems are still said.
    if (o.version) {
        Print("quillon-cli (Quillon) V" + setup.versionText);
        return 0;
    }
    if (o.listProfiles)
        return ListProfiles(setup);
    // A report needs neither a profile nor the preferences, so it is made before the damage check.
    if (o.report)
        return Report(*o.report, o.json);
    // Damaged preferences are never used in silence: converting needs the
    // options (or the plan) to give what the file would have (the profile,
    // the output folder); looking at a profile needs neither.
    if (!setup.preferencesDamage.empty()) {
        // --show-profile and --plan go on with damaged preferences. Other runs are refused when
        // DamagedPreferencesRefusal, told whether --profile and --output were given, returns a
        // reason. In every case the damage is still said.
        if (!o.showProfile && !o.plan) {
            const std::string refusal = DamagedPreferencesRefusal(
                setup.preferencesDamage, o.profile.has_value(), o.outputDir.has_value());
            if (!refusal.empty())
                return Refuse(refusal);
        }
        Say(setup.preferencesDamage);
    }
    if (o.plan)
        return RunPlan(setup, o);

    const ProfileEntry* profile =
        FindProfile(setup, o.showProfile ? o.showProfile : o.profile, error);
    if (!profile)
        return Refuse(error);
    std::string type, reason;
    std::vector<ProfileParameter> params;
    if (!ReadProfileForRun(profile->path, type, params, reason))
        return Refuse("The profile " + Quoted(profile->name) + " cannot be used. " + reason);
    ChosenValues values(std::move(params));
    // The --set values are applied in order, and the first that fails refuses the run.
    for (const auto& [name, text] : o.sets)
        if (!values.Set(name, text, error))
            return Refuse("--set " + Quoted(name + "=" + text) + ": " + error);
    if (o.showProfile) {
        ShowProfile(profile->name, type, values);
        return 0;
    }
    std::string problem;
    // Any problem assembling the transcoder arguments from the chosen values refuses the run
    // before the inputs are read.
    const std::string arguments = AssembleArguments(values.Parameters(), values.Lookup(), &problem);
    if (!problem.empty())
        return Refuse("The profile " + Quoted(profile->name) + " cannot be used. " + problem);

    if (o.inputs.empty())
        return Refuse(
            "No input is named: name video files, folders or .tmp list files. See "
            "quillon-cli --help.");
    // An existing plan is refused before any input is read, so a plan is never written over.
    if (o.makePlan && PathExists(*o.makePlan))
        return Refuse("The plan " + Quoted(*o.makePlan) +
                      " is there already: a plan is made once and run with --plan as often as "
                      "needed. Remove it and its state files (" +
                      *o.makePlan + ".state-*) to plan anew.");
    std::vector<std::string> names;
    if (!ExpandListFiles(o.inputs, names, error))
        return Refuse(error);
    // A plan names its files whatever folder its runs start in.
    const std::string cwd = o.makePlan ? CurrentFolder() : std::string();
    for (std::string& n : names)
        n = AbsoluteFrom(n, cwd);

    Plan plan;
    PlanSettings& ps = plan.settings;
    ps.profileName = profile->name;
    // Only parameters with a group have their shown values recorded in the plan settings.
    for (const ProfileParameter& p : values.Parameters())
        if (p.group != ParamGroup::None)
            ps.values.emplace_back(p.name, values.Shown(p));
    ps.arguments = arguments;
    ps.outputDir = AbsoluteFrom(o.outputDir.value_or(setup.prefs.outputPath), cwd);
    ps.outputExtension = "." + type;
    // Renaming defaults to the opposite of the preference to overwrite.
    ps.rename = o.rename.value_or(!setup.prefs.overwrite);
    if (ps.outputDir.empty())
        return Refuse("No output folder: name one with --output.");
    const RunSettings settings = SettingsOf(ps, setup, o);

    std::vector<PassedOver> passedOver;
    const std::vector<std::string> files = ListInputs(names, passedOver);
    // With no file listed, the passed-over names are said first, so the refusal can be traced to
    // them.
    if (files.empty()) {
        SayPassedOver(passedOver);
        return Refuse("Nothing to convert: the inputs named hold no video file.");
    }
    CliRun run(StyleOf(o));
    int code = 0;
    // A dry run probes too: a task's streams decide its command line.
    if (!run.Probe(settings.transcoderPath, ps.outputExtension, files, plan.tasks, passedOver,
                   code))
        return code;
    // The audio and subtitle choices apply to every task alike.
    for (Task& t : plan.tasks) {
        t.audioChoice = o.audioChoice;
        t.subtitleChoice = o.subtitleChoice;
    }
    SayPassedOver(passedOver);
    if (plan.tasks.empty())
        return Refuse("Nothing to convert: the inputs named hold no video file.");
    // The outputs are named over the whole list, before a plan, a dry run or a conversion uses
    // them.
    FixPlanOutputs(plan);
    // Any input passed over turns a complete outcome into kExitPassedOver.
    const int done = passedOver.empty() ? kExitComplete : kExitPassedOver;
    if (!passedOver.empty())
        Say(IntToStr(static_cast<int64_t>(passedOver.size())) +
            (passedOver.size() == 1 ? " input was" : " inputs were") +
            " passed over (see above); the exit code is " + IntToStr(kExitPassedOver) + ".");
    if (o.estimate)
        return run.Estimate(settings, plan.tasks, o.json, done);
    std::vector<int> positions;
    for (int i = 0; i < static_cast<int>(plan.tasks.size()); ++i)
        positions.push_back(i);

    int cut = 0;
    // Segments are laid out only when making a plan with a positive --segment-length; an interrupt
    // while reading keyframes writes no plan.
    if (o.makePlan && o.segmentLength.value_or(0) > 0 &&
        !run.LayOutPieces(ps, settings.transcoderPath, *o.segmentLength, plan.tasks, cut))
        return kExitStopped;
    if (o.makePlan) {
        if (!SavePlanFile(*o.makePlan, plan, error))
            return Refuse("The plan " + Quoted(*o.makePlan) + " cannot be written. " + error);
        std::string said = IntToStr(static_cast<int64_t>(plan.tasks.size())) +
                           (plan.tasks.size() == 1 ? " task" : " tasks");
        if (cut > 0)
            said += " (" + IntToStr(cut) + " cut into segments that the shards share)";
        // The JSON line gives the same counts as the text line, with the exit code the run ends
        // with.
        if (o.json)
            Print(JsonLine()
                      .Text("event", "plan_made")
                      .Name("plan", *o.makePlan)
                      .Integer("tasks", static_cast<long long>(plan.tasks.size()))
                      .Integer("segmented", cut)
                      .Integer("passed_over", static_cast<long long>(passedOver.size()))
                      .Integer("exit_code", done)
                      .Done());
        else
            Print("Planned " + said + " into " + *o.makePlan + "; outputs in " + ps.outputDir +
                  ".");
        return done;
    }
    if (o.dryRun) {
        // Without a plan, every task is in the share whole, with no pieces named.
        std::vector<ShareItem> all;
        for (const int position : positions)
            all.push_back({position, {}});
        return DryRun(settings, plan, all, done);
    }
    // A run without a plan names its outputs as it goes, by the names
    // planned over the whole list.
    for (Task& t : plan.tasks) {
        t.output.clear();
        t.outputFixed = false;
    }
    // The number passed over goes to the session, so its summary can account for them.
    return run.Convert(settings, std::move(plan.tasks), positions, nullptr,
                       static_cast<int>(passedOver.size()));
}
