#include "level_edit.h"

#include "level_toml.h"
#include "store/text.h"
#include "toml_text.h"

#include <algorithm>
#include <map>
#include <optional>

namespace levelfiles {

namespace {

using detail::FormatTomlKey;
using detail::FormatTomlString;
using detail::FormatValues;
using detail::IsValidUtf8;
using detail::ValueEnd;

// Byte offsets of toml++ source positions.
class TextMap {
public:
    explicit TextMap(std::string_view text) : map_(text) {}
    std::size_t Offset(const toml::source_position& position) const {
        return map_.Offset(position.line, position.column);
    }

private:
    detail::TextMap map_;
};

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
};

class Editor {
public:
    Editor(std::string_view text, const std::string& path, const detail::CheckedLevel& level)
        : text_(text), path_(path), level_(level), map_(text),
          eol_(text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n") {
        CollectHeaders(level_.root);
    }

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
            if (entry.values && EqualsNoCase(entry.section, write.section) &&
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
            if (HasOwnHeader(*table.table)) {
                insertions_[InsertionPoint(*table.table)] += NewDirectiveLine(write, eol_);
                kind = WriteKind::Added;
                return std::nullopt;
            }
        }
        if (existing && !IsHeaderTable(*existing->table)) {
            const toml::source_position at = existing->table->source().begin;
            return Error(at.line, at.column,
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
            out += "[" + FormatTomlKey(name) + "]" + eol_ + lines;
        }
        return out;
    }

private:
    void Rewrite(const detail::NodeEntry& entry, const DirectiveWrite& write) {
        const std::size_t begin = map_.Offset(entry.values->source().begin);
        const std::size_t end = ValueEnd(text_, begin);
        const bool multiLine = !entry.valuesInline && text_.substr(begin, end - begin).find('\n') !=
                                                          std::string_view::npos;
        if (multiLine && entry.values->is_array() && !write.values.empty()) {
            if (auto kept = RewriteEntries(*entry.values->as_array(), begin, end, write.values)) {
                edits_.push_back({begin, end, std::move(*kept)});
                return;
            }
        }
        edits_.push_back({begin, end,
                          FormatValues(write.values, entry.values->is_array(), multiLine,
                                       detail::Indentation(text_, begin), eol_)});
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
        std::string value;
    };

    // A list written one entry a line, rewritten entry by entry: an entry whose value stays
    // keeps its line and comment (in the new order), a new one gets a line in the list's
    // indentation, a removed one goes with the comment lines above it. nullopt when the list
    // is laid out otherwise, or when no entry stays: then it is written anew.
    std::optional<std::string> RewriteEntries(const toml::array& array, std::size_t begin,
                                              std::size_t end,
                                              const std::vector<std::string>& values) const {
        if (array.empty() || text_[begin] != '[' || text_[end - 1] != ']')
            return std::nullopt;
        const std::size_t headEnd = detail::AfterLine(text_, begin);
        if (headEnd > end || !OnlyBlanksAndComments(begin + 1, headEnd))
            return std::nullopt;
        std::vector<EntryLines> entries;
        std::size_t cursor = headEnd;
        for (const toml::node& element : array) {
            const auto* text = element.as_string();
            const std::size_t valueBegin = map_.Offset(element.source().begin);
            if (!text || valueBegin < cursor || !OnlyBlanksAndComments(cursor, valueBegin))
                return std::nullopt;
            const std::size_t valueEnd = detail::StringEnd(text_, valueBegin);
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
            entries.push_back({cursor, valueEnd, at + 1, comma, text->get()});
            cursor = at + 1;
        }
        const std::size_t closing = LineStart(end - 1);
        if (closing < cursor || !OnlyBlanksAndComments(cursor, end - 1))
            return std::nullopt;

        std::map<std::string_view, std::vector<std::size_t>> unused; // value: entries, last first
        for (std::size_t i = entries.size(); i-- > 0;)
            unused[entries[i].value].push_back(i);
        std::vector<std::optional<std::size_t>> kept; // per new value: the old entry it keeps
        bool keepsAny = false;
        for (const std::string& value : values) {
            auto found = unused.find(value);
            if (found == unused.end() || found->second.empty()) {
                kept.emplace_back();
                continue;
            }
            kept.emplace_back(found->second.back());
            found->second.pop_back();
            keepsAny = true;
        }
        if (!keepsAny)
            return std::nullopt;

        const std::string indent =
            detail::Indentation(text_, map_.Offset(array.front().source().begin));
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
    bool IsHeaderTable(const toml::table& table) const {
        const std::size_t at = map_.Offset(table.source().begin);
        return !table.is_inline() && at < text_.size() && text_[at] == '[';
    }

    // A table made only implicitly by [section.control] starts where that header starts.
    bool HasOwnHeader(const toml::table& table) const {
        if (!IsHeaderTable(table))
            return false;
        for (auto&& [key, child] : table) {
            const toml::table* sub = child.as_table();
            if (sub && !sub->is_inline() && sub->source().begin == table.source().begin)
                return false;
        }
        return true;
    }

    void CollectHeaders(const toml::table& table) {
        for (auto&& [key, child] : table) {
            if (const toml::table* sub = child.as_table(); sub && !sub->is_inline()) {
                if (IsHeaderTable(*sub))
                    headers_.push_back(map_.Offset(sub->source().begin));
                CollectHeaders(*sub);
            } else {
                values_.push_back(map_.Offset(child.source().begin));
            }
        }
    }

    // After the line of the section's last entry, or after its header when it has none; so a
    // comment that stands before the next header stays with that header.
    std::size_t InsertionPoint(const toml::table& table) const {
        const std::size_t header = map_.Offset(table.source().begin);
        std::size_t next = text_.size();
        for (const std::size_t other : headers_) {
            if (other > header && other < next)
                next = other;
        }
        std::size_t last = std::string_view::npos;
        for (const std::size_t value : values_) {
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
    TextMap map_;
    std::string eol_;
    std::vector<std::size_t> headers_; // offsets of [header] lines
    std::vector<std::size_t> values_;  // offsets of every value that is not a header table
    std::vector<Edit> edits_;
    std::map<std::size_t, std::string> insertions_;
    std::vector<std::pair<std::string, std::string>> newSections_;
};

} // namespace

namespace detail {

std::optional<ValueSource> FindValueSource(const CheckedLevel& level, std::string_view text,
                                           std::string_view section, std::string_view directive) {
    for (const NodeEntry& entry : level.entries) {
        if (entry.values && EqualsNoCase(entry.section, section) &&
            EqualsNoCase(entry.name, directive)) {
            const toml::source_position at = entry.values->source().begin;
            const std::size_t begin = TextMap(text).Offset(at.line, at.column);
            return ValueSource{text.substr(begin, ValueEnd(text, begin) - begin), at.line,
                               at.column};
        }
    }
    return std::nullopt;
}

EditResult EditCheckedText(std::string_view text, const std::string& path,
                           const CheckedLevel& level, const std::vector<DirectiveWrite>& writes,
                           std::unique_ptr<CheckedLevel>* checked) {
    EditResult result;
    Editor editor(text, path, level);
    LevelDocument expected = level.document;
    for (const DirectiveWrite& write : writes) {
        WriteKind kind = WriteKind::Rewritten;
        if (auto error = editor.Add(write, kind)) {
            result.error = std::move(error);
            return result;
        }
        result.kinds.push_back(kind);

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
