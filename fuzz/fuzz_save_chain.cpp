// Saves chained on one level file, through the host's real save: the input is a level file's
// text, a NUL byte, then the edits of up to eight successive saves (values set, directives and
// sections added, directives removed), each saved with SaveLevelFiles into a file in a scratch
// directory and with the LoadedLevels carried from one save to the next, so that each edit is
// made with the layout the one before left. Checked after each save: the file holds what the
// save kept as written, reads again (a fresh parse of the whole text), and says exactly what the
// edits so far intend; the marks of the saved directives are cleared. A refused save names the
// place in the file that refused it and leaves the file as it was. The parse-back switch is on,
// so each edit checked in place is also compared with toml++ inside the save.
#include "host/levelfiles/level_files.h"
#include "host/levelfiles/level_toml.h"
#include "store/store_builder.h"
#include "store/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace levelfiles;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// One scratch directory for the whole run; each input starts its file anew.
const LevelPaths& Paths() {
    static const LevelPaths paths = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/save-chain-XXXXXX";
        Check(::mkdtemp(pattern.data()) != nullptr, "a scratch directory");
        detail::SetSaveParseBack(true);
        LevelPaths made;
        made.projectDir = pattern;
        made.projectName = "chain";
        return made;
    }();
    return paths;
}

// The real calls but the flush to disk, which only a power cut would miss.
const FileOps& Ops() {
    static const FileOps ops = [] {
        FileOps made = PosixFileOps();
        made.fsync = [](int) { return 0; };
        return made;
    }();
    return ops;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the file must say: per section and directive (letter case ignored), its values if it
// gives any and its control words if it has any.
struct Content {
    bool definesValues = false;
    std::vector<std::string> values;
    bool hasControls = false;
    std::vector<std::string> controls;
    bool operator==(const Content&) const = default;
};
using Model = std::map<std::string, std::map<std::string, Content>>;

Model ModelOf(const LevelDocument& document) {
    Model model;
    for (const LevelSection& section : document.sections)
        for (const LevelEntry& entry : section.entries)
            model[ToLowerAscii(section.name)][ToLowerAscii(entry.name)] = {
                entry.definesValues, entry.values, entry.hasControls, entry.controls};
    return model;
}

// Without what says nothing: a section left without directives still has its header.
Model Pruned(Model model) {
    for (auto section = model.begin(); section != model.end();) {
        std::erase_if(section->second, [](const auto& entry) {
            return !entry.second.definesValues && !entry.second.hasControls;
        });
        section = section->second.empty() ? model.erase(section) : std::next(section);
    }
    return model;
}

const char* const kPrograms[] = {"GLOBAL", "global", "NEW_SECTION", "Tess", "a.b", "ünï"};
const char* const kDirectives[] = {"ppt", "PPT", "new_one", "mode", "x-y", "a.b", "é", "merge_ppt"};
const char* const kValues[] = {
    "a",     "lib/x.ptf", "",  "q\"uote", "back\\slash", "tab\there", "日本",   "line\nbreak",
    "#hash", "]",         "'", "\"\"\"",  "\x7f",        "a,b",       "$HOME/x"};

struct Target {
    std::string program;
    std::string directive;
};

// Every directive of the store, in store order.
std::vector<Target> Directives(const CSpiProject& project) {
    std::vector<Target> all;
    for (const auto& program : *project.programList)
        for (const auto& directive : *program->directiveList)
            all.push_back({program->name, directive->name});
    return all;
}

std::string PrintableAscii(std::string bytes) {
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '_';
    return bytes;
}

struct Load {
    SetupContext context;
    LoadResult result;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string text(input.substr(0, split));
    FuzzedDataProvider edits(data + std::min(size, split + 1),
                             split == std::string_view::npos ? 0 : size - split - 1);

    const LevelPaths& paths = Paths();
    const std::string path = paths.FilePath(LevelProject);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    auto load = std::make_unique<Load>();
    load->result = LoadLevelFiles(load->context, paths);
    if (!load->result.ok())
        return 0; // the reader's own target covers refused files
    Model model = ModelOf(ReadLevelText(text, path).document);

    for (int save = 0; save < 8 && edits.remaining_bytes() > 0; ++save) {
        CSpiProject& project = load->context.project;
        StoreBuilder store(project);
        Model intended = model;
        const int count = edits.ConsumeIntegralInRange(1, 3);
        for (int e = 0; e < count; ++e) {
            const bool remove = edits.ConsumeIntegralInRange(0, 4) == 0;
            const std::vector<Target> known = Directives(project);
            const uint8_t pick = edits.ConsumeIntegral<uint8_t>();
            Target target;
            if (pick < 192 && !known.empty()) {
                target = known[pick % known.size()];
            } else {
                target.program = kPrograms[edits.ConsumeIntegralInRange<std::size_t>(
                    0, std::size(kPrograms) - 1)];
                target.directive = kDirectives[edits.ConsumeIntegralInRange<std::size_t>(
                    0, std::size(kDirectives) - 1)];
            }
            Content& content =
                intended[ToLowerAscii(target.program)][ToLowerAscii(target.directive)];
            std::vector<std::string> values;
            if (!remove) {
                const int n = edits.ConsumeIntegralInRange(0, 5);
                for (int v = 0; v < n; ++v) {
                    switch (edits.ConsumeIntegralInRange(0, 3)) {
                    case 0: // one of its values in the file, so that entries are kept or moved
                        if (!content.values.empty()) {
                            values.push_back(
                                content.values[edits.ConsumeIntegralInRange<std::size_t>(
                                    0, content.values.size() - 1)]);
                            break;
                        }
                        [[fallthrough]];
                    case 1:
                        values.push_back(kValues[edits.ConsumeIntegralInRange<std::size_t>(
                            0, std::size(kValues) - 1)]);
                        break;
                    case 2:
                        values.push_back(PrintableAscii(edits.ConsumeRandomLengthString(16)));
                        break;
                    default:
                        values.push_back(values.empty() ? "dup" : values.back());
                        break;
                    }
                }
            }
            CSpiDirective& directive =
                store.Program(target.program).Directive(target.directive).Get();
            DirectiveBuilder(directive).Values(LevelProject, values);
            directive.changedProject = 1;
            directive.hostFlags[LevelProject] = remove;
            content.definesValues = !remove;
            content.values = remove ? std::vector<std::string>{} : values;
        }

        const std::string before = ReadFile(path);
        const SaveResult saved = SaveLevelFiles(project, paths, load->result.loaded, Ops());
        if (!saved.ok()) {
            // Only a section written inline or with dotted keys (which takes no new line) and a
            // directive in an inline table (which cannot be removed) refuse, saying where.
            for (const LevelFileError& error : saved.errors)
                Check(error.line != 0 && !error.conflict && !error.busy,
                      "a refused save says where in the file");
            Check(ReadFile(path) == before, "a refused save leaves the file");
            // Started again from the file as it is.
            load = std::make_unique<Load>();
            load->result = LoadLevelFiles(load->context, paths);
            Check(load->result.ok(), "the file loads again");
            continue;
        }
        model = std::move(intended);
        const std::string now = ReadFile(path);
        Check(saved.saved.size() == 1 && saved.saved[0].path == path, "the file was saved");
        Check(load->result.loaded.files[LevelProject].text == now, "the save keeps what it wrote");
        const LevelReadResult fresh = ReadLevelText(now, path);
        Check(fresh.ok(), "the saved file reads again");
        Check(Pruned(ModelOf(fresh.document)) == Pruned(model),
              "the saved file says what the edits intend");
        for (const auto& program : *project.programList)
            for (const auto& directive : *program->directiveList)
                Check(!directive->changedProject && !directive->hostFlags[LevelProject],
                      "the saved directives' marks are cleared");
    }
    return 0;
}
