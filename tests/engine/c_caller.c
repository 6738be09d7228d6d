/* A caller written in C: the public headers compile as C, and the records a C
   caller builds have the layout the engine reads (c_interface_test.cpp
   compares them). */
#include "quorvel.h"

RasterDeviceContext cCallerDeviceContext(uint8_t* bits, int32_t width, int32_t height)
{
    RasterDeviceContext dc = {bits, width, height, 4 * width, 96, 96};
    return dc;
}

/* Draws page 1 of the handle's document over the whole of a context built in
   C, at 72 pixels per inch: one pixel per point. */
int32_t cCallerDrawFirstPage(PdfDocHandle* handle, uint8_t* bits, int32_t width, int32_t height)
{
    RasterDeviceContext dc = cCallerDeviceContext(bits, width, height);
    dc.DpiX = 72;
    dc.DpiY = 72;
    return Pdf2HDC(handle, &dc, 0, 0, width, height, 0, 1, 1, 0, 0, 0, 0, 1);
}

/* The records' sizes as C lays them out, in the order of cCallerRecordNames. */
size_t cCallerRecordSize(int record)
{
    switch (record) {
    case 0: return sizeof(RasterDeviceContext);
    case 1: return sizeof(PdfDocHandle);
    case 2: return sizeof(PdfFontListEntry);
    case 3: return sizeof(PdfFieldNode);
    case 4: return sizeof(PdfButtonFieldInfo);
    case 5: return sizeof(PdfTextFieldInfo);
    case 6: return sizeof(PdfChoiceFieldInfo);
    case 7: return sizeof(PowerDoc);
    case 8: return sizeof(PowerDocPage);
    case 9: return sizeof(PowerDocTextRun);
    case 10: return sizeof(PowerDocAnnot);
    case 11: return sizeof(PowerDocAnnotDetail);
    case 12: return sizeof(PowerDocPageInfo);
    case 13: return sizeof(PowerDocBookmark);
    case 14: return sizeof(PdfMatrix);
    default: return 0;
    }
}

size_t cCallerDeviceContextOffset(int field)
{
    switch (field) {
    case 0: return offsetof(RasterDeviceContext, Bits);
    case 1: return offsetof(RasterDeviceContext, Width);
    case 2: return offsetof(RasterDeviceContext, Height);
    case 3: return offsetof(RasterDeviceContext, Stride);
    case 4: return offsetof(RasterDeviceContext, DpiX);
    case 5: return offsetof(RasterDeviceContext, DpiY);
    default: return 0;
    }
}
