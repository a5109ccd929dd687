include_guard(GLOBAL)
include(GoogleTest)

# add_project_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                  [ENVIRONMENT <VAR=value...>] [GUI])
# Registers one GoogleTest executable with CTest. GUI tests run on Qt's offscreen platform, so
# no display is needed.
function(add_project_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "GUI" "" "SOURCES;LIBS;LABELS;ENVIRONMENT")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${arg_LIBS})
    if(arg_GUI)
        target_link_libraries(${name} PRIVATE tests::gtest_qt_main Qt6::Widgets Qt6::Test)
        list(APPEND arg_ENVIRONMENT QT_QPA_PLATFORM=offscreen)
        list(APPEND arg_LABELS gui)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    list(APPEND arg_ENVIRONMENT "TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/tmp-${name}")
    # Under the sanitizers every save is also parsed back whole (host/levelfiles/README.md).
    if(PPTSETUP_SANITIZE)
        list(APPEND arg_ENVIRONMENT PPTSETUP_SAVE_PARSE_BACK=1)
    endif()
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tmp-${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_TESTS)
    # gtest_discover_tests hands its PROPERTIES to set_tests_properties one word each, so of a
    # list value (several labels, several variables) only the first element would be set. The
    # properties are set instead by a script that CTest reads after the discovered tests, with
    # each list whole.
    set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    set(props "ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
    if(arg_LABELS)
        string(APPEND props " LABELS [==[${arg_LABELS}]==]")
    endif()
    file(WRITE ${props_file}
        "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${props})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
