#include "fuzz_support.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

// Under AddressSanitizer: Qt keeps a few allocations for the life of the
// process and never frees them; those are not leaks of ours.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libqoffscreen\n"
           "leak:libfontconfig\n"
           "leak:libdbus\n";
}

extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0";
}

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

}  // namespace

void fuzzSetUp() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    qInstallMessageHandler(dropMessage);
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "vornix-fuzz";
        static char *argv[] = {name, nullptr};
        static QCoreApplication *app = new QCoreApplication(argc, argv);
        (void)app;
    }
}

void fuzzFailure(const char *condition, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}
