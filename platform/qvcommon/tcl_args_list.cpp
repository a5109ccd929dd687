#include "tcl_args_list.h"

#include "bytes/byte_scan.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <tcl.h>

namespace {
// Tcl sets up its encodings and memory subsystems in Tcl_FindExecutable; objects must not be
// made before. The real program path is given so that a host that made the call itself keeps
// a correct executable name.
void InitTclOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::error_code error;
        const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
        Tcl_FindExecutable(error || program.empty() ? nullptr : program.c_str());
    });
}
// Bytes that never make Tcl quote a list element: no blank, brace, bracket, "$", ";", quote,
// backslash or "#", nothing beyond ASCII.
constexpr bytes::ByteTable kPlain = [] {
    bytes::ByteTable table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (const char c : std::string_view("-_./:,+=@%^~*?!&|<>'()"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

} // namespace

CTclArgsList::CTclArgsList() {
    InitTclOnce();
    list_ = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list_);
}

CTclArgsList::~CTclArgsList() {
    Tcl_DecrRefCount(list_);
}

void CTclArgsList::StartArgument() {
    if (isOpen_)
        EndArgument();
    open_.clear();
    isOpen_ = true;
}

void CTclArgsList::AddToArgument(const char* text) {
    if (!isOpen_)
        StartArgument();
    if (text != nullptr)
        open_ += text;
}

void CTclArgsList::EndArgument() {
    if (!isOpen_)
        return;
    Append(open_);
    open_.clear();
    isOpen_ = false;
}

void CTclArgsList::AddArgument(std::string_view word) {
    if (isOpen_)
        EndArgument();
    Append(word);
}

void CTclArgsList::Append(std::string_view word) {
    // The list may be shared with a caller holding ListObj(); Tcl refuses to change a shared
    // object, so a private copy takes the word.
    if (Tcl_IsShared(list_)) {
        Tcl_Obj* copy = Tcl_DuplicateObj(list_);
        Tcl_IncrRefCount(copy);
        Tcl_DecrRefCount(list_);
        list_ = copy;
    }
    Tcl_Obj* element = Tcl_NewStringObj(word.data(), static_cast<int>(word.size()));
    // A zero-reference word is taken over by the list on success and must be freed on failure.
    if (Tcl_ListObjAppendElement(nullptr, list_, element) != TCL_OK) {
        Tcl_IncrRefCount(element);
        Tcl_DecrRefCount(element);
    }
}

std::vector<std::string> CTclArgsList::Words() const {
    int count = 0;
    Tcl_Obj** elements = nullptr;
    std::vector<std::string> words;
    if (Tcl_ListObjGetElements(nullptr, list_, &count, &elements) != TCL_OK)
        return words;
    words.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int length = 0;
        const char* bytes = Tcl_GetStringFromObj(elements[i], &length);
        words.emplace_back(bytes, static_cast<std::size_t>(length));
    }
    return words;
}

std::size_t CTclArgsList::Count() const {
    int count = 0;
    if (Tcl_ListObjLength(nullptr, list_, &count) != TCL_OK)
        return 0;
    return static_cast<std::size_t>(count);
}

std::string CTclArgsList::Command() const {
    // Tcl's canonical list form is, by its definition, a command of exactly these words; it
    // also braces a leading "#" so the command is not taken for a comment.
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(list_, &length);
    return std::string(bytes, static_cast<std::size_t>(length));
}

bool CTclArgsList::StandsAsIs(std::string_view word) {
    return !word.empty() && bytes::AllIn(word, kPlain);
}
