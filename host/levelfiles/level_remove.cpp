#include "level_edit.h"
#include "level_toml.h"
#include "store/text.h"
#include "toml_text.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>

namespace levelfiles::detail {

namespace {

struct Cut {
    std::size_t begin;
    std::size_t end;
};

bool IsCommentLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

// The bytes a directive's values take in `text`: from the start of its key's line (or of the
// comment lines directly above it) to after the line its value ends on. A comment line counts
// only after whatever stands before it, so that the line of a string spread over several lines
// is never taken for one.
Cut DirectiveLines(std::string_view text, const CheckedLevel& level, const NodeEntry& entry) {
    const std::size_t newline =
        entry.valuesBegin == 0 ? std::string_view::npos : text.rfind('\n', entry.valuesBegin - 1);
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    const std::size_t end = AfterLine(text, ValueEnd(text, entry.valuesBegin));
    const std::size_t floor = level.layout.EndBefore(text, start);
    std::size_t begin = start;
    while (begin > floor) {
        const std::size_t before =
            begin >= 2 ? text.rfind('\n', begin - 2) : std::string_view::npos;
        const std::size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        if (lineStart < floor || !IsCommentLine(text.substr(lineStart, begin - lineStart)))
            break;
        begin = lineStart;
    }
    return {begin, end};
}

// The document without its sections that hold nothing: taking a section's last directive away
// leaves its header, which reads as an empty section.
LevelDocument WithoutEmptySections(LevelDocument document) {
    std::erase_if(document.sections, [](const LevelSection& s) { return s.entries.empty(); });
    return document;
}

} // namespace

EditResult EditWithRemovals(std::string_view text, const std::string& path,
                            const CheckedLevel& level, const std::vector<DirectiveWrite>& writes,
                            std::unique_ptr<CheckedLevel>* checked) {
    EditResult result;
    std::vector<Cut> cuts;
    std::vector<DirectiveWrite> others;
    LevelDocument expected = level.document;
    for (const DirectiveWrite& write : writes) {
        if (!write.remove) {
            others.push_back(write);
            continue;
        }
        const NodeEntry* entry = level.layout.FindValues(write.section, write.directive);
        if (!entry)
            continue;
        if (entry->valuesInline) {
            const auto [line, column] = LineAndColumn(text, entry->valuesBegin);
            result.error =
                LevelFileError{path, line, column,
                               "cannot remove directive '" + write.directive + "' of [" +
                                   write.section + "]: it is written in an inline table"};
            return result;
        }
        cuts.push_back(DirectiveLines(text, level, *entry));
        for (LevelSection& section : expected.sections) {
            if (!EqualsNoCase(section.name, write.section))
                continue;
            for (LevelEntry& given : section.entries) {
                if (EqualsNoCase(given.name, write.directive)) {
                    given.definesValues = false;
                    given.values.clear();
                }
            }
            std::erase_if(section.entries,
                          [](const LevelEntry& e) { return !e.definesValues && !e.hasControls; });
        }
    }

    std::sort(cuts.begin(), cuts.end(),
              [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    std::string removed;
    removed.reserve(text.size());
    std::size_t at = 0;
    for (const Cut& cut : cuts) {
        if (cut.begin > at)
            removed.append(text.substr(at, cut.begin - at));
        at = std::max(at, cut.end);
    }
    removed.append(text.substr(std::min(at, text.size())));

    // Only what reads back as the old content without those directives is written.
    std::unique_ptr<CheckedLevel> reread = ParseAndCheck(removed, path);
    if (reread->error ||
        !SameContent(WithoutEmptySections(reread->document), WithoutEmptySections(expected))) {
        result.error = LevelFileError{
            path, 0, 0,
            "the edited file would not read back as intended" +
                (reread->error ? " (" + reread->error->Message() + ")" : std::string()) +
                "; nothing was written"};
        return result;
    }

    EditResult rest;
    if (others.empty()) {
        rest.text = std::move(removed);
        if (checked)
            *checked = std::move(reread);
    } else {
        rest = EditCheckedText(removed, path, *reread, others, checked);
        if (!rest.ok())
            return rest;
    }
    result.text = std::move(rest.text);
    std::size_t next = 0;
    for (const DirectiveWrite& write : writes)
        result.kinds.push_back(write.remove ? WriteKind::Removed : rest.kinds.at(next++));
    return result;
}

} // namespace levelfiles::detail
