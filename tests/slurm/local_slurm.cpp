/*
 * Runs a private one-node Slurm cluster (munged, slurmctld, slurmd) in a temporary folder and
 * drives it through the Slurm command-line tools. Start checks that the programs are installed and
 * that it runs as root. It then launches munged with a fresh key, writes slurm.conf with free
 * ports, and launches slurmctld and then slurmd, waiting after each for a sign that it is ready.
 * Each daemon runs detached beside a watcher that ends it once this process is gone, and its pid
 * goes to a file that Pids reads for the destructor. Every tool call goes through Shell, which
 * exports SLURM_CONF; Submit, WaitForEnd and ExitCodes parse what sbatch, squeue and scontrol
 * print.
 */
#include "slurm/local_slurm.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/command_line.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreePort() {
    // Binding to port 0 lets the kernel pick an unused port, and getsockname reads which one it
    // picked. If any step fails the result is 0. Closing the socket releases the port, so it was
    // only free at the moment of the call.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t size = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// Single-quotes a word for /bin/sh. Each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
    std::string q = "'";
    for (const char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Strips only trailing newlines and spaces; leading whitespace and tabs stay.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Returns the last `lines` lines, each ending in a newline, or the whole file if it is shorter.
std::string Tail(const std::string& path, int lines) {
    std::istringstream in(ReadTextFile(path));
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::string tail;
    // With 25 lines and lines=10 the loop starts at 15; with 3 lines it starts at 0.
    for (size_t i = all.size() > static_cast<size_t>(lines) ? all.size() - lines : 0;
         i < all.size(); ++i)
        tail += all[i] + "\n";
    return tail;
}

// Signal 0 only tests whether the process exists. The pid > 0 guard matters because kill on 0 or a
// negative pid addresses process groups; an unread pid file gives 0.
bool Alive(int pid) {
    return pid > 0 && kill(pid, 0) == 0;
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until `done` holds, for at most `seconds` of the clock.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
    // Checks `done` before looking at the clock, so it runs at least once. A false result means it
    // was still false after the deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Sleep(250);
    }
    return true;
}

}  // namespace

// The config path is taken from dir_, so dir_ must be declared before conf_: members are built in
// declaration order.
LocalSlurm::LocalSlurm() : conf_(dir_.file("slurm.conf")) {}

std::string LocalSlurm::Shell(const std::string& command, int* exitCode,
                              const std::string& folder) const {
    // The && chain means a failed cd runs nothing. Exporting SLURM_CONF points every Slurm tool at
    // this cluster's config instead of the system one.
    const std::string script = "cd " + Quote(folder) + " && SLURM_CONF=" + Quote(conf_) +
                               " && export SLURM_CONF && " + command;
    return RunToEnd("/bin/sh", " -c " + QuoteArgument(script), exitCode);
}

// A daemon in the foreground, in a session of its own (so that no group
// kill of a command started here reaches it), its output to `log`, its pid
// in `pidFile`; a watcher beside it ends it when this program has gone, so
// that a test killed from outside leaves no daemon behind.
void LocalSlurm::Launch(const std::string& command, const std::string& pidFile,
                        const std::string& log) const {
    // The background subshell starts the daemon with stdin from /dev/null and its output appended
    // to the log, then writes the daemon's pid $d to pidFile. It checks once a second that this
    // process (its pid fixed into the text) and the daemon are both alive, and sends SIGTERM to
    // the daemon when either has gone.
    const std::string watched = "(" + command + " </dev/null >>" + Quote(log) +
                                " 2>&1 & d=$!; echo $d >" + Quote(pidFile) +
                                "; while kill -0 " + std::to_string(getpid()) +
                                " 2>/dev/null && kill -0 $d 2>/dev/null; do sleep 1; done;" +
                                " kill $d 2>/dev/null) &";
    // The shell starts in a session of its own, leaves the watcher running
    // in it and ends at once.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The spawned shell, and the watcher it leaves running, get /dev/null as descriptors 0 to 2
    // rather than this program's.
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const char* argv[] = {"/bin/sh", "-c", watched.c_str(), nullptr};
    pid_t shell = 0;
    // waitpid reaps only the outer shell, which returns once the subshell is in the background.
    // The daemon may not be ready yet, which is why callers wait afterwards.
    if (posix_spawn(&shell, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv),
                    environ) == 0)
        waitpid(shell, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
}

bool LocalSlurm::Start(std::string& error) {
    // Stops at the first missing program and names it in the error.
    for (const char* program : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd",
                                "/usr/bin/sbatch", "/usr/bin/setsid"})
        if (!fs::exists(program)) {
            error = std::string(program) +
                    " is not installed (./build.sh installs Debian's slurm-wlm and munge)";
            return false;
        }
    if (geteuid() != 0) {
        error = "slurmd starts the jobs of other users only as root";
        return false;
    }
    const std::string d = dir_.path();
    for (const char* sub : {"munge", "state", "spool", "log"})
        fs::create_directories(d + "/" + sub);
    chmod((d + "/munge").c_str(), 0700);
    // Set before the first launch, so the destructor asks Slurm to cancel jobs even when Start
    // fails partway.
    started_ = true;

    // munged with a key of its own and its socket in the folder.
    std::random_device random;
    std::string key;
    // 1024 random bytes; the & 0xFF keeps the low byte of each draw.
    for (int i = 0; i < 1024; ++i)
        key += static_cast<char>(random() & 0xFF);
    WriteTextFile(d + "/munge/munge.key", key);
    chmod((d + "/munge/munge.key").c_str(), 0600);
    const std::string socket = d + "/munge/munge.socket";
    // The watcher writes the pid Pids reads to d/munged.pid. This is separate from the --pid-file
    // munged keeps in munge/.
    Launch("/usr/sbin/munged --foreground --force --socket=" + Quote(socket) + " --key-file=" +
               Quote(d + "/munge/munge.key") + " --log-file=" + Quote(d + "/munge/munged.log") +
               " --pid-file=" + Quote(d + "/munge/munged.pid") +
               " --seed-file=" + Quote(d + "/munge/munged.seed"),
           d + "/munged.pid", d + "/log/munged.out");
    // munged counts as ready once its socket file exists; the wait lasts at most 20 s.
    if (!WaitUntil([&] { return fs::exists(socket); }, 20)) {
        error = "munged did not start:\n" + Tail(d + "/log/munged.out", 10) +
                Tail(d + "/munge/munged.log", 10);
        return false;
    }

    const int controllerPort = FreePort(), nodePort = FreePort();
    std::ostringstream conf;
    conf << "ClusterName=quillontest\n"
         << "SlurmctldHost=localhost(127.0.0.1)\n"
         << "SlurmctldPort=" << controllerPort << "\n"
         << "SlurmdPort=" << nodePort << "\n"
         << "SlurmUser=root\nSlurmdUser=root\n"
         << "AuthType=auth/munge\nCredType=cred/munge\n"
         << "AuthInfo=socket=" << socket << "\n"
         << "StateSaveLocation=" << d << "/state\n"
         << "SlurmdSpoolDir=" << d << "/spool\n"
         << "SlurmctldPidFile=" << d << "/state/slurmctld.pid\n"
         << "SlurmdPidFile=" << d << "/spool/slurmd.pid\n"
         << "SlurmctldLogFile=" << d << "/log/slurmctld.log\n"
         << "SlurmdLogFile=" << d << "/log/slurmd.log\n"
         << "ProctrackType=proctrack/linuxproc\n"
         << "TaskPlugin=task/none\n"
         << "JobAcctGatherType=jobacct_gather/none\n"
         << "AccountingStorageType=accounting_storage/none\n"
         << "MpiDefault=none\nSwitchType=switch/none\nMailProg=/bin/true\n"
         << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
         << "SchedulerType=sched/builtin\n"
         << "ReturnToService=2\n"
         // A node of 4 CPUs on a machine of 2: two elements of 2 CPUs at once.
         << "SlurmdParameters=config_overrides\n"
         << "KillWait=5\nMinJobAge=600\nMessageTimeout=5\n"
         // A drained element (quillon-cli's exit code 75) runs again.
         << "RequeueExit=75\n"
         << "NodeName=qn1 NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN\n"
         << "PartitionName=q Nodes=qn1 Default=YES MaxTime=INFINITE State=UP\n";
    WriteTextFile(conf_, conf.str());

    Launch("/usr/sbin/slurmctld -D -i -f " + Quote(conf_), d + "/slurmctld.pid",
           d + "/log/slurmctld.out");
    // Each ping is cut off after 5 s so a hung controller cannot stall the loop, and the
    // controller counts as up once the output contains UP. The wait lasts up to 30 s in all.
    if (!WaitUntil(
            [&] { return Shell("timeout 5 scontrol ping 2>&1").find("UP") != std::string::npos; },
            30)) {
        error = "slurmctld did not start:\n" + Tail(d + "/log/slurmctld.out", 10) + LogTails();
        return false;
    }
    // -N qn1 makes this slurmd act as node qn1 from the config.
    Launch("/usr/sbin/slurmd -D -f " + Quote(conf_) + " -N qn1", d + "/slurmd.pid",
           d + "/log/slurmd.out");
    std::string state;
    // The node must report exactly "idle"; the last state seen is kept for the error message.
    if (!WaitUntil(
            [&] {
                state = Trimmed(Shell("timeout 5 sinfo -h -o %t -n qn1 2>&1"));
                return state == "idle";
            },
            40)) {
        error = "the node does not take jobs (sinfo: \"" + state + "\")\n" +
                Tail(d + "/log/slurmd.out", 10) + LogTails();
        return false;
    }
    return true;
}

// The order is slurmd, slurmctld, munged. A missing, empty or non-numeric file gives 0, which
// Alive treats as not running.
std::vector<int> LocalSlurm::Pids() const {
    std::vector<int> pids;
    for (const char* file : {"/slurmd.pid", "/slurmctld.pid", "/munged.pid"}) {
        const std::string text = Trimmed(ReadTextFile(dir_.path() + file));
        pids.push_back(text.empty() ? 0 : std::atoi(text.c_str()));
    }
    return pids;
}

LocalSlurm::~LocalSlurm() {
    if (started_) {
        int code = -1;
        // Jobs are cancelled first, while the controller and node still run. Each call is bounded
        // by timeout so a dead controller cannot hang the destructor.
        const std::string jobs = Shell("timeout 10 squeue -h -o %i 2>/dev/null", &code);
        std::istringstream in(jobs);
        for (std::string id; in >> id;)
            Shell("timeout 10 scancel --full " + Quote(id) + " 2>/dev/null");
        // The destructor waits up to 20 s for an empty queue, but only if the listing succeeded
        // and named jobs.
        if (code == 0 && !jobs.empty())
            WaitUntil([&] { return Trimmed(Shell("timeout 10 squeue -h -o %i 2>&1")).empty(); },
                      20);
    }
    // slurmd, slurmctld, munged: each asked to end, then killed.
    for (const int pid : Pids()) {
        if (!Alive(pid))
            continue;
        // SIGTERM, then polling every 50 ms for up to 10 s, then SIGKILL. Node and controller stop
        // before the munged they authenticate through.
        kill(pid, SIGTERM);
        for (int waited = 0; waited < 10000 && Alive(pid); waited += 50)
            Sleep(50);
        if (Alive(pid))
            kill(pid, SIGKILL);
    }
}

std::string LocalSlurm::Submit(const std::string& script, const std::vector<std::string>& options,
                               const std::map<std::string, std::string>& environment,
                               const std::string& folder, std::string& error) const {
    std::string command;
    // The variables are placed before sbatch as shell assignments, so they are in sbatch's
    // environment.
    for (const auto& [name, value] : environment)
        command += name + "=" + Quote(value) + " ";
    command += "timeout 30 sbatch --parsable";
    for (const std::string& o : options)
        command += " " + Quote(o);
    command += " " + Quote(script) + " 2>&1";
    int code = -1;
    const std::string said = Trimmed(Shell(command, &code, folder));
    // --parsable prints "id" or "id;cluster". Any other character, such as a warning merged in by
    // 2>&1, or a nonzero exit counts as failure.
    if (code != 0 || said.empty() || said.find_first_not_of("0123456789;") != std::string::npos) {
        error = "sbatch: " + said;
        return {};
    }
    // "123;quillontest" gives "123", and "123" stays "123".
    return said.substr(0, said.find(';'));
}

bool LocalSlurm::WaitForEnd(const std::string& jobId, int seconds) const {
    return WaitUntil(
        [&] {
            int code = -1;
            const std::string left =
                Trimmed(Shell("timeout 10 squeue -h -o %i -j " + Quote(jobId), &code));
            // A failed squeue counts as not ended, so the job is reported ended only on a
            // successful, empty listing.
            return code == 0 && left.empty();
        },
        seconds);
}

// Reads `scontrol -o` output, one line per array element. A line lacking either ArrayTaskId= or
// ExitCode= is skipped, so a job with no array elements gives an empty map.
std::map<int, std::string> LocalSlurm::ExitCodes(const std::string& jobId) const {
    std::map<int, std::string> codes;
    std::istringstream in(Shell("timeout 10 scontrol -o show job " + Quote(jobId) + " 2>&1"));
    for (std::string line; std::getline(in, line);) {
        const size_t task = line.find("ArrayTaskId=");
        const size_t exit = line.find(" ExitCode=");
        if (task == std::string::npos || exit == std::string::npos)
            continue;
        // The numbers 12 and 10 skip "ArrayTaskId=" and " ExitCode=". In "ArrayTaskId=3 ...
        // ExitCode=75:0 Restarts=0", element 3 maps to "75:0"; if ExitCode ends the line, the rest
        // of the line is taken.
        const int element = std::atoi(line.c_str() + task + 12);
        const size_t from = exit + 10;
        codes[element] = line.substr(from, line.find(' ', from) - from);
    }
    return codes;
}

std::string LocalSlurm::LogTails() const {
    // Gives 15 lines each from the controller and node logs and 5 from munged's, for error
    // messages.
    return "slurmctld.log:\n" + Tail(dir_.path() + "/log/slurmctld.log", 15) + "slurmd.log:\n" +
           Tail(dir_.path() + "/log/slurmd.log", 15) + "munged.log:\n" +
           Tail(dir_.path() + "/munge/munged.log", 5);
}
