#include "level_edit.h"

#include "entry_match.h"
#include "level_toml.h"
#include "store/text.h"
#include "toml_text.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

namespace levelfiles {

namespace {

using detail::FormatTomlKey;
using detail::FormatValues;
using detail::IsValidUtf8;
using detail::ValueEnd;

// The line break an edit writes: the text's own.
std::string LineBreak(const detail::LevelLayout& layout, std::string_view text) {
    const std::optional<bool> crlf = layout.CrLf();
    return (crlf ? *crlf : text.find("\r\n") != std::string_view::npos) ? "\r\n" : "\n";
}

// A new directive's line: a single value as a string, long lists one value a line.
std::string NewDirectiveLine(const DirectiveWrite& write, const std::string& eol) {
    const std::string key = FormatTomlKey(write.directive) + " = ";
    std::string value = FormatValues(write.Values(), false, false, "", eol);
    if (write.Values().size() > 1 && key.size() + value.size() > 100)
        value = FormatValues(write.Values(), true, true, "", eol);
    return key + value + eol;
}

// An edit's new bytes: its own, or stretches of the old text and of its own bytes in turn.
class NewBytes {
public:
    NewBytes() = default;
    explicit NewBytes(std::string whole) : own_(std::move(whole)), size_(own_.size()) {}

    // The old text's bytes from `from` to `to`.
    void Keep(std::size_t from, std::size_t to) {
        if (!pieces_.empty() && pieces_.back().old &&
            pieces_.back().offset + pieces_.back().length == from)
            pieces_.back().length += to - from; // the next line of the old text
        else
            pieces_.push_back({true, from, to - from});
        size_ += to - from;
    }
    void Add(std::string_view bytes) {
        if (!pieces_.empty() && !pieces_.back().old)
            pieces_.back().length += bytes.size();
        else
            pieces_.push_back({false, own_.size(), bytes.size()});
        own_ += bytes;
        size_ += bytes.size();
    }

    std::size_t Size() const { return size_; }
    void AppendTo(std::string& out, std::string_view text) const {
        if (pieces_.empty()) {
            out += own_;
            return;
        }
        for (const Piece& piece : pieces_)
            out += (piece.old ? text : std::string_view(own_)).substr(piece.offset, piece.length);
    }

private:
    struct Piece {
        bool old;
        std::size_t offset;
        std::size_t length;
    };
    std::string own_;
    std::vector<Piece> pieces_; // empty: the bytes are `own_` whole
    std::size_t size_ = 0;
};

// Bytes from `begin` to `end` of the old text replaced: a directive's value, or nothing at all
// where new lines go in.
struct Edit {
    std::size_t begin;
    std::size_t end;
    NewBytes bytes;
    const detail::NodeEntry* entry = nullptr; // the directive whose values it replaces
    const DirectiveWrite* write = nullptr;
    // A list rewritten entry by entry, whose old entries were read while they were matched.
    std::optional<detail::ListRewrite> list = {};
};

class Editor {
public:
    Editor(std::string_view text, const std::string& path, const detail::CheckedLevel& level)
        : text_(text), path_(path), level_(level), eol_(LineBreak(level.layout, text)) {}

    std::optional<LevelFileError> Add(const DirectiveWrite& write, WriteKind& kind) {
        if (!IsValidUtf8(write.section) || !IsValidUtf8(write.directive))
            return Error(0, 0,
                         "cannot write directive '" + write.directive + "' of [" + write.section +
                             "]: its name is not valid UTF-8");
        const bool control = EqualsNoCase(write.directive, ControlTableName);
        const detail::NodeEntry* rewritten =
            control ? nullptr : level_.layout.FindValues(write.section, write.directive);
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
        for (const detail::SectionTable& table : level_.layout.Tables()) {
            if (!EqualsNoCase(table.section, write.section))
                continue;
            if (!existing)
                existing = &table;
            if (HasOwnHeader(table)) {
                insertions_[level_.layout.InsertionPoint(text_, table)] +=
                    NewDirectiveLine(write, eol_);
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
            insertions.push_back({offset, offset, NewBytes((needsBreak ? eol_ : "") + lines)});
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
            size += edits[i]->bytes.Size();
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
                edit->bytes.AppendTo(bytes, text_);
                out.replace(edit->begin, edit->end - edit->begin, bytes);
            }
        } else {
            out.reserve(size + NewSectionsSize());
            std::size_t cursor = 0;
            for (const Edit* edit : edits) {
                out += text_.substr(cursor, edit->begin - cursor);
                edit->bytes.AppendTo(out, text_);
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
    // intended without parsing it whole, and how the layout moves (LevelLayout::ReadInPlace).
    // nullopt when that cannot be told so: then the whole new text is parsed. `writes` is where
    // the writes given to Add stand. The new lists' entry spans go to the moves.
    std::optional<detail::LayoutMoves> ReadBackInPlace(std::string_view edited,
                                                       const DirectiveWrite* writes) {
        if (!insertions_.empty() || !newSections_.empty())
            return std::nullopt;
        std::vector<detail::ValueReplacement> replacements;
        replacements.reserve(edits_.size());
        for (Edit& edit : edits_)
            replacements.push_back(
                {edit.entry, edit.begin, edit.end, edit.bytes.Size(), &edit.write->Values(),
                 static_cast<std::size_t>(edit.write - writes), edit.list ? &*edit.list : nullptr});
        return level_.layout.ReadInPlace(text_, edited, level_.document, std::move(replacements));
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
        edits_.push_back({begin, end,
                          NewBytes(FormatValues(write.Values(), entry.valuesArray, multiLine,
                                                detail::Indentation(text_, begin), eol_)),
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
        const LevelEntry* oldEntry = detail::ListedEntry(node, text_, level_.document);
        if (values.empty() || !oldEntry)
            return false;
        const std::size_t begin = node.valuesBegin;
        const std::vector<std::string>& old = oldEntry->values;
        const std::size_t headEnd = detail::AfterLine(text_, begin);
        if (!OnlyBlanksAndComments(begin + 1, headEnd))
            return false;
        std::vector<detail::EntrySpan> scanned;
        const std::vector<detail::EntrySpan>* entries =
            level_.layout.ListEntries(node, text_, headEnd, old, scanned);
        if (!entries)
            return false;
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

        Edit edit{begin, end, {}, &node, &write, detail::ListRewrite{}};
        detail::ListRewrite& list = *edit.list;
        list.same = same;
        NewBytes& bytes = edit.bytes;
        std::size_t firstValue = begin + (*entries)[0].from;
        detail::SkipTrivia(text_, firstValue);
        const std::string indent = detail::Indentation(text_, firstValue);
        bytes.Keep(begin, headEnd);
        list.spans.reserve(values.size());
        for (std::size_t i = 0; i < values.size();) {
            const std::size_t from = bytes.Size();
            if (kept[i] == none && replaces[i] != none) {
                const detail::EntrySpan& entry = (*entries)[replaces[i]];
                std::size_t valueBegin = begin + entry.from;
                detail::SkipTrivia(text_, valueBegin);
                bytes.Keep(begin + entry.from, valueBegin);
                bytes.Add(detail::FormatTomlString(values[i]));
                const std::size_t valueEnd = bytes.Size();
                const bool comma = entry.comma || i + 1 < values.size();
                if (!entry.comma && comma)
                    bytes.Add(",");
                bytes.Keep(begin + entry.valueEnd, begin + entry.to);
                list.spans.push_back({from, valueEnd, bytes.Size(), comma});
                ++i;
                continue;
            }
            if (kept[i] == none) {
                const std::string literal = detail::FormatTomlString(values[i]);
                bytes.Add(indent);
                bytes.Add(literal);
                bytes.Add(",");
                bytes.Add(eol_);
                list.spans.push_back(
                    {from, from + indent.size() + literal.size(), bytes.Size(), true});
                ++i;
                continue;
            }
            const std::size_t j = kept[i];
            const detail::EntrySpan& entry = (*entries)[j];
            if (!entry.comma && i + 1 < values.size()) {
                bytes.Keep(begin + entry.from, begin + entry.valueEnd);
                const std::size_t valueEnd = bytes.Size();
                bytes.Add(",");
                bytes.Keep(begin + entry.valueEnd, begin + entry.to);
                list.spans.push_back({from, valueEnd, bytes.Size(), true});
                ++i;
                continue;
            }
            // Whole lines, as many as follow one another in both lists: one run, one piece.
            std::size_t count = 1;
            while (i + count < values.size() && kept[i + count] == j + count &&
                   ((*entries)[j + count].comma || i + count + 1 == values.size()))
                ++count;
            const std::size_t to = (*entries)[j + count - 1].to;
            list.runs.push_back({i, count, begin + entry.from, begin + to});
            bytes.Keep(begin + entry.from, begin + to);
            // Their spans move with them: by nothing for the entries before an append.
            const auto first = entries->begin() + static_cast<std::ptrdiff_t>(j);
            const std::size_t at = list.spans.size();
            list.spans.insert(list.spans.end(), first, first + static_cast<std::ptrdiff_t>(count));
            if (from != entry.from) {
                const std::size_t oldFrom = entry.from;
                for (std::size_t k = at; k < at + count; ++k) {
                    detail::EntrySpan& span = list.spans[k];
                    span.from = span.from - oldFrom + from;
                    span.valueEnd = span.valueEnd - oldFrom + from;
                    span.to = span.to - oldFrom + from;
                }
            }
            i += count;
        }
        bytes.Keep(cursor, end);
        list.kept = std::move(kept);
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

// `kept = values` where `entries[i]` is the position in `kept` of a value equal to `values[i]`
// (kNoEntry for a value that is new), from `known` on. When every such position is at or after
// its value's and they ascend, as a load's dropped repeats leave them, the kept values move
// forward in place (MoveInto): none of their bytes is copied or touched. false, `kept`
// untouched, otherwise.
bool MoveKeptValues(std::vector<std::string>& kept, const std::vector<std::string>& values,
                    const std::vector<std::size_t>& entries, std::size_t known) {
    if (entries.size() != values.size())
        return false;
    std::size_t last = 0;
    bool any = false;
    for (std::size_t i = known; i < entries.size(); ++i) {
        const std::size_t j = entries[i];
        if (j == detail::kNoEntry)
            continue;
        if (j < i || j >= kept.size() || (any && j <= last))
            return false;
        last = j;
        any = true;
    }
    for (std::size_t i = known; i < values.size(); ++i) {
        const std::size_t j = entries[i];
        if (i >= kept.size())
            kept.push_back(values[i]); // only new values lie past the old list's end
        else if (j == detail::kNoEntry)
            kept[i] = values[i];
        else if (j != i) {
            assert(kept[j] == values[i]); // the edit matched them so
            MoveInto(kept[i], kept[j]);
        }
    }
    if (kept.size() > values.size())
        kept.resize(values.size());
    return true;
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
    if (!SameContent(moved.document, fresh->document) || !moved.layout.SameAs(fresh->layout))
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
    const NodeEntry* entry = level.layout.FindValues(section, directive);
    if (!entry)
        return std::nullopt;
    const std::size_t begin = entry->valuesBegin;
    const auto [line, column] = LineAndColumn(text, begin);
    return ValueSource{text.substr(begin, ValueEnd(text, begin) - begin), line, column};
}

void MoveLayout(CheckedLevel& level, LayoutMoves& moves,
                const std::vector<DirectiveWrite>& writes) {
    level.layout.Move(moves);
    for (const LayoutMoves::Written& written : moves.written) {
        const NodeEntry& entry = level.layout.Entries()[written.entry];
        const std::vector<std::string>& values = writes[written.write].Values();
        for (LevelSection& section : level.document.sections) {
            if (!EqualsNoCase(section.name, entry.section))
                continue;
            for (LevelEntry& kept : section.entries) {
                // The edit compared the values with those of the entry that Find gives.
                if (!EqualsNoCase(kept.name, entry.name))
                    continue;
                const bool compared = &kept == level.document.Find(entry.section, entry.name);
                if (!compared || written.kept.empty() ||
                    !MoveKeptValues(kept.values, values, written.kept, written.same))
                    AssignValues(kept.values, values, compared ? written.same : 0);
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
