#include "level_edit.h"

#include "level_toml.h"
#include "store/text.h"
#include "toml_text.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <toml++/toml.h>
#include <unordered_map>

namespace levelfiles {

namespace {

using detail::FormatTomlKey;
using detail::FormatTomlString;
using detail::FormatValues;
using detail::IsValidUtf8;
using detail::Literal;
using detail::ValueEnd;

// What a string literal stands for: read directly when it needs no decoding, else by toml++.
std::optional<std::string> LiteralValue(std::string_view literal) {
    if (const auto plain = detail::PlainStringValue(literal))
        return std::string(*plain);
    try {
        const toml::table root = toml::parse("v = " + std::string(literal) + "\n");
        const auto* value = root["v"].as_string();
        if (root.size() == 1 && value)
            return value->get();
    } catch (const toml::parse_error&) {
    }
    return std::nullopt;
}

// Whether the literals of `text` stand for exactly `values`.
bool ReadsAs(std::string_view text, const std::vector<Literal>& literals,
             const std::vector<std::string>& values) {
    if (literals.size() != values.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string_view literal =
            text.substr(literals[i].begin, literals[i].end - literals[i].begin);
        if (const auto plain = detail::PlainStringValue(literal)) {
            if (*plain != values[i])
                return false;
        } else if (LiteralValue(literal) != values[i]) {
            return false;
        }
    }
    return true;
}

// A new directive's line: a single value as a string, long lists one value a line.
std::string NewDirectiveLine(const DirectiveWrite& write, const std::string& eol) {
    const std::string key = FormatTomlKey(write.directive) + " = ";
    std::string value = FormatValues(write.values, false, false, "", eol);
    if (write.values.size() > 1 && key.size() + value.size() > 100)
        value = FormatValues(write.values, true, true, "", eol);
    return key + value + eol;
}

struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string replacement;
    const detail::NodeEntry* entry = nullptr; // the directive whose values it replaces
    const DirectiveWrite* write = nullptr;
};

// A text edited in place, with the layout of the new text.
struct InPlace {
    std::string text;
    std::unique_ptr<detail::CheckedLevel> level;
};

class Editor {
public:
    Editor(std::string_view text, const std::string& path, const detail::CheckedLevel& level)
        : text_(text), path_(path), level_(level),
          eol_(text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n") {}

    std::optional<LevelFileError> Add(const DirectiveWrite& write, WriteKind& kind) {
        if (!IsValidUtf8(write.section) || !IsValidUtf8(write.directive))
            return Error(0, 0,
                         "cannot write directive '" + write.directive + "' of [" + write.section +
                             "]: its name is not valid UTF-8");
        for (const std::string& value : write.values) {
            if (!IsValidUtf8(value))
                return Error(0, 0,
                             "cannot write directive '" + write.directive + "' of [" +
                                 write.section + "]: a value is not valid UTF-8");
        }
        if (EqualsNoCase(write.directive, ControlTableName))
            return Error(0, 0,
                         "cannot write directive '" + write.directive + "' of [" + write.section +
                             "]: the name is kept for control words");

        for (const detail::NodeEntry& entry : level_.entries) {
            if (entry.hasValues && EqualsNoCase(entry.section, write.section) &&
                EqualsNoCase(entry.name, write.directive)) {
                Rewrite(entry, write);
                kind = WriteKind::Rewritten;
                return std::nullopt;
            }
        }

        const detail::SectionTable* existing = nullptr;
        for (const detail::SectionTable& table : level_.tables) {
            if (!EqualsNoCase(table.section, write.section))
                continue;
            if (!existing)
                existing = &table;
            if (HasOwnHeader(table)) {
                insertions_[InsertionPoint(table)] += NewDirectiveLine(write, eol_);
                kind = WriteKind::Added;
                return std::nullopt;
            }
        }
        if (existing && !IsHeaderTable(*existing)) {
            const auto [line, column] = detail::LineAndColumn(text_, existing->begin);
            return Error(line, column,
                         "cannot add directive '" + write.directive + "' to [" + existing->key +
                             "]: the section is written inline or with dotted keys; give it "
                             "its own [" +
                             existing->key + "] header");
        }
        // No [section] header yet (perhaps only [section.control]): a new one at the end.
        const std::string header = existing ? existing->key : write.section;
        auto found = std::find_if(newSections_.begin(), newSections_.end(),
                                  [&](const auto& s) { return EqualsNoCase(s.first, header); });
        if (found == newSections_.end())
            found = newSections_.insert(newSections_.end(), {header, ""});
        found->second += NewDirectiveLine(write, eol_);
        kind = WriteKind::AddedWithSection;
        return std::nullopt;
    }

    std::string Result() const {
        std::vector<Edit> edits = edits_;
        for (const auto& [offset, lines] : insertions_) {
            // The section's last line may end the file without a line break.
            const bool needsBreak =
                offset == text_.size() && !text_.empty() && text_.back() != '\n';
            edits.push_back({offset, offset, (needsBreak ? eol_ : "") + lines});
        }
        std::sort(edits.begin(), edits.end(),
                  [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
        std::string out(text_);
        for (const Edit& edit : edits)
            out.replace(edit.begin, edit.end - edit.begin, edit.replacement);
        for (const auto& [name, lines] : newSections_) {
            if (!out.empty() && out.back() != '\n')
                out += eol_;
            if (!out.empty())
                out += eol_;
            // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) on "[" + a temporary.
            out += '[';
            out += FormatTomlKey(name);
            out += ']';
            out += eol_;
            out += lines;
        }
        return out;
    }

    // When every write replaced values where they stand: the new text and its layout, checked
    // without parsing the whole text. The rest of the text is the old one byte for byte, so it
    // reads as before; each replaced value must be exactly one string or array of strings,
    // self-delimited, that reads as its write's values, in the place of exactly one value that
    // read as the old ones (as the parse of the old text says). The layout is the old one with
    // the places after each edit moved. nullopt when this does not hold: then the whole new text
    // is parsed.
    std::optional<InPlace> ReadBackInPlace() const {
        if (!insertions_.empty() || !newSections_.empty())
            return std::nullopt;
        std::vector<const Edit*> edits;
        for (const Edit& edit : edits_)
            edits.push_back(&edit);
        std::sort(edits.begin(), edits.end(),
                  [](const Edit* a, const Edit* b) { return a->begin < b->begin; });
        for (std::size_t i = 0; i < edits.size(); ++i) {
            const Edit& edit = *edits[i];
            if (i > 0 && edits[i - 1]->end > edit.begin)
                return std::nullopt;
            const LevelEntry* old = level_.document.Find(edit.entry->section, edit.entry->name);
            std::size_t end = 0;
            const auto before = detail::ScanStrings(text_, edit.begin, end);
            if (!old || !old->definesValues || !before || end != edit.end ||
                !ReadsAs(text_, *before, old->values))
                return std::nullopt;
            const std::string_view replacement = edit.replacement;
            const auto after = detail::ScanStrings(replacement, 0, end);
            if (!after || end != replacement.size() ||
                (edit.entry->valuesInline && replacement.find('\n') != std::string_view::npos) ||
                !ReadsAs(replacement, *after, edit.write->values))
                return std::nullopt;
        }

        // An offset after an edit moves by what the edits before it changed in length.
        bool inside = false;
        auto moved = [&](std::size_t offset) {
            std::ptrdiff_t delta = 0;
            for (const Edit* edit : edits) {
                if (offset <= edit->begin)
                    break;
                if (offset < edit->end)
                    inside = true;
                delta += static_cast<std::ptrdiff_t>(edit->replacement.size()) -
                         static_cast<std::ptrdiff_t>(edit->end - edit->begin);
            }
            return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
        };
        auto level = std::make_unique<detail::CheckedLevel>();
        level->document = level_.document;
        level->entries = level_.entries;
        level->tables = level_.tables;
        level->warnings = level_.warnings;
        for (detail::NodeEntry& entry : level->entries)
            entry.valuesBegin = moved(entry.valuesBegin);
        for (detail::SectionTable& table : level->tables)
            table.begin = moved(table.begin);
        for (const std::size_t header : level_.headers)
            level->headers.push_back(moved(header));
        for (const std::size_t value : level_.valueStarts)
            level->valueStarts.push_back(moved(value));
        if (inside)
            return std::nullopt;
        for (const Edit* edit : edits) {
            detail::NodeEntry& entry =
                level->entries[static_cast<std::size_t>(edit->entry - level_.entries.data())];
            entry.valuesArray = edit->replacement.front() == '[';
            for (LevelSection& section : level->document.sections) {
                if (!EqualsNoCase(section.name, entry.section))
                    continue;
                for (LevelEntry& written : section.entries) {
                    if (EqualsNoCase(written.name, entry.name))
                        written.values = edit->write->values;
                }
            }
        }
        return InPlace{Result(), std::move(level)};
    }

private:
    void Rewrite(const detail::NodeEntry& entry, const DirectiveWrite& write) {
        const std::size_t begin = entry.valuesBegin;
        const std::size_t end = ValueEnd(text_, begin);
        const bool multiLine = !entry.valuesInline && text_.substr(begin, end - begin).find('\n') !=
                                                          std::string_view::npos;
        if (multiLine && entry.valuesArray && !write.values.empty()) {
            const LevelEntry* old = level_.document.Find(entry.section, entry.name);
            if (auto kept =
                    old ? RewriteEntries(old->values, begin, end, write.values) : std::nullopt) {
                edits_.push_back({begin, end, std::move(*kept), &entry, &write});
                return;
            }
        }
        edits_.push_back({begin, end,
                          FormatValues(write.values, entry.valuesArray, multiLine,
                                       detail::Indentation(text_, begin), eol_),
                          &entry, &write});
    }

    // Spaces, tabs, blank lines and whole comment lines only, from `from` up to `to`.
    bool OnlyBlanksAndComments(std::size_t from, std::size_t to) const {
        for (std::size_t at = from; at < to; ++at) {
            const char c = text_[at];
            if (c == '#') {
                while (at < to && text_[at] != '\n')
                    ++at;
            } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                return false;
            }
        }
        return true;
    }

    std::size_t LineStart(std::size_t offset) const {
        const std::size_t newline =
            offset == 0 ? std::string_view::npos : text_.rfind('\n', offset - 1);
        return newline == std::string_view::npos ? 0 : newline + 1;
    }

    // One entry of a list written one entry a line: its line, with the comment lines above it.
    struct EntryLines {
        std::size_t from; // start of its first line (comments above it included)
        std::size_t valueEnd;
        std::size_t to; // after its line break
        bool comma;
        std::string_view value;
    };

    // A list written one entry a line, rewritten entry by entry: an entry whose value stays
    // keeps its line and comment (in the new order), a new one gets a line in the list's
    // indentation, a removed one goes with the comment lines above it. nullopt when the list
    // is laid out otherwise, or when no entry stays: then it is written anew.
    std::optional<std::string> RewriteEntries(const std::vector<std::string>& old,
                                              std::size_t begin, std::size_t end,
                                              const std::vector<std::string>& values) const {
        if (old.empty() || text_[begin] != '[' || text_[end - 1] != ']')
            return std::nullopt;
        std::size_t scanned = 0;
        const auto literals = detail::ScanStrings(text_, begin, scanned);
        if (!literals || scanned != end || literals->size() != old.size())
            return std::nullopt;
        const std::size_t headEnd = detail::AfterLine(text_, begin);
        if (headEnd > end || !OnlyBlanksAndComments(begin + 1, headEnd))
            return std::nullopt;
        std::vector<EntryLines> entries;
        std::size_t cursor = headEnd;
        for (std::size_t element = 0; element < old.size(); ++element) {
            const std::size_t valueBegin = (*literals)[element].begin;
            if (valueBegin < cursor || !OnlyBlanksAndComments(cursor, valueBegin))
                return std::nullopt;
            const std::size_t valueEnd = (*literals)[element].end;
            std::size_t at = valueEnd;
            while (at < end && (text_[at] == ' ' || text_[at] == '\t'))
                ++at;
            const bool comma = at < end && text_[at] == ',';
            if (comma)
                ++at;
            while (at < end && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\r'))
                ++at;
            if (at < end && text_[at] == '#')
                at = text_.find('\n', at);
            if (at >= end || text_[at] != '\n')
                return std::nullopt;
            entries.push_back({cursor, valueEnd, at + 1, comma, old[element]});
            cursor = at + 1;
        }
        const std::size_t closing = LineStart(end - 1);
        if (closing < cursor || !OnlyBlanksAndComments(cursor, end - 1))
            return std::nullopt;

        // Per value, its unused entries as a chain, the first entry first.
        constexpr std::size_t none = std::string_view::npos;
        std::unordered_map<std::string_view, std::size_t> unused;
        unused.reserve(entries.size());
        std::vector<std::size_t> next(entries.size(), none);
        for (std::size_t i = entries.size(); i-- > 0;) {
            auto [slot, added] = unused.try_emplace(entries[i].value, i);
            if (!added) {
                next[i] = slot->second;
                slot->second = i;
            }
        }
        std::vector<std::optional<std::size_t>> kept; // per new value: the old entry it keeps
        bool keepsAny = false;
        for (const std::string& value : values) {
            auto found = unused.find(value);
            if (found == unused.end() || found->second == none) {
                kept.emplace_back();
                continue;
            }
            kept.emplace_back(found->second);
            found->second = next[found->second];
            keepsAny = true;
        }
        if (!keepsAny)
            return std::nullopt;

        const std::string indent = detail::Indentation(text_, literals->front().begin);
        std::string out(text_.substr(begin, headEnd - begin));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const bool last = i + 1 == values.size();
            if (!kept[i]) {
                out += indent + detail::FormatTomlString(values[i]) + "," + eol_;
                continue;
            }
            const EntryLines& entry = entries[*kept[i]];
            if (entry.comma || last) {
                out += text_.substr(entry.from, entry.to - entry.from);
            } else {
                out += text_.substr(entry.from, entry.valueEnd - entry.from);
                out += ',';
                out += text_.substr(entry.valueEnd, entry.to - entry.valueEnd);
            }
        }
        out += text_.substr(cursor, end - cursor);
        return out;
    }

    // Tables opened by a [header] line start at a bracket; dotted-key and inline ones do not.
    bool IsHeaderTable(const detail::SectionTable& table) const {
        return !table.isInline && table.begin < text_.size() && text_[table.begin] == '[';
    }

    // A table made only implicitly by [section.control] starts where that header starts.
    bool HasOwnHeader(const detail::SectionTable& table) const {
        return IsHeaderTable(table) && !table.startsWithSubTable;
    }

    // After the line of the section's last entry, or after its header when it has none; so a
    // comment that stands before the next header stays with that header.
    std::size_t InsertionPoint(const detail::SectionTable& table) const {
        const std::size_t header = table.begin;
        std::size_t next = text_.size();
        for (const std::size_t other : level_.headers) {
            if (other > header && other < next)
                next = other;
        }
        std::size_t last = std::string_view::npos;
        for (const std::size_t value : level_.valueStarts) {
            if (value > header && value < next) {
                const std::size_t end = ValueEnd(text_, value);
                if (last == std::string_view::npos || end > last)
                    last = end;
            }
        }
        return detail::AfterLine(text_, last == std::string_view::npos ? header : last);
    }

    LevelFileError Error(uint32_t line, uint32_t column, std::string what) const {
        return LevelFileError{path_, line, column, std::move(what)};
    }

    std::string_view text_;
    const std::string& path_;
    const detail::CheckedLevel& level_;
    std::string eol_;
    std::vector<Edit> edits_;
    std::map<std::size_t, std::string> insertions_;
    std::vector<std::pair<std::string, std::string>> newSections_;
};

} // namespace

namespace detail {

std::optional<ValueSource> FindValueSource(const CheckedLevel& level, std::string_view text,
                                           std::string_view section, std::string_view directive) {
    for (const NodeEntry& entry : level.entries) {
        if (entry.hasValues && EqualsNoCase(entry.section, section) &&
            EqualsNoCase(entry.name, directive)) {
            const std::size_t begin = entry.valuesBegin;
            const auto [line, column] = LineAndColumn(text, begin);
            return ValueSource{text.substr(begin, ValueEnd(text, begin) - begin), line, column};
        }
    }
    return std::nullopt;
}

EditResult EditCheckedText(std::string_view text, const std::string& path,
                           const CheckedLevel& level, const std::vector<DirectiveWrite>& writes,
                           std::unique_ptr<CheckedLevel>* checked) {
    EditResult result;
    Editor editor(text, path, level);
    for (const DirectiveWrite& write : writes) {
        WriteKind kind = WriteKind::Rewritten;
        if (auto error = editor.Add(write, kind)) {
            result.error = std::move(error);
            return result;
        }
        result.kinds.push_back(kind);
    }
    if (auto inPlace = editor.ReadBackInPlace()) {
        result.text = std::move(inPlace->text);
        if (checked)
            *checked = std::move(inPlace->level);
        return result;
    }

    // Anything else is checked by parsing the whole new text.
    LevelDocument expected = level.document;
    for (const DirectiveWrite& write : writes) {
        auto section = std::find_if(
            expected.sections.begin(), expected.sections.end(),
            [&](const LevelSection& s) { return EqualsNoCase(s.name, write.section); });
        if (section == expected.sections.end())
            section = expected.sections.insert(expected.sections.end(), {write.section, {}});
        auto entry = std::find_if(
            section->entries.begin(), section->entries.end(),
            [&](const LevelEntry& e) { return EqualsNoCase(e.name, write.directive); });
        if (entry == section->entries.end())
            entry = section->entries.insert(section->entries.end(),
                                            {write.directive, false, {}, false, {}});
        entry->definesValues = true;
        entry->values = write.values;
    }

    result.text = editor.Result();
    // The edit is only as good as its reading: what the new text says must be exactly the old
    // content with the writes made.
    auto reread = ParseAndCheck(result.text, path);
    if (reread->error || !SameContent(reread->document, expected)) {
        result.error = LevelFileError{
            path, 0, 0,
            "the edited file would not read back as intended" +
                (reread->error ? " (" + reread->error->Message() + ")" : std::string()) +
                "; nothing was written"};
        result.text.clear();
        result.kinds.clear();
        return result;
    }
    if (checked)
        *checked = std::move(reread);
    return result;
}

} // namespace detail

const char* WriteKindName(WriteKind kind) {
    switch (kind) {
    case WriteKind::Rewritten:
        return "rewritten";
    case WriteKind::Added:
        return "added";
    case WriteKind::AddedWithSection:
        return "added with its section";
    }
    return "";
}

EditResult EditLevelText(std::string_view text, const std::string& path,
                         const std::vector<DirectiveWrite>& writes) {
    const auto level = detail::ParseAndCheck(text, path);
    if (level->error) {
        EditResult result;
        result.error = level->error;
        return result;
    }
    return detail::EditCheckedText(text, path, *level, writes);
}

} // namespace levelfiles
