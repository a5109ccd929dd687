include_guard(GLOBAL)

# pptsetup_install_private_library(<target>...)
# Installs shared libraries and modules into the private library directory. There the run path
# is their own directory, so that a dlopen'ed module finds the libraries it links to.
function(pptsetup_install_private_library)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
        install(TARGETS ${target} LIBRARY DESTINATION ${PPTSETUP_LIB_SUBDIR})
    endforeach()
endfunction()
