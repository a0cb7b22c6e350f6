// What every fuzz target shares: a Qt application object for the code that
// wants one, and silence for the program's own log lines, which would
// otherwise flood the fuzzer's output.
#pragma once

#include <cstddef>
#include <cstdint>

// Creates the application object on first use and mutes qDebug/qWarning.
void fuzzSetUp();

// Stops the run on a broken invariant (libFuzzer and the replay both report
// the input that did it).
#define FUZZ_CHECK(condition)                            \
    do {                                                 \
        if (!(condition)) {                              \
            fuzzFailure(#condition, __FILE__, __LINE__); \
        }                                                \
    } while (false)

[[noreturn]] void fuzzFailure(const char *condition, const char *file, int line);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
