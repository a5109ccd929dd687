#include "program.h"

CSpiDirective* CSpiProgram::AddDirective(const std::string& name) {
    return directiveList->Append(std::make_unique<CSpiDirective>(name, defaultLevel));
}
