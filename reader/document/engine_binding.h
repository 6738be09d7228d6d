// The reader's run-time binding of the engine library: loaded by full path
// with dlopen, every export of the engine's export list resolved by name (an
// engine that lacks one is refused and never left half-bound), PdfInit called
// once, and loads counted across the controls of one process.
//
// The Call… wrappers pass their arguments to the export unchanged and return
// its result; they take no lock and check nothing, so they may only be called
// while the engine is bound (the reader keeps it bound while any document or
// thread of any control exists).
#pragma once

#include "quorvel/annots.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kstv {

// True when the engine is bound and initialised, now or already. Path must be
// absolute (UTF-8); anything else is refused. A file that cannot be loaded,
// lacks an export, or whose PdfInit answers anything but 1 is freed again
// (without PdfTerminate) and the answer is false.
bool LoadEngineLibrary(const std::string& Path);
// Drops one load; the last terminates the engine (when PdfInit succeeded) and
// frees it. Without a load it only clears the entry points.
void UnloadEngineLibrary();
// Empties every entry point.
void ClearEnginePointers();
// Puts Function (of the export's declared type) in the place of one export,
// whether or not an engine is bound: the seam through which tests give the
// wrappers their own functions, or the engine's own where the whole library
// cannot be bound. False, changing nothing, for a name the engine's export
// list does not hold.
bool SetEngineEntryPoint(std::string_view Name, void* Function);

// Loads not yet matched by an unload; true while an engine is bound.
std::int32_t EngineLoadCount();
bool EngineBound();

// The target rectangle of CallPdf2HDC, in device pixels.
struct EngineRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

std::int32_t CallPowerDocCreate(PowerDoc* Doc, std::int32_t Unused1, std::int32_t Unused2, std::int32_t Unused3,
                                std::int32_t Unused4, std::int32_t Unused5, std::int32_t Unused6, std::int32_t Unused7,
                                std::int32_t Unused8, std::int32_t Unused9, std::int32_t UserValue,
                                const std::uint8_t* UserTable, std::int32_t UserStamp);
void CallPowerDocFree(PowerDoc* Doc);
std::int32_t CallPowerDocClearPages(PowerDoc* Doc);
std::int32_t CallPdfDocInit(PdfDocHandle* Handle, const char16_t* Path, std::int32_t Unused1, const char16_t* Password,
                            std::int32_t Unused2);
std::int32_t CallPdfDocFree(PdfDocHandle* Handle);
std::int32_t CallPdfDocSaveToFile(PdfDocHandle* Handle, const char16_t* Path, std::int32_t Flags);
std::int32_t CallPdfDocGetPageCount(PdfDocHandle* Handle);
std::int32_t CallPdf2PowerDocExtractBookmarks(PdfDocHandle* Handle, PowerDocBookmark** Root);
std::int32_t CallPdf2PowerDocFreeBookmarks(PowerDocBookmark** Root);
std::int32_t CallPdf2PowerDocPageRange(PdfDocHandle* Handle, PowerDoc* Doc, std::int32_t FirstPage,
                                       std::int32_t LastPage, std::int32_t ScaleX, std::int32_t ScaleY,
                                       const std::uint8_t* PageSelection, std::int32_t* PageResults,
                                       std::int32_t* PageMilliseconds, std::int32_t PageValue, std::int32_t PageValue2,
                                       std::int32_t ReadAnnotations, std::int32_t LinkFields);
std::int32_t CallPdf2PowerDocPageRangeInfo(PdfDocHandle* Handle, std::int32_t FirstPage, std::int32_t LastPage,
                                           std::int32_t ScaleX, std::int32_t ScaleY, PowerDocPageInfo* Pages);
std::int32_t CallPdf2PowerDocExtractDocProperties(PdfDocHandle* Handle, PowerDoc* Doc);
std::int32_t CallPdf2PowerDocExtractDocPref(PdfDocHandle* Handle, PowerDoc* Doc);
std::int32_t CallPdf2HDC(PdfDocHandle* Handle, RasterDeviceContext* Dc, const EngineRect& Rect, std::int32_t CropFlag,
                         std::int32_t Page, std::int32_t Page2, std::int32_t Annotations, std::int32_t Rotation,
                         std::int32_t PrintMode, std::int32_t PageTransparent, std::int32_t Rasterizer);
std::int32_t CallPdfToBmpBufferInit(void* Document, std::int32_t Page, PdfBmpBuffer** Context, std::int32_t Rasterizer,
                                    std::int32_t Annotations, std::int32_t Smoothing, std::int32_t AntiAliasing,
                                    std::int32_t GammaFlag, double Gamma);
void CallPdfToBmpBufferFree(PdfBmpBuffer** Context);
std::int32_t CallPdfToBmpBufferOldStyle(PdfBmpBuffer* Context, std::uint8_t* Buffer, std::int32_t PageWidth,
                                        std::int32_t PageHeight, std::int32_t BitmapWidth, std::int32_t BitmapHeight,
                                        std::int32_t Stride, double XOffset, double YOffset, std::int32_t Rotation,
                                        double Zoom, std::int32_t CropClip, const std::int32_t* ClipRect);
std::int32_t CallPdf2PowerDocGetPermissions(PdfDocHandle* Handle, std::uint32_t* Permissions, std::int32_t* KeyLength,
                                            std::int32_t* Aes, std::int32_t* Revision);
PdfFieldNode* CallPdfGetFirstField(PdfDocHandle* Handle);
std::int32_t CallPdfSetButtonField(PdfDocHandle* Handle, PdfFieldNode* Node, std::uint8_t Action, const char* StateName,
                                   std::int32_t TrackChanges);
std::int32_t CallPdfSetChoiceField(PdfDocHandle* Handle, PdfFieldNode* Node, std::int32_t TopIndex,
                                   const std::int32_t* Selection, const char* Value, std::int32_t TrackChanges);
std::int32_t CallPdfSetTextField(PdfDocHandle* Handle, PdfFieldNode* Node, const char* Value,
                                 std::int32_t TrackChanges);
std::int32_t CallPdfGetAnnotMarkupDefaultFlags(std::int32_t Kind);
std::int32_t CallPdfAddMarkupAnnot(PdfDocHandle* Handle, PowerDoc* Doc, const PowerDocAnnotDetail* Detail,
                                   std::int32_t BuildAppearance, PowerDocAnnot** Markup, PowerDocAnnot** Popup);
std::int32_t CallPdfModifyMarkupAnnot(PdfDocHandle* Handle, PowerDoc* Doc, std::int32_t ObjNum,
                                      const PowerDocAnnotDetail* Detail, std::int32_t BuildAppearance,
                                      PowerDocAnnot** Markup, PowerDocAnnot** Popup);
void CallPdfFreeMarkupAnnotPointers(PowerDocAnnot** Markup, PowerDocAnnot** Popup);
std::int32_t CallPdfDeleteAnnot(PdfDocHandle* Handle, PowerDoc* Doc, std::int32_t Page, std::int32_t ObjNum);
std::int32_t CallPdfDocMovePage(PdfDocHandle* Handle, std::int32_t From, std::int32_t To);
std::int32_t CallPdfDocDeletePages(PdfDocHandle* Handle, std::int32_t FirstPage, std::int32_t LastPage);
// All six arguments; the last is the save-flags byte (the engine uses its low five bits).
std::int32_t CallPdfDocExtractPages(PdfDocHandle* Handle, const char16_t* OutputPath, std::int32_t FirstPage,
                                    std::int32_t LastPage, std::int32_t InsertAt, std::uint8_t SaveFlags);
void CallPdfRotatePage(PdfDocHandle* Handle, std::int32_t Page, std::int32_t Degrees);

} // namespace kstv
