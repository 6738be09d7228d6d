// Every export of the engine library, by name, for binding with dlsym.
//
//   #define BIND(name, built) void* p_##name = dlsym(lib, #name);
//   QV_EXPORT_NAMES(BIND)
//
// The second value marks whether the export is built yet (1) or still to come
// (0); whoever implements an export flips its mark, and the library test then
// requires the name to resolve. When every mark is 1 the engine offers its
// whole interface, which is what the reader requires before it initialises it.
#pragma once

// clang-format off
#define QV_EXPORT_NAMES(X) \
    /* Engine frame */ \
    X(PdfGetVersion, 1) \
    X(PdfInit, 1) \
    X(PdfTerminate, 1) \
    /* Document life cycle */ \
    X(PdfDocInit, 1) \
    X(PdfDocFree, 1) \
    X(PdfDocSaveToFile, 1) \
    X(PdfDocGetPageCount, 1) \
    X(PdfGetPageCountFromFile, 1) \
    X(PdfDocMovePage, 1) \
    X(PdfDocDeletePages, 1) \
    X(PdfDocExtractPages, 1) \
    X(PdfRotatePage, 1) \
    X(PdfDocAddImage, 1) \
    /* PowerDoc model */ \
    X(PowerDocCreate, 1) \
    X(PowerDocFree, 1) \
    X(PowerDocClearAll, 1) \
    X(PowerDocClearPages, 1) \
    X(PowerDocClearFonts, 1) \
    X(PowerDocGoToPage, 1) \
    X(PowerDocCreatePage, 1) \
    X(PowerDocReCreatePage, 1) \
    X(PowerDocDeletePages, 1) \
    X(PowerDocMovePage, 1) \
    X(PowerDocAddFontFromFile, 1) \
    X(PowerDocReturnPageAnnotsPtr, 1) \
    /* Document metadata */ \
    X(Pdf2PowerDocExtractBookmarks, 1) \
    X(Pdf2PowerDocFreeBookmarks, 1) \
    X(Pdf2PowerDocExtractDocProperties, 1) \
    X(Pdf2PowerDocExtractDocPref, 1) \
    X(Pdf2PowerDocGetPermissions, 1) \
    X(Pdf2PowerDocSetDocProperties, 1) \
    /* Page conversion */ \
    X(Pdf2PowerDocPageRange, 1) \
    X(Pdf2PowerDocRePageRange, 1) \
    X(Pdf2PowerDocPageRangeInfo, 1) \
    /* Rendering */ \
    X(Pdf2HDC, 1) \
    X(Pdf2HDC2, 1) \
    X(Pdf2BMP, 1) \
    X(Pdf2BMPS, 1) \
    X(PdfToBmpBuffer, 1) \
    X(PdfToBmpBufferInit, 1) \
    X(PdfToBmpBufferOldStyle, 1) \
    X(PdfToBmpBufferFree, 1) \
    /* Form fields */ \
    X(PdfGetFirstField, 1) \
    X(PdfGetFieldPointerByIndex, 1) \
    X(PdfGetFieldPointerBySdfObjNum, 1) \
    X(PdfGetFieldCount, 1) \
    X(PdfSetButtonField, 1) \
    X(PdfSetChoiceField, 1) \
    X(PdfSetTextField, 1) \
    /* Markup annotations */ \
    X(PdfGetAnnotMarkupDefaultFlags, 1) \
    X(PdfAddMarkupAnnot, 1) \
    X(PdfModifyMarkupAnnot, 1) \
    X(PdfFreeMarkupAnnotPointers, 1) \
    X(PdfDeleteAnnot, 1) \
    /* Object inspector */ \
    X(PdfGetPdfObjInfo, 1) \
    X(PdfFreePdfObjInfo, 1) \
    X(PdfFindPdfObjInfo, 1) \
    X(PdfClonePdfObjInfo, 1) \
    /* Content edit engine */ \
    X(PdfEditPageBegin, 1) \
    X(PdfEditPageEnd, 1) \
    X(PdfEditAddToChangeList, 1) \
    X(PdfEditAppAddElement, 1) \
    X(PdfEditAddToFontList, 1) \
    X(PdfEditFontFileAddedToDoc, 1) \
    X(PdfEditExecuteChangeList, 1) \
    X(PdfEditExtractChangeList, 1) \
    X(PdfEditExtractChangeListEnd, 1) \
    X(PdfEditWillTextLineCombine, 1) \
    X(PdfEditGetCharWidths, 1) \
    X(PdfEditGetCharLooseBBoxes, 1) \
    X(PdfIsFontObjValid, 1) \
    X(PdfImageExtractBySDFObjNum, 1) \
    /* Document assembly and OCR */ \
    X(PdfDocExportFDF, 1) \
    X(PdfDocImportFDF, 1) \
    X(PdfMergeFiles, 1) \
    X(PdfMergeFilesSimple, 1) \
    X(PdfDocAttachFile, 1) \
    X(PdfDocGetAttachedFile, 1) \
    X(PdfWatermarkPage, 1) \
    X(PdfOcrBmpToPumaXml, 1) \
    X(PdfOverlayOcrPage, 1)
// clang-format on
