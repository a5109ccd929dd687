#pragma once

#include "page/entry_health.h"
#include "page/tool_tip.h"

#include <QIcon>
#include <QListWidgetItem>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// What a list box entry is made of: byte strings shown through QString, and an item kind for
// marked entries that makes their tool tips only when asked.

// Entries are byte strings; only their display goes through QString. The bytes are kept in the
// item where the display would not give them back (not UTF-8), so that a commit writes what was
// read.
inline constexpr int kBytesRole = Qt::UserRole;
// The plain note of an entry marked after it joined the list.
inline constexpr int kNoteRole = Qt::UserRole + 1;

// A tool tip shows this many bytes of an entry (20 lines of ASCII) and of each line of its notes
// (6 lines).
inline constexpr std::size_t kToolTipMost = 20 * kToolTipLine;
inline constexpr std::size_t kNoteLineMost = 6 * kToolTipLine;

bool IsAscii(std::string_view text);
// `text` as the list shows it: decoded as UTF-8, shortened past kShownMost bytes. `plain`, when
// given, tells whether the display gives the text back byte for byte as ASCII, so that its item
// need keep no bytes: known here, it spares reading the text again.
QString Shown(const std::string& text, bool* plain = nullptr);
// `shown` as UTF-8.
std::string Utf8Of(const QString& shown);
// The line of an entry's tool tip and description that tells the text it stands for.
std::string WrittenAs(const std::string& stored);

// Gives a plain item the description of its note and of the text it stands for; the list's
// delegate makes its tool tip from that when one is asked for.
void Describe(QListWidgetItem& item, const std::string& written, const std::string& note);

// An entry with a mark. Its tool tip and description are made from the plain note only when a
// view asks for them, so loading many marked entries costs one stored text each.
class MarkedItem final : public QListWidgetItem {
public:
    MarkedItem(const QString& text, const QIcon& icon, std::string note)
        : QListWidgetItem(text, nullptr, UserType), icon_(icon), note_(std::move(note)) {}

    QVariant data(int role) const override;
    QListWidgetItem* clone() const override { return new MarkedItem(*this); }

    // A note left to `noteOf` is made from the entry's bytes each time it is asked for.
    std::string Note() const;
    void SetNote(std::string note) {
        note_ = std::move(note);
        noteOf_.reset();
    }
    void SetNoteOf(std::shared_ptr<const NoteOf> noteOf) { noteOf_ = std::move(noteOf); }
    void SetWritten(std::string written) { written_ = std::move(written); }

private:
    bool HasNote() const { return !note_.empty() || noteOf_ != nullptr; }

    QIcon icon_;
    std::string note_;
    std::shared_ptr<const NoteOf> noteOf_; // null, or what makes the note
    std::string written_;                  // the line telling the text the entry stands for
};
