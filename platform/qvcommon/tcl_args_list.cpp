#include "tcl_args_list.h"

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
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> table{};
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

bool IsPlainWord(const char* bytes, std::size_t length) {
    if (length == 0)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!kPlain[static_cast<unsigned char>(bytes[i])])
            return false;
    return true;
}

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
    // Eight table lookups with one branch for all eight; the rest one by one.
    const auto* at = reinterpret_cast<const unsigned char*>(word.data());
    // As numbers, so that the and takes every lookup without a branch between them.
    auto bit = [at](std::size_t k) { return static_cast<unsigned>(kPlain[at[k]]); };
    const std::size_t size = word.size();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (!(bit(i) & bit(i + 1) & bit(i + 2) & bit(i + 3) & bit(i + 4) & bit(i + 5) & bit(i + 6) &
              bit(i + 7)))
            return false;
    }
    return size > 0 && (i == size || IsPlainWord(word.data() + i, size - i));
}
