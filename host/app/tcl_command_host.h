#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

// Words that Tcl holds, shared rather than copied: a reference to a Tcl list object. Tcl objects
// belong to the thread that made them: use it on that thread only.
class TclWords {
public:
    TclWords() = default;
    // Takes a reference to `list` (null: no words).
    explicit TclWords(Tcl_Obj* list);
    TclWords(const TclWords& other);
    TclWords(TclWords&& other) noexcept;
    TclWords& operator=(TclWords other) noexcept;
    ~TclWords();

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The bytes of word `index` (< size()), valid while this object lives.
    std::string_view operator[](std::size_t index) const;
    std::vector<std::string> ToVector() const;
    // The list object, or null.
    Tcl_Obj* ListObj() const { return list_; }

private:
    Tcl_Obj* list_ = nullptr;
    std::size_t count_ = 0;
};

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
        int code = 0;               // TCL_OK (0), TCL_ERROR (1), ...
        std::string result;         // the interpreter's result text
        bool setOptionsRan = false; // the command reached setOptions
        TclWords arguments;         // the words setOptions received after its name
    };

    // Evaluates the list's elements as one command (first element the command name).
    Evaluation EvaluateList(Tcl_Obj* list);

    // Splits one line of Tcl list text into its words: false with `error` when it is no list.
    bool SplitList(const std::string& text, std::vector<std::string>& words, std::string& error);

private:
    Tcl_Interp* interp_;
    bool called_ = false;
    TclWords received_;
};

// `word` as a JSON string, quotes and escapes included, appended to `out`.
void AppendJsonWord(std::string& out, std::string_view word);
// What AppendJsonWord appends for `word`, in bytes, and whether `word` is ASCII (`ascii` is
// cleared when it is not).
std::size_t JsonWordLength(std::string_view word, bool& ascii);
// The words as a JSON array of strings, one line: ["setOptions", "ppt"].
std::string JsonWords(const std::vector<std::string>& words);
// The same appended to `out`.
void AppendJsonWords(std::string& out, const std::vector<std::string>& words);
// The same for the first `count` words held by Tcl (all when `count` is larger).
void AppendJsonWords(std::string& out, const TclWords& words, std::size_t count = SIZE_MAX);
