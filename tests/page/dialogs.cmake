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

# Text fit with each of three interface fonts, DejaVu Sans and the wider Liberation Sans and
# Noto Sans, at four scales: one program, registered as it is (DejaVu Sans at scale 1) and once
# for each other pair, named "<font>@<scale>.<case>". PPTSETUP_TEST_FONT tells the program which
# font it must be drawing with.
add_project_test(test_template_fit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_template_fit.cpp
    LIBS pagedialogs
    LABELS page
    ENVIRONMENT "PPTSETUP_TEST_FONT=DejaVu Sans"
    GUI)
foreach(family "DejaVu Sans" "Liberation Sans" "Noto Sans")
    project_test_fontconfig("${family}" fontconfig)
    string(REPLACE " " "" short "${family}")
    foreach(scale 1 1.25 1.5 2)
        if(family STREQUAL "DejaVu Sans" AND scale STREQUAL "1")
            continue()
        endif()
        add_project_test_variant("${short}@${scale}" test_template_fit
            LABELS page fit
            ENVIRONMENT "QT_SCALE_FACTOR=${scale}" "FONTCONFIG_FILE=${fontconfig}"
                        "PPTSETUP_TEST_FONT=${family}")
    endforeach()
endforeach()

# Tool tips: their text shown exactly, wrapped to fit the screen.
add_project_test(test_tool_tip
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tool_tip.cpp
    LIBS ppt::page
    LABELS page
    GUI)
