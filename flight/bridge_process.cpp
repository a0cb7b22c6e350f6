/*
 * Finds, ends, awaits and starts bridge processes through the process table. Ending only asks for
 * it, so a caller that needs the process gone passes the reported id to waitForProcessesGone.
 */
#include "bridge_process.h"

#include <QDebug>
#include <algorithm>
#include <thread>

bool isProcessRunning(const char *name, const ProcessTable &table) {
    return name != nullptr && isProcessNamed(table, name);
}

bool killProcessByName(const QString &name, ProcessTable &table, pid_t *ended) {
    const std::string wanted = name.toStdString();
    const uid_t own = table.ownUid();
    for (const ProcessEntry &entry : table.list()) {
        if (entry.realUid == own && sameExecutableName(entry.executableName, wanted)) {
            // A failed attempt ends the search; later matches are not tried.
            if (!table.terminate(entry)) {
                return false;
            }
            if (ended != nullptr) {
                *ended = entry.pid;
            }
            return true;
        }
    }
    return false;
}

// An empty pid list succeeds at once.
bool waitForProcessesGone(const ProcessTable &table, const std::vector<pid_t> &pids,
                          std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool listed = false;
        for (const ProcessEntry &entry : table.list()) {
            if (std::find(pids.begin(), pids.end(), entry.pid) != pids.end()) {
                listed = true;
                break;
            }
        }
        if (!listed) {
            return true;
        }
        // Tested after the listing, so even a zero limit looks once.
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

pid_t startBridgeProgram(const std::string &path) {
    std::string error;
    // The empty list and string mean no arguments and our own working folder.
    const pid_t pid = startDetached(path, {}, std::string(), &error);
    if (pid < 0) {
        qDebug() << "Bridge not started:" << QString::fromStdString(error);
    }
    return pid;
}
