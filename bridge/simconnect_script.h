#pragma once
// A scriptable SimConnect backend for tests. The test decides whether the
// simulator runs and answers the system-state request, pushes data messages
// and the quit notice; every call is logged with its arguments. Messages reach
// the program only through SimConnect_CallDispatch, in order, on the caller's
// thread. Calls on no session (or a closed one) fail without effect. A close
// that overlaps a dispatch on the same session is flagged.
// All functions are safe to call from any thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "sim_bridge_packet.h"
#include "simconnect_api.h"

namespace simscript {

struct Call {
    std::string name;               // e.g. "SimConnect_AddToDataDefinition"
    std::vector<std::string> args;  // sessions as "s<n>" or "null", names unquoted
    bool ok = false;                // whether the call succeeded
};

// Back to the start: no session, simulator not running, answers on, no delay,
// empty log, no overlap flagged; session numbers start again at 1.
void reset();
void setSimulatorRunning(bool running);
// Whether a system-state request on the open session gets its answer.
void setAnswersSystemState(bool answers);
// Time each SimConnect_CallDispatch stays inside after its messages, to widen
// the window in which a wrongly timed close would overlap it.
void setDispatchDelay(std::chrono::microseconds delay);

// Queue a data message for the open session; false when there is none.
// `size` bytes of `data` follow the message header (shorter messages allowed).
bool pushData(DWORD requestId, const void *data, std::size_t size);
// A frame of the 52 values for request 0.
bool pushFrame(const SimVarBlock &values);
bool pushQuit();

std::vector<Call> calls();
std::vector<Call> callsNamed(const std::string &name);
void clearCalls();

bool closeOverlappedDispatch();
int sessionsOpened();  // successful opens since reset
bool sessionOpen();
// Messages waiting for the next dispatch on the open session.
std::size_t pendingMessages();

// The text a session handle is logged as.
std::string sessionName(HANDLE session);

}  // namespace simscript
