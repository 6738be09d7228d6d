# kestrova_stamp_version(<target> MAJOR <n> MINOR <n> RELEASE <n> BUILD <n> [STRINGS Name=Text ...])
# Gives the target the version section that version_resource.h reads: the fixed
# version MAJOR.MINOR.RELEASE.BUILD and the texts (FileDescription, SpecialBuild, ...).
function(kestrova_stamp_version target)
  cmake_parse_arguments(V "" "MAJOR;MINOR;RELEASE;BUILD" "STRINGS" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_resource.c)
  add_custom_command(OUTPUT ${output}
                     COMMAND kversion ${output} ${V_MAJOR} ${V_MINOR} ${V_RELEASE} ${V_BUILD} ${V_STRINGS}
                     DEPENDS kversion
                     COMMENT "Version section of ${target}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
