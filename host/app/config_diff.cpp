#include "host/app/config_diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t Context = 3;
// Past this many cells the middle of two texts is not matched line by line: it is shown as
// removed and then added, a longer diff but a right one, at no quadratic cost.
constexpr std::size_t MaxCells = 4'000'000;

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

struct Op {
    char kind; // ' ', '-' or '+'
    std::size_t oldLine;
    std::size_t newLine;
};

// The edit script: every line of both texts in order, common lines once.
std::vector<Op> Script(const std::vector<std::string_view>& a,
                       const std::vector<std::string_view>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const std::size_t n = a.size() - head - tail;
    const std::size_t m = b.size() - head - tail;

    std::vector<Op> ops;
    for (std::size_t i = 0; i < head; ++i)
        ops.push_back({' ', i, i});
    if (n > 0 && m > 0 && n * m <= MaxCells) {
        // Longest common subsequence of the middle, from the end, so the walk goes forwards.
        std::vector<std::size_t> table((n + 1) * (m + 1), 0);
        auto at = [&](std::size_t i, std::size_t j) -> std::size_t& {
            return table[i * (m + 1) + j];
        };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                                      : std::max(at(i + 1, j), at(i, j + 1));
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                ops.push_back({' ', head + i++, head + j++});
            } else if (j >= m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
                ops.push_back({'-', head + i++, head + j});
            } else {
                ops.push_back({'+', head + i, head + j++});
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            ops.push_back({'-', head + i, head});
        for (std::size_t j = 0; j < m; ++j)
            ops.push_back({'+', head + n, head + j});
    }
    for (std::size_t i = 0; i < tail; ++i)
        ops.push_back({' ', head + n + i, head + m + i});
    return ops;
}

// "start,count" as unified diffs give a range: the count left out when 1, the line before the
// range when it is empty.
std::string Range(std::size_t first, std::size_t count) {
    if (count == 1)
        return std::to_string(first + 1);
    return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

void AppendLine(std::string& out, char kind, std::string_view line) {
    out += kind;
    out += line;
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

} // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after, const std::string& oldName,
                        const std::string& newName) {
    if (before == after)
        return {};
    const std::vector<std::string_view> a = Lines(before);
    const std::vector<std::string_view> b = Lines(after);
    const std::vector<Op> ops = Script(a, b);
    std::string out = "--- " + oldName + "\n+++ " + newName + "\n";
    for (std::size_t i = 0; i < ops.size();) {
        if (ops[i].kind == ' ') {
            ++i;
            continue;
        }
        // A hunk: the changes from here, with the unchanged runs between them that are short
        // enough to join two changes, and up to three lines of context around.
        const std::size_t begin = i >= Context ? i - Context : 0;
        std::size_t end = i;
        while (end < ops.size()) {
            std::size_t next = end;
            while (next < ops.size() && ops[next].kind != ' ')
                ++next;
            std::size_t same = next;
            while (same < ops.size() && ops[same].kind == ' ')
                ++same;
            if (same == ops.size() || same - next > 2 * Context) {
                end = std::min(next + Context, same);
                break;
            }
            end = same;
        }
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        for (std::size_t k = begin; k < end; ++k) {
            oldCount += ops[k].kind != '+';
            newCount += ops[k].kind != '-';
        }
        out += "@@ -" + Range(ops[begin].oldLine, oldCount) + " +" +
               Range(ops[begin].newLine, newCount) + " @@\n";
        for (std::size_t k = begin; k < end; ++k)
            AppendLine(out, ops[k].kind,
                       ops[k].kind == '+' ? b[ops[k].newLine] : a[ops[k].oldLine]);
        i = end;
    }
    return out;
}
