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

include(${CMAKE_CURRENT_LIST_DIR}/../support/header_check_cases.cmake)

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
