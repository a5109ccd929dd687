/*
 * Finds, reads and writes directives through a program and a directive that stay selected between
 * calls. Lookups set the two pointers, reads step a cursor through the winning list and may expand
 * what they get, and writes leave the lock test to the directive. A refused write becomes a log
 * block, then a message box, and returns -1. The one-step writes make a single lock test, yet on
 * refusal they report as the separate calls would. Reading from the first value takes a
 * ResetValues before the first NextValue.
 */
#include "project.h"

#include "expand.h"
#include "spi_file.h"
#include "text.h"

#include <algorithm>
#include <cassert>

std::string CSpiProject::LevelFileName(int32_t level) const {
    switch (level) {
    case LevelInstall:
        return "zel.cpm";
    case LevelSite:
        return "site.cpm";
    case LevelProject:
        return projectFileName.empty() ? "<project>.cpm" : projectFileName;
    case LevelUser:
        return "user.cpm";
    default:
        return {};
    }
}

std::string SpelledBool(int32_t flag, int32_t style) {
    switch (style) {
    case BoolYesNo:
        return flag ? "YES" : "NO";
    case BoolOnOff:
        return flag ? "ON" : "OFF";
    case BoolTrueFalse:
        return flag ? "TRUE" : "FALSE";
    default:
        // The two quote characters are themselves the text: a write in an unknown style stores
        // them, whatever the flag.
        return "''";
    }
}

// ---- Reading ----

int CSpiProject::SelectProgram(const std::string& name) {
    // A miss keeps the former program selected. Neither outcome touches currentDirective, which
    // may still point into the former program until the next successful FindDirective or a
    // creation.
    if (programList->FindByName(name) != SpiResult::Found)
        return SpiResult::NotFound;
    currentProgram = programList->CurrentItem();
    return SpiResult::Found;
}

int CSpiProject::FindDirective(const std::string& name) {
    if (currentProgram == nullptr)
        return SpiResult::NotFound;
    CSpiPtrList<CSpiDirective>& directives = *currentProgram->directiveList;
    // On a miss currentDirective keeps its old target, so a caller must check the result before
    // any value operation.
    if (directives.FindByName(name) != SpiResult::Found)
        return SpiResult::NotFound;
    currentDirective = directives.CurrentItem();
    return SpiResult::Found;
}

void CSpiProject::FindOrCreateDirective(const std::string& name) {
    if (FindDirective(name) == SpiResult::Found || currentProgram == nullptr)
        return;
    // AddDirective does not look for an existing name, so it runs only after FindDirective has
    // missed; lookups take the first match, and a second directive of the same name would stay
    // hidden behind it.
    currentDirective = currentProgram->AddDirective(name);
}

// The cursor belongs to the winning list, not to the project, so selecting a directive again does
// not by itself restart its values.
void CSpiProject::ResetValues() {
    if (currentDirective != nullptr)
        currentDirective->WinningValues().Rewind();
}

int CSpiProject::NextStoredValue(std::string& out) {
    if (currentDirective == nullptr)
        return SpiResult::End;
    return currentDirective->WinningValues().Next(out);
}

int CSpiProject::NextValue(std::string& out) {
    std::string stored;
    bool differs = false;
    return NextValueAndStored(out, stored, differs);
}

int CSpiProject::NextValueAndStored(std::string& out, std::string& stored, bool& differs) {
    differs = false;
    stored.clear();
    const int result = NextStoredValue(out);
    std::string expanded;
    // At this point `out` still holds the stored text, which is moved to `stored` before the
    // expansion replaces it. With expandValues at 1 and a variable DIR set to /a, the stored
    // $DIR/x gives out /a/x, stored $DIR/x and differs true.
    if (result == SpiResult::Found && ExpansionOf(out, expanded)) {
        stored = std::move(out);
        out = std::move(expanded);
        differs = true;
    }
    return result;
}

bool CSpiProject::ExpansionOf(const std::string& value, std::string& expanded) const {
    // A value without a reference expands to itself; one whose expansion fails is handed out
    // as stored.
    if (expandValues != 1 || value.find('$') == std::string::npos)
        return false;
    ExpandResult expansion = ExpandValue(value);
    // An expansion equal to the value counts as no difference, so NextValueAndStored reports
    // `differs` only when the two texts really are different.
    if (!expansion.success || expansion.text == value)
        return false;
    expanded = std::move(expansion.text);
    return true;
}

// Takes one value from the cursor, expanded as NextValue does. When there is none left, `flag`
// keeps what the caller had in it, so a default set beforehand survives.
int CSpiProject::ReadBool(int32_t& flag, int32_t style) {
    std::string value;
    const int result = NextValue(value);
    if (result != SpiResult::Found)
        return result;
    const char* trueWord = nullptr;
    switch (style) {
    case BoolYesNo:
        trueWord = "yes";
        break;
    case BoolOnOff:
        trueWord = "on";
        break;
    case BoolTrueFalse:
        trueWord = "true";
        break;
    default:
        break;
    }
    // Only the style's own true word gives 1, in any case: "Yes" in style BoolYesNo reads 1, while
    // "true" in that style reads 0, as does any value in an unknown style.
    flag = (trueWord != nullptr && EqualsNoCase(value, trueWord)) ? 1 : 0;
    return SpiResult::Found;
}

int CSpiProject::BoolDiffers(int32_t flag, int32_t style) {
    if (currentDirective == nullptr)
        return SpiResult::Differs;
    return currentDirective->CompareValue(SpelledBool(flag, style));
}

int CSpiProject::GetBool(const std::string& name, int32_t& flag, int32_t style) {
    if (FindDirective(name) != SpiResult::Found)
        return SpiResult::NotFound;
    // Without the rewind a second call would read the value after the one it read before, or find
    // none.
    ResetValues();
    return ReadBool(flag, style);
}

// ---- Writing ----

int CSpiProject::AppendValue(const std::string& text) {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    if (currentDirective->AddValue(text) == SpiResult::Found)
        return SpiResult::Found;
    RefusalReport(RefusalKind::AppendValue, &text);
    return SpiResult::Refused;
}

int CSpiProject::AppendBool(int32_t flag, int32_t style) {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    // Spelled once, so that the report quotes exactly the word that was refused.
    const std::string text = SpelledBool(flag, style);
    if (currentDirective->AddValue(text) == SpiResult::Found)
        return SpiResult::Found;
    RefusalReport(RefusalKind::AppendBool, &text);
    return SpiResult::Refused;
}

int CSpiProject::ClearValues() {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    if (currentDirective->EraseValues() == SpiResult::Found)
        return SpiResult::Found;
    RefusalReport(RefusalKind::ClearValues, nullptr);
    return SpiResult::Refused;
}

int CSpiProject::AppendValues(std::vector<std::string> values) {
    return WriteInOneStep(std::move(values), false);
}

int CSpiProject::KeepValues(std::size_t count) {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    if (currentDirective->KeepValues(count) == SpiResult::Found)
        return SpiResult::Found;
    RefusalReport(RefusalKind::ClearValues, nullptr);
    // Taken only after the report has returned, since the list may have changed while the box was
    // open. The min below covers a count past the end: count 5 with three values in force appends
    // three.
    const std::vector<std::string>& inForce = currentDirective->WinningValues().Values();
    // Copied: a report's box may run an event loop, in which the store's list may change.
    AppendOneByOne(std::vector<std::string>(
        inForce.begin(),
        inForce.begin() + static_cast<std::ptrdiff_t>(std::min(count, inForce.size()))));
    return SpiResult::Refused;
}

int CSpiProject::KeepValuesAt(const std::vector<std::size_t>& at) {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    if (currentDirective->KeepValuesAt(at) == SpiResult::Found)
        return SpiResult::Found;
    RefusalReport(RefusalKind::ClearValues, nullptr);
    const std::vector<std::string>& inForce = currentDirective->WinningValues().Values();
    // Copied, as KeepValues does: a report's box may run an event loop.
    std::vector<std::string> kept;
    kept.reserve(at.size());
    // Positions index the list directly, so each must be below its size. With a, b, c in force,
    // positions 0 and 2 give a and c.
    for (const std::size_t i : at)
        kept.push_back(inForce[i]);
    AppendOneByOne(kept);
    return SpiResult::Refused;
}

int CSpiProject::AssignValues(std::vector<std::string> values) {
    return WriteInOneStep(std::move(values), true);
}

int CSpiProject::WriteInOneStep(std::vector<std::string> values, bool clears) {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    // Appending nothing writes nothing, so it makes no lock test either.
    if (!clears && values.empty())
        return SpiResult::Found;
    // The clear and each append would make the same lock test and the same move: one decides
    // for all, before the values are taken over, so a refusal still has them to report.
    if (currentDirective->PrepareWrite() != SpiResult::Found) {
        // Only an assignment has a clear to report, and it comes before the appends: three refused
        // values make four reports when assigning and three when appending.
        if (clears)
            RefusalReport(RefusalKind::ClearValues, nullptr);
        AppendOneByOne(values);
        return SpiResult::Refused;
    }
    // Fetched after PrepareWrite, because its move can change which level's list is the winning
    // one.
    CSpiValueList& target = currentDirective->WinningValues();
    // An empty `values` gets this far only when clearing, and then the assignment amounts to
    // ClearValues.
    if (clears)
        target.Assign(std::move(values));
    else
        target.AppendAll(std::move(values));
    return SpiResult::Found;
}

void CSpiProject::AppendOneByOne(const std::vector<std::string>& values) {
    // The lock test that refused the one step refuses each append, and each is reported.
    for (const std::string& value : values)
        AppendValue(value);
}

int CSpiProject::SetValue(const std::string& text) {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    // A value already in force returns 0 before any lock test, so setting a locked directive to
    // what it already holds is neither refused nor reported. A nonzero forceWrite skips the
    // comparison and always goes on to the erase.
    if (currentDirective->forceWrite == 0 &&
        currentDirective->CompareValue(text) == SpiResult::Found)
        return SpiResult::Found;
    // The erase makes the same lock test as the append, so the append is not refused after it.
    if (currentDirective->EraseValues() == SpiResult::Found)
        return AppendValue(text);
    // The refused erase is reported as a failed set, with the wanted text, so the user sees one
    // report and not a clear followed by an append.
    RefusalReport(RefusalKind::SetValue, &text);
    return SpiResult::Refused;
}

int CSpiProject::SetBool(int32_t flag, int32_t style) {
    if (currentDirective == nullptr)
        return SpiResult::Refused;
    // The same shortcut as in SetValue, with the flag compared as the word it would be written as.
    if (currentDirective->forceWrite == 0 && BoolDiffers(flag, style) == SpiResult::Found)
        return SpiResult::Found;
    if (currentDirective->EraseValues() == SpiResult::Found)
        return AppendBool(flag, style);
    const std::string text = SpelledBool(flag, style);
    RefusalReport(RefusalKind::SetBool, &text);
    return SpiResult::Refused;
}

int CSpiProject::SetDirective(const std::string& name, const std::string& text) {
    // Creation comes before the lock test, so a directive made here stays in the list even when
    // the write is then refused.
    FindOrCreateDirective(name);
    return SetValue(text);
}

int CSpiProject::SetBoolDirective(const std::string& name, int32_t flag, int32_t style) {
    FindOrCreateDirective(name);
    return SetBool(flag, style);
}

// ---- Refusal reports ----

void CSpiProject::RefusalReport(RefusalKind kind, const std::string* value) {
    // Each writing method returns early without a current directive, so a report is reached only
    // with one.
    assert(currentDirective != nullptr);
    CSpiDirective& directive = *currentDirective;
    const std::string programName =
        currentProgram != nullptr ? currentProgram->name : std::string();
    // ClearValues is the one kind that comes with a null `value`, so its texts say "modified" and
    // quote nothing.
    const bool modified = kind == RefusalKind::ClearValues;
    const std::string refused = value != nullptr ? *value : std::string();

    // Texts are built whole, whatever their length.
    std::string header;
    if (modified) {
        header = "The value of directive \"" + programName + ":" + directive.name +
                 "\"\ncannot be modified because of the following control settings.\n";
    } else {
        header = "The directive \"" + programName + ":" + directive.name +
                 "\"\ncannot be set to value \"" + refused +
                 "\"\nbecause of the following control settings.\n";
    }

    // Logged before the box is shown: ShowRefusalBox returns only once the box is closed, and the
    // block is already written by then.
    LogRefusal(header, directive);

    // Without a recorded lock (a user-level write that no level opened) the name is empty.
    int32_t level = -1;
    directive.LockLevel(level);
    const std::string lockFile = LevelFileName(level);

    RefusalBox box;
    if (modified) {
        box.text = "The directive " + directive.name +
                   " cannot be modified because the directive \nis locked at " + lockFile;
    } else {
        box.text = "The directive " + directive.name + " cannot be set to value " + refused +
                   " because the directive \nis locked at " + lockFile;
    }
    box.caption = RefusalCaption;
    box.style = BoxIconStop;
    // The append kinds end up with style 0x40010, the others with 0x10.
    if (kind == RefusalKind::AppendValue || kind == RefusalKind::AppendBool)
        box.style |= BoxTopmost;
    ShowRefusalBox(box);
}

void CSpiProject::LogRefusal(const std::string& header, CSpiDirective& directive) {
    if (logFilePath.empty())
        logFilePath = TemporaryDirectory() + "/cpm.log";

    CSpiFile file;
    if (!file.Open(logFilePath))
        return;
    // WriteString only gathers text in memory; Close sends the whole block, so everything
    // belonging to it must be written before that call.
    file.WriteString("Error------------------------------------------------------\n\n");
    ExplainValues(file, header, directive);
    file.WriteString("-----------------------------------------------------------\n\n\n");
    // A failed write (a full disk) costs the block only; the refusal itself stands.
    file.Close();
}

void CSpiProject::ExplainValues(CSpiFile& file, const std::string& header,
                                CSpiDirective& directive) {
    file.WriteString(header);
    file.WriteString("\nDirective Value at\n");
    // Every level gets a line, even one without values, so the reader can compare all four;
    // control words follow in parentheses only where a level has some.
    for (int32_t level = 0; level < LevelCount; ++level) {
        file.WriteString("\t");
        file.WriteString(LevelFileName(level));
        file.WriteString(": ");
        directive.Values(level).WriteQuoted(file);
        if (!directive.Controls(level).IsEmpty()) {
            file.WriteString(" ( ");
            directive.Controls(level).WriteQuoted(file);
            file.WriteString(" ) ");
        }
        file.WriteString("\n");
    }
    file.WriteString("\nThe winning value for the directive \"" + directive.name + "\" is ");
    directive.WinningValues().WriteQuoted(file);
    // The level named here is the one whose values won, which can differ from the level whose lock
    // refused the write and which the box names.
    file.WriteString("\nread from \"" + LevelFileName(directive.winningLevel) + "\"\n");
}
