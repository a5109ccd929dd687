# The page: state, loading, commit and validation; its window, commands and refusal boxes.
add_project_test(test_page_state
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_page_load.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_commit.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_validate.cpp
    LIBS ppt::page tests::support
    LABELS page
    GUI)
add_project_test(test_page_window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_page_window.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_commands.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_refusal_box.cpp
    LIBS ppt::page tests::support
    LABELS page
    GUI)
# The page's picture goes into the build tree; docs/page.png in the repository is a copy of it.
target_compile_definitions(test_page_window PRIVATE
    PAGE_PICTURE_DIR="${PROJECT_BINARY_DIR}/docs")
# What the page adds for its users: lock marks and origins, order, keys, drops, editing in
# place, entry health, accessible names, and the picture of the page on the demo project.
add_project_test(test_page_extras
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_page_locks.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_origin.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_lists.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_edit.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_health.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_demo_picture.cpp
    LIBS ppt::page host::levelfiles host::zelCommon tests::support
    LABELS page
    GUI)
# docs/page-demo.png in the repository is a copy of the picture made here.
target_compile_definitions(test_page_extras PRIVATE
    PAGE_PICTURE_DIR="${PROJECT_BINARY_DIR}/docs"
    DEMO_DIR="${PROJECT_SOURCE_DIR}/examples/demo")
# The widest entry without laying out every entry, and marks given as entries go in.
add_project_test(test_text_width
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text_width_model.cpp
    LIBS page
    LABELS page
    GUI)
