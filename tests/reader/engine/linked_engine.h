// Binds the reader's engine wrappers to the engine linked into the test (or
// benchmark) executable, export by export, for everything the document
// model and its threads call. The engine is initialised by the caller.
#pragma once

#include "reader/document/engine_binding.h"

#include "quorvel/conversion.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"

namespace kestrova::test {

inline void BindLinkedEngine()
{
#define KESTROVA_BIND(Name) kstv::SetEngineEntryPoint(#Name, reinterpret_cast<void*>(&::Name))
    KESTROVA_BIND(PdfDocInit);
    KESTROVA_BIND(PdfDocFree);
    KESTROVA_BIND(PdfDocSaveToFile);
    KESTROVA_BIND(PdfDocGetPageCount);
    KESTROVA_BIND(PdfRotatePage);
    KESTROVA_BIND(PdfDocMovePage);
    KESTROVA_BIND(PdfDocDeletePages);
    KESTROVA_BIND(PowerDocCreate);
    KESTROVA_BIND(PowerDocFree);
    KESTROVA_BIND(PowerDocClearPages);
    KESTROVA_BIND(Pdf2PowerDocGetPermissions);
    KESTROVA_BIND(Pdf2PowerDocExtractDocProperties);
    KESTROVA_BIND(Pdf2PowerDocExtractDocPref);
    KESTROVA_BIND(Pdf2PowerDocExtractBookmarks);
    KESTROVA_BIND(Pdf2PowerDocFreeBookmarks);
    KESTROVA_BIND(Pdf2PowerDocPageRangeInfo);
    KESTROVA_BIND(Pdf2PowerDocPageRange);
    KESTROVA_BIND(PdfGetFirstField);
    KESTROVA_BIND(PdfSetTextField);
    KESTROVA_BIND(PdfSetButtonField);
    KESTROVA_BIND(PdfSetChoiceField);
    KESTROVA_BIND(PdfToBmpBufferInit);
    KESTROVA_BIND(PdfToBmpBufferOldStyle);
    KESTROVA_BIND(PdfToBmpBufferFree);
    KESTROVA_BIND(Pdf2HDC);
#undef KESTROVA_BIND
}

} // namespace kestrova::test
