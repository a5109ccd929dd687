#pragma once

#include <string>

class DirectiveEdits;
class TclCommandHost;

// Reads the text of the "Edit directives" dialog: one directive a line, its values after it,
// quoted as in a Tcl list (`ppt a.ptf {My Tables/b.ptf}`). Each line adds one value group to its
// directive; a line holding only a name adds an empty group. Blank lines and lines starting with
// "#" are skipped. false with `error` naming the line when a line is no Tcl list.
bool ParseDirectiveEditText(TclCommandHost& tcl, const std::string& text, DirectiveEdits& edits,
                            std::string& error);
