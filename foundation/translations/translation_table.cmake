# kestrova_translation_table(<target> SOURCES <table.tsv>... [SYMBOL <name>])
#
# Builds the "LOCALIZE" translation table of <target> from its source tables
# (in order; the first row of a key wins) and links it into the target as a
# hidden byte array. SYMBOL defaults to the program's own table, the one
# TTranslateStr::LoadTranslations() reads; tests give other names to link
# several tables into one executable.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KESTROVA_TRANSLATIONS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Source tables of the programs' translations")
# The interpreter as a cache entry: callers in other directories see it too.
set(KESTROVA_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "Python interpreter of the translation table generator")

function(kestrova_translation_table target)
  cmake_parse_arguments(T "" "SYMBOL" "SOURCES" ${ARGN})
  if(NOT T_SYMBOL)
    set(T_SYMBOL kestrova_localize_table)
  endif()
  set(sources)
  foreach(source ${T_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${T_SYMBOL})
  add_custom_command(
    OUTPUT ${out}.cpp ${out}.bin
    COMMAND ${KESTROVA_PYTHON} ${KESTROVA_TRANSLATIONS_DIR}/make_table.py
            --cpp ${out}.cpp --bin ${out}.bin --symbol ${T_SYMBOL} ${sources}
    DEPENDS ${KESTROVA_TRANSLATIONS_DIR}/make_table.py ${sources}
    COMMENT "Building translation table ${T_SYMBOL} of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}.cpp)
endfunction()
