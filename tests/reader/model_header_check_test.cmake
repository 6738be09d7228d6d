# Runs scripts/check-model-headers on small trees made here and checks its
# verdict: a model header that reaches a user-interface header or Qt Widgets,
# directly or through another header, must fail the check; the same tree
# without it must pass. The headers differ in content: the compiler takes
# identical files under "#pragma once" for one.
# Called by CTest: cmake -DCHECKER=... -DCOMPILER=... -DWORK=... -P model_header_check_test.cmake

function(make_tree dir)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/reader/document/page.h "#pragma once\n#include <QImage>\n#include \"foundation/settings.h\"\n")
  file(WRITE ${dir}/reader/document/page.cpp "#include \"reader/document/page.h\"\n")
  file(WRITE ${dir}/foundation/settings.h "#pragma once\nstruct Settings {};\n")
  file(WRITE ${dir}/foundation/ui/dialog.h "#pragma once\nstruct Dialog {};\n")
  file(WRITE ${dir}/reader/ui/view.h "#pragma once\nstruct View {};\n")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../support/header_check_cases.cmake)

set(tree ${WORK}/model_header_check_tree)

make_tree(${tree})
expect(${tree} "sound tree" 0 "files checked")

make_tree(${tree})
file(WRITE ${tree}/reader/document/editor.h "#pragma once\n#include \"reader/ui/view.h\"\n")
expect(${tree} "model header including a view" 1 "reader/document/editor.h: reaches the user interface's reader/ui/view.h")

make_tree(${tree})
file(WRITE ${tree}/reader/document/print.h "#pragma once\n#include \"reader/document/page.h\"\n#include \"foundation/ui/dialog.h\"\n")
expect(${tree} "model header reaching the foundation's widgets" 1 "reader/document/print.h: reaches the user interface's foundation/ui/dialog.h")

make_tree(${tree})
file(WRITE ${tree}/reader/document/clip.cpp "#include <QtWidgets/QApplication>\n")
expect(${tree} "model source including Qt Widgets" 1 "reader/document/clip.cpp: reaches .*QtWidgets")

make_tree(${tree})
file(WRITE ${tree}/reader/document/bare.h "#pragma once\n#include <QWidget>\n")
expect(${tree} "model header naming a widget header bare" 1 "reader/document/bare.h: cannot be preprocessed")

file(REMOVE_RECURSE ${tree})
