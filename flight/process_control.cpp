/*
 * Lists, ends and starts processes on Linux. Listing reads /proc into entries; ending picks
 * entries by name and user, then checks each again just before SIGKILL, because the list may be
 * out of date by then. Starting uses two forks and two pipes: one pipe brings back the program's
 * process id, the other the errno of a failed start, so the caller learns the outcome within the
 * same call. The installed table pointer is shared state that lets another ProcessTable stand in
 * for the system's.
 */
#include "process_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

std::string procPath(pid_t pid, const char *leaf) {
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// A path without a slash is returned whole, and one ending in a slash gives an empty name.
std::string baseName(const std::string &path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Real user id from the "Uid:" line of /proc/PID/status; false when gone.
// Read with one plain read: the start-up scans look at every process.
bool realUidOf(pid_t pid, uid_t *uid) {
    const int fd = ::open(procPath(pid, "status").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // "Uid:" comes within the first lines, well inside this.
    char text[2048];
    ssize_t n;
    do {
        // One byte is held back so that the terminator written at text[n] always fits.
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    text[n] = '\0';
    // The comparison is made only at the start of a line, so the same letters inside another line,
    // such as the process name, do not match.
    const char *line = text;
    while (line != nullptr && std::strncmp(line, "Uid:", 4) != 0) {
        line = std::strchr(line, '\n');
        if (line != nullptr) {
            ++line;
        }
    }
    if (line == nullptr) {
        return false;
    }
    char *end = nullptr;
    // The line lists several ids separated by tabs, the real one first. strtoul skips the leading
    // tab and stops after that number.
    const unsigned long value = std::strtoul(line + 4, &end, 10);
    if (end == line + 4) {
        return false;
    }
    *uid = static_cast<uid_t>(value);
    return true;
}

// Accepts only names made wholly of digits, which separates process folders in /proc from entries
// such as "self". Zero is refused as well.
bool parsePid(const char *name, pid_t *pid) {
    if (*name == '\0') {
        return false;
    }
    long value = 0;
    for (const char *c = name; *c != '\0'; ++c) {
        // Testing before the multiplication bounds the result: at most 100000000 * 10 + 9 =
        // 1000000009, which fits a 32-bit pid_t.
        if (*c < '0' || *c > '9' || value > 100000000L) {
            return false;
        }
        value = value * 10 + (*c - '0');
    }
    *pid = static_cast<pid_t>(value);
    return value > 0;
}

// Still the process we listed: same program, same user.
bool stillSame(const ProcessEntry &entry) {
    uid_t uid = 0;
    // A process that has exited fails the first test; an id reused by another program or user
    // fails one of the others.
    return realUidOf(entry.pid, &uid) && uid == entry.realUid &&
           executableNameOf(entry.pid) == entry.executableName;
}

// Independent of the locale. Bytes outside A to Z, including those of UTF-8 letters, stay as they
// are.
unsigned char asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Gives up silently on an error; the other end notices because its readAll comes up short. It is
// also called between fork and exec, so it must stay limited to async-signal-safe calls.
void writeAll(int fd, const void *data, size_t size) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// Reads exactly size bytes; false on end of file or error.
bool readAll(int fd, void *data, size_t size) {
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that every write end of the pipe is closed, which startDetached relies on as
        // a signal.
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void setError(std::string *error, const std::string &text) {
    if (error != nullptr) {
        *error = text;
    }
}

// Runs in the grandchild between fork and exec: async-signal-safe calls only.
[[noreturn]] void execDetached(const char *program, char *const *argv, const char *folder,
                               int errorFd) {
    ::setsid();
    struct sigaction dflt;
    std::memset(&dflt, 0, sizeof dflt);
    dflt.sa_handler = SIG_DFL;
    // Exec resets caught signals by itself but keeps ignored ones ignored, so each is set back to
    // its default. The calls for SIGKILL and SIGSTOP fail, which does no harm.
    for (int sig = 1; sig < NSIG; ++sig) {
        ::sigaction(sig, &dflt, nullptr);
    }
    // The signal mask survives exec too; without this, signals blocked in the calling thread would
    // stay blocked in the new program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int err = 0;
    // The pipe can land on descriptors 0 to 2 when the caller runs with a standard stream closed,
    // and the dup2 calls below would then overwrite it.
    if (errorFd <= STDERR_FILENO) {
        // Out of the way of the standard streams about to be replaced.
        errorFd = ::fcntl(errorFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (errorFd < 0) {
            ::_exit(127);
        }
    }
    // An empty folder keeps the current one. The program path is already absolute, so changing
    // folder does not affect which file is run.
    if (*folder != '\0' && ::chdir(folder) != 0) {
        err = errno;
    }
    if (err == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull < 0) {
            err = errno;
        } else {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            // At 2 or below, the descriptor is itself one of the standard streams and has to stay
            // open.
            if (devNull > STDERR_FILENO) {
                ::close(devNull);
            }
            // Keep nothing of ours open in the new program but the error
            // pipe, which closes itself on exec.
            if (errorFd > 3) {
                ::syscall(SYS_close_range, 3U, static_cast<unsigned>(errorFd - 1), 0U);
            }
            ::syscall(SYS_close_range, static_cast<unsigned>(errorFd + 1), ~0U, 0U);
            ::execv(program, argv);
            // execv returns only when it fails.
            err = errno;
        }
    }
    writeAll(errorFd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

std::string executableNameOf(pid_t pid) {
    char target[PATH_MAX];
    // readlink adds no terminator and cuts long targets short, so a result that fills the buffer
    // is treated as unusable and the command line is tried instead.
    const ssize_t n = ::readlink(procPath(pid, "exe").c_str(), target, sizeof target);
    if (n > 0 && static_cast<size_t>(n) < sizeof target) {
        std::string path(target, static_cast<size_t>(n));
        // A program whose file was removed while it runs.
        static const std::string deleted = " (deleted)";
        // Turns "/opt/app (deleted)" into "/opt/app", so a program replaced on disk while running
        // still matches by name.
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
            path.resize(path.size() - deleted.size());
        }
        return baseName(path);
    }
    // Not ours to look into: the first argument names the program.
    std::ifstream cmdline(procPath(pid, "cmdline"), std::ios::binary);
    std::string first;
    // Arguments in cmdline are separated by zero bytes. Kernel threads have an empty cmdline,
    // which gives an empty name, and list leaves such entries out.
    std::getline(cmdline, first, '\0');
    return baseName(first);
}

// The result is a snapshot. A process that exits during the scan is skipped, and an unreadable
// /proc gives an empty list.
std::vector<ProcessEntry> SystemProcessTable::list() const {
    std::vector<ProcessEntry> entries;
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr) {
        return entries;
    }
    while (const dirent *entry = ::readdir(proc)) {
        ProcessEntry process;
        if (!parsePid(entry->d_name, &process.pid) || !realUidOf(process.pid, &process.realUid)) {
            continue;
        }
        process.executableName = executableNameOf(process.pid);
        if (!process.executableName.empty()) {
            entries.push_back(std::move(process));
        }
    }
    ::closedir(proc);
    return entries;
}

bool SystemProcessTable::terminate(const ProcessEntry &entry) {
    // To kill, zero or a negative id means a process group or every process it may signal, not a
    // single one.
    if (entry.pid <= 0) {
        return false;
    }
    // Pin the process first, so the checks and the signal reach the same one
    // even if its id is reused meanwhile.
    const long pidFd = ::syscall(SYS_pidfd_open, entry.pid, 0U);
    if (pidFd >= 0) {
        const bool ok =
            stillSame(entry) &&
            ::syscall(SYS_pidfd_send_signal, static_cast<int>(pidFd), SIGKILL, nullptr, 0U) == 0;
        ::close(static_cast<int>(pidFd));
        return ok;
    }
    // Only a kernel without pidfd_open goes on to the plain kill below. Any other error, such as
    // the process being gone, ends the attempt.
    if (errno != ENOSYS) {
        return false;
    }
    return stillSame(entry) && ::kill(entry.pid, SIGKILL) == 0;
}

// The real user id, to match the realUid that list stores in each entry.
uid_t SystemProcessTable::ownUid() const {
    return ::getuid();
}

namespace {

// The table put in place of the system's; nullptr: none.
std::atomic<ProcessTable *> installedTable{nullptr};

}  // namespace

// The override is looked up on each call, so a reference kept from an earlier call does not follow
// a later change.
ProcessTable &systemProcessTable() {
    static SystemProcessTable system;
    ProcessTable *installed = installedTable.load();
    return installed != nullptr ? *installed : system;
}

// Stores only a pointer, so the table must outlive this object. Keeping the previous pointer
// allows overrides to nest, provided they are destroyed in reverse order of creation.
ProcessTableOverride::ProcessTableOverride(ProcessTable &table)
    : previous_(installedTable.exchange(&table)) {}

ProcessTableOverride::~ProcessTableOverride() {
    installedTable.store(previous_);
}

bool sameExecutableName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::string_view::size_type i = 0; i < a.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(a[i])) !=
            asciiLower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Processes of other users are left alone even if the name matches. The count covers successful
// terminate calls; nothing here waits for the processes to exit.
int endProcessesNamed(ProcessTable &table, std::string_view name) {
    const uid_t own = table.ownUid();
    int ended = 0;
    for (const ProcessEntry &entry : table.list()) {
        if (entry.realUid == own && sameExecutableName(entry.executableName, name) &&
            table.terminate(entry)) {
            ++ended;
        }
    }
    return ended;
}

// Unlike endProcessesNamed, this compares case exactly and accepts a process of any user.
bool isProcessNamed(const ProcessTable &table, std::string_view name) {
    for (const ProcessEntry &entry : table.list()) {
        if (entry.pid != 0 && entry.executableName == name) {
            return true;
        }
    }
    return false;
}

void endBridgeProcesses(ProcessTable &table) {
    endProcessesNamed(table, kMsfsBridgeExecutable);
    endProcessesNamed(table, kPrepar3dBridgeExecutable);
}

// Returns the program's process id once exec has succeeded, or -1 with the reason in error, if
// that is not null. The call blocks until the outcome is known.
pid_t startDetached(const std::string &program, const std::vector<std::string> &arguments,
                    const std::string &workingFolder, std::string *error) {
    struct stat info;
    // stat follows symbolic links, and a folder is refused. Execute permission is not tested here;
    // lacking it shows up as an exec error.
    if (program.empty() || ::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        setError(error, "no program file " + program);
        return -1;
    }
    // Everything the children need is prepared here: after fork they may not
    // allocate.
    std::string path = program;
    // A relative path is resolved against the caller's folder now, because the child may change
    // folder before exec: "bin/tool" under /srv becomes "/srv/bin/tool".
    if (path.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            setError(error, std::string("working folder unknown: ") + std::strerror(errno));
            return -1;
        }
        path = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> args;
    args.reserve(arguments.size() + 1);
    args.push_back(path);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    // The pointers refer into the strings of args, so args must be complete before this loop and
    // unchanged until the fork.
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int pidPipe[2];
    int errorPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) {
        setError(error, std::string("pipe: ") + std::strerror(errno));
        return -1;
    }
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        setError(error, std::string("pipe: ") + std::strerror(errno));
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        return -1;
    }

    const pid_t middle = ::fork();
    if (middle == 0) {
        // The middle child only forks the program and leaves, so the program
        // is adopted by init (or a subreaper) and never becomes our zombie.
        ::close(pidPipe[0]);
        ::close(errorPipe[0]);
        // The caller never sees this id from its own fork, which is why the middle child sends it
        // through pidPipe; a failed fork sends -1.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pidPipe[1]);
            execDetached(path.c_str(), argv.data(), workingFolder.c_str(), errorPipe[1]);
        }
        writeAll(pidPipe[1], &child, sizeof child);
        ::_exit(child > 0 ? 0 : 1);
    }
    // Saved first because the close calls may change errno. Those closes are needed: while the
    // parent held a write end, readAll would never see end of file.
    const int forkErrno = errno;
    ::close(pidPipe[1]);
    ::close(errorPipe[1]);
    if (middle < 0) {
        ::close(pidPipe[0]);
        ::close(errorPipe[0]);
        setError(error, std::string("fork: ") + std::strerror(forkErrno));
        return -1;
    }
    pid_t child = -1;
    const bool gotPid = readAll(pidPipe[0], &child, sizeof child);
    ::close(pidPipe[0]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The error pipe closes on exec; a number on it is the reason exec failed.
    int execErrno = 0;
    // Here true means failure: a complete errno arrived. A successful exec closes the pipe without
    // writing, so readAll returns false.
    const bool failed = readAll(errorPipe[0], &execErrno, sizeof execErrno);
    ::close(errorPipe[0]);
    if (!gotPid || child <= 0) {
        setError(error, "fork of the program failed");
        return -1;
    }
    if (failed) {
        setError(error, "cannot run " + path + ": " + std::strerror(execErrno));
        return -1;
    }
    // The program is not a child of the caller, so waitpid cannot be used on this id.
    return child;
}
