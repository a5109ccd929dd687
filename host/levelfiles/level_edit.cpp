#include "level_edit.h"

#include "entry_match.h"
#include "level_toml.h"
#include "store/text.h"
#include "toml_text.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <toml++/toml.h>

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

// Whether a string literal found in text that is valid TOML stands for `expected`. A one-line
// literal string, and a one-line basic string without a backslash, stand for their bytes.
bool KeptLiteralIs(std::string_view source, const std::string& expected) {
    const char quote = source.front();
    const bool multiLine = source.size() >= 6 && source[1] == quote && source[2] == quote;
    if (!multiLine) {
        const std::string_view inner = source.substr(1, source.size() - 2);
        if (quote == '\'' || inner.find('\\') == std::string_view::npos)
            return inner == expected;
    }
    return LiteralValue(source) == expected;
}

// Whether a string literal stands for `value`: checked from its bytes alone.
bool LiteralIs(std::string_view source, const std::string& value) {
    // The common case: "value", with nothing in it to decode or refuse.
    if (source.size() == value.size() + 2 && source.front() == '"' && source.back() == '"' &&
        source.compare(1, value.size(), value) == 0 && detail::IsPlainAscii(value))
        return true;
    const auto plain = detail::PlainStringValue(source);
    return plain ? *plain == value : LiteralValue(source) == value;
}

// A new directive's line: a single value as a string, long lists one value a line.
std::string NewDirectiveLine(const DirectiveWrite& write, const std::string& eol) {
    const std::string key = FormatTomlKey(write.directive) + " = ";
    std::string value = FormatValues(write.Values(), false, false, "", eol);
    if (write.Values().size() > 1 && key.size() + value.size() > 100)
        value = FormatValues(write.Values(), true, true, "", eol);
    return key + value + eol;
}

// One stretch of a replacement: bytes of the old text, or of the edit's own new bytes.
struct Piece {
    bool old;
    std::size_t offset;
    std::size_t length;
};

struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string replacement;   // the new bytes; with `pieces`, only those the pieces name
    std::vector<Piece> pieces; // empty: the replacement is `replacement` whole
    bool oldChecked = false;   // the old value was read as the kept content while rewriting it
    const detail::NodeEntry* entry = nullptr; // the directive whose values it replaces
    const DirectiveWrite* write = nullptr;
    // A list rewritten entry by entry: where each new entry stands (from `begin` in the new text),
    // and the runs of consecutive old entries kept whole, lines and comments as they were.
    std::vector<detail::EntrySpan> spans = {};
    struct KeptRun {
        std::size_t first; // the first new entry it holds
        std::size_t count;
        std::size_t oldFrom; // its bytes in the old text
        std::size_t oldTo;
    };
    std::vector<KeptRun> runs = {};
    std::size_t same = 0; // leading values that are the old ones

    std::size_t Size() const {
        if (pieces.empty())
            return replacement.size();
        std::size_t size = 0;
        for (const Piece& piece : pieces)
            size += piece.length;
        return size;
    }
    void AppendTo(std::string& out, std::string_view text) const {
        if (pieces.empty()) {
            out += replacement;
            return;
        }
        for (const Piece& piece : pieces)
            out += (piece.old ? text : std::string_view(replacement))
                       .substr(piece.offset, piece.length);
    }
};

// Whether `text` from `begin` to `end` is exactly one string or array of strings whose literals
// stand for `values`; one pass, each literal compared as it is found.
bool ValueReadsAs(std::string_view text, std::size_t begin, std::size_t end,
                  const std::vector<std::string>& values) {
    std::size_t index = 0;
    std::size_t scanned = 0;
    const bool ok = detail::ForEachStringLiteral(text, begin, scanned, [&](const Literal& literal) {
        if (index >= values.size())
            return false;
        if (!LiteralIs(text.substr(literal.begin, literal.end - literal.begin), values[index]))
            return false;
        ++index;
        return true;
    });
    return ok && scanned == end && index == values.size();
}

// The rest of a line after a value or its comma, read as TOML reads it (blanks, perhaps a
// comment, the line break): `at` moved past the line break; false for anything else.
bool LineEnd(std::string_view text, std::size_t& at) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos)
        return false;
    // Trivia cut after the line break stops there.
    return detail::SkipTrivia(text.substr(0, newline + 1), at) && at == newline + 1;
}

// Whether the list that `edit` (a list rewritten entry by entry) put at `begin` in `edited`, of
// `size` bytes, reads as `values` and stands where its spans say. The opening line, each entry
// that was added or given a comma, and the closing bracket are read; a run of old entries kept
// whole is not read again. Its reading cannot have changed: its bytes are those of whole entry
// lines of the old list, consecutive there, each of whose strings was read as the kept value
// (by the rewrite's pass over the old list, or by the read-back of the save that wrote them);
// it starts at the start of a line, after the opening line or after an entry whose comma was
// read, as each of them did in the old text; and a string, a comma and a comment read the same
// wherever their line stands. The values of its entries are the new ones in its place, as the
// rewrite matched them by comparing the two.
bool EntriesReadAs(std::string_view edited, std::size_t begin, std::size_t size, const Edit& edit,
                   const std::vector<std::string>& values) {
    const std::vector<detail::EntrySpan>& spans = edit.spans;
    if (spans.empty() || spans.size() != values.size() || begin + size > edited.size() ||
        edited[begin] != '[')
        return false;
    std::size_t at = begin + 1;
    if (!LineEnd(edited, at))
        return false;
    std::size_t run = 0;
    for (std::size_t i = 0; i < spans.size();) {
        const detail::EntrySpan& span = spans[i];
        if (at != begin + span.from || (i > 0 && !spans[i - 1].comma))
            return false;
        if (run < edit.runs.size() && edit.runs[run].first == i) {
            const Edit::KeptRun& kept = edit.runs[run++];
            const std::size_t last = i + kept.count - 1;
            if (kept.count == 0 || last >= spans.size() ||
                spans[last].to - span.from != kept.oldTo - kept.oldFrom)
                return false;
            at = begin + spans[last].to;
            i = last + 1;
            continue;
        }
        detail::Literal literal;
        if (!detail::SkipTrivia(edited, at) || !detail::ScanLiteral(edited, at, literal) ||
            at != begin + span.valueEnd ||
            !LiteralIs(edited.substr(literal.begin, literal.end - literal.begin), values[i]))
            return false;
        while (at < edited.size() && (edited[at] == ' ' || edited[at] == '\t'))
            ++at;
        const bool comma = at < edited.size() && edited[at] == ',';
        if (comma != span.comma)
            return false;
        if (comma)
            ++at;
        if (!LineEnd(edited, at) || at != begin + span.to)
            return false;
        ++i;
    }
    if (run != edit.runs.size() || !detail::SkipTrivia(edited, at) || at >= edited.size() ||
        edited[at] != ']')
        return false;
    return at + 1 == begin + size;
}

class Editor {
public:
    Editor(std::string_view text, const std::string& path, const detail::CheckedLevel& level)
        : text_(text), path_(path), level_(level),
          eol_((level.crlf ? *level.crlf : text.find("\r\n") != std::string_view::npos) ? "\r\n"
                                                                                        : "\n") {}

    std::optional<LevelFileError> Add(const DirectiveWrite& write, WriteKind& kind) {
        if (!IsValidUtf8(write.section) || !IsValidUtf8(write.directive))
            return Error(0, 0,
                         "cannot write directive '" + write.directive + "' of [" + write.section +
                             "]: its name is not valid UTF-8");
        const bool control = EqualsNoCase(write.directive, ControlTableName);
        const detail::NodeEntry* rewritten = nullptr;
        if (!control) {
            for (const detail::NodeEntry& entry : level_.entries) {
                if (entry.hasValues && EqualsNoCase(entry.section, write.section) &&
                    EqualsNoCase(entry.name, write.directive)) {
                    rewritten = &entry;
                    break;
                }
            }
        }
        // A directive written again in the same edit: the later write stands alone, so that
        // the two replacements never overlap.
        if (rewritten)
            edits_.erase(std::remove_if(edits_.begin(), edits_.end(),
                                        [&](const Edit& edit) { return edit.entry == rewritten; }),
                         edits_.end());
        // A list rewritten entry by entry checks only the values it adds: the others are the
        // file's own, read from valid TOML.
        if (rewritten && RewriteEntries(*rewritten, write)) {
            kind = WriteKind::Rewritten;
            return std::nullopt;
        }
        for (const std::string& value : write.Values()) {
            if (!IsValidUtf8(value))
                return Error(0, 0,
                             "cannot write directive '" + write.directive + "' of [" +
                                 write.section + "]: a value is not valid UTF-8");
        }
        if (control)
            return Error(0, 0,
                         "cannot write directive '" + write.directive + "' of [" + write.section +
                             "]: the name is kept for control words");
        if (rewritten) {
            Rewrite(*rewritten, write);
            kind = WriteKind::Rewritten;
            return std::nullopt;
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

    // The edited text, built in one buffer of its final size.
    std::string Result() const {
        std::vector<const Edit*> edits;
        std::vector<Edit> insertions;
        for (const auto& [offset, lines] : insertions_) {
            // The section's last line may end the file without a line break.
            const bool needsBreak =
                offset == text_.size() && !text_.empty() && text_.back() != '\n';
            insertions.push_back({offset, offset, (needsBreak ? eol_ : "") + lines, {}});
        }
        for (const Edit& edit : insertions)
            edits.push_back(&edit);
        for (const Edit& edit : edits_)
            edits.push_back(&edit);
        // Insertions stand before a replacement that begins where they are.
        std::stable_sort(edits.begin(), edits.end(),
                         [](const Edit* a, const Edit* b) { return a->begin < b->begin; });
        std::size_t size = text_.size();
        bool overlap = false;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            size += edits[i]->Size();
            size -= edits[i]->end - edits[i]->begin;
            overlap = overlap || (i > 0 && edits[i - 1]->end > edits[i]->begin);
        }
        std::string out;
        if (overlap) {
            // Two writes of one directive: each replaces the text the other left, the later
            // one last, as before there were pieces; the check that follows decides whether
            // that reads back.
            std::vector<const Edit*> backwards = edits;
            std::stable_sort(backwards.begin(), backwards.end(),
                             [](const Edit* a, const Edit* b) { return a->begin > b->begin; });
            out = text_;
            for (const Edit* edit : backwards) {
                std::string bytes;
                edit->AppendTo(bytes, text_);
                out.replace(edit->begin, edit->end - edit->begin, bytes);
            }
        } else {
            out.reserve(size + NewSectionsSize());
            std::size_t cursor = 0;
            for (const Edit* edit : edits) {
                out += text_.substr(cursor, edit->begin - cursor);
                edit->AppendTo(out, text_);
                cursor = edit->end;
            }
            out += text_.substr(cursor);
        }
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

    // When every write replaced values where they stand: whether `edited` (Result()) reads as
    // intended without parsing it whole, and how the layout moves. The rest of the text is the
    // old one byte for byte, so it reads as before; each replaced value must be exactly one
    // string or array of strings, self-delimited, that reads as its write's values, in the
    // place of exactly one value that read as the old ones (as the parse of the old text says).
    // nullopt when this does not hold: then the whole new text is parsed.
    // `writes` is where the writes given to Add stand.
    // The new lists' entry spans go to the moves.
    std::optional<detail::LayoutMoves> ReadBackInPlace(std::string_view edited,
                                                       const DirectiveWrite* writes) {
        if (!insertions_.empty() || !newSections_.empty())
            return std::nullopt;
        std::vector<Edit*> edits;
        for (Edit& edit : edits_)
            edits.push_back(&edit);
        std::sort(edits.begin(), edits.end(),
                  [](const Edit* a, const Edit* b) { return a->begin < b->begin; });
        detail::LayoutMoves moves;
        std::ptrdiff_t delta = 0;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            Edit& edit = *edits[i];
            if (i > 0 && edits[i - 1]->end > edit.begin)
                return std::nullopt;
            const LevelEntry* old = level_.document.Find(edit.entry->section, edit.entry->name);
            if (!old || !old->definesValues)
                return std::nullopt;
            if (!edit.oldChecked && !ValueReadsAs(text_, edit.begin, edit.end, old->values))
                return std::nullopt;
            const std::size_t size = edit.Size();
            const std::size_t begin =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edit.begin) + delta);
            const bool reads =
                edit.spans.empty()
                    ? begin + size <= edited.size() &&
                          ValueReadsAs(edited, begin, begin + size, edit.write->Values())
                    : EntriesReadAs(edited, begin, size, edit, edit.write->Values());
            if (!reads || (edit.entry->valuesInline &&
                           edited.substr(begin, size).find('\n') != std::string_view::npos))
                return std::nullopt;
            delta += static_cast<std::ptrdiff_t>(size) -
                     static_cast<std::ptrdiff_t>(edit.end - edit.begin);
            moves.replaced.push_back({edit.begin, edit.end, size});
            moves.written.push_back({static_cast<std::size_t>(edit.entry - level_.entries.data()),
                                     static_cast<std::size_t>(edit.write - writes),
                                     edited[begin] == '[', std::move(edit.spans), edit.same});
        }
        // A place of the layout inside a replaced value would not move soundly.
        auto inside = [&](std::size_t offset) {
            for (const auto& replaced : moves.replaced)
                if (offset > replaced.begin && offset < replaced.end)
                    return true;
            return false;
        };
        for (const detail::NodeEntry& entry : level_.entries)
            if (inside(entry.valuesBegin))
                return std::nullopt;
        for (const detail::SectionTable& table : level_.tables)
            if (inside(table.begin))
                return std::nullopt;
        for (const std::size_t header : level_.headers)
            if (inside(header))
                return std::nullopt;
        for (const std::size_t value : level_.valueStarts)
            if (inside(value))
                return std::nullopt;
        return moves;
    }

private:
    std::size_t NewSectionsSize() const {
        std::size_t size = 0;
        for (const auto& [name, lines] : newSections_)
            size += 2 * eol_.size() + name.size() + 2 + eol_.size() + lines.size() + 2;
        return size;
    }

    void Rewrite(const detail::NodeEntry& entry, const DirectiveWrite& write) {
        const std::size_t begin = entry.valuesBegin;
        const std::size_t end = ValueEnd(text_, begin);
        const bool multiLine = !entry.valuesInline && text_.substr(begin, end - begin).find('\n') !=
                                                          std::string_view::npos;
        edits_.push_back({begin,
                          end,
                          FormatValues(write.Values(), entry.valuesArray, multiLine,
                                       detail::Indentation(text_, begin), eol_),
                          {},
                          false,
                          &entry,
                          &write});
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

    // Whether spans that the layout kept fit the text as a list of `count` entries one a line
    // from `headEnd`: each follows the one before, its string ends in a quote, its line in a
    // line break. A layout that fits its text always passes; this keeps one that does not
    // (a fault) from being trusted.
    bool SpansFit(const std::vector<detail::EntrySpan>& spans, std::size_t begin,
                  std::size_t headEnd, std::size_t count) const {
        if (spans.size() != count || count == 0 || begin + spans.back().to > text_.size())
            return false;
        std::size_t from = headEnd - begin;
        for (const detail::EntrySpan& span : spans) {
            if (span.from != from || span.valueEnd <= span.from || span.to <= span.valueEnd)
                return false;
            const char quote = text_[begin + span.valueEnd - 1];
            if ((quote != '"' && quote != '\'') || text_[begin + span.to - 1] != '\n')
                return false;
            from = span.to;
        }
        return true;
    }

    // The entries of the list whose opening line ends at `headEnd`, one a line, found and each
    // string read as the kept value of the same index (the kept text is valid TOML, its layout
    // is its parse); relative to `begin`. false when the list is laid out otherwise.
    bool FindEntries(std::size_t begin, std::size_t headEnd, const std::vector<std::string>& old,
                     std::vector<detail::EntrySpan>& spans) const {
        spans.reserve(old.size());
        std::size_t cursor = headEnd;
        for (const std::string& expected : old) {
            std::size_t at = cursor;
            while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t'))
                ++at;
            // The common entry: "value" right after the indentation. A value that is not empty
            // and holds no quote, backslash or control character stands there exactly when its
            // bytes and a closing quote do (a quote inside would have closed the string, and
            // two at the start would open a multi-line one).
            const std::size_t size = expected.size();
            if (at + size + 2 <= text_.size() && text_[at] == '"' && size > 0 &&
                text_[at + size + 1] == '"' && text_.compare(at + 1, size, expected) == 0 &&
                detail::IsPlainAscii(expected)) {
                at += size + 2;
            } else {
                at = cursor;
                if (!detail::SkipTrivia(text_, at) || at >= text_.size())
                    return false;
                Literal literal;
                const std::size_t valueBegin = at;
                if (!detail::ScanLiteral(text_, at, literal) ||
                    !KeptLiteralIs(text_.substr(valueBegin, at - valueBegin), expected))
                    return false;
            }
            const std::size_t valueEnd = at;
            while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t'))
                ++at;
            const bool comma = at < text_.size() && text_[at] == ',';
            if (comma)
                ++at;
            while (at < text_.size() &&
                   (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\r'))
                ++at;
            if (at < text_.size() && text_[at] == '#')
                at = text_.find('\n', at);
            if (at >= text_.size() || text_[at] != '\n')
                return false;
            spans.push_back({cursor - begin, valueEnd - begin, at + 1 - begin, comma});
            cursor = at + 1;
        }
        return true;
    }

    // A list written one entry a line, rewritten entry by entry: an entry whose value stays
    // keeps its line and comment (in the new order), a new value in the place of a removed one
    // takes that line with its comment, another new one gets a line in the list's indentation,
    // a removed one goes with the comment lines above it. One pass over the old
    // list finds the entries and checks that each reads as the kept content, unless the save
    // that wrote the list left where they are. false, with nothing added, when the list is laid
    // out otherwise, when no entry stays (then it is written anew), or when a new value is not
    // valid UTF-8.
    bool RewriteEntries(const detail::NodeEntry& node, const DirectiveWrite& write) {
        const std::vector<std::string>& values = write.Values();
        const std::size_t begin = node.valuesBegin;
        if (node.valuesInline || !node.valuesArray || values.empty() || begin >= text_.size() ||
            text_[begin] != '[')
            return false;
        const LevelEntry* oldEntry = level_.document.Find(node.section, node.name);
        if (!oldEntry || !oldEntry->definesValues || oldEntry->values.empty())
            return false;
        const std::vector<std::string>& old = oldEntry->values;
        const std::size_t headEnd = detail::AfterLine(text_, begin);
        if (!OnlyBlanksAndComments(begin + 1, headEnd))
            return false;
        std::vector<detail::EntrySpan> scanned;
        const std::vector<detail::EntrySpan>* entries = &node.entrySpans;
        if (!SpansFit(node.entrySpans, begin, headEnd, old.size())) {
            if (!FindEntries(begin, headEnd, old, scanned))
                return false;
            entries = &scanned;
        }
        const std::size_t cursor = begin + entries->back().to;
        // Only blank and comment lines, then the closing bracket at the start of its line.
        std::size_t closing = cursor;
        if (!detail::SkipTrivia(text_, closing) || closing >= text_.size() ||
            text_[closing] != ']' || LineStart(closing) < cursor ||
            !OnlyBlanksAndComments(cursor, closing))
            return false;
        const std::size_t end = closing + 1;

        // The new values that match the old ones from the start keep their entries in order;
        // the others look for an unused entry of the same value, the first entry first.
        constexpr std::size_t none = std::string_view::npos;
        std::vector<std::size_t> kept(values.size(), none); // per new value: the entry it keeps
        std::size_t same = 0;
        while (same < values.size() && same < old.size() && values[same] == old[same]) {
            kept[same] = same;
            ++same;
        }
        const bool keepsAny = detail::KeepEntries(values, old, same, kept) || same > 0;
        if (!keepsAny)
            return false;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (kept[i] == none && !IsValidUtf8(values[i]))
                return false;
        // A new value in the place of an old one that is gone (that entry edited) takes the old
        // entry's line: the comment and the comment lines above stay, only the string changes.
        // Between two kept entries in their old order, the new values and the old entries left
        // over pair up in order.
        std::vector<std::size_t> replaces(values.size(), none); // per new value: the entry
        {
            std::vector<bool> used(old.size(), false);
            for (const std::size_t j : kept)
                if (j != none)
                    used[j] = true;
            std::size_t oldFrom = 0;
            for (std::size_t i = 0; i < values.size();) {
                if (kept[i] != none) {
                    oldFrom = kept[i] + 1;
                    ++i;
                    continue;
                }
                std::size_t gapEnd = i;
                while (gapEnd < values.size() && kept[gapEnd] == none)
                    ++gapEnd;
                const std::size_t oldTo = gapEnd < values.size() ? kept[gapEnd] : old.size();
                for (std::size_t j = oldFrom, k = i; k < gapEnd && j < oldTo; ++j) {
                    if (used[j])
                        continue;
                    used[j] = true;
                    replaces[k++] = j;
                }
                i = gapEnd;
            }
        }

        Edit edit{begin, end, {}, {}, true, &node, &write};
        edit.same = same;
        std::size_t size = 0; // of the new list so far
        auto keep = [&](std::size_t from, std::size_t to) {
            if (!edit.pieces.empty() && edit.pieces.back().old &&
                edit.pieces.back().offset + edit.pieces.back().length == from)
                edit.pieces.back().length += to - from; // the next line of the old text
            else
                edit.pieces.push_back({true, from, to - from});
            size += to - from;
        };
        auto add = [&](std::string_view bytes) {
            if (!edit.pieces.empty() && !edit.pieces.back().old)
                edit.pieces.back().length += bytes.size();
            else
                edit.pieces.push_back({false, edit.replacement.size(), bytes.size()});
            edit.replacement += bytes;
            size += bytes.size();
        };
        std::size_t firstValue = begin + (*entries)[0].from;
        detail::SkipTrivia(text_, firstValue);
        const std::string indent = detail::Indentation(text_, firstValue);
        keep(begin, headEnd);
        edit.spans.reserve(values.size());
        for (std::size_t i = 0; i < values.size();) {
            const std::size_t from = size;
            if (kept[i] == none && replaces[i] != none) {
                const detail::EntrySpan& entry = (*entries)[replaces[i]];
                std::size_t valueBegin = begin + entry.from;
                detail::SkipTrivia(text_, valueBegin);
                keep(begin + entry.from, valueBegin);
                add(detail::FormatTomlString(values[i]));
                const std::size_t valueEnd = size;
                const bool comma = entry.comma || i + 1 < values.size();
                if (!entry.comma && comma)
                    add(",");
                keep(begin + entry.valueEnd, begin + entry.to);
                edit.spans.push_back({from, valueEnd, size, comma});
                ++i;
                continue;
            }
            if (kept[i] == none) {
                const std::string literal = detail::FormatTomlString(values[i]);
                add(indent);
                add(literal);
                add(",");
                add(eol_);
                edit.spans.push_back({from, from + indent.size() + literal.size(), size, true});
                ++i;
                continue;
            }
            const std::size_t j = kept[i];
            const detail::EntrySpan& entry = (*entries)[j];
            if (!entry.comma && i + 1 < values.size()) {
                keep(begin + entry.from, begin + entry.valueEnd);
                const std::size_t valueEnd = size;
                add(",");
                keep(begin + entry.valueEnd, begin + entry.to);
                edit.spans.push_back({from, valueEnd, size, true});
                ++i;
                continue;
            }
            // Whole lines, as many as follow one another in both lists: one run, one piece.
            std::size_t count = 1;
            while (i + count < values.size() && kept[i + count] == j + count &&
                   ((*entries)[j + count].comma || i + count + 1 == values.size()))
                ++count;
            const std::size_t to = (*entries)[j + count - 1].to;
            edit.runs.push_back({i, count, begin + entry.from, begin + to});
            keep(begin + entry.from, begin + to);
            // Their spans move with them: by nothing for the entries before an append.
            const auto first = entries->begin() + static_cast<std::ptrdiff_t>(j);
            const std::size_t at = edit.spans.size();
            edit.spans.insert(edit.spans.end(), first, first + static_cast<std::ptrdiff_t>(count));
            if (from != entry.from) {
                const std::size_t oldFrom = entry.from;
                for (std::size_t k = at; k < at + count; ++k) {
                    detail::EntrySpan& span = edit.spans[k];
                    span.from = span.from - oldFrom + from;
                    span.valueEnd = span.valueEnd - oldFrom + from;
                    span.to = span.to - oldFrom + from;
                }
            }
            i += count;
        }
        keep(cursor, end);
        edits_.push_back(std::move(edit));
        return true;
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

// `kept = values`, most often a list with a value added or removed: the values up to the first
// that differs stay, the others are assigned into the strings there, reusing their buffers. The
// first `known` are the same already.
void AssignValues(std::vector<std::string>& kept, const std::vector<std::string>& values,
                  std::size_t known) {
    const std::size_t common = std::min(kept.size(), values.size());
    std::size_t same = std::min(known, common);
    while (same < common && kept[same] == values[same])
        ++same;
    for (std::size_t i = same; i < common; ++i)
        kept[i] = values[i];
    if (kept.size() > values.size())
        kept.resize(values.size());
    else
        kept.insert(kept.end(), values.begin() + static_cast<std::ptrdiff_t>(common), values.end());
}

// `document` with `writes` made: what an edited text must read as.
LevelDocument Written(LevelDocument document, const std::vector<DirectiveWrite>& writes) {
    for (const DirectiveWrite& write : writes) {
        auto section = std::find_if(
            document.sections.begin(), document.sections.end(),
            [&](const LevelSection& s) { return EqualsNoCase(s.name, write.section); });
        if (section == document.sections.end())
            section = document.sections.insert(document.sections.end(), {write.section, {}});
        auto entry = std::find_if(
            section->entries.begin(), section->entries.end(),
            [&](const LevelEntry& e) { return EqualsNoCase(e.name, write.directive); });
        if (entry == section->entries.end())
            entry = section->entries.insert(section->entries.end(),
                                            {write.directive, false, {}, false, {}});
        entry->definesValues = true;
        entry->values = write.Values();
    }
    return document;
}

LevelFileError NotReadBack(const std::string& path, const std::optional<LevelFileError>& why) {
    return LevelFileError{path, 0, 0,
                          "the edited file would not read back as intended" +
                              (why ? " (" + why->Message() + ")" : std::string()) +
                              "; nothing was written"};
}

// Whether `moved` (a layout carried from an earlier text) says what a fresh parse of the text
// says: the same places for the same things. Entry spans are not compared: a parse does not
// look for them, and the next edit checks them against the text before it uses them.
bool SameLayout(const detail::CheckedLevel& moved, const detail::CheckedLevel& fresh) {
    if (!SameContent(moved.document, fresh.document) ||
        moved.entries.size() != fresh.entries.size() || moved.tables.size() != fresh.tables.size())
        return false;
    // An edit in place adds and removes no key, so both list them in the same order.
    for (std::size_t i = 0; i < fresh.entries.size(); ++i) {
        const detail::NodeEntry& a = moved.entries[i];
        const detail::NodeEntry& b = fresh.entries[i];
        if (!EqualsNoCase(a.section, b.section) || a.name != b.name || a.hasValues != b.hasValues ||
            a.hasControls != b.hasControls ||
            (b.hasValues && (a.valuesBegin != b.valuesBegin || a.valuesArray != b.valuesArray ||
                             a.valuesInline != b.valuesInline)))
            return false;
    }
    for (std::size_t i = 0; i < fresh.tables.size(); ++i) {
        const detail::SectionTable& a = moved.tables[i];
        const detail::SectionTable& b = fresh.tables[i];
        if (!EqualsNoCase(a.section, b.section) || a.key != b.key || a.begin != b.begin ||
            a.isInline != b.isInline || a.startsWithSubTable != b.startsWithSubTable)
            return false;
    }
    auto sorted = [](std::vector<std::size_t> offsets) {
        std::sort(offsets.begin(), offsets.end());
        return offsets;
    };
    return sorted(moved.headers) == sorted(fresh.headers) &&
           sorted(moved.valueStarts) == sorted(fresh.valueStarts);
}

std::atomic<int> parseBackSwitch{-1}; // -1: the environment not read yet
std::atomic<std::size_t> parseBacks{0};
std::atomic<detail::ParseBackHook> parseBackHook{nullptr};

// The switched-on check of an edit that the in-place check accepted: the whole new text parsed
// by toml++ must read as the old content with the writes made, and the layout the edit moves
// must be the fresh parse's.
std::optional<LevelFileError> ParseBack(std::string& edited, const std::string& path,
                                        const detail::CheckedLevel& level,
                                        const std::vector<DirectiveWrite>& writes,
                                        const detail::LayoutMoves& moves) {
    ++parseBacks;
    if (const detail::ParseBackHook hook = parseBackHook.load())
        hook(edited);
    const auto fresh = detail::ParseUncounted(edited, path);
    if (fresh->error || !SameContent(fresh->document, Written(level.document, writes)))
        return NotReadBack(path, fresh->error);
    detail::CheckedLevel moved = level;
    detail::LayoutMoves copy = moves;
    detail::MoveLayout(moved, copy, writes);
    if (!SameLayout(moved, *fresh))
        return NotReadBack(path, LevelFileError{"", 0, 0, "its layout moved unsoundly"});
    return std::nullopt;
}

} // namespace

namespace detail {

bool SaveParseBack() {
    int on = parseBackSwitch.load();
    if (on < 0) {
        const char* value = std::getenv("PPTSETUP_SAVE_PARSE_BACK");
        const int read = value && *value && std::string_view(value) != "0" ? 1 : 0;
        // A switch set meanwhile stands.
        parseBackSwitch.compare_exchange_strong(on, read);
        on = parseBackSwitch.load();
    }
    return on == 1;
}

void SetSaveParseBack(bool on) {
    parseBackSwitch = on ? 1 : 0;
}

std::size_t ParseBackCount() {
    return parseBacks.load();
}

void SetParseBackHook(ParseBackHook hook) {
    parseBackHook = hook;
}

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

void MoveLayout(CheckedLevel& level, LayoutMoves& moves,
                const std::vector<DirectiveWrite>& writes) {
    // An offset after a replaced value moves by what the replacements before it changed.
    auto moved = [&](std::size_t offset) {
        std::ptrdiff_t delta = 0;
        for (const LayoutMoves::Replaced& replaced : moves.replaced) {
            if (offset <= replaced.begin)
                break;
            delta += static_cast<std::ptrdiff_t>(replaced.size) -
                     static_cast<std::ptrdiff_t>(replaced.end - replaced.begin);
        }
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
    };
    for (NodeEntry& entry : level.entries) {
        // Entry spans are relative to the value: they hold unless a replacement falls inside.
        if (!entry.entrySpans.empty()) {
            const std::size_t to = entry.valuesBegin + entry.entrySpans.back().to;
            for (const LayoutMoves::Replaced& replaced : moves.replaced)
                if (replaced.begin < to && replaced.end > entry.valuesBegin)
                    entry.entrySpans.clear();
        }
        entry.valuesBegin = moved(entry.valuesBegin);
    }
    for (SectionTable& table : level.tables)
        table.begin = moved(table.begin);
    // Without a "\r\n", the old text (valid TOML) holds no carriage return at all, and a
    // replacement adds none: its line breaks are then "\n" and its strings escape control
    // characters. With one, the replacements may have removed them all.
    if (level.crlf != false)
        level.crlf.reset();
    for (std::size_t& header : level.headers)
        header = moved(header);
    for (std::size_t& value : level.valueStarts)
        value = moved(value);
    for (LayoutMoves::Written& written : moves.written) {
        NodeEntry& entry = level.entries[written.entry];
        entry.valuesArray = written.array;
        entry.entrySpans = std::move(written.spans);
        const std::vector<std::string>& values = writes[written.write].Values();
        for (LevelSection& section : level.document.sections) {
            if (!EqualsNoCase(section.name, entry.section))
                continue;
            for (LevelEntry& kept : section.entries) {
                // The edit compared the values with those of the entry that Find gives.
                if (EqualsNoCase(kept.name, entry.name))
                    AssignValues(
                        kept.values, values,
                        &kept == level.document.Find(entry.section, entry.name) ? written.same : 0);
            }
        }
    }
}

EditResult EditCheckedText(std::string_view text, const std::string& path,
                           const CheckedLevel& level, const std::vector<DirectiveWrite>& writes,
                           std::unique_ptr<CheckedLevel>* checked, LayoutMoves* moves) {
    if (std::any_of(writes.begin(), writes.end(), [](const auto& w) { return w.remove; }))
        return EditWithRemovals(text, path, level, writes, checked);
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
    result.text = editor.Result();
    if (auto inPlace = editor.ReadBackInPlace(result.text, writes.data())) {
        if (SaveParseBack()) {
            if (auto error = ParseBack(result.text, path, level, writes, *inPlace)) {
                result.error = std::move(error);
                result.text.clear();
                result.kinds.clear();
                return result;
            }
        }
        if (moves) {
            *moves = std::move(*inPlace);
            moves->inPlace = true;
        } else if (checked) {
            auto moved = std::make_unique<CheckedLevel>(level);
            MoveLayout(*moved, *inPlace, writes);
            *checked = std::move(moved);
        }
        return result;
    }

    // Anything else is checked by parsing the whole new text: the edit is only as good as its
    // reading.
    auto reread = ParseAndCheck(result.text, path);
    if (reread->error || !SameContent(reread->document, Written(level.document, writes))) {
        result.error = NotReadBack(path, reread->error);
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
    case WriteKind::Removed:
        return "removed";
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
