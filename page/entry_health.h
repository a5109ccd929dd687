#pragma once

#include <string>

// What a part table file entry names on disk: its environment references expanded and the path
// taken relative to a base directory. Plain C++; one access() call per entry checked, and the
// expansion only for entries that hold a "$".
struct EntryHealth {
    enum class State { Present, Missing, Unexpanded };
    State state = State::Present;
    bool hasReference = false;  // the entry holds a "$"
    std::string expansion;      // the expanded entry, when it has a reference that expanded
    std::string lookedFor;      // Missing: the path looked for
    bool variableUnset = false; // Unexpanded because `variable` is not set
    std::string variable;
    std::string message; // Unexpanded for another reason: the expansion's own message
};

// Present when the expanded entry (backslashes taken as slashes), relative to the current
// directory unless absolute, names a readable file or directory; Missing when it does not, with
// `lookedFor` spelled out from `base`, the current directory as the caller read it; Unexpanded
// when a reference cannot be expanded (then nothing is looked up).
EntryHealth CheckEntryHealth(const std::string& entry, const std::string& base);

// For checking many entries in a row: the directory of the last entry looked up stays open, and
// an entry in that same directory is looked up from it (faccessat), so the kernel walks only its
// last component. Still one access check per entry, with the same answer.
class HealthProbe {
public:
    HealthProbe() = default;
    ~HealthProbe();
    HealthProbe(const HealthProbe&) = delete;
    HealthProbe& operator=(const HealthProbe&) = delete;

    // true when `path` names a readable file or directory, as access(path, R_OK) tells.
    bool Readable(const std::string& path);

private:
    std::string directory_; // the directory `fd_` is open on, with its final slash
    int fd_ = -1;           // -1: not open (or it could not be opened)
};

// As above, looking up through `probe`.
EntryHealth CheckEntryHealth(const std::string& entry, const std::string& base, HealthProbe& probe);

// The entry's tool tip as plain text: the path looked for when missing, the variable or message
// when unexpanded, the expansion of a reference; empty for a present entry without reference.
std::string HealthToolTip(const EntryHealth& health);
