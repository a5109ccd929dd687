#include "level_edit.h"

#include "level_toml.h"
#include "store/text.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace levelfiles {

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t codepoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codepoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codepoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codepoint = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codepoint = (codepoint << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codepoint < smallest[length] || codepoint > 0x10FFFF ||
            (codepoint >= 0xD800 && codepoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string FormatTomlString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

std::string FormatTomlKey(std::string_view name) {
    const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    return bare ? std::string(name) : FormatTomlString(name);
}

namespace {

// Line and column (1-based, columns in code points, as toml++ counts) to byte offsets.
class TextMap {
public:
    explicit TextMap(std::string_view text) : text_(text) {
        // toml++ skips a byte order mark before it starts counting.
        lineStarts_.push_back(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n')
                lineStarts_.push_back(i + 1);
        }
    }

    std::size_t Offset(const toml::source_position& position) const {
        if (position.line == 0 || position.line > lineStarts_.size())
            return text_.size();
        std::size_t offset = lineStarts_[position.line - 1];
        for (uint32_t column = 1; column < position.column && offset < text_.size(); ++column) {
            ++offset;
            while (offset < text_.size() &&
                   (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80)
                ++offset;
        }
        return offset;
    }

private:
    std::string_view text_;
    std::vector<std::size_t> lineStarts_;
};

std::size_t StringEnd(std::string_view text, std::size_t i) {
    const char quote = text[i];
    const bool basic = quote == '"';
    const std::string triple(3, quote);
    if (text.substr(i, 3) == triple) {
        for (std::size_t j = i + 3; j < text.size(); ++j) {
            if (basic && text[j] == '\\') {
                ++j;
                continue;
            }
            if (text.substr(j, 3) == triple) {
                // Up to two quotes right before the closing three belong to the content.
                std::size_t end = j + 3;
                for (int extra = 0; extra < 2 && end < text.size() && text[end] == quote; ++extra)
                    ++end;
                return end;
            }
        }
        return text.size();
    }
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (basic && text[j] == '\\') {
            ++j;
            continue;
        }
        if (text[j] == quote)
            return j + 1;
    }
    return text.size();
}

// The end of the value that starts at `i`. toml++ ends an array's region at its last element,
// so the closing bracket and what lies between are found here. The text is valid TOML.
std::size_t ValueEnd(std::string_view text, std::size_t i) {
    if (i >= text.size())
        return i;
    const char first = text[i];
    if (first == '"' || first == '\'')
        return StringEnd(text, i);
    if (first == '[' || first == '{') {
        int depth = 0;
        for (std::size_t j = i; j < text.size();) {
            const char c = text[j];
            if (c == '"' || c == '\'') {
                j = StringEnd(text, j);
                continue;
            }
            if (c == '#') {
                while (j < text.size() && text[j] != '\n')
                    ++j;
                continue;
            }
            if (c == '[' || c == '{')
                ++depth;
            else if ((c == ']' || c == '}') && --depth == 0)
                return j + 1;
            ++j;
        }
        return text.size();
    }
    std::size_t j = i;
    while (j < text.size() &&
           std::string_view(" \t\r\n,]}#").find(text[j]) == std::string_view::npos)
        ++j;
    return j;
}

// Just after the end of the line that holds `offset`: after its '\n', or the end of the text.
std::size_t AfterLine(std::string_view text, std::size_t offset) {
    const std::size_t newline = text.find('\n', offset);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

std::string Indentation(std::string_view text, std::size_t offset) {
    std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = start;
    while (end < offset && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return std::string(text.substr(start, end - start));
}

std::string FormatValues(const std::vector<std::string>& values, bool asArray, bool multiLine,
                         const std::string& indent, const std::string& eol) {
    if (!asArray && values.size() == 1)
        return FormatTomlString(values.front());
    if (values.empty())
        return "[]";
    if (multiLine) {
        std::string out = "[" + eol;
        for (const std::string& value : values)
            out += indent + "    " + FormatTomlString(value) + "," + eol;
        return out + indent + "]";
    }
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + FormatTomlString(values[i]);
    return out + "]";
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
        edits_.push_back({begin, end,
                          FormatValues(write.values, entry.values->is_array(), multiLine,
                                       Indentation(text_, begin), eol_)});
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
        return AfterLine(text_, last == std::string_view::npos ? header : last);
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

EditResult EditLevelText(std::string_view text, const std::string& path,
                         const std::vector<DirectiveWrite>& writes) {
    EditResult result;
    const auto level = detail::ParseAndCheck(text, path);
    if (level->error) {
        result.error = level->error;
        return result;
    }

    Editor editor(text, path, *level);
    LevelDocument expected = level->document;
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
    const LevelReadResult check = ReadLevelText(result.text, path);
    if (!check.ok() || !SameContent(check.document, expected)) {
        result.error =
            LevelFileError{path, 0, 0,
                           "the edited file would not read back as intended" +
                               (check.ok() ? std::string() : " (" + check.error->Message() + ")") +
                               "; nothing was written"};
        result.text.clear();
        result.kinds.clear();
    }
    return result;
}

} // namespace levelfiles
