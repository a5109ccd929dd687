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

void CheckNamesUnique(const LevelDocument& document) {
    for (std::size_t s = 0; s < document.sections.size(); ++s) {
        const LevelSection& section = document.sections[s];
        for (std::size_t t = s + 1; t < document.sections.size(); ++t)
            Check(!EqualsNoCase(section.name, document.sections[t].name), "one section per name");
        for (std::size_t e = 0; e < section.entries.size(); ++e) {
            const LevelEntry& entry = section.entries[e];
            Check(entry.definesValues || entry.hasControls, "an entry gives values or controls");
            Check(entry.definesValues || entry.values.empty(), "values only where defined");
            for (std::size_t f = e + 1; f < section.entries.size(); ++f)
                Check(!EqualsNoCase(entry.name, section.entries[f].name),
                      "one directive per name in a section");
        }
    }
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
    for (const DirectiveWrite& write : writes) {
        const LevelEntry* entry = reread.document.Find(write.section, write.directive);
        Check(entry && entry->definesValues && entry->values == write.values,
              "a written directive reads back with its values");
    }
    // Everything not written stays.
    for (const LevelSection& section : document.sections) {
        for (const LevelEntry& entry : section.entries) {
            bool written = false;
            for (const DirectiveWrite& write : writes)
                written = written || (EqualsNoCase(write.section, section.name) &&
                                      EqualsNoCase(write.directive, entry.name));
            const LevelEntry* again = reread.document.Find(section.name, entry.name);
            Check(again != nullptr, "an entry not written stays");
            Check(again->hasControls == entry.hasControls && again->controls == entry.controls,
                  "control words stay");
            if (!written)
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
