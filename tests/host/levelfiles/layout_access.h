#pragma once

#include "host/levelfiles/level_layout.h"

#include <cstddef>
#include <vector>

namespace levelfiles::detail {

// Reaches into a layout, for tests that break one on purpose to see that it is not trusted.
struct LayoutAccess {
    static std::vector<NodeEntry>& Entries(LevelLayout& layout) { return layout.entries_; }
    static std::vector<std::size_t>& Headers(LevelLayout& layout) { return layout.headers_; }
};

} // namespace levelfiles::detail
