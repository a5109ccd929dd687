#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// `plain` as a tool tip that shows exactly that text: a tool tip that looks like markup is drawn
// as rich text, so a path holding "<b>" or "&amp;" would change what the user reads. The text
// wraps, a long path or name included (it may break after a separator or within a long run), so
// that no tool tip is wider than the screen.
QString ToolTipMarkup(const QString& plain);

// Texts longer than this many bytes are shown as their beginning and an ellipsis: laying out
// megabytes of text, to draw, measure or describe it, takes seconds.
inline constexpr std::size_t kShownMost = 4000;

// `text` (UTF-8 bytes) itself when it is at most `most` bytes long; else its first bytes, cut
// where a character starts, at most `most` of them, followed by "…" (U+2026).
std::string Shortened(std::string_view text, std::size_t most = kShownMost);
// Shortened applied to each line of `text` on its own.
std::string ShortenedLines(std::string_view text, std::size_t most = kShownMost);

// `text` (UTF-8 bytes) as the plain text of a tool tip: each line Shortened to `most` bytes and
// broken into lines of at most kToolTipLine characters, as a tool tip is as wide as its longest
// line. With `length`, a text that was cut ends with a line that gives its whole length.
inline constexpr qsizetype kToolTipLine = 160;
QString ToolTipText(std::string_view text, std::size_t most, bool length = false);
