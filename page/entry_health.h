#pragma once

#include <QIcon>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ListBox;
class QWidget;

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

// As above, looking up through `probe`. Without `spellOut`, a Missing entry without a reference
// is left without `lookedFor`: MissingToolTip makes its tool tip from the entry when needed.
EntryHealth CheckEntryHealth(const std::string& entry, const std::string& base, HealthProbe& probe,
                             bool spellOut = true);

// The tool tip HealthToolTip gives a Missing entry without a reference, from the entry alone.
std::string MissingToolTip(const std::string& entry, const std::string& base);

// The entry's tool tip as plain text: the path looked for when missing, the variable or message
// when unexpanded, the expansion of a reference; empty for a present entry without reference.
std::string HealthToolTip(const EntryHealth& health);

// A mark worked out without the toolkit: whether the entry gets the batch's icon, and its note
// (plain text; empty for none). With `noteLater`, the note is made from the entry's text by the
// batch's NoteOf each time it is asked for, instead of being kept.
struct PlainMark {
    bool icon = false;
    std::string note;
    bool noteLater = false;
};
using PlainMarkOf = std::function<PlainMark(const std::string&)>;
// Makes an entry's note from its bytes, for the marks worked out here and the items that show them.
using NoteOf = std::function<std::string(const std::string&)>;

// The marks of a batch of texts (the entries a list is about to take), worked out by a worker
// thread that starts with the batch, so that the health checks' system calls run beside the
// load. `plainMarkOf` must be safe to run beside the caller's work; it is called once per text,
// in order. The texts are lent: they stay alive and unchanged until the batch is destroyed,
// which joins the worker, whether or not its marks were taken. `noteOf` makes the notes of marks
// that leave them for later (called on the list's thread; it must not read the lent texts).
//
// The worker only reads the texts and uses `plainMarkOf_`, and writes `marks_` ahead of `done_`;
// the caller reads a mark only below `done_`. The thread is the last member, so it is joined
// before the rest is destroyed.
class MarksAside {
public:
    MarksAside(std::span<const std::string* const> texts, PlainMarkOf plainMarkOf,
               NoteOf noteOf = nullptr);
    MarksAside(const MarksAside&) = delete;
    MarksAside& operator=(const MarksAside&) = delete;
    ~MarksAside() = default;

    std::size_t size() const { return texts_.size(); }
    // Whether the mark of text `i` is out: Wait(i) returns at once.
    bool Published(std::size_t i) const;
    // The mark of text `i`, for the caller to take, once the worker has put it out; null when
    // the worker failed before (Finish tells how).
    PlainMark* Wait(std::size_t i);
    // Waits for the worker's end; rethrows its failure, if any.
    void Finish();
    // What makes the notes left for later, shared with the items that keep them; null for none.
    const std::shared_ptr<const NoteOf>& LaterNotes() const { return noteOf_; }

private:
    void Work();
    // Waits until the marks of the first `count` texts, or the worker's end, are published.
    void WaitFor(std::size_t count) const;

    std::span<const std::string* const> texts_;
    PlainMarkOf plainMarkOf_;
    std::shared_ptr<const NoteOf> noteOf_;
    std::vector<PlainMark> marks_;
    std::atomic<std::size_t> done_{0}; // marks published; past the count when the worker ended
    std::exception_ptr failure_;       // written before the worker's last publication
    std::jthread worker_;
};

// As ListBox::AddStrings with a mark for each entry, each appended entry's mark worked out by
// `plainMarkOf` on a worker thread while this thread makes the entries' texts and finds the
// widest; a marked entry gets the icon `iconOf` gives (asked once, on this thread, when first
// needed). Every call of `plainMarkOf` has returned when this returns.
int AddStringsMarkedAside(ListBox& list, std::vector<std::string>& texts,
                          const PlainMarkOf& plainMarkOf, const std::function<QIcon()>& iconOf,
                          std::vector<std::size_t>* keptFrom = nullptr);

// The marks the page gives part table file entries, in the style of `widget` (which outlives
// this): the warning icon, made once, when first needed.
class HealthMarks {
public:
    explicit HealthMarks(const QWidget& widget) : widget_(widget) {}

    // The icon of a part table entry that is not found or cannot be expanded.
    const QIcon& WarningIcon();
    // A part table file entry's mark: the warning icon unless the file is there, and the note.
    // `probe`, for a batch of entries, keeps the last entry's directory open between them.
    std::pair<QIcon, std::string> HealthMark(const std::string& text, const std::string& base,
                                             HealthProbe* probe = nullptr);

private:
    const QWidget& widget_;
    QIcon warningIcon_;
};
