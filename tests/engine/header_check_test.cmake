# Runs scripts/check-headers on small trees made here and checks its verdict:
# a core header that reaches MuPDF, or a public toolkit header that includes a
# private one, must fail the check; the same tree without them must pass.
# Called by CTest: cmake -DCHECKER=... -DCOMPILER=... -DWORK=... -P header_check_test.cmake

function(make_tree dir)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/engine/include/quorvel/api.h "#pragma once\n")
  file(WRITE ${dir}/engine/toolkit/private/mupdf_call.h "#pragma once\n#include <mupdf/fitz.h>\n")
  file(WRITE ${dir}/engine/toolkit/document.h "#pragma once\n#include \"quorvel/api.h\"\n")
  file(WRITE ${dir}/engine/toolkit/document.cpp "#include \"toolkit/document.h\"\n#include \"toolkit/private/mupdf_call.h\"\n")
  file(WRITE ${dir}/engine/core/pages.h "#pragma once\n#include \"toolkit/document.h\"\n")
endfunction()

function(expect dir case expected_rc expected_text)
  execute_process(COMMAND ${CHECKER} --compiler ${COMPILER} ${dir}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected_rc EQUAL 0 AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${case}: the check failed on a sound tree:\n${out}${err}")
  endif()
  if(NOT expected_rc EQUAL 0 AND rc EQUAL 0)
    message(FATAL_ERROR "${case}: the check passed:\n${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${expected_text}")
    message(FATAL_ERROR "${case}: the report does not name the fault (${expected_text}):\n${out}${err}")
  endif()
endfunction()

set(tree ${WORK}/header_check_tree)

make_tree(${tree})
expect(${tree} "sound tree" 0 "files checked")

make_tree(${tree})
file(WRITE ${tree}/engine/core/leak.h "#pragma once\n#include <mupdf/pdf.h>\n")
expect(${tree} "core header including MuPDF" 1 "engine/core/leak.h: reaches MuPDF")

make_tree(${tree})
file(WRITE ${tree}/engine/core/indirect.h "#pragma once\n#include \"toolkit/private/mupdf_call.h\"\n")
expect(${tree} "core header reaching MuPDF through a private header" 1 "engine/core/indirect.h: reaches MuPDF")

make_tree(${tree})
file(WRITE ${tree}/engine/toolkit/page.h "#pragma once\n#include \"toolkit/private/mupdf_call.h\"\n")
expect(${tree} "public toolkit header including a private one" 1
       "engine/toolkit/page.h: reaches the private toolkit header engine/toolkit/private/mupdf_call.h")

file(REMOVE_RECURSE ${tree})
