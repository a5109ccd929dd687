set(PAGE_STATE_SOURCES
    context_slot.cpp
    change_notice.cpp
    list_box.cpp
    ppt_dlg.cpp
    refusal_box.cpp
)
