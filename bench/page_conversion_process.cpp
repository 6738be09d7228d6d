// Converts every page of a file into the page model the reader's way, as a
// process of its own: the engine library loaded as the reader loads it, the
// file opened and measured, each page converted (annotations and fields on)
// and freed again, then the document, the model and the engine let go.
// page_conversion_bench times it beside the text extractions of other programs.
//
//   page_conversion_process file.pdf   exit code 0 when every page converted
#include "quorvel/conversion.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_conversion_process file.pdf\n");
        return 2;
    }
    void* engine = dlopen(QUORVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!engine) {
        std::fprintf(stderr, "cannot load the engine: %s\n", dlerror());
        return 1;
    }
#define BIND(name) const auto name = reinterpret_cast<decltype(&::name)>(dlsym(engine, #name));
    BIND(PdfInit)
    BIND(PdfTerminate)
    BIND(PdfDocInit)
    BIND(PdfDocFree)
    BIND(PdfDocGetPageCount)
    BIND(PowerDocCreate)
    BIND(PowerDocClearPages)
    BIND(PowerDocFree)
    BIND(Pdf2PowerDocPageRangeInfo)
    BIND(Pdf2PowerDocPageRange)
#undef BIND
    if (PdfInit() != PDF_INIT_DONE)
        return 1;
    const std::string path = argv[1];
    const std::u16string wide(path.begin(), path.end());
    PdfDocHandle handle{};
    PowerDoc model{};
    bool failed = PdfDocInit(&handle, wide.c_str(), 0, nullptr, 1) != PDF_OPEN_DONE ||
                  PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, nullptr, 0) != POWERDOC_DONE;
    const int pages = failed ? 0 : PdfDocGetPageCount(&handle);
    std::vector<PowerDocPageInfo> infos(static_cast<size_t>(pages > 0 ? pages : 1));
    if (pages > 0)
        Pdf2PowerDocPageRangeInfo(&handle, 1, pages, 1, 1, infos.data());
    for (int p = 1; p <= pages; ++p) {
        int32_t result = 0;
        failed |= Pdf2PowerDocPageRange(&handle, &model, static_cast<uint32_t>(p), static_cast<uint32_t>(p), 1, 1,
                                        nullptr, &result, nullptr, 0, -1, 1, 1) != PDF_CONVERT_DONE;
        PowerDocClearPages(&model);
    }
    PowerDocFree(&model);
    if (handle.document)
        PdfDocFree(&handle);
    PdfTerminate();
    dlclose(engine);
    return failed ? 1 : 0;
}
