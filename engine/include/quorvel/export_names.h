// Every export of the engine library, by name, for binding with dlsym.
//
//   #define BIND(name) void* p_##name = dlsym(lib, #name);
//   QV_EXPORT_NAMES(BIND)
//
// The library exports exactly these names (its test requires each to resolve
// and no other to leave the library).
#pragma once

// clang-format off
#define QV_EXPORT_NAMES(X) \
    /* Engine frame */ \
    X(PdfGetVersion) \
    X(PdfInit) \
    X(PdfTerminate) \
    /* Document life cycle */ \
    X(PdfDocInit) \
    X(PdfDocFree) \
    X(PdfDocSaveToFile) \
    X(PdfDocGetPageCount) \
    X(PdfGetPageCountFromFile) \
    X(PdfDocMovePage) \
    X(PdfDocDeletePages) \
    X(PdfDocExtractPages) \
    X(PdfRotatePage) \
    X(PdfDocAddImage) \
    /* PowerDoc model */ \
    X(PowerDocCreate) \
    X(PowerDocFree) \
    X(PowerDocClearAll) \
    X(PowerDocClearPages) \
    X(PowerDocClearFonts) \
    X(PowerDocGoToPage) \
    X(PowerDocCreatePage) \
    X(PowerDocReCreatePage) \
    X(PowerDocDeletePages) \
    X(PowerDocMovePage) \
    X(PowerDocAddFontFromFile) \
    X(PowerDocReturnPageAnnotsPtr) \
    /* Document metadata */ \
    X(Pdf2PowerDocExtractBookmarks) \
    X(Pdf2PowerDocFreeBookmarks) \
    X(Pdf2PowerDocExtractDocProperties) \
    X(Pdf2PowerDocExtractDocPref) \
    X(Pdf2PowerDocGetPermissions) \
    X(Pdf2PowerDocSetDocProperties) \
    /* Page conversion */ \
    X(Pdf2PowerDocPageRange) \
    X(Pdf2PowerDocRePageRange) \
    X(Pdf2PowerDocPageRangeInfo) \
    /* Rendering */ \
    X(Pdf2HDC) \
    X(Pdf2HDC2) \
    X(Pdf2BMP) \
    X(Pdf2BMPS) \
    X(PdfToBmpBuffer) \
    X(PdfToBmpBufferInit) \
    X(PdfToBmpBufferOldStyle) \
    X(PdfToBmpBufferFree) \
    /* Form fields */ \
    X(PdfGetFirstField) \
    X(PdfGetFieldPointerByIndex) \
    X(PdfGetFieldPointerBySdfObjNum) \
    X(PdfGetFieldCount) \
    X(PdfSetButtonField) \
    X(PdfSetChoiceField) \
    X(PdfSetTextField) \
    /* Markup annotations */ \
    X(PdfGetAnnotMarkupDefaultFlags) \
    X(PdfAddMarkupAnnot) \
    X(PdfModifyMarkupAnnot) \
    X(PdfFreeMarkupAnnotPointers) \
    X(PdfDeleteAnnot) \
    /* Object inspector */ \
    X(PdfGetPdfObjInfo) \
    X(PdfFreePdfObjInfo) \
    X(PdfFindPdfObjInfo) \
    X(PdfClonePdfObjInfo) \
    /* Content edit engine */ \
    X(PdfEditPageBegin) \
    X(PdfEditPageEnd) \
    X(PdfEditAddToChangeList) \
    X(PdfEditAppAddElement) \
    X(PdfEditAddToFontList) \
    X(PdfEditFontFileAddedToDoc) \
    X(PdfEditExecuteChangeList) \
    X(PdfEditExtractChangeList) \
    X(PdfEditExtractChangeListEnd) \
    X(PdfEditWillTextLineCombine) \
    X(PdfEditGetCharWidths) \
    X(PdfEditGetCharLooseBBoxes) \
    X(PdfIsFontObjValid) \
    X(PdfImageExtractBySDFObjNum) \
    /* Document assembly and OCR */ \
    X(PdfDocExportFDF) \
    X(PdfDocImportFDF) \
    X(PdfMergeFiles) \
    X(PdfMergeFilesSimple) \
    X(PdfDocAttachFile) \
    X(PdfDocGetAttachedFile) \
    X(PdfWatermarkPage) \
    X(PdfOcrBmpToPumaXml) \
    X(PdfOverlayOcrPage)
// clang-format on
