set(PAGE_DIALOG_SOURCES template_dialog.cpp)
