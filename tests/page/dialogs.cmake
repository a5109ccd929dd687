# Path text, the template dialog builder and the entry dialogs.
add_project_test(test_path_text
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_path_text.cpp
    LIBS pathtext
    LABELS page)
