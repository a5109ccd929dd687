#pragma once

#include "program.h"
#include "ptr_list.h"
#include "refusal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSpiFile;

// The accessor over the host's layered directive store. Directive operations work in
// `currentProgram`, value operations on `currentDirective`; callers select a program before any
// directive operation and have a current directive before any value operation. Without them,
// lookups give 1, reads 2, comparisons -1, and writes -1 with no report.
class CSpiProject {
public:
    std::unique_ptr<CSpiPtrList<CSpiProgram>> programList =
        std::make_unique<CSpiPtrList<CSpiProgram>>();
    std::string projectFileName; // the level 2 name in messages; never opened here
    void* hostData = nullptr;    // the host's own data; the accessor neither reads nor writes it
    int32_t expandValues = 0;    // exactly 1: NextValue expands environment references
    CSpiProgram* currentProgram = nullptr;
    CSpiDirective* currentDirective = nullptr;
    // Empty: the first refusal report fills it with TemporaryDirectory() + "/cpm.log" and keeps it.
    std::string logFilePath;

    // "zel.cpm", "site.cpm", `projectFileName` (or "<project>.cpm"), "user.cpm"; empty for any
    // other index.
    std::string LevelFileName(int32_t level) const;

    // Reading. Results: 0 found/read/equal, 1 not found, 2 no more values, -1 differs.
    int SelectProgram(const std::string& name);
    int FindDirective(const std::string& name);
    void FindOrCreateDirective(const std::string& name);
    void ResetValues();
    int NextValue(std::string& out);
    // NextValue without the expansion step: the next value as the store holds it.
    int NextStoredValue(std::string& out);
    // NextValue and NextStoredValue in one step: `out` gets what NextValue would hand out and
    // `stored` the value as the store holds it, only when the two differ (`stored` is emptied
    // otherwise); `differs` tells which. The cursor moves once.
    int NextValueAndStored(std::string& out, std::string& stored, bool& differs);
    // What NextValue hands out for the stored `value`, when that differs from it: true with
    // `expanded` holding it; false (`expanded` untouched) when `value` is handed out as it is.
    bool ExpansionOf(const std::string& value, std::string& expanded) const;
    int ReadBool(int32_t& flag, int32_t style);
    int BoolDiffers(int32_t flag, int32_t style);
    int GetBool(const std::string& name, int32_t& flag, int32_t style);

    // Writing, at the current directive's target level. 0 done (or already in force for the
    // Set forms); -1 refused by the lock rules, after the refusal report has run.
    int AppendValue(const std::string& text);
    int AppendBool(int32_t flag, int32_t style);
    int ClearValues();
    // ClearValues followed by AppendValue of the first `count` values in force, in one step
    // (those values stay, with no copy made of them). Refused, it reports as those calls would:
    // the ClearValues refusal, then each value's.
    int KeepValues(std::size_t count);
    // The same for the values in force at the ascending positions `at` (a list that dropped
    // some of them): they stay, moved into their new places. Refused, it reports the ClearValues
    // refusal, then each of those values'.
    int KeepValuesAt(const std::vector<std::size_t>& at);
    // AppendValue of each of `values`, in one step, taking them over. Refused, each value is
    // reported as AppendValue reports it.
    int AppendValues(std::vector<std::string> values);
    // ClearValues followed by AppendValue of each of `values`, in one step, taking them over.
    // Refused, it reports as those calls would: the ClearValues refusal, then each value's.
    int AssignValues(std::vector<std::string> values);
    int SetValue(const std::string& text);
    int SetBool(int32_t flag, int32_t style);
    int SetDirective(const std::string& name, const std::string& text);
    int SetBoolDirective(const std::string& name, int32_t flag, int32_t style);

    // AppendValues (`clears` false) or AssignValues (`clears` true) on the current directive.
    int WriteInOneStep(std::vector<std::string> values, bool clears);
    // AppendValue of each of `values`: what a refused one-step write of them comes to.
    void AppendOneByOne(const std::vector<std::string>& values);
    // The refusal report of a refused write on `currentDirective`: a log block, then the box.
    // `value` is the refused text; null for ClearValues.
    void RefusalReport(RefusalKind kind, const std::string* value);
    // Appends one log block for `directive` to `logFilePath`; writes nothing when the log cannot
    // be opened safely.
    void LogRefusal(const std::string& header, CSpiDirective& directive);
    // Writes the header and the per-level explanation of `directive` into `file`.
    void ExplainValues(CSpiFile& file, const std::string& header, CSpiDirective& directive);
};

// The host's setup record handed to the page: one unused pointer, then the accessor itself.
struct SetupContext {
    void* reserved = nullptr;
    CSpiProject project;
};

// The word a flag has in a style: "YES"/"NO", "ON"/"OFF", "TRUE"/"FALSE", "''" for others.
std::string SpelledBool(int32_t flag, int32_t style);
