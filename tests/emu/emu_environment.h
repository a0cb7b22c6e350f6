// Configuration of the emulated controller from environment variables (the
// preloaded form reads them at load time; the variables are listed in
// yoke_emu_preload.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace yoke {

class Emulator;

// Looks a variable up; nullptr when it is not set.
using EnvironmentLookup = std::function<const char *(const char *name)>;

// Applies every VORNIX_EMU_* variable that is set. A variable with a bad
// value changes nothing and yields one error text naming it.
std::vector<std::string> applyEnvironment(Emulator &emulator, const EnvironmentLookup &lookup);

}  // namespace yoke
