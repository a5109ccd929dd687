#pragma once

#include <QString>

// `plain` as a tool tip that shows exactly that text: a tool tip that looks like markup is drawn
// as rich text, so a path holding "<b>" or "&amp;" would change what the user reads.
QString ToolTipMarkup(const QString& plain);
