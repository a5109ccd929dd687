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
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tmp-${name})
    # An empty LABELS value would swallow the next keyword, so it is left out when there is none.
    if(arg_LABELS)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS "${arg_LABELS}" ENVIRONMENT "${arg_ENVIRONMENT}")
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
endfunction()
