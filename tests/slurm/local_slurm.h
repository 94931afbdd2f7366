// A Slurm cluster of one machine for the tests: munged, slurmctld and one
// slurmd on 127.0.0.1, every file of theirs (configuration, keys, state,
// spool, logs) in a temporary folder, the ports free ones, processes tracked
// by their parents (proctrack/linuxproc, no cgroups). The daemons are
// stopped by their process ids when it goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

class LocalSlurm {
public:
    LocalSlurm();
    // Stops every job, then slurmd, slurmctld and munged, by pid.
    ~LocalSlurm();
    LocalSlurm(const LocalSlurm&) = delete;
    LocalSlurm& operator=(const LocalSlurm&) = delete;

    // Starts the daemons and waits until the node takes jobs. False with
    // why, the daemons' own words included, when they cannot start.
    bool Start(std::string& error);

    // Runs a shell command with this cluster's configuration in the
    // environment (SLURM_CONF), in `folder`; what it printed (standard
    // output and error), its exit code in `exitCode`.
    std::string Shell(const std::string& command, int* exitCode = nullptr,
                      const std::string& folder = ".") const;

    // Submits a batch script with extra sbatch options and variables of the
    // environment (which sbatch hands to the job), from `folder`; the job's
    // id, or empty with what sbatch said in `error`.
    std::string Submit(const std::string& script, const std::vector<std::string>& options,
                       const std::map<std::string, std::string>& environment,
                       const std::string& folder, std::string& error) const;

    // Waits until no element of the job is pending or running; false when it
    // takes longer than `seconds`.
    bool WaitForEnd(const std::string& jobId, int seconds) const;

    // The exit code of every element of an array job that has ended
    // ("0:0" is exit code 0, signal 0), by element.
    std::map<int, std::string> ExitCodes(const std::string& jobId) const;

    // The last lines of the daemons' logs, for a failure's message.
    std::string LogTails() const;

    const std::string& Folder() const { return dir_.path(); }

private:
    void Launch(const std::string& command, const std::string& pidFile,
                const std::string& log) const;
    std::vector<int> Pids() const;

    TempDir dir_;
    std::string conf_;
    bool started_ = false;
};
