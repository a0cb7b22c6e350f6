#pragma once
// Polling helpers for the bridge tests: wait for a condition with a generous
// time limit instead of sleeping a fixed time.

#include "wait_until.h"

namespace bridgetest {

using testwait::waitUntil;

}  // namespace bridgetest
