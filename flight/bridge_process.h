// The process functions of the simulator selection: whether a bridge runs,
// ending one, and starting one from its folder. Built on the process layer:
// only processes of our own user are ever ended, and programs are started
// directly, without a shell.
#pragma once

#include <sys/types.h>

#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "process_control.h"

// True when a process whose executable name is exactly `name` (same case)
// runs, of any user.
bool isProcessRunning(const char *name, const ProcessTable &table = systemProcessTable());

// Ends the first process of our own user whose executable name matches
// `name` without regard to case; true when one was ended. When `ended` is
// given, it receives the id of the process that was ended. The one way a
// bridge is ended by name outside the shut-down walk (endBridgeProcesses),
// which ends every match instead.
bool killProcessByName(const QString &name, ProcessTable &table = systemProcessTable(),
                       pid_t *ended = nullptr);

// Waits, polling every few milliseconds, until none of the processes is
// listed any more; false when one is still there after `limit`.
bool waitForProcessesGone(const ProcessTable &table, const std::vector<pid_t> &pids,
                          std::chrono::milliseconds limit);

// Starts the program file at `path` detached from us, with no arguments and
// our working folder. Returns its process id, or -1 with a log line when it
// could not be run.
pid_t startBridgeProgram(const std::string &path);
