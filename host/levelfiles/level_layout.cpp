#include "level_layout.h"

#include "store/text.h"
#include "toml_text.h"

#include <algorithm>
#include <cstddef>
#include <toml++/toml.h>

namespace levelfiles::detail {

namespace {

// What a string literal stands for: read directly when it needs no decoding, else by toml++.
std::optional<std::string> LiteralValue(std::string_view literal) {
    if (const auto plain = PlainStringValue(literal))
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
        source.compare(1, value.size(), value) == 0 && IsPlainAscii(value))
        return true;
    const auto plain = PlainStringValue(source);
    return plain ? *plain == value : LiteralValue(source) == value;
}

// Whether `text` from `begin` to `end` is exactly one string or array of strings whose literals
// stand for `values`; one pass, each literal compared as it is found.
bool ValueReadsAs(std::string_view text, std::size_t begin, std::size_t end,
                  const std::vector<std::string>& values) {
    std::size_t index = 0;
    std::size_t scanned = 0;
    const bool ok = ForEachStringLiteral(text, begin, scanned, [&](const Literal& literal) {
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
    return SkipTrivia(text.substr(0, newline + 1), at) && at == newline + 1;
}

// Whether the list that `list` (rewritten entry by entry) put at `begin` in `edited`, of `size`
// bytes, reads as `values` and stands where its spans say. The opening line, each entry that was
// added or given a comma, and the closing bracket are read; a run of old entries kept whole is
// not read again. Its reading cannot have changed: its bytes are those of whole entry lines of
// the old list, consecutive there, each of whose strings was read as the kept value (by the
// rewrite's pass over the old list, or by the read-back of the save that wrote them); it starts
// at the start of a line, after the opening line or after an entry whose comma was read, as each
// of them did in the old text; and a string, a comma and a comment read the same wherever their
// line stands. The values of its entries are the new ones in its place, as the rewrite matched
// them by comparing the two.
bool EntriesReadAs(std::string_view edited, std::size_t begin, std::size_t size,
                   const ListRewrite& list, const std::vector<std::string>& values) {
    const std::vector<EntrySpan>& spans = list.spans;
    if (spans.empty() || spans.size() != values.size() || begin + size > edited.size() ||
        edited[begin] != '[')
        return false;
    std::size_t at = begin + 1;
    if (!LineEnd(edited, at))
        return false;
    std::size_t run = 0;
    for (std::size_t i = 0; i < spans.size();) {
        const EntrySpan& span = spans[i];
        if (at != begin + span.from || (i > 0 && !spans[i - 1].comma))
            return false;
        if (run < list.runs.size() && list.runs[run].first == i) {
            const ListRewrite::KeptRun& kept = list.runs[run++];
            const std::size_t last = i + kept.count - 1;
            if (kept.count == 0 || last >= spans.size() ||
                spans[last].to - span.from != kept.oldTo - kept.oldFrom)
                return false;
            at = begin + spans[last].to;
            i = last + 1;
            continue;
        }
        Literal literal;
        if (!SkipTrivia(edited, at) || !ScanLiteral(edited, at, literal) ||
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
    if (run != list.runs.size() || !SkipTrivia(edited, at) || at >= edited.size() ||
        edited[at] != ']')
        return false;
    return at + 1 == begin + size;
}

// Whether spans that the layout kept fit `text` as a list of `count` entries one a line from
// `headEnd`: each follows the one before, its string ends in a quote, its line in a line break.
// A layout that fits its text always passes; this keeps one that does not (a fault) from being
// trusted.
bool SpansFit(std::string_view text, const std::vector<EntrySpan>& spans, std::size_t begin,
              std::size_t headEnd, std::size_t count) {
    if (spans.size() != count || count == 0 || begin + spans.back().to > text.size())
        return false;
    std::size_t from = headEnd - begin;
    for (const EntrySpan& span : spans) {
        if (span.from != from || span.valueEnd <= span.from || span.to <= span.valueEnd)
            return false;
        const char quote = text[begin + span.valueEnd - 1];
        if ((quote != '"' && quote != '\'') || text[begin + span.to - 1] != '\n')
            return false;
        from = span.to;
    }
    return true;
}

// The entries of the list whose opening line ends at `headEnd`, one a line, found and each
// string read as the kept value of the same index (the kept text is valid TOML, its layout is
// its parse); relative to `begin`. false when the list is laid out otherwise.
bool FindEntries(std::string_view text, std::size_t begin, std::size_t headEnd,
                 const std::vector<std::string>& old, std::vector<EntrySpan>& spans) {
    spans.reserve(old.size());
    std::size_t cursor = headEnd;
    for (const std::string& expected : old) {
        std::size_t at = cursor;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        // The common entry: "value" right after the indentation. A value that is not empty and
        // holds no quote, backslash or control character stands there exactly when its bytes and
        // a closing quote do (a quote inside would have closed the string, and two at the start
        // would open a multi-line one).
        const std::size_t size = expected.size();
        if (at + size + 2 <= text.size() && text[at] == '"' && size > 0 &&
            text[at + size + 1] == '"' && text.compare(at + 1, size, expected) == 0 &&
            IsPlainAscii(expected)) {
            at += size + 2;
        } else {
            at = cursor;
            if (!SkipTrivia(text, at) || at >= text.size())
                return false;
            Literal literal;
            const std::size_t valueBegin = at;
            if (!ScanLiteral(text, at, literal) ||
                !KeptLiteralIs(text.substr(valueBegin, at - valueBegin), expected))
                return false;
        }
        const std::size_t valueEnd = at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        const bool comma = at < text.size() && text[at] == ',';
        if (comma)
            ++at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
            ++at;
        if (at < text.size() && text[at] == '#')
            at = text.find('\n', at);
        if (at >= text.size() || text[at] != '\n')
            return false;
        spans.push_back({cursor - begin, valueEnd - begin, at + 1 - begin, comma});
        cursor = at + 1;
    }
    return true;
}

} // namespace

std::size_t LevelLayout::AddEntry(std::string section, std::string name) {
    entries_.push_back(NodeEntry{std::move(section), std::move(name)});
    return entries_.size() - 1;
}

void LevelLayout::SetValues(std::size_t entry, std::size_t begin, bool array, bool inlineTable) {
    NodeEntry& node = entries_[entry];
    node.hasValues = true;
    node.valuesBegin = begin;
    node.valuesArray = array;
    node.valuesInline = inlineTable;
}

void LevelLayout::SetControls(std::size_t entry) {
    entries_[entry].hasControls = true;
}

void LevelLayout::AddTable(SectionTable table) {
    tables_.push_back(std::move(table));
}

const NodeEntry* LevelLayout::FindValues(std::string_view section, std::string_view name) const {
    for (const NodeEntry& entry : entries_) {
        if (entry.hasValues && EqualsNoCase(entry.section, section) &&
            EqualsNoCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

std::size_t LevelLayout::InsertionPoint(std::string_view text, const SectionTable& table) const {
    const std::size_t header = table.begin;
    std::size_t next = text.size();
    for (const std::size_t other : headers_) {
        if (other > header && other < next)
            next = other;
    }
    std::size_t last = std::string_view::npos;
    for (const std::size_t value : valueStarts_) {
        if (value > header && value < next) {
            const std::size_t end = ValueEnd(text, value);
            if (last == std::string_view::npos || end > last)
                last = end;
        }
    }
    return AfterLine(text, last == std::string_view::npos ? header : last);
}

std::size_t LevelLayout::EndBefore(std::string_view text, std::size_t offset) const {
    std::size_t floor = 0;
    for (const std::size_t header : headers_)
        if (header < offset)
            floor = std::max(floor, AfterLine(text, header));
    for (const std::size_t value : valueStarts_)
        if (value < offset)
            floor = std::max(floor, AfterLine(text, ValueEnd(text, value)));
    return floor;
}

const std::vector<EntrySpan>* LevelLayout::ListEntries(const NodeEntry& entry,
                                                       std::string_view text, std::size_t headEnd,
                                                       const std::vector<std::string>& old,
                                                       std::vector<EntrySpan>& scratch) const {
    const std::size_t begin = entry.valuesBegin;
    if (SpansFit(text, entry.entrySpans, begin, headEnd, old.size()))
        return &entry.entrySpans;
    if (!FindEntries(text, begin, headEnd, old, scratch))
        return nullptr;
    return &scratch;
}

const LevelEntry* ListedEntry(const NodeEntry& node, std::string_view text,
                              const LevelDocument& document) {
    const std::size_t begin = node.valuesBegin;
    if (!node.hasValues || node.valuesInline || !node.valuesArray || begin >= text.size() ||
        text[begin] != '[')
        return nullptr;
    const LevelEntry* entry = document.Find(node.section, node.name);
    return entry && entry->definesValues && !entry->values.empty() ? entry : nullptr;
}

void LevelLayout::KeepListEntries(std::string_view text, const LevelDocument& document) {
    for (NodeEntry& entry : entries_) {
        if (!entry.entrySpans.empty())
            continue;
        const LevelEntry* values = ListedEntry(entry, text, document);
        if (!values)
            continue;
        const std::size_t begin = entry.valuesBegin;
        std::vector<EntrySpan> spans;
        if (FindEntries(text, begin, AfterLine(text, begin), values->values, spans))
            entry.entrySpans = std::move(spans);
    }
}

// The rest of the text is the old one byte for byte, so it reads as before; each replaced value
// must be exactly one string or array of strings, self-delimited, that reads as its
// replacement's values, in the place of exactly one value that read as the old ones (as the
// parse of the old text, which this layout is, says). A list rewritten entry by entry read its
// old entries while it matched them; a value written anew has its old bytes read here.
std::optional<LayoutMoves>
LevelLayout::ReadInPlace(std::string_view text, std::string_view edited,
                         const LevelDocument& document,
                         std::vector<ValueReplacement> replacements) const {
    std::sort(
        replacements.begin(), replacements.end(),
        [](const ValueReplacement& a, const ValueReplacement& b) { return a.begin < b.begin; });
    LayoutMoves moves;
    std::ptrdiff_t delta = 0;
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        ValueReplacement& replacement = replacements[i];
        if (i > 0 && replacements[i - 1].end > replacement.begin)
            return std::nullopt;
        const NodeEntry& entry = *replacement.entry;
        const LevelEntry* old = document.Find(entry.section, entry.name);
        if (!old || !old->definesValues)
            return std::nullopt;
        if (!replacement.list &&
            !ValueReadsAs(text, replacement.begin, replacement.end, old->values))
            return std::nullopt;
        const std::size_t size = replacement.size;
        const std::size_t begin =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(replacement.begin) + delta);
        const std::vector<std::string>& values = *replacement.values;
        const bool reads =
            !replacement.list
                ? begin + size <= edited.size() && ValueReadsAs(edited, begin, begin + size, values)
                : EntriesReadAs(edited, begin, size, *replacement.list, values);
        if (!reads ||
            (entry.valuesInline && edited.substr(begin, size).find('\n') != std::string_view::npos))
            return std::nullopt;
        delta += static_cast<std::ptrdiff_t>(size) -
                 static_cast<std::ptrdiff_t>(replacement.end - replacement.begin);
        moves.replaced.push_back({replacement.begin, replacement.end, size});
        LayoutMoves::Written written{
            IndexOf(entry), replacement.write, edited[begin] == '[', {}, 0, {}};
        if (replacement.list) {
            written.spans = std::move(replacement.list->spans);
            written.same = replacement.list->same;
            written.kept = std::move(replacement.list->kept);
        }
        moves.written.push_back(std::move(written));
    }
    // A place of the layout inside a replaced value would not move soundly.
    auto inside = [&](std::size_t offset) {
        for (const auto& replaced : moves.replaced)
            if (offset > replaced.begin && offset < replaced.end)
                return true;
        return false;
    };
    for (const NodeEntry& entry : entries_)
        if (inside(entry.valuesBegin))
            return std::nullopt;
    for (const SectionTable& table : tables_)
        if (inside(table.begin))
            return std::nullopt;
    for (const std::size_t header : headers_)
        if (inside(header))
            return std::nullopt;
    for (const std::size_t value : valueStarts_)
        if (inside(value))
            return std::nullopt;
    return moves;
}

void LevelLayout::Move(LayoutMoves& moves) {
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
    for (NodeEntry& entry : entries_) {
        // Entry spans are relative to the value: they hold unless a replacement falls inside.
        if (!entry.entrySpans.empty()) {
            const std::size_t to = entry.valuesBegin + entry.entrySpans.back().to;
            for (const LayoutMoves::Replaced& replaced : moves.replaced)
                if (replaced.begin < to && replaced.end > entry.valuesBegin)
                    entry.entrySpans.clear();
        }
        entry.valuesBegin = moved(entry.valuesBegin);
    }
    for (SectionTable& table : tables_)
        table.begin = moved(table.begin);
    // Without a "\r\n", the old text (valid TOML) holds no carriage return at all, and a
    // replacement adds none: its line breaks are then "\n" and its strings escape control
    // characters. With one, the replacements may have removed them all.
    if (crlf_ != false)
        crlf_.reset();
    for (std::size_t& header : headers_)
        header = moved(header);
    for (std::size_t& value : valueStarts_)
        value = moved(value);
    for (LayoutMoves::Written& written : moves.written) {
        NodeEntry& entry = entries_[written.entry];
        entry.valuesArray = written.array;
        entry.entrySpans = std::move(written.spans);
    }
}

bool LevelLayout::SameAs(const LevelLayout& fresh) const {
    if (entries_.size() != fresh.entries_.size() || tables_.size() != fresh.tables_.size())
        return false;
    // An edit in place adds and removes no key, so both list them in the same order.
    for (std::size_t i = 0; i < fresh.entries_.size(); ++i) {
        const NodeEntry& a = entries_[i];
        const NodeEntry& b = fresh.entries_[i];
        if (!EqualsNoCase(a.section, b.section) || a.name != b.name || a.hasValues != b.hasValues ||
            a.hasControls != b.hasControls ||
            (b.hasValues && (a.valuesBegin != b.valuesBegin || a.valuesArray != b.valuesArray ||
                             a.valuesInline != b.valuesInline)))
            return false;
    }
    for (std::size_t i = 0; i < fresh.tables_.size(); ++i) {
        const SectionTable& a = tables_[i];
        const SectionTable& b = fresh.tables_[i];
        if (!EqualsNoCase(a.section, b.section) || a.key != b.key || a.begin != b.begin ||
            a.isInline != b.isInline || a.startsWithSubTable != b.startsWithSubTable)
            return false;
    }
    auto sorted = [](std::vector<std::size_t> offsets) {
        std::sort(offsets.begin(), offsets.end());
        return offsets;
    };
    return sorted(headers_) == sorted(fresh.headers_) &&
           sorted(valueStarts_) == sorted(fresh.valueStarts_);
}

} // namespace levelfiles::detail
