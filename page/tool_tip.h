#pragma once

#include <QString>

// `plain` as a tool tip that shows exactly that text: a tool tip that looks like markup is drawn
// as rich text, so a path holding "<b>" or "&amp;" would change what the user reads. The text
// wraps, a long path or name included (it may break after a separator or within a long run), so
// that no tool tip is wider than the screen.
QString ToolTipMarkup(const QString& plain);
