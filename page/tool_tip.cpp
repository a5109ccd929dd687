#include "page/tool_tip.h"

namespace {

// A line may break after this many characters of a run that has no other place to break.
constexpr int kLongestRun = 30;

// `plain` with a zero-width space after each path separator and within long runs, so that a
// long path or name wraps like words do.
QString WithBreaks(const QString& plain) {
    constexpr QChar kBreak(0x200B);
    QString text;
    text.reserve(plain.size() + plain.size() / 8);
    int run = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        text += c;
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        const bool last = i + 1 == plain.size();
        const bool pairStarts = c.isHighSurrogate();
        if (!last && !pairStarts &&
            (c == QLatin1Char('/') || c == QLatin1Char('\\') || run >= kLongestRun)) {
            text += kBreak;
            run = 0;
        }
    }
    return text;
}

} // namespace

QString ToolTipMarkup(const QString& plain) {
    if (plain.isEmpty())
        return {};
    QString escaped = WithBreaks(plain).toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // Spaces kept as they are, lines wrapped to the tip's width, which the toolkit keeps on the
    // screen.
    return QLatin1String("<p style=\"white-space:pre-wrap\">") + escaped + QLatin1String("</p>");
}

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool Continues(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many of the first `most` bytes of `text` (longer than that) to keep: back to where a
// character starts, but no further than a character's longest form, so bytes that are no UTF-8
// are cut anywhere.
std::size_t CutAt(std::string_view text, std::size_t most) {
    std::size_t cut = most;
    while (cut > 0 && most - cut < 3 && Continues(text[cut]))
        --cut;
    return Continues(text[cut]) ? most : cut;
}

} // namespace

std::string Shortened(std::string_view text, std::size_t most) {
    if (text.size() <= most)
        return std::string(text);
    std::string shown(text.substr(0, CutAt(text, most)));
    shown += kEllipsis;
    return shown;
}

std::string ShortenedLines(std::string_view text, std::size_t most) {
    if (text.size() <= most)
        return std::string(text);
    std::string shown;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\n', from);
        shown +=
            Shortened(text.substr(from, end == std::string_view::npos ? end : end - from), most);
        if (end == std::string_view::npos)
            return shown;
        shown += '\n';
        from = end + 1;
    }
}

QString ToolTipText(std::string_view text, std::size_t most, bool length) {
    const std::string lines = ShortenedLines(text, most);
    const QString plain = QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
    QString tip;
    tip.reserve(plain.size() + plain.size() / kToolTipLine + 1);
    qsizetype column = 0;
    for (const QChar unit : plain) {
        // A pair of surrogates stays on one line.
        if (column >= kToolTipLine && unit != QLatin1Char('\n') && !unit.isLowSurrogate()) {
            tip += QLatin1Char('\n');
            column = 0;
        }
        tip += unit;
        column = unit == QLatin1Char('\n') ? 0 : column + 1;
    }
    if (length && std::string_view(lines) != text) {
        qsizetype characters = 0;
        for (const char byte : text)
            characters += Continues(byte) ? 0 : 1;
        tip += QStringLiteral("\n(%1 characters in all)").arg(characters);
    }
    return tip;
}
