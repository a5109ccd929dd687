#pragma once

#include <string>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

// The host's embedded Tcl interpreter, in which the page's setOptions command runs. `setOptions`
// is a host command that records the words it receives. Commands are evaluated as lists of
// words, never as script text, so no word is ever substituted or run. The interpreter is a safe
// one: exec, open and the like are not there at all.
class TclCommandHost {
public:
    TclCommandHost();
    ~TclCommandHost();
    TclCommandHost(const TclCommandHost&) = delete;
    TclCommandHost& operator=(const TclCommandHost&) = delete;

    struct Evaluation {
        int code = 0;                       // TCL_OK (0), TCL_ERROR (1), ...
        std::string result;                 // the interpreter's result text
        bool setOptionsRan = false;         // the command reached setOptions
        std::vector<std::string> arguments; // the words setOptions received after its name
    };

    // Evaluates the list's elements as one command (first element the command name).
    Evaluation EvaluateList(Tcl_Obj* list);

    // Splits one line of Tcl list text into its words: false with `error` when it is no list.
    bool SplitList(const std::string& text, std::vector<std::string>& words, std::string& error);

private:
    Tcl_Interp* interp_;
    bool called_ = false;
    std::vector<std::string> received_;
};

// The words as a JSON array of strings, one line: ["setOptions", "ppt"].
std::string JsonWords(const std::vector<std::string>& words);
// The same appended to `out`.
void AppendJsonWords(std::string& out, const std::vector<std::string>& words);
