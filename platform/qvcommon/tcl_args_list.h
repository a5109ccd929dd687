#pragma once

#include "platform/qvcommon/qvcommon_export.h"

#include <string>
#include <string_view>
#include <vector>

struct Tcl_Obj;

// The argument list of a Tcl command, built word by word. Every word stays exactly one word
// whatever it holds (blanks, braces, brackets, "$", backslashes, quotes, nothing at all).
// Tcl objects belong to the thread that made them: use a list on one thread only.
class QVCOMMON_EXPORT CTclArgsList {
public:
    CTclArgsList();
    ~CTclArgsList();
    CTclArgsList(const CTclArgsList&) = delete;
    CTclArgsList& operator=(const CTclArgsList&) = delete;

    // Opens a new word at the end of the list; a word still open is closed first.
    void StartArgument();
    // Adds text to the open word, opening one when none is open; null adds nothing.
    void AddToArgument(const char* text);
    // Closes the open word; nothing when none is open.
    void EndArgument();
    // Adds `word` as one closed word, as StartArgument, AddToArgument and EndArgument with its
    // bytes would, without staging them.
    void AddArgument(std::string_view word);

    // The closed words, in order.
    std::vector<std::string> Words() const;
    // How many words are closed.
    std::size_t Count() const;
    // The closed words as one correctly quoted Tcl command: evaluated, it calls the first word
    // with exactly the others as its arguments, and substitutes nothing. Empty for no words.
    std::string Command() const;
    // Whether Command() holds `word` as it is: not empty, only ASCII letters, digits and marks
    // that Tcl never quotes, such as "-", ".", "/" and "_". Such a word needs no JSON escape
    // either.
    static bool StandsAsIs(std::string_view word);
    // The list as a Tcl list object (shared reference owned by this object), for Tcl_EvalObjv
    // and the like.
    Tcl_Obj* ListObj() const { return list_; }

private:
    void Append(std::string_view word);

    Tcl_Obj* list_;
    std::string open_;
    bool isOpen_ = false;
};
