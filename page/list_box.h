#pragma once

#include <QIcon>
#include <QPointer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class DataExchange;
class ExtentDelegate;
class QListWidget;
class QListWidgetItem;
class QString;

// One of the page's list boxes: the entries live in the bound QListWidget (unsorted, single
// selection) as byte strings, shown decoded as UTF-8 and read back as the bytes added. An entry
// longer than kShownMost bytes (page/tool_tip.h) shows only its beginning and an ellipsis, and
// its tool tip as much of its whole text as a tool tip can show; every operation here but the
// widths works on the whole text. Beside the entries a table of the items by their case-blind
// hash, so that "is this text listed, letter case ignored?" is one hash lookup and a comparison
// with the item's own text, with no copy of any entry kept. Unbound, every operation does
// nothing and reports an empty list.
class ListBox {
public:
    ListBox();
    ~ListBox();
    ListBox(const ListBox&) = delete;
    ListBox& operator=(const ListBox&) = delete;

    // Binds the list widget of control `controlId` as a control object (no data moves).
    void Exchange(DataExchange& dx, int controlId);
    void Attach(QListWidget* widget);
    QListWidget* Widget() const;

    // Keys the entries by a form of their text besides the text itself, for FindKey (a path's
    // lexically normal form, say): `form` writes the key of a text into its second argument and
    // must give texts equal but for ASCII letter case keys equal but for case. Null: the key is
    // the text. The table is kept through every change made through the box.
    using KeyForm = void (*)(std::string_view text, std::string& key);
    void SetKeyForm(KeyForm form);
    // The index of the first entry other than `except` whose key equals the key of `text`, ASCII
    // letter case ignored; -1 for none.
    int FindKey(const std::string& text, int except = -1) const;

    // Removes every entry.
    void ResetContent();
    // true when an entry equals `text` without regard to ASCII letter case.
    bool Contains(const std::string& text) const;
    // Appends at the end; returns the new entry's index, -1 when unbound.
    int AddString(const std::string& text);
    // Appends with a mark: `icon` before the text and `note` (plain text) as the entry's tool
    // tip and accessible description; an empty note gives neither.
    int AddString(const std::string& text, const QIcon& icon, std::string note);
    // Appends, in one insertion, the entries of `texts` not listed yet (ASCII letter case ignored,
    // the first of repeats kept); `texts` is left holding the entries appended, in order. Returns
    // the width in pixels of the widest one in the list's font, 0 for none.
    int AddStrings(std::vector<std::string>& texts);
    // The mark an entry gets: a null icon and an empty note for none.
    using MarkOf = std::function<std::pair<QIcon, std::string>(const std::string&)>;
    // As above, each appended entry marked as `markOf` tells (as AddString with an icon and a
    // note marks it) in the same insertion; `keptFrom`, when given, gets for each entry appended
    // its index in `texts` as passed.
    int AddStrings(std::vector<std::string>& texts, const MarkOf& markOf,
                   std::vector<std::size_t>* keptFrom = nullptr);
    // Texts lent by their owner (the store, say), who keeps each one alive and unchanged for as
    // long as the call (or the batch below) reads it: nothing is copied but into the entries.
    using Lent = std::vector<const std::string*>;
    // For lent texts, by their index as passed: the text each stands for, as SetStoredText
    // records it (a text other than the entry's own), or null; lent alike.
    using Written = std::vector<const std::string*>;
    // As above over lent texts; `texts` is left holding the entries appended. With `writtenAs`
    // (as many as `texts`), each entry appended stands for its text there, recorded as it joins
    // the list.
    int AddStrings(Lent& texts, const MarkOf& markOf, std::vector<std::size_t>* keptFrom = nullptr,
                   const Written* writtenAs = nullptr);
    // A mark worked out without the toolkit: whether the entry gets the batch's icon, and its
    // note (plain text; empty for none).
    struct PlainMark {
        bool icon = false;
        std::string note;
    };
    using PlainMarkOf = std::function<PlainMark(const std::string&)>;
    // As AddStrings with a MarkOf, each appended entry's mark worked out by `plainMarkOf` on a
    // worker thread while this thread makes the entries' texts and finds the widest; a marked
    // entry gets the icon `iconOf` gives (asked once, on this thread, when first needed).
    // `plainMarkOf` must be safe to run beside this thread's work; it is called once per entry
    // appended, in order, and every call has returned when this returns.
    int AddStringsMarkedAside(std::vector<std::string>& texts, const PlainMarkOf& plainMarkOf,
                              const std::function<QIcon()>& iconOf,
                              std::vector<std::size_t>* keptFrom = nullptr);
    // The same in two steps, so that the marks are worked out beside other work too:
    // StartMarksAside leaves out the repeats (as AddStrings, against the entries listed now) and
    // starts the worker on the rest; AddStringsMarkedAside(aside, ...) puts them in. The list must
    // not change in between, nor the lent texts before the batch is destroyed. Destroying the
    // batch joins the worker, whether or not it was put in.
    class MarksAside;
    std::unique_ptr<MarksAside> StartMarksAside(Lent texts, PlainMarkOf plainMarkOf,
                                                std::vector<std::size_t>* keptFrom = nullptr,
                                                const Written* writtenAs = nullptr);
    int AddStringsMarkedAside(MarksAside& aside, const std::function<QIcon()>& iconOf);
    // Gives the entry at `index` the mark that AddString with an icon and a note gives.
    void SetMark(int index, const QIcon& icon, const std::string& note);
    int GetCount() const;
    // The entry at `index`, byte for byte as added; empty for an index outside the list.
    std::string GetText(int index) const;
    // Records that the entry at `index` stands for `stored`, the text it was read from (before
    // expansion, say), and begins the entry's tool tip and description with "Written as " and
    // that text; nothing when the two are equal or for a bad index.
    void SetStoredText(int index, const std::string& stored);
    // The text the entry at `index` stands for: the stored text while the entry still shows the
    // text it had when that was recorded (moves keep it), else its text as GetText gives it.
    std::string GetStoredText(int index) const;
    // Deletes the entry at `index`; returns the number of entries left, -1 for a bad index.
    int DeleteString(int index);
    // Moves the entry at `from` (text, mark and all) to index `to`; the entries between shift by
    // one. false, nothing moved, when either index is outside the list.
    bool MoveString(int from, int to);
    // The note set with the entry; empty for none or a bad index.
    std::string GetNote(int index) const;
    // true when the entry was appended with an icon.
    bool HasIcon(int index) const;
    // The index of the first entry equal to `text` without regard to ASCII letter case; -1 for
    // none.
    int FindStringExact(const std::string& text) const;
    // The selected index, -1 for none.
    int GetCurSel() const;
    // Selects `index`, makes it the current entry and scrolls it into view; -1 (or any index
    // outside the list) selects nothing.
    void SetCurSel(int index);

    // Icons as tall as the text, and their space kept before every entry, marked or not.
    void ReserveIconSpace();

    // Width in pixels of `text` drawn in the list's current font, shortened as the list shows it
    // (the widths AddStrings gives are these, without laying out every entry).
    int TextWidth(const std::string& text) const;
    // The horizontal scroll extent: the width of the scrollable content in pixels. The view
    // takes a changed extent when control returns to the event loop.
    void SetHorizontalExtent(int extent);
    int GetHorizontalExtent() const { return extent_; }

    // Whether GetStoredText(index) would give exactly `bytes`, without making that text for the
    // usual ASCII entry.
    bool StoredTextIs(int index, std::string_view bytes) const;

private:
    // The items by a hash of their key, several under one hash if need be: an open table
    // (linear probing, at most three quarters full) of hash and item side by side, so that
    // keeping an entry costs no allocation of its own and a lookup reads one run of places.
    class ItemTable {
    public:
        static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
        bool empty() const { return size_ == 0; }
        std::size_t size() const { return size_; }
        void clear();
        // Room for `count` items without growing.
        void reserve(std::size_t count);
        void emplace(std::uint64_t hash, QListWidgetItem* item);
        // The places of the items kept under `hash`: First, then Next until kEnd.
        std::size_t First(std::uint64_t hash) const;
        std::size_t Next(std::uint64_t hash, std::size_t at) const;
        QListWidgetItem* At(std::size_t at) const { return slots_[at].item; }
        // Removes `item` kept under `hash`; false when it is not there.
        bool Erase(std::uint64_t hash, const QListWidgetItem* item);
        // Removes `item` under whatever hash it is kept; false when it is not there.
        bool EraseAnywhere(const QListWidgetItem* item);

    private:
        struct Slot {
            std::uint64_t hash = 0;
            QListWidgetItem* item = nullptr; // null: an empty place
        };
        std::size_t Probe(std::uint64_t hash, std::size_t at) const;
        void Rehash(std::size_t capacity);
        void EraseAt(std::size_t at);

        std::vector<Slot> slots_; // none, or a power of two
        std::size_t size_ = 0;
    };

    // The text an entry stands for and the text the entry showed when that was recorded.
    struct StoredText {
        std::string stored;
        std::string shown;
    };

    // Leaves in `texts` those that repeat neither an earlier one nor an entry, `hashes` their
    // table hashes; `keptFrom` as AddStrings tells it.
    void KeepNew(Lent& texts, std::vector<std::uint64_t>& hashes,
                 std::vector<std::size_t>* keptFrom, Written* written = nullptr);
    // Appends an item made from `shown` with `icon` and `note` (a plain item when both are empty).
    // With `written`, the entry stands for that text.
    void AppendMarked(const std::string& text, const QString& shown, const QIcon& icon,
                      std::string note, std::uint64_t hash, const std::string* written = nullptr);
    // HashNoCase of the key of `text`, the hash the table keeps its entry under.
    std::uint64_t KeyHash(std::string_view text) const;
    QListWidgetItem* Listed(std::uint64_t hash, const std::string& text) const;
    void Forget(QListWidgetItem* item);
    // The bytes of an item's entry, as GetText gives them.
    std::string ItemText(const QListWidgetItem& item) const;
    // Keeps `text` in `item` unless `shown` encodes back to it.
    void KeepBytes(QListWidgetItem& item, const std::string& text, const QString& shown);

    QPointer<QListWidget> widget_;
    ExtentDelegate* delegate_ = nullptr; // owned by the widget
    ItemTable items_;                    // by KeyHash of the text
    KeyForm form_ = nullptr;
    mutable std::string key_; // KeyHash's room for a key
    // Only the entries that stand for another text than theirs, by item: moves keep the item,
    // and a delete through the box forgets it.
    std::unordered_map<const QListWidgetItem*, StoredText> stored_;
    // How many items keep bytes their display does not give back; while none, none is asked.
    std::size_t keptBytes_ = 0;
    int extent_ = 0;
};

// A batch of entries whose marks a worker thread works out (ListBox::StartMarksAside), to be put
// in once. The worker only reads `texts_` (and the texts they lend) and uses `plainMarkOf_`, and
// writes `marks_` ahead of `done_`; the list's thread reads a mark only below `done_` and changes
// `texts_` only after the join. The thread is the last member, so it is joined before the rest is
// destroyed.
class ListBox::MarksAside {
public:
    MarksAside(const MarksAside&) = delete;
    MarksAside& operator=(const MarksAside&) = delete;
    ~MarksAside() = default;

private:
    friend class ListBox;
    MarksAside(Lent texts, std::vector<std::uint64_t> hashes, PlainMarkOf plainMarkOf,
               Written written);
    void Work();
    // Waits until the marks of the first `count` entries, or the worker's end, are published.
    void WaitFor(std::size_t count) const;

    Lent texts_;
    std::vector<std::uint64_t> hashes_;
    Written written_; // empty, or one per text
    PlainMarkOf plainMarkOf_;
    std::vector<PlainMark> marks_;
    std::atomic<std::size_t> done_{0}; // marks published; past the count when the worker ended
    std::exception_ptr failure_;       // written before the worker's last publication
    std::jthread worker_;
};
