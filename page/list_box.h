#pragma once

#include "store/case_blind_index.h"

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class DataExchange;
class ExtentDelegate;
class MarkedItem;
class MarksAside;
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
    // letter case ignored; -1 for none. `keyHash`, when given, gets the hash of that key
    // (HashNoCase of it), as the entries are kept under; unbound, it is left as it is.
    int FindKey(const std::string& text, int except = -1, std::uint64_t* keyHash = nullptr) const;

    // Removes every entry.
    void ResetContent();
    // true when an entry equals `text` without regard to ASCII letter case.
    bool Contains(const std::string& text) const;
    // Appends at the end; returns the new entry's index, -1 when unbound. With an `icon` or a
    // `note`, the entry is marked: `icon` before the text and `note` (plain text) as the entry's
    // tool tip and accessible description; an empty note gives neither.
    int AddString(const std::string& text, const QIcon& icon = QIcon(), std::string note = {});
    // The mark an entry gets: a null icon and an empty note for none.
    using MarkOf = std::function<std::pair<QIcon, std::string>(const std::string&)>;
    // Appends, in one insertion, the entries of `texts` not listed yet (ASCII letter case ignored,
    // the first of repeats kept), each marked as `markOf` tells (as AddString with an icon and a
    // note marks it); `texts` is left holding the entries appended, in order, and `keptFrom`, when
    // given, gets for each its index in `texts` as passed. Returns the width in pixels of the
    // widest one in the list's font, 0 for none.
    int AddStrings(std::vector<std::string>& texts, const MarkOf& markOf = nullptr,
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
    // As AddStrings with a mark, for texts the caller found new (FindKey): no key of one equals
    // another's or an entry's, ASCII letter case ignored. All are appended; no repeat is looked
    // for. `keyHashes`, when given, holds each text's key hash as FindKey gave it.
    int AddNewStrings(std::vector<std::string>& texts, const MarkOf& markOf,
                      const std::vector<std::uint64_t>* keyHashes = nullptr);
    // The same in two steps, so that the marks are worked out beside other work (MarksAside,
    // page/entry_health.h): NotListed leaves out the repeats (as AddStrings, against the entries
    // listed now), and AddNew puts the rest in as their marks come. The list must not change in
    // between, nor the lent texts while AddNew or the marks' worker reads them.
    // A batch's texts kept so far, by the hash of their key, each by its place in the batch.
    using Waiting = CaseBlindIndex<const std::string* const>;
    struct NewEntries {
        Lent texts;
        std::vector<std::uint64_t> hashes; // the index's hash of each
        Written written;                   // empty, or one per text
        // Into an empty list: the index the repeats were found with, to become the item table
        // once the items are in. It points into `texts`, whose buffer moves with it.
        Waiting waiting;
    };
    NewEntries NotListed(Lent texts, std::vector<std::size_t>* keptFrom = nullptr,
                         const Written* writtenAs = nullptr);
    // `marks` (as many as `entries`) gives each entry's mark as it comes; a marked entry gets the
    // icon `iconOf` gives (asked once, when first needed). Returns once `marks` is finished,
    // rethrowing its failure.
    int AddNew(NewEntries& entries, MarksAside& marks, const std::function<QIcon()>& iconOf);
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
    // The text an entry stands for and the text the entry showed when that was recorded.
    struct StoredText {
        std::string stored;
        std::string shown;
    };

    // Leaves in `texts` those that repeat neither an earlier one nor an entry, `hashes` their
    // table hashes; `keptFrom` as AddStrings tells it. While the list is empty, `waiting` is left
    // holding the index the repeats were found with, to become the item table once the batch's
    // items are in (Settle), so that the items need not go into the table one by one; else it is
    // left empty.
    // `knownNew`: every text is new (AddNewStrings), and all are kept with their hashes, taken
    // from `knownHashes` when given.
    void KeepNew(Lent& texts, std::vector<std::uint64_t>& hashes,
                 std::vector<std::size_t>* keptFrom, Written* written, Waiting& waiting,
                 bool knownNew = false, const std::vector<std::uint64_t>* knownHashes = nullptr);
    // AddStrings over lent texts; `knownNew` and `knownHashes` as KeepNew takes them.
    int Append(Lent& texts, const MarkOf& markOf, std::vector<std::size_t>* keptFrom,
               const Written* writtenAs, bool knownNew,
               const std::vector<std::uint64_t>* knownHashes = nullptr);
    // Keeps in the item table the items a batch of `texts` put in from row `first`, as many as
    // `hashes` (or fewer, when the batch failed), and empties `waiting`; nothing when it is empty.
    void Settle(Waiting& waiting, const Lent& texts, int first,
                const std::vector<std::uint64_t>& hashes);
    // Appends `run`, the shown texts of `texts` from `begin` on, in one insertion, and empties it.
    // `plain[i]` (nonzero): the shown text gives `texts[i]` back as ASCII. `settleLater`: the
    // items go into the table when the batch settles.
    void AppendRun(QStringList& run, std::size_t begin, const Lent& texts,
                   const std::vector<std::uint64_t>& hashes, const std::vector<char>& plain,
                   bool settleLater);
    // Appends an item made from `shown` with `icon` and `note` (a plain item when both are empty).
    // With `written`, the entry stands for that text. `plain`: `shown` gives `text` back as ASCII.
    // `settleLater` as AppendRun takes it.
    MarkedItem* AppendMarked(const std::string& text, const QString& shown, bool plain,
                             const QIcon& icon, std::string note, std::uint64_t hash,
                             const std::string* written, bool settleLater);
    // HashNoCase of the key of `text`, the hash the table keeps its entry under.
    std::uint64_t KeyHash(std::string_view text) const;
    QListWidgetItem* Listed(std::uint64_t hash, const std::string& text) const;
    void Forget(QListWidgetItem* item);
    // The bytes of an item's entry, as GetText gives them.
    std::string ItemText(const QListWidgetItem& item) const;
    // Keeps `text` in `item` unless `shown` encodes back to it.
    void KeepBytes(QListWidgetItem& item, const std::string& text, const QString& shown);

    QPointer<QListWidget> widget_;
    ExtentDelegate* delegate_ = nullptr;    // owned by the widget
    CaseBlindIndex<QListWidgetItem> items_; // by KeyHash of the text
    KeyForm form_ = nullptr;
    mutable std::string key_;      // KeyHash's room for a key
    mutable std::string entryKey_; // FindKey's room for an entry's key beside it
    // Only the entries that stand for another text than theirs, by item: moves keep the item,
    // and a delete through the box forgets it.
    std::unordered_map<const QListWidgetItem*, StoredText> stored_;
    // How many items keep bytes their display does not give back; while none, none is asked.
    std::size_t keptBytes_ = 0;
    int extent_ = 0;
};

// `texts` lent, for the AddStrings forms over a vector of texts of their own.
ListBox::Lent LendAll(const std::vector<std::string>& texts);
// Leaves in `texts` those at the indices `kept` names, in order (ascending indices).
void KeepOnly(std::vector<std::string>& texts, const std::vector<std::size_t>& kept);
