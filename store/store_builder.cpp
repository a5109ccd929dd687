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

} // namespace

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
    CSpiDirective* directive = FindNamed(*program_->directiveList, name);
    if (directive == nullptr)
        directive =
            program_->directiveList->Append(std::make_unique<CSpiDirective>(name, winningLevel));
    return DirectiveBuilder(*directive);
}

ProgramBuilder StoreBuilder::Program(const std::string& name, int32_t defaultLevel) {
    CSpiProgram* program = FindNamed(*project_->programList, name);
    if (program == nullptr)
        program = project_->programList->Append(std::make_unique<CSpiProgram>(name, defaultLevel));
    return ProgramBuilder(*program);
}
