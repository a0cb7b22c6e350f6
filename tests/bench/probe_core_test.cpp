// The probe's plain parts: its script, its stall figures, its results file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "probe_results.h"
#include "probe_script.h"
#include "stall_stats.h"

namespace {

using probe::parseScript;
using probe::Step;
using probe::StepKind;

// Case tables name their cases.
const auto paramName = [](const auto &info) { return std::string(info.param.name); };

// One script that must parse to a single step, with the fields expected of it. A field the step
// doesn't use is expected to be empty or 0, and number holds the default where the script gives
// none.
struct GoodScript {
    const char *name;
    const char *text;
    StepKind kind;
    const char *object;
    const char *stepText;
    double number;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const GoodScript &c, std::ostream *os) {
    *os << c.name;
}

class GoodScriptTest : public ::testing::TestWithParam<GoodScript> {};

TEST_P(GoodScriptTest, TheStepIsRead) {
    const auto &c = GetParam();
    const auto script = parseScript(c.text);
    ASSERT_EQ(script.error, "");
    // Fatal, because the next line indexes the first step.
    ASSERT_EQ(script.steps.size(), 1u);
    const Step &step = script.steps[0];
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.object, c.object);
    EXPECT_EQ(step.text, c.stepText);
    EXPECT_EQ(step.number, c.number);
}

// In WaitTextEscapes the parser receives "a;b \"c\"" with its backslashes: a semicolon inside
// quotes doesn't end the step, and an escaped quote becomes part of the text. EmptyStepsAround
// shows that blank steps between separators are dropped, not refused.
INSTANTIATE_TEST_SUITE_P(
    Steps, GoodScriptTest,
    ::testing::Values(
        GoodScript{"Click", "click pushButton_openPort", StepKind::Click, "pushButton_openPort", "",
                   0},
        GoodScript{"QuotedSelect", "  select box \"Prepar3D v4\" ", StepKind::Select, "box",
                   "Prepar3D v4", 0},
        GoodScript{"Wait", "wait 250", StepKind::Wait, "", "", 250},
        GoodScript{"WaitTextDefaultLimit", "waittext label \"Device Connected\"",
                   StepKind::WaitText, "label", "Device Connected", 10000},
        GoodScript{"WaitTextEscapes", "waittext label \"a;b \\\"c\\\"\" 500", StepKind::WaitText,
                   "label", "a;b \"c\"", 500},
        GoodScript{"MeasureDefaultLabel", "measure 2.5", StepKind::Measure, "", "measure", 2.5},
        GoodScript{"MeasureLabel", "measure 60 linked", StepKind::Measure, "", "linked", 60},
        GoodScript{"EmptyStepsAround", ";\n quit ;;", StepKind::Quit, "", "", 0}),
    paramName);

TEST(ProbeScriptTest, StepsFollowInOrderAcrossSemicolonsAndLines) {
    const auto script = parseScript("click a; wait 5\nquit");
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(script.steps[0].kind, StepKind::Click);
    EXPECT_EQ(script.steps[1].kind, StepKind::Wait);
    EXPECT_EQ(script.steps[2].kind, StepKind::Quit);
}

// One faulty script and the exact message expected for it, so a changed wording in the parser must
// be changed here too.
struct BadScript {
    const char *name;
    const char *text;
    const char *error;
};

void PrintTo(const BadScript &c, std::ostream *os) {
    *os << c.name;
}

class BadScriptTest : public ::testing::TestWithParam<BadScript> {};

// An error leaves no steps at all, even those before the faulty one: "click a; fly" fails at step
// 2 and the valid click is dropped as well.
TEST_P(BadScriptTest, TheScriptIsRefusedWhole) {
    const auto script = parseScript(GetParam().text);
    EXPECT_EQ(script.error, GetParam().error);
    EXPECT_TRUE(script.steps.empty());
}

// Steps are numbered from 1 in the messages. An open quote is reported without a step number. The
// range cases cover words that a number parser may accept, such as "nan" and "1e12", as well as
// plain text.
INSTANTIATE_TEST_SUITE_P(
    Steps, BadScriptTest,
    ::testing::Values(
        BadScript{"UnknownStep", "click a; fly", "script step 2: unknown step \"fly\""},
        BadScript{"MissingName", "click", "script step 1: \"click\" takes NAME, got 0 words"},
        BadScript{"WaitWord", "wait soon",
                  "script step 1: \"wait\" needs milliseconds from 0 to 86400000, got \"soon\""},
        BadScript{"WaitNegative", "wait -1",
                  "script step 1: \"wait\" needs milliseconds from 0 to 86400000, got \"-1\""},
        BadScript{"WaitNotANumber", "wait nan",
                  "script step 1: \"wait\" needs milliseconds from 0 to 86400000, got \"nan\""},
        BadScript{"WaitTooLong", "wait 1e12",
                  "script step 1: \"wait\" needs milliseconds from 0 to 86400000, got \"1e12\""},
        BadScript{"WaitTextLimitWord", "waittext l t soon",
                  "script step 1: \"waittext\" needs a limit in milliseconds from 0 to 86400000, "
                  "got \"soon\""},
        BadScript{"MeasureZero", "measure 0",
                  "script step 1: \"measure\" needs seconds above 0 and up to 86400, got \"0\""},
        BadScript{"MeasureDottedLabel", "measure 1 a.b",
                  "script step 1: a measure label must be a plain word, got "
                  "\"a.b\""},
        BadScript{"OpenQuote", "waittext l \"open", "script: a quote is not closed"},
        BadScript{"QuitWithWord", "quit now",
                  "script step 1: \"quit\" takes nothing, got 1 words"}),
    paramName);

TEST(StallStatsTest, LongestAndNearestRankPercentile) {
    probe::StallStats stats;
    // With no samples both figures are 0 rather than an error.
    EXPECT_EQ(stats.maxMs(), 0.0);
    EXPECT_EQ(stats.percentileMs(99.9), 0.0);
    // 2000 ms down to 1 ms: 99.9 % is rank ceil(0.999 * 2000) = 1998.
    for (int ms = 2000; ms >= 1; --ms) {
        // Samples go in as microseconds and the figures come out in milliseconds. Adding them from
        // longest to shortest shows that the percentile doesn't rely on arrival order.
        stats.add(static_cast<std::int64_t>(ms) * 1000);
    }
    EXPECT_EQ(stats.count(), 2000u);
    EXPECT_EQ(stats.maxMs(), 2000.0);
    EXPECT_EQ(stats.percentileMs(99.9), 1998.0);
    // Rank r holds r ms here, so 50 % is rank 1000 and 100 % is the longest sample.
    EXPECT_EQ(stats.percentileMs(50), 1000.0);
    EXPECT_EQ(stats.percentileMs(100), 2000.0);
}

// Gives each test a fresh folder of its own, so that filesInFolder() can show whether a write left
// anything besides its target.
class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/probe-results-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/out.txt";
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the file goes first; for a test that wrote none,
        // this call just fails without effect.
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string read() const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int filesInFolder() const {
        int n = 0;
        DIR *dir = opendir(folder.c_str());
        while (dirent *entry = readdir(dir)) {
            // Adds 1 for a name that doesn't start with a dot, which leaves out the entries "."
            // and "..".
            n += entry->d_name[0] != '.';
        }
        closedir(dir);
        return n;
    }
    std::string folder;
    std::string path;
};

TEST_F(ResultsTest, KeysKeepTheirPlaceAndValuesStayOnOneLine) {
    probe::Results results;
    results.set("a", "1");
    results.set("b", "x\\y\nz\r");
    // Setting a key again replaces its value but keeps its first position, and 2.5 with 2 decimals
    // is written as "2.50".
    results.set("a", 2.5, 2);
    EXPECT_EQ(results.text(), "a=2.50\nb=x\\\\y\\nz\\r\n");
    ASSERT_NE(results.find("b"), nullptr);
    // Escaping happens only in text(); find() returns the value as it was set.
    EXPECT_EQ(*results.find("b"), "x\\y\nz\r");
    EXPECT_EQ(results.find("c"), nullptr);
}

TEST_F(ResultsTest, AWriteReplacesTheWholeFileAndLeavesNothingBeside) {
    {
        // The inner scope closes the stream, so the old content is on disk before writeTo runs. It
        // is longer than the new text, so leftovers of a partial overwrite would show.
        std::ofstream old(path);
        old << "stale=1\nlonger than what follows\n";
    }
    probe::Results results;
    results.set("quit", "1");
    std::string error;
    ASSERT_TRUE(results.writeTo(path, &error)) << error;
    EXPECT_EQ(read(), "quit=1\n");
    EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(ResultsTest, AFileThatCannotBeReplacedIsReportedAndNothingIsLeftBeside) {
    // A folder in the file's place: the temporary is written, the rename fails.
    const std::string taken = folder + "/taken";
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    probe::Results results;
    results.set("quit", "1");
    std::string error;
    EXPECT_FALSE(results.writeTo(taken, &error));
    EXPECT_NE(error.find("cannot replace " + taken), std::string::npos) << error;
    // The one entry left is the folder "taken" itself, so the temporary file has been removed.
    EXPECT_EQ(filesInFolder(), 1);
    // TearDown can remove the test folder only once this one is gone.
    rmdir(taken.c_str());
}

}  // namespace
