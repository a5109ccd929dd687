set(PAGE_STATE_SOURCES context_slot.cpp)
