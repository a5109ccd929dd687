#include "page/list_box.h"

#include "bytes/byte_scan.h"
#include "bytes/lent_texts.h"
#include "page/current_while_focused.h"
#include "page/entry_health.h"
#include "page/list_item.h"
#include "page/template_dialog.h"
#include "page/text_width_model.h"
#include "page/tool_tip.h"
#include "store/text.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cassert>
#include <deque>

// Makes every row at least as wide as the extent, so the view's scrollable width is the extent,
// as a list box's horizontal extent is.
class ExtentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::max(size.width(), minWidth));
        return size;
    }
    // An entry wider than the list shows its whole text in its tool tip, followed by its note;
    // a plain entry with a note (its description) shows the note.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip ||
            !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString note = index.data(Qt::AccessibleDescriptionRole).toString();
        QString tip;
        if (QStyledItemDelegate::sizeHint(option, index).width() > view->viewport()->width()) {
            tip = EntryToolTip(index);
            if (!note.isEmpty())
                tip += QLatin1Char('\n') + NoteToolTipText(note);
        } else if (!note.isEmpty() && !index.data(Qt::ToolTipRole).isValid()) {
            tip = NoteToolTipText(note);
        } else {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QToolTip::showText(event->globalPos(), ToolTipMarkup(tip), view->viewport(), option.rect);
        return true;
    }
    // The whole text of the entry, and its note, as a tool tip can show them.
    static QString EntryToolTip(const QModelIndex& index);
    static QString NoteToolTipText(const QString& note);
    // Entries without an icon keep the icon's space, so that the texts of a list whose entries
    // may be marked stay in one column.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (iconSpace.isValid() && !(option->features & QStyleOptionViewItem::HasDecoration)) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = iconSpace;
        }
    }
    // The view lays every row out again when a size hint changes, so a run of widenings (an add
    // of thousands of paths) announces the new width once, when control returns to the event
    // loop, and an unchanged width not at all.
    void SetMinWidth(int width) {
        if (width == minWidth)
            return;
        minWidth = width;
        if (relayoutPending_)
            return;
        relayoutPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                relayoutPending_ = false;
                auto* view = qobject_cast<QAbstractItemView*>(parent());
                QAbstractItemModel* model = view != nullptr ? view->model() : nullptr;
                if (model != nullptr && model->rowCount() > 0)
                    emit sizeHintChanged(model->index(0, 0));
            },
            Qt::QueuedConnection);
    }

    int minWidth = 0;
    QSize iconSpace;

private:
    bool relayoutPending_ = false;
};

namespace {

// The texts as the list shows them, for their widths: `texts` itself unless some are shortened,
// which then are kept in `shortened`.
const ListBox::Lent& ShownTexts(const ListBox::Lent& texts, ListBox::Lent& shown,
                                std::deque<std::string>& shortened) {
    if (std::none_of(texts.begin(), texts.end(),
                     [](const std::string* text) { return text->size() > kShownMost; }))
        return texts;
    shown.reserve(texts.size());
    for (const std::string* text : texts)
        shown.push_back(text->size() > kShownMost ? &shortened.emplace_back(Shortened(*text))
                                                  : text);
    return shown;
}

int WidestShown(const QFont& font, const ListBox::Lent& texts) {
    ListBox::Lent shown;
    std::deque<std::string> shortened;
    return WidestTextWidth(font, ShownTexts(texts, shown, shortened));
}

} // namespace

QString ExtentDelegate::EntryToolTip(const QModelIndex& index) {
    // A shortened entry keeps its whole text as bytes.
    const QVariant bytes = index.data(kBytesRole);
    if (bytes.isValid()) {
        const QByteArray whole = bytes.toByteArray();
        return ToolTipText(
            std::string_view(whole.constData(), static_cast<std::size_t>(whole.size())),
            kToolTipMost, true);
    }
    const QString shown = index.data(Qt::DisplayRole).toString();
    if (shown.size() <= kToolTipLine && !shown.contains(QLatin1Char('\n')))
        return shown;
    return ToolTipText(shown.toStdString(), kToolTipMost, true);
}

QString ExtentDelegate::NoteToolTipText(const QString& note) {
    if (note.size() <= kToolTipLine && !note.contains(QLatin1Char('\n')))
        return note;
    return ToolTipText(note.toStdString(), kNoteLineMost);
}

std::string ListBox::ItemText(const QListWidgetItem& item) const {
    // Most lists keep no bytes at all; then the role need not be asked for.
    if (keptBytes_ > 0) {
        const QVariant bytes = item.data(kBytesRole);
        if (bytes.isValid())
            return bytes.toByteArray().toStdString();
    }
    return Utf8Of(item.text());
}

void ListBox::KeepBytes(QListWidgetItem& item, const std::string& text, const QString& shown) {
    const bool shortened = text.size() > kShownMost;
    if (!shortened && IsAscii(text))
        return;
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    if (shortened || shown.toUtf8() != bytes) {
        item.setData(kBytesRole, bytes);
        ++keptBytes_;
    }
}

ListBox::ListBox() = default;
ListBox::~ListBox() = default;

void ListBox::Exchange(DataExchange& dx, int controlId) {
    QListWidget* widget = widget_.data();
    dx.Control(controlId, widget);
    if (widget != nullptr)
        Attach(widget);
}

void ListBox::Attach(QListWidget* widget) {
    if (widget == widget_.data())
        return;
    widget_ = widget;
    items_.clear();
    stored_.clear();
    // The widget's own items may keep bytes: ask each of them.
    keptBytes_ = widget != nullptr && widget->count() > 0 ? 1 : 0;
    delegate_ = nullptr;
    if (widget == nullptr)
        return;
    for (int i = 0; i < widget->count(); ++i)
        items_.emplace(KeyHash(GetText(i)), widget->item(i));
    delegate_ = new ExtentDelegate(widget);
    widget->setItemDelegate(delegate_);
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->setSortingEnabled(false);
    // Every row is one line in one font, as wide as the extent: the view measures one row
    // instead of all of them on each layout.
    widget->setUniformItemSizes(true);
    KeepCurrentWhileFocused(widget);
}

QListWidget* ListBox::Widget() const {
    return widget_.data();
}

void ListBox::ResetContent() {
    items_.clear();
    stored_.clear();
    keptBytes_ = 0;
    if (widget_)
        widget_->clear();
}

std::uint64_t ListBox::KeyHash(std::string_view text) const {
    if (form_ == nullptr)
        return HashNoCase(text);
    form_(text, key_);
    return HashNoCase(key_);
}

void ListBox::SetKeyForm(KeyForm form) {
    if (form == form_)
        return;
    form_ = form;
    items_.clear();
    if (!widget_)
        return;
    for (int i = 0; i < widget_->count(); ++i)
        items_.emplace(KeyHash(GetText(i)), widget_->item(i));
}

int ListBox::FindKey(const std::string& text, int except, std::uint64_t* keyHash) const {
    if (!widget_)
        return -1;
    const std::uint64_t hash = KeyHash(text);
    if (keyHash != nullptr)
        *keyHash = hash;
    // KeyHash left the key of `text` in key_; an entry's key goes to entryKey_.
    const std::string& key = form_ != nullptr ? key_ : text;
    int first = -1;
    for (std::size_t at = items_.First(hash); at != items_.kEnd; at = items_.Next(hash, at)) {
        QListWidgetItem* item = items_.At(at);
        const std::string entry = ItemText(*item);
        if (form_ != nullptr)
            form_(entry, entryKey_);
        if (!EqualsNoCase(form_ != nullptr ? entryKey_ : entry, key))
            continue;
        const int row = widget_->row(item);
        if (row != except && (first < 0 || row < first))
            first = row;
    }
    return first;
}

QListWidgetItem* ListBox::Listed(std::uint64_t hash, const std::string& text) const {
    // The items belong to the widget: once it is gone, nothing is listed.
    if (!widget_)
        return nullptr;
    for (std::size_t at = items_.First(hash); at != items_.kEnd; at = items_.Next(hash, at))
        if (EqualsNoCase(ItemText(*items_.At(at)), text))
            return items_.At(at);
    return nullptr;
}

bool ListBox::Contains(const std::string& text) const {
    return Listed(KeyHash(text), text) != nullptr;
}

int ListBox::AddString(const std::string& text, const QIcon& icon, std::string note) {
    if (!widget_)
        return -1;
    // The item is complete before it joins the list, so the view sees one insertion.
    const QString shown = Shown(text);
    QListWidgetItem* item = icon.isNull() && note.empty()
                                ? new QListWidgetItem(shown)
                                : new MarkedItem(shown, icon, std::move(note));
    KeepBytes(*item, text, shown);
    widget_->addItem(item);
    items_.emplace(KeyHash(text), item);
    return widget_->count() - 1;
}

ListBox::Lent LendAll(const std::vector<std::string>& texts) {
    ListBox::Lent lent;
    lent.reserve(texts.size());
    for (const std::string& text : texts)
        lent.push_back(&text);
    return lent;
}

void KeepOnly(std::vector<std::string>& texts, const std::vector<std::size_t>& kept) {
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (kept[k] != k)
            texts[k] = std::move(texts[kept[k]]);
    texts.resize(kept.size());
}

void ListBox::KeepNew(Lent& texts, std::vector<std::uint64_t>& hashes,
                      std::vector<std::size_t>* keptFrom, Written* written, Waiting& waiting,
                      bool knownNew, const std::vector<std::uint64_t>* knownHashes) {
    waiting.clear();
    if (knownNew) {
        if (knownHashes != nullptr && knownHashes->size() == texts.size()) {
            hashes = *knownHashes;
        } else {
            const bytes::LentTexts lent(texts);
            hashes.resize(texts.size());
            for (std::size_t i = 0; i < texts.size(); ++i) {
                lent.AskAhead(i);
                hashes[i] = KeyHash(*texts[i]);
            }
        }
        if (keptFrom != nullptr)
            for (std::size_t i = 0; i < texts.size(); ++i)
                keptFrom->push_back(i);
        items_.reserve(items_.size() + texts.size());
        return;
    }
    // A text stays when it repeats neither an earlier one nor an entry. Texts equal but for case
    // have keys equal but for case, so the one hash the entries are kept under finds both kinds
    // of repeat: the texts kept so far wait in an index of their own under it, each by its place
    // among the kept (one pass, one hash per text).
    waiting.reserve(texts.size());
    // The hashes first, then the places, each pass asking ahead for what it reads next.
    const bytes::LentTexts lent(texts);
    hashes.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        lent.AskAhead(i);
        hashes[i] = KeyHash(*texts[i]);
    }
    constexpr std::size_t kAhead = bytes::LentTexts::kAhead;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i + kAhead < texts.size())
            waiting.AskFor(hashes[i + kAhead]);
        const std::string* text = texts[i];
        const std::uint64_t hash = hashes[i];
        if (!items_.empty() && Listed(hash, *text) != nullptr)
            continue;
        // Its place among the kept holds it before the index points there; a repeat's place is
        // taken by the next text kept.
        texts[kept] = text;
        if (waiting.EmplaceUnless(hash, &texts[kept], [text](const std::string* earlier) {
                return EqualsNoCase(*earlier, *text);
            }) != nullptr)
            continue;
        hashes[kept] = hash;
        if (written != nullptr)
            (*written)[kept] = (*written)[i];
        if (keptFrom != nullptr)
            keptFrom->push_back(i);
        ++kept;
    }
    texts.resize(kept);
    hashes.resize(kept);
    if (written != nullptr)
        written->resize(kept);
    // Into an empty list, the index of the kept texts is the item table to be: its places are
    // filled with the items once they are in, with no second walk of scattered places.
    if (items_.empty())
        return;
    waiting.clear();
    // Room for every text at once: growing the table step by step rehashes it each time.
    items_.reserve(items_.size() + kept);
}

namespace {

// Calls `settle` on the way out of a batch (a no-op once it was called), so that a batch that
// ends by an exception still has every item it put in listed.
template <class Then> class SettleOnExit {
public:
    explicit SettleOnExit(Then settle) : settle_(std::move(settle)) {}
    SettleOnExit(const SettleOnExit&) = delete;
    SettleOnExit& operator=(const SettleOnExit&) = delete;
    ~SettleOnExit() {
        // Unwinding already: a second failure leaves the table without the batch.
        try {
            settle_();
        } catch (...) { // NOLINT(bugprone-empty-catch)
        }
    }

private:
    Then settle_;
};

} // namespace

void ListBox::Settle(Waiting& waiting, const Lent& texts, int first,
                     const std::vector<std::uint64_t>& hashes) {
    if (waiting.empty())
        return;
    const auto joined = static_cast<std::size_t>(widget_ ? widget_->count() - first : 0);
    if (items_.empty() && joined == hashes.size()) {
        const std::string* const* base = texts.data();
        items_.Adopt(waiting, [this, base, first](const std::string* const* place) {
            return widget_->item(first + static_cast<int>(place - base));
        });
    } else {
        items_.reserve(items_.size() + joined);
        for (std::size_t k = 0; k < joined; ++k)
            items_.emplace(hashes[k], widget_->item(first + static_cast<int>(k)));
    }
    waiting.clear();
}

MarkedItem* ListBox::AppendMarked(const std::string& text, const QString& shown, bool plain,
                                  const QIcon& icon, std::string note, std::uint64_t hash,
                                  const std::string* written, bool settleLater) {
    auto* item = new MarkedItem(shown, icon, std::move(note));
    if (written != nullptr) {
        item->SetWritten(WrittenAs(*written));
        stored_[item] = StoredText{*written, text};
    }
    if (!plain)
        KeepBytes(*item, text, shown);
    widget_->addItem(item);
    if (!settleLater)
        items_.emplace(hash, item);
    return item;
}

int ListBox::AddStrings(std::vector<std::string>& texts, const MarkOf& markOf,
                        std::vector<std::size_t>* keptFrom) {
    Lent lent = LendAll(texts);
    std::vector<std::size_t> own;
    std::vector<std::size_t>& from = keptFrom != nullptr ? *keptFrom : own;
    const int widest = AddStrings(lent, markOf, &from);
    KeepOnly(texts, from);
    return widest;
}

int ListBox::AddStrings(Lent& texts, const MarkOf& markOf, std::vector<std::size_t>* keptFrom,
                        const Written* writtenAs) {
    return Append(texts, markOf, keptFrom, writtenAs, false);
}

int ListBox::AddNewStrings(std::vector<std::string>& texts, const MarkOf& markOf,
                           const std::vector<std::uint64_t>* keyHashes) {
    Lent lent = LendAll(texts);
    return Append(lent, markOf, nullptr, nullptr, true, keyHashes);
}

int ListBox::Append(Lent& texts, const MarkOf& markOf, std::vector<std::size_t>* keptFrom,
                    const Written* writtenAs, bool knownNew,
                    const std::vector<std::uint64_t>* knownHashes) {
    if (keptFrom != nullptr)
        keptFrom->clear();
    if (!widget_) {
        texts.clear();
        return 0;
    }
    std::vector<std::uint64_t> hashes;
    Written written;
    if (writtenAs != nullptr)
        written = *writtenAs;
    Waiting waiting;
    KeepNew(texts, hashes, keptFrom, writtenAs != nullptr ? &written : nullptr, waiting, knownNew,
            knownHashes);
    const std::size_t kept = texts.size();
    const int first = widget_->count();
    const bool settleLater = !waiting.empty();
    const SettleOnExit settling([&] { Settle(waiting, texts, first, hashes); });
    // Runs of unmarked entries go in with one insertion each: the view takes their rows in one
    // go instead of one by one. A marked entry goes in as its own item, which keeps its note once.
    QStringList run;
    if (!markOf)
        run.reserve(static_cast<qsizetype>(kept));
    std::vector<char> plain(kept);
    const bytes::LentTexts lent(texts);
    for (std::size_t i = 0; i < kept; ++i) {
        lent.AskAhead(i);
        const std::string& text = *texts[i];
        bool ascii = false;
        QString shown = Shown(text, &ascii);
        plain[i] = ascii ? 1 : 0;
        // An entry that stands for another text goes in as its own item too, which tells that
        // text only when asked.
        const std::string* stored = written.empty() ? nullptr : written[i];
        if (markOf || stored != nullptr) {
            auto [icon, note] = markOf ? markOf(text) : std::pair<QIcon, std::string>();
            if (!icon.isNull() || !note.empty() || stored != nullptr) {
                AppendRun(run, i - static_cast<std::size_t>(run.size()), texts, hashes, plain,
                          settleLater);
                AppendMarked(text, shown, ascii, icon, std::move(note), hashes[i], stored,
                             settleLater);
                continue;
            }
        }
        run.push_back(std::move(shown));
    }
    AppendRun(run, kept - static_cast<std::size_t>(run.size()), texts, hashes, plain, settleLater);
    Settle(waiting, texts, first, hashes);
    return WidestShown(widget_->font(), texts);
}

void ListBox::AppendRun(QStringList& run, std::size_t begin, const Lent& texts,
                        const std::vector<std::uint64_t>& hashes, const std::vector<char>& plain,
                        bool settleLater) {
    if (run.isEmpty())
        return;
    const int first = widget_->count();
    widget_->addItems(run);
    for (qsizetype k = 0; k < run.size(); ++k) {
        const std::size_t i = begin + static_cast<std::size_t>(k);
        if (plain[i] != 0 && settleLater)
            continue;
        QListWidgetItem* item = widget_->item(first + static_cast<int>(k));
        if (plain[i] == 0)
            KeepBytes(*item, *texts[i], run[k]);
        if (!settleLater)
            items_.emplace(hashes[i], item);
    }
    run.clear();
}

ListBox::NewEntries ListBox::NotListed(Lent texts, std::vector<std::size_t>* keptFrom,
                                       const Written* writtenAs) {
    if (keptFrom != nullptr)
        keptFrom->clear();
    NewEntries entries;
    if (!widget_)
        return entries;
    entries.texts = std::move(texts);
    if (writtenAs != nullptr)
        entries.written = *writtenAs;
    KeepNew(entries.texts, entries.hashes, keptFrom,
            writtenAs != nullptr ? &entries.written : nullptr, entries.waiting);
    return entries;
}

int ListBox::AddNew(NewEntries& entries, MarksAside& marks, const std::function<QIcon()>& iconOf) {
    const Lent& texts = entries.texts;
    const std::size_t kept = texts.size();
    assert(marks.size() == kept);
    if (!widget_ || kept == 0) {
        entries.waiting.clear();
        marks.Finish();
        return 0;
    }
    // Work that needs no mark, done while the marks are worked out. A failure here leaves the
    // join to the batch's owner.
    const int widest = WidestShown(widget_->font(), texts);
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(kept));
    std::vector<char> plain(kept);
    const bytes::LentTexts lent(texts);
    for (std::size_t i = 0; i < kept; ++i) {
        lent.AskAhead(i);
        bool ascii = false;
        shown.push_back(Shown(*texts[i], &ascii));
        plain[i] = ascii ? 1 : 0;
    }
    QIcon icon;
    bool iconAsked = false;
    QStringList run;
    std::size_t runBegin = 0;
    const int first = widget_->count();
    const bool settleLater = !entries.waiting.empty();
    const SettleOnExit settling([&] { Settle(entries.waiting, texts, first, entries.hashes); });
    for (std::size_t i = 0; i < kept; ++i) {
        // Rather than wait with entries in hand, put them in: the view takes them while the
        // worker goes on.
        if (!marks.Published(i))
            AppendRun(run, runBegin, texts, entries.hashes, plain, settleLater);
        PlainMark* mark = marks.Wait(i);
        if (mark == nullptr)
            break;
        const std::string* writtenAs = entries.written.empty() ? nullptr : entries.written[i];
        if (!mark->icon && mark->note.empty() && !mark->noteLater && writtenAs == nullptr) {
            if (run.isEmpty())
                runBegin = i;
            run.push_back(std::move(shown[static_cast<qsizetype>(i)]));
            continue;
        }
        AppendRun(run, runBegin, texts, entries.hashes, plain, settleLater);
        if (mark->icon && !iconAsked) {
            icon = iconOf ? iconOf() : QIcon();
            iconAsked = true;
        }
        MarkedItem* item = AppendMarked(*texts[i], shown[static_cast<qsizetype>(i)], plain[i] != 0,
                                        mark->icon ? icon : QIcon(), std::move(mark->note),
                                        entries.hashes[i], writtenAs, settleLater);
        if (mark->noteLater && marks.LaterNotes())
            item->SetNoteOf(marks.LaterNotes());
    }
    AppendRun(run, runBegin, texts, entries.hashes, plain, settleLater);
    Settle(entries.waiting, texts, first, entries.hashes);
    marks.Finish();
    return widest;
}

void ListBox::SetMark(int index, const QIcon& icon, const std::string& note) {
    if (!widget_ || index < 0 || index >= widget_->count())
        return;
    QListWidgetItem* item = widget_->item(index);
    if (!icon.isNull())
        item->setIcon(icon);
    if (note.empty())
        return;
    if (auto* marked = dynamic_cast<MarkedItem*>(item)) {
        marked->SetNote(note);
        return;
    }
    item->setData(kNoteRole, QByteArray(note.data(), static_cast<qsizetype>(note.size())));
    const auto stored = stored_.find(item);
    Describe(*item, stored != stored_.end() ? WrittenAs(stored->second.stored) : std::string(),
             note);
}

int ListBox::GetCount() const {
    return widget_ ? widget_->count() : 0;
}

std::string ListBox::GetText(int index) const {
    if (!widget_ || index < 0 || index >= widget_->count())
        return {};
    return ItemText(*widget_->item(index));
}

void ListBox::SetStoredText(int index, const std::string& stored) {
    if (!widget_ || index < 0 || index >= widget_->count())
        return;
    std::string shown = GetText(index);
    if (shown == stored)
        return;
    QListWidgetItem* item = widget_->item(index);
    stored_[item] = StoredText{stored, std::move(shown)};
    if (auto* marked = dynamic_cast<MarkedItem*>(item)) {
        marked->SetWritten(WrittenAs(stored));
        return;
    }
    Describe(*item, WrittenAs(stored), GetNote(index));
}

std::string ListBox::GetStoredText(int index) const {
    std::string shown = GetText(index);
    if (stored_.empty() || !widget_ || index < 0 || index >= widget_->count())
        return shown;
    const auto it = stored_.find(widget_->item(index));
    // An entry whose text changed since stands for its new text.
    if (it != stored_.end() && it->second.shown == shown)
        return it->second.stored;
    return shown;
}

void ListBox::Forget(QListWidgetItem* item) {
    stored_.erase(item);
    if (items_.Erase(KeyHash(ItemText(*item)), item))
        return;
    // Its text was changed past this box (an edit in place): the item is under its old hash.
    items_.EraseAnywhere(item);
}

int ListBox::DeleteString(int index) {
    if (!widget_ || index < 0 || index >= widget_->count())
        return -1;
    Forget(widget_->item(index));
    delete widget_->takeItem(index);
    return widget_->count();
}

bool ListBox::MoveString(int from, int to) {
    if (!widget_)
        return false;
    const int count = widget_->count();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;
    if (from == to)
        return true;
    // The same item moves, so the table of items stays as it is.
    QListWidgetItem* item = widget_->takeItem(from);
    widget_->insertItem(to, item);
    return true;
}

std::string ListBox::GetNote(int index) const {
    if (!widget_ || index < 0 || index >= widget_->count())
        return {};
    const QListWidgetItem* item = widget_->item(index);
    if (const auto* marked = dynamic_cast<const MarkedItem*>(item))
        return marked->Note();
    return item->data(kNoteRole).toByteArray().toStdString();
}

bool ListBox::HasIcon(int index) const {
    if (!widget_ || index < 0 || index >= widget_->count())
        return false;
    return !widget_->item(index)->icon().isNull();
}

int ListBox::GetCurSel() const {
    if (!widget_)
        return -1;
    const QList<QListWidgetItem*> selected = widget_->selectedItems();
    return selected.isEmpty() ? -1 : widget_->row(selected.first());
}

void ListBox::SetCurSel(int index) {
    if (!widget_)
        return;
    if (index < 0 || index >= widget_->count()) {
        widget_->clearSelection();
        widget_->setCurrentRow(-1);
        return;
    }
    widget_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    // The view scrolls to a new current entry only while it is shown; a list box scrolls always.
    widget_->scrollToItem(widget_->item(index));
}

int ListBox::FindStringExact(const std::string& text) const {
    if (!widget_ || !Contains(text))
        return -1;
    for (int i = 0; i < widget_->count(); ++i)
        if (EqualsNoCase(GetText(i), text))
            return i;
    return -1;
}

void ListBox::ReserveIconSpace() {
    if (!widget_ || delegate_ == nullptr)
        return;
    // As tall as the text, so marked entries do not make taller rows.
    const int side = QFontMetrics(widget_->font()).height();
    widget_->setIconSize(QSize(side, side));
    delegate_->iconSpace = QSize(side, side);
}

int ListBox::TextWidth(const std::string& text) const {
    if (!widget_)
        return 0;
    return QFontMetrics(widget_->font()).horizontalAdvance(Shown(text));
}

void ListBox::SetHorizontalExtent(int extent) {
    extent_ = extent;
    if (widget_ && delegate_ != nullptr)
        delegate_->SetMinWidth(extent);
}

bool ListBox::StoredTextIs(int index, std::string_view bytes) const {
    if (!widget_ || index < 0 || index >= widget_->count())
        return bytes.empty();
    const QListWidgetItem* item = widget_->item(index);
    if ((!stored_.empty() && stored_.count(item) != 0) || keptBytes_ > 0)
        return GetStoredText(index) == bytes;
    // The entry's bytes are its text's UTF-8, which for ASCII are its units one by one. The text
    // is read in place in the item's value, not copied out of it.
    const QVariant value = item->data(Qt::DisplayRole);
    if (value.metaType() != QMetaType::fromType<QString>())
        return GetStoredText(index) == bytes;
    const QString& shown = *static_cast<const QString*>(value.constData());
    // ASCII bytes are their own Latin-1, and a text beyond ASCII encodes to bytes beyond it, so
    // Qt's comparison with Latin-1 tells whether the text's UTF-8 is these bytes.
    if (IsAscii(bytes))
        return shown == QLatin1StringView(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return Utf8Of(shown) == bytes;
}
