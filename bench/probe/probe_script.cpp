/*
 * Parses the script in two passes: the text is first cut into steps of plain words, with quotes
 * and escapes resolved, then each word list is checked and turned into a typed step. Errors travel
 * as strings, where an empty one means success, and the first error ends the parse. Ranges are
 * checked here so that the step numbers can later be cast to int timer intervals.
 */
#include "probe_script.h"

#include <cmath>
#include <cstdlib>

namespace probe {

namespace {

constexpr double kDefaultWaitTextMs = 10000;
// A day: longer waits are mistakes, and the timers take whole ms in an int.
constexpr double kMaxMs = 86400000;
constexpr double kMaxSeconds = kMaxMs / 1000;

// One step's words; false when a quote is left open.
bool splitSteps(const std::string &text, std::vector<std::vector<std::string>> &steps) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from the word's length so that "" counts as an empty word.
    bool inWord = false;
    bool quoted = false;
    auto endWord = [&] {
        if (inWord) {
            words.push_back(word);
        }
        word.clear();
        inWord = false;
    };
    auto endStep = [&] {
        endWord();
        // Blank steps are dropped, so "click a;; quit" gives two steps, and step numbers in errors
        // skip the blank one.
        if (!words.empty()) {
            steps.push_back(words);
        }
        words.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A backslash before any other character stays as it is, and so does one outside
            // quotes.
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                word += text[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            // A quote may open inside a word: ab"c d"e is the one word abc de.
            quoted = true;
            inWord = true;
        } else if (c == ';' || c == '\n') {
            endStep();
        } else if (c == ' ' || c == '\t' || c == '\r') {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        return false;
    }
    // The last step needs no separator after it.
    endStep();
    return true;
}

// Accepts what strtod reads to the end of the word, so 1e3 is 1000 and 2.5 is allowed, while 10ms,
// nan and inf are refused. The empty word is caught first, because strtod would stop at its end
// and make it look like a valid 0.
bool toNumber(const std::string &word, double max, double &number) {
    if (word.empty()) {
        return false;
    }
    char *end = nullptr;
    number = std::strtod(word.c_str(), &end);
    return *end == '\0' && std::isfinite(number) && number >= 0 && number <= max;
}

// Needs at least one word, which splitSteps ensures. Returns the error, or an empty string when
// the step is filled in.
std::string parseStep(const std::vector<std::string> &words, Step &step) {
    const std::string &command = words[0];
    const std::size_t arguments = words.size() - 1;
    auto wrongCount = [&](const char *usage) {
        return "\"" + command + "\" takes " + usage + ", got " + std::to_string(arguments) +
               " words";
    };
    if (command == "click") {
        if (arguments != 1) {
            return wrongCount("NAME");
        }
        step.kind = StepKind::Click;
        step.object = words[1];
    } else if (command == "select") {
        if (arguments != 2) {
            return wrongCount("NAME TEXT");
        }
        step.kind = StepKind::Select;
        step.object = words[1];
        step.text = words[2];
    } else if (command == "wait") {
        if (arguments != 1) {
            return wrongCount("MS");
        }
        step.kind = StepKind::Wait;
        if (!toNumber(words[1], kMaxMs, step.number)) {
            return "\"wait\" needs milliseconds from 0 to 86400000, got \"" + words[1] + "\"";
        }
    } else if (command == "waittext") {
        if (arguments != 2 && arguments != 3) {
            return wrongCount("NAME TEXT [MS]");
        }
        step.kind = StepKind::WaitText;
        step.object = words[1];
        step.text = words[2];
        // Stays in force when no third argument is given.
        step.number = kDefaultWaitTextMs;
        if (arguments == 3 && !toNumber(words[3], kMaxMs, step.number)) {
            return "\"waittext\" needs a limit in milliseconds from 0 to 86400000, got \"" +
                   words[3] + "\"";
        }
    } else if (command == "measure") {
        if (arguments != 1 && arguments != 2) {
            return wrongCount("SECONDS [LABEL]");
        }
        step.kind = StepKind::Measure;
        // Zero is refused although toNumber allows it: the measured time is later a divisor.
        if (!toNumber(words[1], kMaxSeconds, step.number) || step.number <= 0) {
            return "\"measure\" needs seconds above 0 and up to 86400, got \"" + words[1] + "\"";
        }
        step.text = arguments == 2 ? words[2] : std::string("measure");
        // The label becomes the front part of result keys such as LABEL.cpu_s, where '=' would end
        // the key early and '.' would blur where the label ends.
        if (step.text.empty() || step.text.find_first_of("=.") != std::string::npos) {
            return "a measure label must be a plain word, got \"" + step.text + "\"";
        }
    } else if (command == "quit") {
        if (arguments != 0) {
            return wrongCount("nothing");
        }
        step.kind = StepKind::Quit;
    } else {
        return "unknown step \"" + command + "\"";
    }
    return std::string();
}

}  // namespace

ParsedScript parseScript(const std::string &text) {
    ParsedScript result;
    std::vector<std::vector<std::string>> stepWords;
    if (!splitSteps(text, stepWords)) {
        result.error = "script: a quote is not closed";
        return result;
    }
    for (std::size_t i = 0; i < stepWords.size(); ++i) {
        Step step;
        const std::string error = parseStep(stepWords[i], step);
        if (!error.empty()) {
            result.error = "script step " + std::to_string(i + 1) + ": " + error;
            // Drops the good steps before the bad one, so a caller cannot run half a script.
            result.steps.clear();
            return result;
        }
        result.steps.push_back(step);
    }
    return result;
}

}  // namespace probe
