# Path text, the template dialog builder and the entry dialogs.
add_project_test(test_path_text
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_path_text.cpp
    LIBS ppt::pathtext
    LABELS page)

add_project_test(test_template_dialog
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_template_dialog.cpp
    LIBS ppt::pagedialogs
    LABELS page
    GUI)

add_project_test(test_entry_dialogs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_entry_dialogs.cpp
    LIBS ppt::pagedialogs
    LABELS page
    GUI)

# Text fit at the toolkit's normal scale and at twice it.
add_project_test(test_template_fit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_template_fit.cpp
    LIBS pagedialogs
    LABELS page
    GUI)
add_project_test(test_template_fit_scale2
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_template_fit.cpp
    LIBS pagedialogs
    LABELS page
    ENVIRONMENT QT_SCALE_FACTOR=2
    GUI)
