/*
 * Reads one directive's values from the store and hands them to a list box as pointers to the
 * texts. The constructor gathers the values; Fill then adds them directly or, when StartMarks ran
 * first, adds the entries whose marks the worker makes. When the directive was not found, both
 * leave the list untouched.
 */
#include "page/list_load.h"

#include "store/project.h"

ListLoad::ListLoad(CSpiProject* project, const std::string& directiveName, int32_t level) {
    if (project == nullptr || project->FindDirective(directiveName) != SpiResult::Found)
        return;
    found_ = true;
    // The values are read where the store keeps them, expanded as NextValue expands them.
    project->ResetValues();
    CSpiDirective& directive = *project->currentDirective;
    const std::vector<std::string>& values =
        (level < 0 ? directive.WinningValues() : directive.Values(level)).Values();
    values_.reserve(values.size());
    std::string expanded;
    for (const std::string& value : values) {
        if (project->ExpansionOf(value, expanded)) {
            // Fills the slots of the values before this one, which had no differing expansion. If
            // the third value is the first to differ, two nulls go in and its stored text lands at
            // index 2, level with its place in values_.
            written_.resize(values_.size(), nullptr);
            written_.push_back(&value);
            values_.push_back(&expanded_.emplace_back(std::move(expanded)));
            continue;
        }
        if (!written_.empty())
            written_.push_back(nullptr);
        values_.push_back(&value);
    }
}

ListLoad::~ListLoad() {
    // The worker reads `marked_` and the texts it lends.
    marks_.reset();
}

void ListLoad::StartMarks(ListBox& list, PlainMarkOf plainMarkOf, NoteOf noteOf) {
    if (!found_ || marks_)
        return;
    list.ResetContent();
    marked_ = list.NotListed(std::move(values_), nullptr, written_.empty() ? nullptr : &written_);
    values_.clear();
    marks_ = std::make_unique<MarksAside>(marked_.texts, std::move(plainMarkOf), std::move(noteOf));
}

int ListLoad::Fill(ListBox& list, const ListBox::MarkOf& markOf,
                   const std::function<QIcon()>& iconOf) {
    if (!found_)
        return 0;
    if (marks_)
        return list.AddNew(marked_, *marks_, iconOf);
    list.ResetContent();
    return list.AddStrings(values_, markOf, nullptr, written_.empty() ? nullptr : &written_);
}
