#pragma once

#include "project.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Finds a program or directive by name as a builder's lookups do (case ignored, the first from
// the head) in one step once a list is long, so that building a store of many names costs one
// pass. The lists only grow, so what was appended since the last lookup is indexed then.
template <class T> class NameIndex {
public:
    T* Find(const CSpiPtrList<T>& list, const std::string& name);

private:
    std::unordered_map<std::string, T*, NoCaseHash, NoCaseEqual> byName_;
    std::size_t indexed_ = 0;
};

// How a host (or a test) builds a store in memory, keeping the store's invariants: every
// directive has its eight lists, every program its directive list.
//
//     StoreBuilder store(context.project);
//     store.Program("GLOBAL")
//         .Directive("ppt", LevelSite)
//         .Values(LevelSite, {"a.ptf", "b.ptf"})
//         .Controls(LevelSite, {"lock"});
//
// A builder's lookups see every program or directive that the lists held or that were appended
// since; keep one StoreBuilder (and one ProgramBuilder per program) for many names.
class DirectiveBuilder {
public:
    explicit DirectiveBuilder(CSpiDirective& directive) : directive_(&directive) {}
    // Replaces the values, or the control words, of one level.
    DirectiveBuilder& Values(int32_t level, std::vector<std::string> values);
    DirectiveBuilder& Controls(int32_t level, std::vector<std::string> words);
    DirectiveBuilder& Winning(int32_t level);
    DirectiveBuilder& ForceWrite(int32_t force = 1);
    CSpiDirective& Get() const { return *directive_; }

private:
    CSpiDirective* directive_;
};

class ProgramBuilder {
public:
    explicit ProgramBuilder(CSpiProgram& program) : program_(&program) {}
    // Finds the directive (case ignored) or appends a new one with the given winning level;
    // an existing directive keeps its level unless `Winning` changes it.
    DirectiveBuilder Directive(const std::string& name, int32_t winningLevel = LevelProject);
    CSpiProgram& Get() const { return *program_; }

private:
    CSpiProgram* program_;
    std::shared_ptr<NameIndex<CSpiDirective>> index_; // made once the list is long
};

class StoreBuilder {
public:
    explicit StoreBuilder(CSpiProject& project) : project_(&project) {}
    // Finds the program (case ignored) or appends a new one.
    ProgramBuilder Program(const std::string& name, int32_t defaultLevel = LevelProject);
    CSpiProject& Get() const { return *project_; }

private:
    CSpiProject* project_;
    std::shared_ptr<NameIndex<CSpiProgram>> index_; // made once the list is long
};
