/*
 * Runs commands in an embedded Tcl interpreter and turns their words into JSON text. EvaluateList
 * evaluates a list as one command. If that reaches setOptions, the callback leaves the words in
 * called_ and received_, which EvaluateList clears beforehand and hands over in its result.
 * TclWords keeps such words alive by holding one reference on their list object. The JSON
 * functions work on plain strings and on TclWords alike, and JsonWordLength has to count exactly
 * what AppendJsonWord writes.
 */
#include "host/app/tcl_command_host.h"

#include "bytes/byte_scan.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <tcl.h>

namespace {

// Tcl wants Tcl_FindExecutable called before the first interpreter is made. The flag is shared by
// the whole process, so further hosts, on other threads too, skip the call.
void InitTclOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

std::string TextOf(Tcl_Obj* obj) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(obj, &length);
    return std::string(bytes, static_cast<std::size_t>(length));
}

// The place of the first byte at or after `from` that JSON escapes: below 0x20, the quote and
// the backslash.
std::size_t NextJsonEscape(std::string_view word, std::size_t from) {
    // The callers take a result of word.size() or more to mean that no byte is left to escape.
    return bytes::FirstStop<bytes::Stop::kControl, '"', '\\'>(word, from);
}

} // namespace

void AppendJsonWord(std::string& out, std::string_view word) {
    out += '"';
    std::size_t plain = 0; // start of the bytes not yet appended, which need no escape
    for (std::size_t at = NextJsonEscape(word, 0); at < word.size();
         at = NextJsonEscape(word, at + 1)) {
        const auto c = static_cast<unsigned char>(word[at]);
        // Flushes the run before the escaped byte in one piece. For a"b the quote is at 1: `a` is
        // appended, plain becomes 2, the escape follows, and the append after the loop adds `b`.
        out.append(word, plain, at - plain);
        plain = at + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        }
    }
    out.append(word, plain, word.size() - plain);
    out += '"';
}

std::size_t JsonWordLength(std::string_view word, bool& ascii) {
    std::size_t length = 2 + word.size();
    // The flag is only ever cleared here, so one flag, set to true first, can gather the answer
    // over many words.
    ascii = ascii && bytes::AllAscii(word);
    for (std::size_t at = NextJsonEscape(word, 0); at < word.size();
         at = NextJsonEscape(word, at + 1)) {
        const auto c = static_cast<unsigned char>(word[at]);
        // These five become two bytes instead of one, other control bytes six instead of one. For
        // the three bytes a, quote and 0x01 the length is 2 + 3 + 1 + 5 = 11. A new short escape
        // in AppendJsonWord needs its case here too.
        if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t')
            length += 1;
        else
            length += 5;
    }
    return length;
}

TclWords::TclWords(Tcl_Obj* list) : list_(list) {
    if (!list_)
        return;
    // Taken before the length is asked for, so that a new object with no references is owned here
    // and the release on failure frees it. An object that is no list leaves the same state as
    // null: no list and no words.
    Tcl_IncrRefCount(list_);
    int count = 0;
    if (Tcl_ListObjLength(nullptr, list_, &count) != TCL_OK) {
        Tcl_DecrRefCount(list_);
        list_ = nullptr;
        return;
    }
    count_ = static_cast<std::size_t>(count);
}

TclWords::TclWords(const TclWords& other) : TclWords(other.list_) {}

TclWords::TclWords(TclWords&& other) noexcept : list_(other.list_), count_(other.count_) {
    other.list_ = nullptr;
    other.count_ = 0;
}

// The parameter is already a copy or a moved value, so swapping is enough: the old list is
// released when `other` is destroyed. Assigning an object to itself works the same way.
TclWords& TclWords::operator=(TclWords other) noexcept {
    std::swap(list_, other.list_);
    std::swap(count_, other.count_);
    return *this;
}

TclWords::~TclWords() {
    if (list_)
        Tcl_DecrRefCount(list_);
}

// An index below size() also implies that list_ is not null. The view points into the element's
// own string, which Tcl builds on demand.
std::string_view TclWords::operator[](std::size_t index) const {
    // The element array is asked for each time: a shared list may change its representation.
    int count = 0;
    Tcl_Obj** elements = nullptr;
    Tcl_ListObjGetElements(nullptr, list_, &count, &elements);
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(elements[index], &length);
    return std::string_view(bytes, static_cast<std::size_t>(length));
}

std::vector<std::string> TclWords::ToVector() const {
    std::vector<std::string> words;
    words.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i)
        words.emplace_back((*this)[i]);
    return words;
}

TclCommandHost::TclCommandHost() {
    InitTclOnce();
    interp_ = Tcl_CreateInterp();
    // Done before setOptions is added, so the host's command joins an interpreter that is already
    // restricted.
    Tcl_MakeSafe(interp_);
    Tcl_CreateObjCommand(
        interp_, "setOptions",
        [](ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) -> int {
            auto* host = static_cast<TclCommandHost*>(data);
            // Set apart from the words, since setOptions without arguments also counts as run. The
            // command's own name, objv[0], is left out: `setOptions a b` records a and b.
            host->called_ = true;
            // A list of the same word objects, which Tcl shares: nothing is copied.
            host->received_ =
                TclWords(Tcl_NewListObj(objc > 0 ? objc - 1 : 0, objc > 0 ? objv + 1 : nullptr));
            return TCL_OK;
        },
        this, nullptr);
}

TclCommandHost::~TclCommandHost() {
    Tcl_DeleteInterp(interp_);
}

TclCommandHost::Evaluation TclCommandHost::EvaluateList(Tcl_Obj* list) {
    Evaluation evaluation;
    // Clears what an earlier call left, so a command that never reaches setOptions reports false
    // and no words.
    called_ = false;
    received_ = TclWords();
    if (!list) {
        evaluation.code = TCL_ERROR;
        evaluation.result = "no argument list";
        return evaluation;
    }
    // A private copy: evaluation may change the representation of the objects it is given.
    Tcl_Obj* copy = Tcl_DuplicateObj(list);
    // A duplicate starts with no references. This one keeps the copy, and the objv array inside
    // it, alive until the result has been read.
    Tcl_IncrRefCount(copy);
    int objc = 0;
    Tcl_Obj** objv = nullptr;
    // On failure Tcl leaves its message as the interpreter's result, where the common code below
    // picks it up, as it does for an empty command.
    if (Tcl_ListObjGetElements(interp_, copy, &objc, &objv) != TCL_OK) {
        evaluation.code = TCL_ERROR;
    } else if (objc == 0) {
        evaluation.code = TCL_ERROR;
        Tcl_SetObjResult(interp_, Tcl_NewStringObj("empty command", -1));
    } else {
        evaluation.code = Tcl_EvalObjv(interp_, objc, objv, TCL_EVAL_GLOBAL);
    }
    // Copied out before Tcl_ResetResult discards it.
    evaluation.result = TextOf(Tcl_GetObjResult(interp_));
    Tcl_DecrRefCount(copy);
    Tcl_ResetResult(interp_);
    evaluation.setOptionsRan = called_;
    evaluation.arguments = std::move(received_);
    received_ = TclWords();
    return evaluation;
}

bool TclCommandHost::SplitList(const std::string& text, std::vector<std::string>& words,
                               std::string& error) {
    Tcl_Obj* obj = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
    Tcl_IncrRefCount(obj);
    int count = 0;
    Tcl_Obj** elements = nullptr;
    // The text is parsed by list rules: `a {b c}` gives the two words `a` and `b c`. On failure
    // `words` keeps its old content; on success `error` does.
    bool ok = Tcl_ListObjGetElements(interp_, obj, &count, &elements) == TCL_OK;
    if (ok) {
        words.clear();
        for (int i = 0; i < count; ++i)
            words.push_back(TextOf(elements[i]));
    } else {
        error = TextOf(Tcl_GetObjResult(interp_));
        Tcl_ResetResult(interp_);
    }
    Tcl_DecrRefCount(obj);
    return ok;
}

std::string JsonWords(const std::vector<std::string>& words) {
    std::string out;
    AppendJsonWords(out, words);
    return out;
}

void AppendJsonWords(std::string& out, const std::vector<std::string>& words) {
    // Two brackets, and for each word two quotes and a separator. For ab and c that is 2 + 6 + 5 =
    // 13, where 11 bytes are written. Escapes are not counted, so a string with many of them may
    // still grow.
    std::size_t size = out.size() + 2;
    for (const std::string& word : words)
        size += word.size() + 4;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i)
            out += ", ";
        AppendJsonWord(out, words[i]);
    }
    out += ']';
}

void AppendJsonWords(std::string& out, const TclWords& words, std::size_t count) {
    // Keeps each index within what operator[] accepts, and turns the default SIZE_MAX into all
    // words.
    count = std::min(count, words.size());
    std::size_t size = out.size() + 2;
    for (std::size_t i = 0; i < count; ++i)
        size += words[i].size() + 4;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += ", ";
        AppendJsonWord(out, words[i]);
    }
    out += ']';
}
