/*
 * Creates directives at the tail of the program's list, which owns them.
 */
#include "program.h"

CSpiDirective* CSpiProgram::AddDirective(const std::string& directiveName) {
    return directiveList->Append(std::make_unique<CSpiDirective>(directiveName, defaultLevel));
}
