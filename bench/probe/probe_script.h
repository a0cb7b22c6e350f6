// The probe's script: a few steps that drive the window by object name.
//
// Steps are separated by ';' or new lines, words by blanks; a word in double
// quotes may hold blanks and ';' (\" and \\ inside quotes stand for " and \).
//
//   click NAME                   clicks the button NAME
//   select NAME TEXT             chooses TEXT in the combo box or tab widget NAME
//   wait MS                      lets MS milliseconds pass
//   waittext NAME TEXT [MS]      waits until NAME shows TEXT (default limit 10000 ms)
//   measure SECONDS [LABEL]      CPU and GUI stalls over SECONDS (keys LABEL.*,
//                                default label "measure")
//   quit                         writes the results and ends the program
#pragma once

#include <string>
#include <vector>

namespace probe {

enum class StepKind { Click, Select, Wait, WaitText, Measure, Quit };

struct Step {
    StepKind kind = StepKind::Quit;
    std::string object;  // click, select, waittext
    std::string text;    // select, waittext; measure: the label
    double number = 0;   // wait: ms; waittext: limit in ms; measure: seconds
};

struct ParsedScript {
    std::vector<Step> steps;
    std::string error;  // empty when the whole script was understood
};

// A script with an error has no steps: nothing of it runs.
ParsedScript parseScript(const std::string &text);

}  // namespace probe
