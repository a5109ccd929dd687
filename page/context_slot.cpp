/*
 * Hands out the project embedded in the module's one context.
 */
#include "page/context_slot.h"

#include "store/project.h"

SetupContext* contextSlot = nullptr;

CSpiProject* SlotProject() {
    return contextSlot != nullptr ? &contextSlot->project : nullptr;
}
