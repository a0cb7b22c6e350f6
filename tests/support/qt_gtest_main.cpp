#include <gtest/gtest.h>

#include <QApplication>

// Under AddressSanitizer: Qt's platform plugins, fonts and Gui keep a few
// allocations for the life of the process (screens, font caches) and never
// free them; those are not leaks of ours.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libqoffscreen\n"
           "leak:libfontconfig\n"
           "leak:libdbus\n";
}

extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0";
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
