#pragma once

struct SetupContext;
class CSpiProject;

// The host's setup context for the whole module: empty from module load until the first page is
// created; every page operation reaches the store through it and does nothing while it is empty.
extern SetupContext* contextSlot;

// The accessor of the context in the slot, or null.
CSpiProject* SlotProject();
