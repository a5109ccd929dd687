# The page: state, loading, commit and validation; its window, commands and refusal boxes.
add_project_test(test_page_state
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_page_load.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_list_load.cpp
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
# place, entry health, accessible names.
add_project_test(test_page_extras
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_page_locks.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_origin.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_lists.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_menu.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_edit.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_long_entries.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_page_health.cpp
    LIBS ppt::page host::levelfiles platform::zelCommon tests::support
    LABELS page
    GUI)
# The README's picture of the page on the demo project, drawn with the installation root
# /opt/zel standing for the demo's installation folder (the program's own access() calls are
# wrapped for that), and compared with docs/page-demo.png.
add_project_test(test_page_demo_picture
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_page_demo_picture.cpp
    LIBS ppt::page host::levelfiles platform::zelCommon tests::support
    LABELS page
    GUI)
target_link_options(test_page_demo_picture PRIVATE -Wl,--wrap=access)
target_compile_definitions(test_page_demo_picture PRIVATE
    PAGE_PICTURE_DIR="${PROJECT_BINARY_DIR}/docs"
    PROJECT_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs"
    DEMO_DIR="${PROJECT_SOURCE_DIR}/examples/demo")
# `cmake --build --preset default --target pictures` redraws docs/page-demo.png.
add_custom_target(pictures
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            FONTCONFIG_FILE=${PROJECT_TEST_FONTCONFIG} $<TARGET_FILE:test_page_demo_picture> --gtest_filter=DemoPicture.Draw
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/docs/page-demo.png
            ${PROJECT_SOURCE_DIR}/docs/page-demo.png
    DEPENDS test_page_demo_picture
    COMMENT "Drawing docs/page-demo.png"
    VERBATIM)
# The widest entry without laying out every entry, and marks given as entries go in.
add_project_test(test_text_width
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text_width_model.cpp
    LIBS page
    LABELS page
    GUI)
