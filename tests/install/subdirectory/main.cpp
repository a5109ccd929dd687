// Builds a store through the store's public headers and reads a value back: compiled with only
// what ppt::store hands on to the targets that link it.
#include "store/store_builder.h"

#include <cstdio>
#include <string>

int main() {
    CSpiProject project;
    StoreBuilder(project)
        .Program("GLOBAL")
        .Directive("ppt", LevelSite)
        .Values(LevelSite, {"a.ptf"});
    if (project.SelectProgram("GLOBAL") != SpiResult::Found ||
        project.FindDirective("ppt") != SpiResult::Found) {
        std::fputs("store_consumer: the directive built is not found\n", stderr);
        return 1;
    }
    project.ResetValues();
    std::string value;
    if (project.NextValue(value) != SpiResult::Found || value != "a.ptf") {
        std::fprintf(stderr, "store_consumer: read back \"%s\", not \"a.ptf\"\n", value.c_str());
        return 1;
    }
    return 0;
}
