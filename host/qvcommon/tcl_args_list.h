#pragma once

#include <string>
#include <vector>

struct Tcl_Obj;

// The argument list of a Tcl command, built word by word. Every word stays exactly one word
// whatever it holds (blanks, braces, brackets, "$", backslashes, quotes, nothing at all).
class CTclArgsList {
public:
    CTclArgsList();
    ~CTclArgsList();
    CTclArgsList(const CTclArgsList&) = delete;
    CTclArgsList& operator=(const CTclArgsList&) = delete;

    // Opens a new word at the end of the list.
    void StartArgument();
    // Adds text to the open word.
    void AddToArgument(const char* text);
    // Closes the open word.
    void EndArgument();

    // The words, in order.
    std::vector<std::string> Words() const;
    // The whole list as one correctly quoted Tcl command.
    std::string Command() const;
    // The list as a Tcl list object (shared reference owned by this object), for Tcl_EvalObjv
    // and the like.
    Tcl_Obj* ListObj() const { return list_; }

private:
    Tcl_Obj* list_;
    std::string open_;
    bool isOpen_ = false;
};
