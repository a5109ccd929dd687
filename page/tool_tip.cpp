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
