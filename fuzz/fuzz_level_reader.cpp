// The host's level-file reader on any text. Checked: a refused file names its path and leaves
// the document empty; an accepted one has one section per name and one directive per name
// within a section (letter case ignored), and can be edited in place: rewriting every
// directive with its own values, or with new values that need escaping, and adding a
// directive, all read back as the old content with those writes.
#include "host/levelfiles/level_document.h"
#include "host/levelfiles/level_edit.h"
#include "store/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace levelfiles;

namespace {

const std::string kPath = "fuzz.cpm";

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// Names never hold a NUL (the reader refuses one), so it can join them.
std::string Key(std::string_view section, std::string_view directive) {
    std::string key = ToLowerAscii(section);
    key += '\0';
    key += ToLowerAscii(directive);
    return key;
}

// By folded names, so that a large input costs one pass.
void CheckNamesUnique(const LevelDocument& document) {
    std::unordered_set<std::string> sections;
    for (const LevelSection& section : document.sections) {
        Check(sections.insert(ToLowerAscii(section.name)).second, "one section per name");
        std::unordered_set<std::string> names;
        for (const LevelEntry& entry : section.entries) {
            Check(entry.definesValues || entry.hasControls, "an entry gives values or controls");
            Check(entry.definesValues || entry.values.empty(), "values only where defined");
            Check(names.insert(ToLowerAscii(entry.name)).second,
                  "one directive per name in a section");
        }
    }
}

// The entries of a document by folded section and directive name.
std::unordered_map<std::string, const LevelEntry*> EntriesOf(const LevelDocument& document) {
    std::unordered_map<std::string, const LevelEntry*> entries;
    for (const LevelSection& section : document.sections)
        for (const LevelEntry& entry : section.entries)
            entries.emplace(Key(section.name, entry.name), &entry);
    return entries;
}

// Applies `writes` and requires the edited text to read back as `document` with them made.
void CheckEdit(const std::string& text, const LevelDocument& document,
               const std::vector<DirectiveWrite>& writes, bool mayRefuse) {
    const EditResult edit = EditLevelText(text, kPath, writes);
    if (!edit.ok()) {
        // Only a section that cannot take a new line may refuse, and it says where it is.
        Check(mayRefuse && edit.error->line != 0, "an edit of an accepted file is made");
        return;
    }
    Check(edit.kinds.size() == writes.size(), "one kind per write");
    const LevelReadResult reread = ReadLevelText(edit.text, kPath);
    Check(reread.ok(), "an edited file reads again");
    const auto entries = EntriesOf(reread.document);
    auto find = [&](std::string_view section, std::string_view directive) -> const LevelEntry* {
        const auto found = entries.find(Key(section, directive));
        return found != entries.end() ? found->second : nullptr;
    };
    std::unordered_set<std::string> written;
    for (const DirectiveWrite& write : writes) {
        const LevelEntry* entry = find(write.section, write.directive);
        Check(entry && entry->definesValues && entry->values == write.values,
              "a written directive reads back with its values");
        written.insert(Key(write.section, write.directive));
    }
    // Everything not written stays.
    for (const LevelSection& section : document.sections) {
        for (const LevelEntry& entry : section.entries) {
            const LevelEntry* again = find(section.name, entry.name);
            Check(again != nullptr, "an entry not written stays");
            Check(again->hasControls == entry.hasControls && again->controls == entry.controls,
                  "control words stay");
            if (!written.count(Key(section.name, entry.name)))
                Check(again->definesValues == entry.definesValues && again->values == entry.values,
                      "values not written stay");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const LevelReadResult read = ReadLevelText(text, kPath);
    if (!read.ok()) {
        Check(read.document.sections.empty(), "a refused file gives no document");
        Check(read.error->path == kPath, "a refusal names the file");
        Check(!read.error->what.empty(), "a refusal says what is wrong");
        return 0;
    }
    const LevelDocument& document = read.document;
    CheckNamesUnique(document);
    Check(SameContent(document, document), "a document has its own content");

    std::vector<DirectiveWrite> same;
    std::vector<DirectiveWrite> changed;
    for (const LevelSection& section : document.sections) {
        for (const LevelEntry& entry : section.entries) {
            if (!entry.definesValues)
                continue;
            same.push_back({section.name, entry.name, entry.values});
            std::vector<std::string> values = entry.values;
            values.push_back("q\"uote\\back\ttab\x01 \xC3\xA9");
            if (values.size() > 2)
                values.erase(values.begin());
            changed.push_back({section.name, entry.name, values});
        }
    }
    CheckEdit(text, document, same, false);
    CheckEdit(text, document, changed, false);
    // A new directive, in a section of the file (if any) and in a new section.
    if (!document.sections.empty())
        CheckEdit(text, document, {{document.sections.front().name, "fuzz_new_directive", {"v"}}},
                  true);
    if (!document.FindSection("FUZZ_NEW_SECTION"))
        CheckEdit(text, document, {{"FUZZ_NEW_SECTION", "ppt", {"a.ptf", "b c.ptf"}}}, true);
    return 0;
}
