// A fake engine library for the reader's tests: it records each call of an
// export the reader calls ("Name(arguments)", readable through
// FakeEngineLastCall) and writes its life events to the file named by
// FAKE_ENGINE_LOG: "init", "terminate" and "unloaded" (its static destructor,
// run when the library is freed or the process ends). PdfInit answers the
// number in FAKE_ENGINE_INIT_RESULT, else 1. PdfTerminate after the library's
// destructor has run aborts the process, as a real engine's would crash.
//
// Each export is defined with the engine's declared type (the headers are
// included; exports are noexcept), or, for the exports the engine does not
// declare yet, with the binding's pending type: a later declaration of
// another type stops this build.
#include "quorvel/annots.h"
#include "quorvel/conversion.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

// Zero-initialised, so it reads as an empty text until the first Record. Each Record overwrites it
// from the start: it holds the latest recorded call, not a history.
char LastCall[2048];
// A plain bool has no destructor, so PdfTerminate can still read it when a call arrives during
// process exit, after Mark has been destroyed.
bool Unloaded = false;

// Opens in append mode and closes again for every event, so events of several loads or processes
// gather in one file in the order they happen, and a line is already written out if the process
// aborts right after. An unset variable or a path that can't be opened drops the event silently.
void Log(const char* Event)
{
    const char* Path = std::getenv("FAKE_ENGINE_LOG");
    if (!Path)
        return;
    if (std::FILE* File = std::fopen(Path, "a")) {
        std::fprintf(File, "%s\n", Event);
        std::fclose(File);
    }
}

// The attribute makes the compiler check the arguments against the format, counted from 1: the
// format is the first parameter, the values start at the second. Pointers are recorded by address,
// not by what they point to, so expected texts have to be built from the same pointers with %p.
// That is also why callers cast to void*, the type %p requires.
__attribute__((format(printf, 1, 2))) void Record(const char* Format, ...)
{
    std::va_list Arguments;
    va_start(Arguments, Format);
    // The size bounds the write: a longer text is cut to 2047 characters and still ends in a null.
    std::vsnprintf(LastCall, sizeof LastCall, Format, Arguments);
    va_end(Arguments);
}

// Its one instance, Mark, exists for its destructor, which turns the unloading of the library into
// a flag for PdfTerminate and a line in the log.
struct UnloadMark {
    ~UnloadMark()
    {
        Unloaded = true;
        Log("unloaded");
    }
} Mark;

} // namespace

extern "C" {

// Returns the buffer itself, not a copy: the text behind the pointer changes with the next
// recorded call, so keep a copy to compare two calls. PdfInit and PdfTerminate don't go through
// Record and leave the text as it was.
__attribute__((visibility("default"))) const char* FakeEngineLastCall() { return LastCall; }

int32_t PdfInit(void) noexcept
{
    // Logged before the result is chosen, so an init told to fail leaves its line too.
    Log("init");
    const char* Result = std::getenv("FAKE_ENGINE_INIT_RESULT");
    // The variable is read at each call, so a test can change the answer between two inits. "-5"
    // gives -5; a text that doesn't start with a number gives 0.
    return Result ? std::atoi(Result) : 1;
}

int32_t PdfTerminate(void) noexcept
{
    // Checked before logging: a late call ends the process without a "terminate" line after
    // "unloaded".
    if (Unloaded)
        std::abort();
    Log("terminate");
    return 1;
}

int32_t PowerDocCreate(PowerDoc* Doc, int32_t U1, int32_t U2, int32_t U3, int32_t U4, int32_t U5, int32_t U6,
                       int32_t U7, int32_t U8, int32_t U9, int32_t UserValue, const uint8_t* UserTable,
                       int32_t UserStamp) noexcept
{
    Record("PowerDocCreate(%p,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%p,%d)", static_cast<void*>(Doc), U1, U2, U3, U4, U5, U6,
           U7, U8, U9, UserValue, static_cast<const void*>(UserTable), UserStamp);
    return 1;
}

void PowerDocFree(PowerDoc* Doc) noexcept { Record("PowerDocFree(%p)", static_cast<void*>(Doc)); }

int32_t PowerDocClearPages(PowerDoc* Doc) noexcept
{
    Record("PowerDocClearPages(%p)", static_cast<void*>(Doc));
    return 2;
}

// Answers -3 and leaves the handle as the caller set it. Path and password appear as addresses, so
// their characters don't reach the recorded text.
int32_t PdfDocInit(PdfDocHandle* Handle, const char16_t* Path, int32_t U1, const char16_t* Password,
                   int32_t U2) noexcept
{
    Record("PdfDocInit(%p,%p,%d,%p,%d)", static_cast<void*>(Handle), static_cast<const void*>(Path), U1,
           static_cast<const void*>(Password), U2);
    return -3;
}

int32_t PdfDocFree(PdfDocHandle* Handle) noexcept
{
    Record("PdfDocFree(%p)", static_cast<void*>(Handle));
    return -2;
}

// Reports 1 though no file is written; a test can check the call and its flags, not the output.
int32_t PdfDocSaveToFile(PdfDocHandle* Handle, const char16_t* Path, int32_t Flags) noexcept
{
    Record("PdfDocSaveToFile(%p,%p,%d)", static_cast<void*>(Handle), static_cast<const void*>(Path), Flags);
    return 1;
}

int32_t PdfDocGetPageCount(PdfDocHandle* Handle) noexcept
{
    Record("PdfDocGetPageCount(%p)", static_cast<void*>(Handle));
    return 42;
}

// Root is recorded but not written through, so the caller's pointer keeps the value it had before
// the call.
int32_t Pdf2PowerDocExtractBookmarks(PdfDocHandle* Handle, PowerDocBookmark** Root) noexcept
{
    Record("Pdf2PowerDocExtractBookmarks(%p,%p)", static_cast<void*>(Handle), static_cast<void*>(Root));
    return -3;
}

int32_t Pdf2PowerDocFreeBookmarks(PowerDocBookmark** Root) noexcept
{
    Record("Pdf2PowerDocFreeBookmarks(%p)", static_cast<void*>(Root));
    return -2;
}

// First and Last are unsigned here and printed with %u, while Pdf2PowerDocPageRangeInfo takes them
// signed: the same bits of -1 show here as 4294967295 and there as -1. The result is -11, and
// neither Results nor Milliseconds is filled.
int32_t Pdf2PowerDocPageRange(PdfDocHandle* Handle, PowerDoc* Doc, uint32_t First, uint32_t Last, int32_t ScaleX,
                              int32_t ScaleY, const uint8_t* Selection, int32_t* Results, int32_t* Milliseconds,
                              int32_t Value, int32_t Value2, int32_t Annots, int32_t Link) noexcept
{
    Record("Pdf2PowerDocPageRange(%p,%p,%u,%u,%d,%d,%p,%p,%p,%d,%d,%d,%d)", static_cast<void*>(Handle),
           static_cast<void*>(Doc), First, Last, ScaleX, ScaleY, static_cast<const void*>(Selection),
           static_cast<void*>(Results), static_cast<void*>(Milliseconds), Value, Value2, Annots, Link);
    return -8 - 3;
}

int32_t Pdf2PowerDocPageRangeInfo(PdfDocHandle* Handle, int32_t First, int32_t Last, int32_t ScaleX, int32_t ScaleY,
                                  PowerDocPageInfo* Pages) noexcept
{
    Record("Pdf2PowerDocPageRangeInfo(%p,%d,%d,%d,%d,%p)", static_cast<void*>(Handle), First, Last, ScaleX, ScaleY,
           static_cast<void*>(Pages));
    // The count of an inclusive range, computed from the arguments: 2 to 5 gives 4, 3 to 3 gives
    // 1, and a reversed 5 to 2 gives -2. Pages stays unfilled whatever the count.
    return Last - First + 1;
}

// Same signature as Pdf2PowerDocExtractDocPref below; the results, -7 here and -8 there, tell the
// two apart as the recorded names do.
int32_t Pdf2PowerDocExtractDocProperties(PdfDocHandle* Handle, PowerDoc* Doc) noexcept
{
    Record("Pdf2PowerDocExtractDocProperties(%p,%p)", static_cast<void*>(Handle), static_cast<void*>(Doc));
    return -7;
}

int32_t Pdf2PowerDocExtractDocPref(PdfDocHandle* Handle, PowerDoc* Doc) noexcept
{
    Record("Pdf2PowerDocExtractDocPref(%p,%p)", static_cast<void*>(Handle), static_cast<void*>(Doc));
    return -8;
}

int32_t Pdf2HDC(PdfDocHandle* Handle, RasterDeviceContext* Dc, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                int32_t Crop, int32_t Page, int32_t Page2, int32_t Annots, int32_t Rotation, int32_t Print,
                int32_t Transparent, int32_t Rasterizer) noexcept
{
    Record("Pdf2HDC(%p,%p,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d)", static_cast<void*>(Handle), static_cast<void*>(Dc),
           Left, Top, Right, Bottom, Crop, Page, Page2, Annots, Rotation, Print, Transparent, Rasterizer);
    // Depends on Page, not Page2, so the result shows which value arrived in that position: page 1
    // gives -9, page 3 gives -11.
    return -(Page + 8);
}

// Answers 0 without setting *Context. Gamma is recorded with %g, which keeps six significant
// digits and drops trailing zeros: 2.2 shows as "2.2", 1.0 as "1".
int32_t PdfToBmpBufferInit(void* Document, int32_t Page, PdfBmpBuffer** Context, int32_t Rasterizer, int32_t Annots,
                           int32_t Smoothing, int32_t AntiAliasing, int32_t GammaFlag, double Gamma) noexcept
{
    Record("PdfToBmpBufferInit(%p,%d,%p,%d,%d,%d,%d,%d,%g)", Document, Page, static_cast<void*>(Context), Rasterizer,
           Annots, Smoothing, AntiAliasing, GammaFlag, Gamma);
    return 0;
}

void PdfToBmpBufferFree(PdfBmpBuffer** Context) noexcept
{
    Record("PdfToBmpBufferFree(%p)", static_cast<void*>(Context));
}

// Draws nothing: Buffer keeps its bytes, and ClipRect is recorded by address, so the rectangle's
// numbers aren't in the text.
int32_t PdfToBmpBufferOldStyle(PdfBmpBuffer* Context, uint8_t* Buffer, int32_t PageWidth, int32_t PageHeight,
                               int32_t BitmapWidth, int32_t BitmapHeight, int32_t Stride, double XOffset,
                               double YOffset, int32_t Rotation, double Zoom, int32_t CropClip,
                               const int32_t* ClipRect) noexcept
{
    Record("PdfToBmpBufferOldStyle(%p,%p,%d,%d,%d,%d,%d,%g,%g,%d,%g,%d,%p)", static_cast<void*>(Context),
           static_cast<void*>(Buffer), PageWidth, PageHeight, BitmapWidth, BitmapHeight, Stride, XOffset, YOffset,
           Rotation, Zoom, CropClip, static_cast<const void*>(ClipRect));
    return -4;
}

// None of the four outputs is written; they hold what the caller put there.
int32_t Pdf2PowerDocGetPermissions(PdfDocHandle* Handle, uint32_t* Permissions, int32_t* KeyLength, int32_t* Aes,
                                   int32_t* Revision) noexcept
{
    Record("Pdf2PowerDocGetPermissions(%p,%p,%p,%p,%p)", static_cast<void*>(Handle), static_cast<void*>(Permissions),
           static_cast<void*>(KeyLength), static_cast<void*>(Aes), static_cast<void*>(Revision));
    return -3;
}

// Null whatever the handle, so a walk over the fields that starts here finds no first node.
PdfFieldNode* PdfGetFirstField(PdfDocHandle* Handle) noexcept
{
    Record("PdfGetFirstField(%p)", static_cast<void*>(Handle));
    return nullptr;
}

// Action is a byte, but passing it through the variable arguments promotes it to int, which is why
// %d fits: 200 is recorded as 200, not as a character.
int32_t PdfSetButtonField(PdfDocHandle* Handle, PdfFieldNode* Node, uint8_t Action, const char* StateName,
                          int32_t Track) noexcept
{
    Record("PdfSetButtonField(%p,%p,%d,%p,%d)", static_cast<void*>(Handle), static_cast<void*>(Node), Action,
           static_cast<const void*>(StateName), Track);
    return 1;
}

int32_t PdfSetChoiceField(PdfDocHandle* Handle, PdfFieldNode* Node, int32_t TopIndex, const int32_t* Selection,
                          const char* Value, int32_t Track) noexcept
{
    Record("PdfSetChoiceField(%p,%p,%d,%p,%p,%d)", static_cast<void*>(Handle), static_cast<void*>(Node), TopIndex,
           static_cast<const void*>(Selection), static_cast<const void*>(Value), Track);
    return 0;
}

int32_t PdfSetTextField(PdfDocHandle* Handle, PdfFieldNode* Node, const char* Value, int32_t Track) noexcept
{
    Record("PdfSetTextField(%p,%p,%p,%d)", static_cast<void*>(Handle), static_cast<void*>(Node),
           static_cast<const void*>(Value), Track);
    return -2;
}

// The answer is 63 for every kind; Kind shows in the recorded text alone.
int32_t PdfGetAnnotMarkupDefaultFlags(int32_t Kind) noexcept
{
    Record("PdfGetAnnotMarkupDefaultFlags(%d)", Kind);
    return 0x3f;
}

int32_t PdfAddMarkupAnnot(PdfDocHandle* Handle, PowerDoc* Doc, const PowerDocAnnotDetail* Detail,
                          int32_t BuildAppearance, PowerDocAnnot** Markup, PowerDocAnnot** Popup) noexcept
{
    Record("PdfAddMarkupAnnot(%p,%p,%p,%d,%p,%p)", static_cast<void*>(Handle), static_cast<void*>(Doc),
           static_cast<const void*>(Detail), BuildAppearance, static_cast<void*>(Markup), static_cast<void*>(Popup));
    return -9;
}

// Differs from PdfAddMarkupAnnot by ObjNum and by its result, -5 instead of -9. In both, Markup
// and Popup are recorded but not set.
int32_t PdfModifyMarkupAnnot(PdfDocHandle* Handle, PowerDoc* Doc, int32_t ObjNum, const PowerDocAnnotDetail* Detail,
                             int32_t BuildAppearance, PowerDocAnnot** Markup, PowerDocAnnot** Popup) noexcept
{
    Record("PdfModifyMarkupAnnot(%p,%p,%d,%p,%d,%p,%p)", static_cast<void*>(Handle), static_cast<void*>(Doc), ObjNum,
           static_cast<const void*>(Detail), BuildAppearance, static_cast<void*>(Markup), static_cast<void*>(Popup));
    return -5;
}

// Frees nothing and doesn't reset the two pointers, so a call is visible in the recorded text
// alone.
void PdfFreeMarkupAnnotPointers(PowerDocAnnot** Markup, PowerDocAnnot** Popup) noexcept
{
    Record("PdfFreeMarkupAnnotPointers(%p,%p)", static_cast<void*>(Markup), static_cast<void*>(Popup));
}

// Page and ObjNum have the same type, so swapping them would compile; the recorded order, page
// first, is what reveals it.
int32_t PdfDeleteAnnot(PdfDocHandle* Handle, PowerDoc* Doc, int32_t Page, int32_t ObjNum) noexcept
{
    Record("PdfDeleteAnnot(%p,%p,%d,%d)", static_cast<void*>(Handle), static_cast<void*>(Doc), Page, ObjNum);
    return 0;
}

int32_t PdfDocMovePage(PdfDocHandle* Handle, int32_t From, int32_t To) noexcept
{
    Record("PdfDocMovePage(%p,%d,%d)", static_cast<void*>(Handle), From, To);
    return -2;
}

int32_t PdfDocDeletePages(PdfDocHandle* Handle, int32_t First, int32_t Last) noexcept
{
    Record("PdfDocDeletePages(%p,%d,%d)", static_cast<void*>(Handle), First, Last);
    return -1;
}

// Answers 1 without creating Output, so a caller that opens the file afterwards has to supply it.
int32_t PdfDocExtractPages(PdfDocHandle* Handle, const char16_t* Output, int32_t First, int32_t Last, int32_t InsertAt,
                           int32_t Flags) noexcept
{
    Record("PdfDocExtractPages(%p,%p,%d,%d,%d,%d)", static_cast<void*>(Handle), static_cast<const void*>(Output), First,
           Last, InsertAt, Flags);
    return 1;
}

// Degrees is recorded as given, with no reduction to a full turn: 450 stays 450 and -90 stays -90.
void PdfRotatePage(PdfDocHandle* Handle, int32_t Page, int32_t Degrees) noexcept
{
    Record("PdfRotatePage(%p,%d,%d)", static_cast<void*>(Handle), Page, Degrees);
}

} // extern "C"
