/*
 * Finds or appends programs and directives by name and hands back builders that write straight
 * into the store's own objects. Program and Directive both go through Lookup, which walks a short
 * list and turns to a hash index once the list is long. On a miss they append to the list, and the
 * index takes the new entry in at the next lookup.
 */
#include "store_builder.h"

#include "text.h"

#include <cassert>
#include <utility>

namespace {
// Searches without FindByName so that building never moves a list's `current`.
template <class T> T* FindNamed(const CSpiPtrList<T>& list, const std::string& name) {
    for (const auto& item : list) {
        if (EqualsNoCase(item->name, name))
            return item.get();
    }
    return nullptr;
}

// Below this many names a walk costs less than a table.
constexpr std::size_t IndexFrom = 32;

template <class T>
T* Lookup(const CSpiPtrList<T>& list, std::shared_ptr<NameIndex<T>>& index,
          const std::string& name) {
    // With 31 names and no index the list is walked; with 32 this lookup makes the table, and the
    // builder keeps it for later calls.
    if (!index && list.Count() < IndexFrom)
        return FindNamed(list, name);
    if (!index)
        index = std::make_shared<NameIndex<T>>();
    return index->Find(list, name);
}

} // namespace

template <class T> T* NameIndex<T>::Find(const CSpiPtrList<T>& list, const std::string& name) {
    // indexed_ outlives the call: with 40 names indexed and one appended since, just position 40
    // is visited. The keys are copies of the names, so renaming, removing or reordering items
    // would leave the table out of step with the list.
    for (; indexed_ < list.Count(); ++indexed_) {
        T* item = list.At(indexed_);
        byName_.try_emplace(item->name, item); // the first of a name stays
    }
    const auto found = byName_.find(name);
    return found != byName_.end() ? found->second : nullptr;
}

DirectiveBuilder& DirectiveBuilder::Values(int32_t level, std::vector<std::string> values) {
    assert(level >= 0 && level < LevelCount);
    directive_->Values(level).Assign(std::move(values));
    return *this;
}

DirectiveBuilder& DirectiveBuilder::Controls(int32_t level, std::vector<std::string> words) {
    assert(level >= 0 && level < LevelCount);
    directive_->Controls(level).Assign(std::move(words));
    return *this;
}

DirectiveBuilder& DirectiveBuilder::Winning(int32_t level) {
    assert(level >= 0 && level < LevelCount);
    directive_->winningLevel = level;
    return *this;
}

DirectiveBuilder& DirectiveBuilder::ForceWrite(int32_t force) {
    directive_->forceWrite = force;
    return *this;
}

DirectiveBuilder ProgramBuilder::Directive(const std::string& name, int32_t winningLevel) {
    assert(winningLevel >= 0 && winningLevel < LevelCount);
    CSpiDirective* directive = Lookup(*program_->directiveList, index_, name);
    if (directive == nullptr)
        directive =
            program_->directiveList->Append(std::make_unique<CSpiDirective>(name, winningLevel));
    return DirectiveBuilder(*directive);
}

ProgramBuilder StoreBuilder::Program(const std::string& name, int32_t defaultLevel) {
    CSpiProgram* program = Lookup(*project_->programList, index_, name);
    if (program == nullptr)
        program = project_->programList->Append(std::make_unique<CSpiProgram>(name, defaultLevel));
    return ProgramBuilder(*program);
}
