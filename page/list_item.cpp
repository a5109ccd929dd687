#include "page/list_item.h"

#include "bytes/byte_scan.h"

bool IsAscii(std::string_view text) {
    return bytes::AllAscii(text);
}

namespace {

// What an entry's tool tip and description tell: the text it stands for, then its note.
std::string Told(const std::string& written, const std::string& note) {
    if (written.empty() || note.empty())
        return written.empty() ? note : written;
    return written + '\n' + note;
}
QString NoteToolTip(const std::string& told) {
    return ToolTipMarkup(ToolTipText(told, kNoteLineMost));
}
QString NoteDescription(const std::string& told) {
    return QString::fromStdString(ShortenedLines(told));
}

} // namespace

std::string WrittenAs(const std::string& stored) {
    return "Written as " + stored;
}

QString Shown(const std::string& text, bool* plain) {
    if (plain != nullptr)
        *plain = false;
    if (text.size() > kShownMost) {
        const std::string shown = Shortened(text);
        return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    }
    // ASCII decodes alike as UTF-8 and as Latin-1, and the Latin-1 widening is the cheaper.
    const auto size = static_cast<qsizetype>(text.size());
    if (IsAscii(text)) {
        if (plain != nullptr)
            *plain = true;
        return QString::fromLatin1(text.data(), size);
    }
    return QString::fromUtf8(text.data(), size);
}

// ASCII, the usual entry, is narrowed straight into the result: the general conversion goes
// through a QByteArray, one more allocation and copy per entry read.
std::string Utf8Of(const QString& shown) {
    const auto* units = shown.utf16();
    const auto size = static_cast<std::size_t>(shown.size());
    unsigned all = 0;
    for (std::size_t i = 0; i < size; ++i)
        all |= units[i];
    if (all >= 0x80u)
        return shown.toStdString();
    std::string text(size, '\0');
    // Through a plain pointer, so that the compiler turns both loops into vector steps.
    char* out = text.data();
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(units[i]);
    return text;
}

QVariant MarkedItem::data(int role) const {
    switch (role) {
    case Qt::DecorationRole:
        if (!icon_.isNull())
            return icon_;
        break;
    case Qt::ToolTipRole:
        if (HasNote() || !written_.empty())
            return NoteToolTip(Told(written_, Note()));
        break;
    case Qt::AccessibleDescriptionRole:
        if (HasNote() || !written_.empty())
            return NoteDescription(Told(written_, Note()));
        break;
    default:
        break;
    }
    return QListWidgetItem::data(role);
}

std::string MarkedItem::Note() const {
    if (!noteOf_ || !note_.empty())
        return note_;
    const QVariant bytes = QListWidgetItem::data(kBytesRole);
    return (*noteOf_)(bytes.isValid() ? bytes.toByteArray().toStdString() : Utf8Of(text()));
}

void Describe(QListWidgetItem& item, const std::string& written, const std::string& note) {
    const std::string told = Told(written, note);
    item.setData(Qt::AccessibleDescriptionRole,
                 told.empty() ? QVariant() : QVariant(NoteDescription(told)));
}
