// Process layer: listing, ending and starting programs, in place of the
// Windows process functions. Plain C++17 without Qt, shared by main's
// shut-down walk and the simulator selection.
//
// Processes are named by their executable file name: the base name of the
// file the process runs (/proc/PID/exe), or of its first argument when that
// link cannot be read (another user's process). Ending a process is always
// limited to processes of our own user (real user id); the running check
// looks at every process, as the Windows original did.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// The two bridge programs, in the order in which they are ended.
inline constexpr const char *kMsfsBridgeExecutable = "QuenrowMSFS2020Sim.exe";
inline constexpr const char *kPrepar3dBridgeExecutable = "QuenrowPrepar3dSim.exe";

struct ProcessEntry {
    pid_t pid = 0;
    uid_t realUid = 0;
    std::string executableName;
};

// The system's process table, or a fake one in tests.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // A snapshot of the processes that can be named (an empty name is left out).
    virtual std::vector<ProcessEntry> list() const = 0;
    // Ends the process of the entry; false when it could not be ended (gone,
    // no right, or the pid now names another program).
    virtual bool terminate(const ProcessEntry &entry) = 0;
    // The real user id of this program: the only user whose processes we end.
    virtual uid_t ownUid() const = 0;
};

// The table of the running system, read from /proc. Ending sends SIGKILL:
// like TerminateProcess it ends the program at once and cannot be caught or
// ignored, so a running check right after it no longer finds the program.
class SystemProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> list() const override;
    bool terminate(const ProcessEntry &entry) override;
    uid_t ownUid() const override;
};

// The table the program lists and ends processes through: the running
// system's, unless a ProcessTableOverride has put another in its place.
ProcessTable &systemProcessTable();

// Puts a table in place of the system's for as long as it lives, so that
// code built meanwhile (the reader, the window, the shut-down walk) never
// reaches the machine's processes. Overrides nest; each gives back the one
// it found. The table must outlive everything that took it meanwhile.
class ProcessTableOverride {
public:
    explicit ProcessTableOverride(ProcessTable &table);
    ~ProcessTableOverride();
    ProcessTableOverride(const ProcessTableOverride &) = delete;
    ProcessTableOverride &operator=(const ProcessTableOverride &) = delete;

private:
    ProcessTable *previous_;
};

// The executable name of one process (empty when it cannot be named).
std::string executableNameOf(pid_t pid);

// Whole-name comparison without regard to ASCII letter case.
bool sameExecutableName(std::string_view a, std::string_view b);

// Ends every process of our own user whose executable name matches the name
// without regard to case; returns how many were ended.
int endProcessesNamed(ProcessTable &table, std::string_view name);

// True when a process with exactly this executable name (case-sensitive)
// runs, of any user.
bool isProcessNamed(const ProcessTable &table, std::string_view name);

// Shut-down walk: every MSFS 2020 bridge, then every Prepar3D bridge.
void endBridgeProcesses(ProcessTable &table);

// Starts the program file detached from us: no shell, a session of its own,
// standard input and output on /dev/null, working folder as given (empty:
// ours), nothing left to reap. A relative program path is taken from our
// working folder. Returns the new process id, or -1 with the reason in
// *error when the file is missing or could not be run.
pid_t startDetached(const std::string &program, const std::vector<std::string> &arguments,
                    const std::string &workingFolder, std::string *error = nullptr);
