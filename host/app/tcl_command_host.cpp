#include "host/app/tcl_command_host.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <tcl.h>

namespace {

void InitTclOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

std::string TextOf(Tcl_Obj* obj) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(obj, &length);
    return std::string(bytes, static_cast<std::size_t>(length));
}

} // namespace

TclCommandHost::TclCommandHost() {
    InitTclOnce();
    interp_ = Tcl_CreateInterp();
    Tcl_MakeSafe(interp_);
    Tcl_CreateObjCommand(
        interp_, "setOptions",
        [](ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) -> int {
            auto* host = static_cast<TclCommandHost*>(data);
            host->called_ = true;
            host->received_.clear();
            host->received_.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
            for (int i = 1; i < objc; ++i)
                host->received_.push_back(TextOf(objv[i]));
            return TCL_OK;
        },
        this, nullptr);
}

TclCommandHost::~TclCommandHost() {
    Tcl_DeleteInterp(interp_);
}

TclCommandHost::Evaluation TclCommandHost::EvaluateList(Tcl_Obj* list) {
    Evaluation evaluation;
    called_ = false;
    received_.clear();
    if (!list) {
        evaluation.code = TCL_ERROR;
        evaluation.result = "no argument list";
        return evaluation;
    }
    // A private copy: evaluation may change the representation of the objects it is given.
    Tcl_Obj* copy = Tcl_DuplicateObj(list);
    Tcl_IncrRefCount(copy);
    int objc = 0;
    Tcl_Obj** objv = nullptr;
    if (Tcl_ListObjGetElements(interp_, copy, &objc, &objv) != TCL_OK) {
        evaluation.code = TCL_ERROR;
    } else if (objc == 0) {
        evaluation.code = TCL_ERROR;
        Tcl_SetObjResult(interp_, Tcl_NewStringObj("empty command", -1));
    } else {
        evaluation.code = Tcl_EvalObjv(interp_, objc, objv, TCL_EVAL_GLOBAL);
    }
    evaluation.result = TextOf(Tcl_GetObjResult(interp_));
    Tcl_DecrRefCount(copy);
    Tcl_ResetResult(interp_);
    evaluation.setOptionsRan = called_;
    evaluation.arguments = std::move(received_);
    received_.clear();
    return evaluation;
}

bool TclCommandHost::SplitList(const std::string& text, std::vector<std::string>& words,
                               std::string& error) {
    Tcl_Obj* obj = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
    Tcl_IncrRefCount(obj);
    int count = 0;
    Tcl_Obj** elements = nullptr;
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
    std::size_t size = out.size() + 2;
    for (const std::string& word : words)
        size += word.size() + 4;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i)
            out += ", ";
        out += '"';
        const std::string& word = words[i];
        std::size_t plain = 0; // start of the bytes not yet appended, which need no escape
        std::size_t at = 0;
        // Eight bytes at a time while none is below 0x20, a quote or a backslash.
        constexpr uint64_t ones = 0x0101010101010101u;
        constexpr uint64_t highs = 0x8080808080808080u;
        auto hasZero = [](uint64_t x) { return (x - ones) & ~x & highs; };
        while (at + 8 <= word.size()) {
            uint64_t bytes = 0;
            std::memcpy(&bytes, word.data() + at, sizeof bytes);
            // Bytes from 0x80 up are never below 0x20, but set the top bit the test looks at.
            const uint64_t low = bytes & ~highs;
            const uint64_t below = (low - ones * 0x20) & ~low & highs & ~(bytes & highs);
            if (below || hasZero(bytes ^ (ones * '"')) || hasZero(bytes ^ (ones * '\\')))
                break;
            at += 8;
        }
        for (; at < word.size(); ++at) {
            const auto c = static_cast<unsigned char>(word[at]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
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
    out += ']';
}
