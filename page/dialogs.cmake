# The dialog builder and the two entry dialogs: an object library, so that their tests build
# without the rest of the page, whose objects join them in `page`.
add_library(pagedialogs OBJECT template_dialog.cpp dlg_add_ppt.cpp dlg_exc.cpp)
add_library(ppt::pagedialogs ALIAS pagedialogs)
target_include_directories(pagedialogs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pagedialogs PUBLIC ppt::pathtext ppt::resources platform::twizard Qt6::Widgets)
set(PAGE_DIALOG_SOURCES $<TARGET_OBJECTS:pagedialogs>)
