set(PAGE_STATE_SOURCES
    context_slot.cpp
    change_notice.cpp
    list_box.cpp
    refusal_box.cpp
)
# TEMPORARY until the entry dialogs land.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/dlg_add_ppt.h AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/dlg_exc.h)
    list(APPEND PAGE_STATE_SOURCES ppt_dlg.cpp)
endif()
