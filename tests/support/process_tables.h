// Process tables for tests, so that no test lists or ends a process it did
// not start:
//  - FakeProcessTable: entries of the test's own making; ending one only
//    records it. An ended entry may stay listed for a while, or for ever, as
//    a killed process can until the system has taken it down.
//  - FolderProcessTable: the machine's processes, but only those whose
//    program file lies in one folder (a test's temporary folder), so the
//    programs a test places there can be started and ended by name while a
//    real program of the same name elsewhere stays out of sight.
//  - RenamingProcessTable: the machine's processes, but only those a test
//    started and handed to it, each listed under a name the test gives it (a
//    bridge's name, say) while its program file has a name of its own. Every
//    Vornix of our user, wherever it runs on the machine, ends every process
//    of a bridge's name when it starts and ends, and nothing lets a test hide
//    a process of its own user from that or shield it: /proc lists it to
//    anyone and the kernel lets one process of a user kill another of the
//    same user. So a test of the real listing and ending by name runs its
//    programs under names of their own and sees them under the bridges'
//    names through this table: listing, user ids and ending stay the
//    system's; only the name is the test's.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "process_control.h"

class FakeProcessTable : public ProcessTable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uid_t kOwnUid = 1000;
    static constexpr uid_t kOtherUid = 1001;

    explicit FakeProcessTable(std::vector<ProcessEntry> entries = {})
        : entries_(std::move(entries)) {}

    void add(ProcessEntry entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // terminate() fails for this process, as for one we may not end.
    void refuse(pid_t pid) {
        std::lock_guard<std::mutex> lock(mutex_);
        refused_.insert(pid);
    }
    // How long an ended process stays listed (default: it leaves at once).
    void lingerFor(Clock::duration time) {
        std::lock_guard<std::mutex> lock(mutex_);
        linger_ = time;
    }
    void lingerForever() {
        std::lock_guard<std::mutex> lock(mutex_);
        linger_.reset();
    }
    // The processes ended, in that order.
    std::vector<pid_t> ended() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<pid_t> pids;
        for (const auto &end : ends_) {
            pids.push_back(end.first);
        }
        return pids;
    }

    std::vector<ProcessEntry> list() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        std::vector<ProcessEntry> listed;
        for (const ProcessEntry &entry : entries_) {
            const auto end = findEnd(entry.pid);
            if (end == ends_.end() || !linger_ || now < end->second + *linger_) {
                listed.push_back(entry);
            }
        }
        return listed;
    }
    bool terminate(const ProcessEntry &entry) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (refused_.count(entry.pid) != 0 || findEnd(entry.pid) != ends_.end()) {
            return false;
        }
        ends_.emplace_back(entry.pid, Clock::now());
        return true;
    }
    uid_t ownUid() const override { return kOwnUid; }

private:
    using End = std::pair<pid_t, Clock::time_point>;
    std::vector<End>::const_iterator findEnd(pid_t pid) const {
        return std::find_if(ends_.begin(), ends_.end(),
                            [pid](const End &end) { return end.first == pid; });
    }

    mutable std::mutex mutex_;
    std::vector<ProcessEntry> entries_;
    std::set<pid_t> refused_;
    std::vector<End> ends_;
    std::optional<Clock::duration> linger_{Clock::duration::zero()};
};

class FolderProcessTable : public ProcessTable {
public:
    explicit FolderProcessTable(const std::string &folder) {
        std::error_code error;
        folder_ = std::filesystem::canonical(folder, error);
    }

    // The process's program file, when it lies in the folder.
    bool inFolder(pid_t pid) const {
        if (folder_.empty()) {
            return false;
        }
        std::error_code error;
        std::string file =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        static const std::string deleted = " (deleted)";  // file replaced while it runs
        if (file.size() > deleted.size() &&
            file.compare(file.size() - deleted.size(), deleted.size(), deleted) == 0) {
            file.resize(file.size() - deleted.size());
        }
        return !error && std::filesystem::path(file).parent_path() == folder_;
    }
    // Ids of the listed processes of that executable name (exact case).
    std::vector<pid_t> pidsNamed(const std::string &name) const {
        std::vector<pid_t> pids;
        for (const ProcessEntry &entry : list()) {
            if (entry.executableName == name) {
                pids.push_back(entry.pid);
            }
        }
        return pids;
    }

    std::vector<ProcessEntry> list() const override {
        std::vector<ProcessEntry> entries = system_.list();
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [this](const ProcessEntry &e) { return !inFolder(e.pid); }),
                      entries.end());
        return entries;
    }
    bool terminate(const ProcessEntry &entry) override {
        return inFolder(entry.pid) && system_.terminate(entry);
    }
    uid_t ownUid() const override { return system_.ownUid(); }

private:
    std::filesystem::path folder_;
    SystemProcessTable system_;
};

class RenamingProcessTable : public ProcessTable {
public:
    // The process pid, whose program file is named realName, is listed as
    // shownName from now on (as long as it still runs that program).
    void add(pid_t pid, std::string realName, std::string shownName) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_[pid] = {std::move(realName), std::move(shownName)};
    }
    void remove(pid_t pid) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.erase(pid);
    }
    std::vector<pid_t> pids() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<pid_t> pids;
        for (const auto &named : names_) {
            pids.push_back(named.first);
        }
        return pids;
    }

    std::vector<ProcessEntry> list() const override {
        std::vector<ProcessEntry> entries = system_.list();
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ProcessEntry> listed;
        for (ProcessEntry &entry : entries) {
            const auto named = names_.find(entry.pid);
            if (named != names_.end() && entry.executableName == named->second.real) {
                entry.executableName = named->second.shown;
                listed.push_back(std::move(entry));
            }
        }
        return listed;
    }
    // Ends it through the system's table, under its real name, so the
    // system's own check that the pid still runs that program holds.
    bool terminate(const ProcessEntry &entry) override {
        ProcessEntry real = entry;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto named = names_.find(entry.pid);
            if (named == names_.end() || entry.executableName != named->second.shown) {
                return false;
            }
            real.executableName = named->second.real;
        }
        return system_.terminate(real);
    }
    uid_t ownUid() const override { return system_.ownUid(); }

private:
    struct Names {
        std::string real;
        std::string shown;
    };
    mutable std::mutex mutex_;
    std::map<pid_t, Names> names_;
    SystemProcessTable system_;
};
