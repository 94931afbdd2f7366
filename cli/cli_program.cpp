#include "cli/cli_program.h"

#include <thread>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/cli_session.h"
#include "cli/cli_text.h"
#include "engine/batch_run.h"
#include "engine/output_names.h"
#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/poll_loop.h"
#include "prefs/preferences.h"
#include "prefs/program_setup.h"
#include "profiles/catalogue.h"
#include "profiles/profile_values.h"
#include "tasks/input_listing.h"
#include "engine/input_queue.h"
#include "tasks/named_inputs.h"

namespace {

constexpr int kExitUsage = 2;

void Say(const std::string& text) {
    std::fputs(("quillon-cli: " + text + "\n").c_str(), stderr);
}

int Refuse(const std::string& text) {
    Say(text);
    return kExitUsage;
}

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// What the program read at its start (as the window reads it) that could not
// be read; the program goes on with the rest and the defaults.
void SayProblems(const ProgramSetup& setup) {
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
    return text.empty() ? " none (the Profiles folders hold no .apf file)." : text;
}

// The profile named (exactly, else the one match with letter case ignored),
// or the one the preferences choose.
const ProfileEntry* FindProfile(const ProgramSetup& s, const std::optional<std::string>& name,
                                std::string& error) {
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
    for (const auto& e : s.catalogue) {
        if (e.name == *name)
            return &e;
        if (EqualsNoCase(e.name, *name)) {
            found = &e;
            ++matches;
        }
    }
    if (matches == 1)
        return found;
    error = "There is no profile " + Quoted(*name) + ". The profiles:" + ProfileList(s.catalogue);
    return nullptr;
}

void ShowProfile(const std::string& name, const std::string& type, const ChosenValues& values) {
    Print(name + " (output type " + type + ")");
    const char* groups[] = {"Video", "Audio", "Advanced"};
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

// The files the named inputs give, in the order the window would list them:
// each once, a folder's matching files in name order. A file named again
// under another spelling ("in/../in/a.avi", a link to it) is the same file
// and stays where it was first listed. Names that give nothing are told.
std::vector<std::string> ListInputs(const std::vector<std::string>& names) {
    const std::vector<std::string>& extensions = InputExtensionList();
    std::vector<std::string> files;
    std::set<std::string> seen, used;
    std::unordered_set<FileIdentity, FileIdentityHash> listed;
    auto add = [&](const std::string& file) {
        if (!seen.insert(file).second)
            return;
        FileIdentity identity;
        if (IdentityOf(file, identity) && !listed.insert(identity).second)
            return;
        files.push_back(file);
    };
    SortInputNames(
        names, extensions, /*checkExtension=*/true,
        [&](const std::string& file) {
            used.insert(file);
            add(file);
        },
        [&](const std::string& dir) {
            used.insert(dir);
            std::vector<std::string> inside;
            std::string error;
            if (!ListInputFolder(dir, InputMaskOf(extensions), inside, error))
                Say("The folder " + Quoted(dir) + " cannot be listed. " + error);
            for (const auto& n : inside)
                add(AddBackslash(dir) + n);
        });
    for (const auto& n : names) {
        if (n.empty() || used.count(n))
            continue;
        if (FileExists(n))
            Say("Passed over " + Quoted(n) + ": not a video file of an accepted type (" +
                InputMaskOf(extensions) + ").");
        else
            Say("Passed over " + Quoted(n) + ": there is no such file or folder.");
    }
    return files;
}

// The output stem a planned output path gives the task's output name.
std::string StemOf(const std::string& path, const std::string& extension) {
    std::string name = ExtractFileName(path);
    if (!extension.empty() && name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize(name.size() - extension.size());
    return name;
}

struct Plan {
    RunSettings settings;
    TrackChoice audioChoice, subtitleChoice;  // what every task keeps
    std::vector<std::string> files;           // the whole list
    std::vector<std::string> outputs;         // the output each task of the list gets
    std::vector<int> shard;                   // the list positions this run takes
};

// Names every task's output as one run of the whole list would, so that the
// shards of a list never give two tasks one name. Nothing is written before
// the names are given, so one listing of the output folder tells what is
// there, and each input is looked at once.
void PlanOutputs(Plan& plan) {
    const RunSettings& s = plan.settings;
    OutputPlanner planner({s.outputDir, s.outputExtension, s.rename},
                          FolderSnapshotLookup(s.outputDir));
    for (const std::string& file : plan.files) {
        FileIdentity identity;
        planner.AddInput(file, IdentityOf(file, identity) ? &identity : nullptr);
    }
    plan.outputs.reserve(plan.files.size());
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const Task t = NewTask(plan.files[i], {}, s.outputExtension);
        plan.outputs.push_back(planner.Name(t.outputName, static_cast<int>(i)));
    }
}

// The task at a list position as the dry run shows it: its planned output's
// name, the whole input.
Task PlannedTask(const Plan& plan, int position) {
    Task t = NewTask(plan.files[static_cast<size_t>(position)], {}, plan.settings.outputExtension);
    t.outputName =
        StemOf(plan.outputs[static_cast<size_t>(position)], plan.settings.outputExtension);
    t.audioChoice = plan.audioChoice;
    t.subtitleChoice = plan.subtitleChoice;
    return t;
}

// Every task of the list takes the output name planned for its place in the
// whole list, and the tracks chosen for every task. The list positions of
// the inputs, by input.
std::map<std::string, int> TakePlan(const Plan& plan, TaskList& list) {
    std::map<std::string, int> positionOf;
    for (const int pos : plan.shard)
        positionOf[plan.files[static_cast<size_t>(pos)]] = pos;
    for (int row = 0; row < list.Count(); ++row) {
        const int position = positionOf[list.At(row).input];
        list.Edit(row, [&](Task& t) {
            const Task planned = PlannedTask(plan, position);
            t.outputName = planned.outputName;
            t.audioChoice = planned.audioChoice;
            t.subtitleChoice = planned.subtitleChoice;
        });
    }
    return positionOf;
}

// The inputs are probed as a run probes them (a task's streams decide its
// command line), then each task's line is printed.
int DryRun(const Plan& plan) {
    PollLoop loop;
    CliSession session(loop);
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    InputQueue queue(loop, plan.settings.transcoderPath, session.List(), session, cores);
    queue.SetOutputExtension(plan.settings.outputExtension);
    for (const int pos : plan.shard)
        queue.AddFile(plan.files[static_cast<size_t>(pos)]);
    loop.RunUntil([&] { return session.AddingDone(); });
    TaskList& list = session.List();
    const std::map<std::string, int> positionOf = TakePlan(plan, list);
    for (const Task& t : list.All()) {
        const int pos = positionOf.at(t.input);
        std::vector<std::string> words = SplitCommandLine(
            TaskCommandLine(plan.settings, t, plan.outputs[static_cast<size_t>(pos)]));
        words.insert(words.begin(), plan.settings.transcoderPath);
        Print(ShellCommand(words));
    }
    return 0;
}

int Convert(const Plan& plan, ReportStyle style) {
    std::string error;
    if (!MakeDirectories(plan.settings.outputDir, error))
        return Refuse("The output folder " + Quoted(plan.settings.outputDir) + " cannot be made. " +
                      error);
    PollLoop loop;
    CliSession session(loop);
    const std::unique_ptr<CliReporter> reporter =
        MakeReporter(style, session.Tasks(), stdout, TerminalColumns());
    session.SetReporter(reporter.get());

    std::unique_ptr<BatchRun> run;
    bool adding = true, endNow = false;
    // One probe per core, as the window adds.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    InputQueue queue(loop, plan.settings.transcoderPath, session.List(), session, cores);
    queue.SetOutputExtension(plan.settings.outputExtension);
    InterruptWatch interrupts(loop, [&](int count) {
        if (adding) {
            endNow = true;
            return;
        }
        if (count == 1) {
            session.Note("Stopping; press Ctrl+C again to end at once.");
            session.NoteStop();
            if (run)
                run->RequestStop();
        } else {
            endNow = true;
        }
    });

    // The inputs are probed as the window probes them, then converted.
    for (const int pos : plan.shard)
        queue.AddFile(plan.files[static_cast<size_t>(pos)]);
    loop.RunUntil([&] { return session.AddingDone() || endNow; });
    adding = false;
    if (endNow) {
        queue.Cancel();
        session.Note("Stopped while the inputs were read; nothing was converted.");
        session.EndWithoutRun();
        return session.Summary().exitCode;
    }
    TaskList& list = session.List();
    std::map<std::string, int> positionOf = TakePlan(plan, list);
    session.TakeList();
    for (CliTask& task : session.Tasks())
        task.listPosition = positionOf[task.input];

    run = std::make_unique<BatchRun>(loop, list, plan.settings);
    run->AddListener(&session);
    run->Start();
    loop.RunUntil([&] { return session.RunDone() || endNow; });
    if (!session.RunDone()) {
        // Ended at once: the transcoders are killed with their groups, what
        // they wrote is kept, and the end is told.
        run->Abandon();
    }
    return session.Summary().exitCode;
}

}  // namespace

int QuillonCli(const std::vector<std::string>& args) {
    CliOptions o;
    std::string error;
    if (!ParseCliOptions(args, o, error))
        return Refuse(error + " See quillon-cli --help.");
    if (o.help) {
        std::fputs(CliUsage().c_str(), stdout);
        return 0;
    }
    const std::string appDir = ExecutableDir();
    if (appDir.empty())
        return Refuse("The program's own folder cannot be found.");
    const ProgramSetup setup = ReadProgramSetup(appDir);
    SayProblems(setup);
    if (o.version) {
        Print("quillon-cli (Quillon) V" + setup.versionText);
        return 0;
    }
    if (o.listProfiles) {
        for (const auto& e : setup.catalogue)
            Print(e.name);
        return 0;
    }

    const ProfileEntry* profile =
        FindProfile(setup, o.showProfile ? o.showProfile : o.profile, error);
    if (!profile)
        return Refuse(error);
    std::string type, reason;
    std::vector<ProfileParameter> params;
    if (!ReadProfileForRun(profile->path, type, params, reason))
        return Refuse("The profile " + Quoted(profile->name) + " cannot be used. " + reason);
    ChosenValues values(std::move(params));
    for (const auto& [name, text] : o.sets)
        if (!values.Set(name, text, error))
            return Refuse("--set " + Quoted(name + "=" + text) + ": " + error);
    if (o.showProfile) {
        ShowProfile(profile->name, type, values);
        return 0;
    }
    std::string problem;
    const std::string arguments = AssembleArguments(values.Parameters(), values.Lookup(), &problem);
    if (!problem.empty())
        return Refuse("The profile " + Quoted(profile->name) + " cannot be used. " + problem);

    if (o.inputs.empty())
        return Refuse(
            "No input is named: name video files, folders or a .tmp list file. See "
            "quillon-cli --help.");
    std::vector<std::string> names;
    if (!ReadInputNames(o.inputs, names, error))
        return Refuse(error);

    Plan plan;
    plan.files = ListInputs(names);
    if (plan.files.empty())
        return Refuse("Nothing to convert: the inputs named hold no video file.");
    RunSettings& settings = plan.settings;
    settings.transcoderPath = setup.transcoderPath;
    settings.outputDir = o.outputDir.value_or(setup.prefs.outputPath);
    settings.outputExtension = "." + type;
    settings.arguments = arguments;
    settings.rename = o.rename.value_or(!setup.prefs.overwrite);
    settings.simultaneous = o.jobs.value_or(setup.prefs.simultaneous);
    plan.audioChoice = o.audioChoice;
    plan.subtitleChoice = o.subtitleChoice;
    if (settings.outputDir.empty())
        return Refuse("No output folder: name one with --output.");
    for (int i = 0; i < static_cast<int>(plan.files.size()); ++i)
        if (InShard(i, o.shardIndex, o.shardCount))
            plan.shard.push_back(i);
    PlanOutputs(plan);
    if (o.dryRun)
        return DryRun(plan);
    if (plan.shard.empty()) {
        Say("Shard " + IntToStr(o.shardIndex) + "/" + IntToStr(o.shardCount) +
            " has no task: the list holds " + IntToStr(static_cast<int64_t>(plan.files.size())) +
            ".");
        if (o.json)
            Print(JsonLine()
                      .Text("event", "batch_ended")
                      .Text("status", "Complete")
                      .Integer("tasks", 0)
                      .Integer("exit_code", 0)
                      .Done());
        return 0;
    }
    const ReportStyle style = o.json               ? ReportStyle::Json
                              : StdoutIsTerminal() ? ReportStyle::Terminal
                                                   : ReportStyle::Plain;
    return Convert(plan, style);
}
