include_guard(GLOBAL)
include(GoogleTest)

# project_test_fontconfig(<family> <out-var>)
# A fontconfig file that gives the tests only the fonts of a few Debian packages, with <family>
# for every sans-serif name; <out-var> is its path. Text then measures the same whatever fonts
# the machine has.
function(project_test_fontconfig family out_var)
    string(REPLACE " " "-" slug "${family}")
    string(TOLOWER "${slug}" slug)
    set(FAMILY "${family}")
    set(CACHE_DIR "${PROJECT_BINARY_DIR}/test-fonts/cache")
    set(file "${PROJECT_BINARY_DIR}/test-fonts/${slug}/fonts.conf")
    configure_file(${PROJECT_SOURCE_DIR}/tests/support/fonts.conf.in ${file} @ONLY)
    set(${out_var} "${file}" PARENT_SCOPE)
endfunction()

# The fonts of every test that draws or measures text (add_project_test and the end-to-end tests).
project_test_fontconfig("DejaVu Sans" PROJECT_TEST_FONTCONFIG)

# add_project_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                  [ENVIRONMENT <VAR=value...>] [GUI])
# Registers one GoogleTest executable with CTest. GUI tests run on Qt's offscreen platform, so
# no display is needed. Every test gets the tests' fonts (PROJECT_TEST_FONTCONFIG) unless its
# ENVIRONMENT names a FONTCONFIG_FILE of its own.
function(add_project_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "GUI" "" "SOURCES;LIBS;LABELS;ENVIRONMENT")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${arg_LIBS})
    set(base_environment "")
    set(base_labels "")
    if(arg_GUI)
        target_link_libraries(${name} PRIVATE tests::gtest_qt_main Qt6::Widgets Qt6::Test)
        list(APPEND base_environment QT_QPA_PLATFORM=offscreen)
        list(APPEND base_labels gui)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    list(APPEND base_environment "TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/tmp-${name}")
    # Under the sanitizers every save is also parsed back whole (host/levelfiles/README.md).
    if(PPTSETUP_SANITIZE)
        list(APPEND base_environment PPTSETUP_SAVE_PARSE_BACK=1)
    endif()
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tmp-${name})
    # For add_project_test_variant.
    set_target_properties(${name} PROPERTIES
        PROJECT_TEST_ENVIRONMENT "${base_environment}" PROJECT_TEST_LABELS "${base_labels}")
    _project_test_register(${name} ${name} "" "${arg_ENVIRONMENT};${base_environment}"
        "${arg_LABELS};${base_labels}")
endfunction()

# add_project_test_variant(<variant> <test> [LABELS <labels...>] [ENVIRONMENT <VAR=value...>])
# Registers the cases of add_project_test's <test> once more, each named "<variant>.<case>", with
# the environment and labels given here besides those of <test>'s kind (GUI or not).
function(add_project_test_variant variant test)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LABELS;ENVIRONMENT")
    get_target_property(base_environment ${test} PROJECT_TEST_ENVIRONMENT)
    get_target_property(base_labels ${test} PROJECT_TEST_LABELS)
    string(MAKE_C_IDENTIFIER "${test}_${variant}" list)
    _project_test_register(${test} ${list} "${variant}." "${arg_ENVIRONMENT};${base_environment}"
        "${arg_LABELS};${base_labels}")
endfunction()

function(_project_test_register target list prefix environment labels)
    list(REMOVE_ITEM environment "")
    list(REMOVE_ITEM labels "")
    if(NOT environment MATCHES "(^|;)FONTCONFIG_FILE=")
        list(APPEND environment "FONTCONFIG_FILE=${PROJECT_TEST_FONTCONFIG}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_PREFIX "${prefix}" TEST_LIST ${list}_TESTS)
    # gtest_discover_tests hands its PROPERTIES to set_tests_properties one word each, so of a
    # list value (several labels, several variables) only the first element would be set. The
    # properties are set instead by a script that CTest reads after the discovered tests, with
    # each list whole.
    set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake)
    set(props "ENVIRONMENT [==[${environment}]==]")
    if(labels)
        string(APPEND props " LABELS [==[${labels}]==]")
    endif()
    file(WRITE ${props_file}
        "if(${list}_TESTS)\n  set_tests_properties(\${${list}_TESTS} PROPERTIES ${props})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
