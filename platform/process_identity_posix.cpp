#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process_identity.h"

namespace {

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The process's start in clock ticks after boot (field 22 of /proc/PID/stat);
// 0 when it cannot be read.
unsigned long long StartTicks(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return 0;
    // The command name (field 2) is in parentheses and may hold anything:
    // the fields are counted after its last ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return std::stoull(field);
    return 0;
}

}  // namespace

ProcessIdentity CurrentProcess() {
    ProcessIdentity p;
    p.host = HostName();
    p.pid = static_cast<long long>(getpid());
    p.start = StartTicks(p.pid);
    return p;
}

ProcessState StateOf(const ProcessIdentity& process) {
    if (process.host != HostName())
        return ProcessState::Unknown;
    if (process.pid <= 0)
        return ProcessState::Gone;
    if (kill(static_cast<pid_t>(process.pid), 0) != 0 && errno == ESRCH)
        return ProcessState::Gone;
    const unsigned long long start = StartTicks(process.pid);
    if (start == 0)
        return ProcessState::Running;  // there, though its start cannot be read
    return start == process.start ? ProcessState::Running : ProcessState::Gone;
}
