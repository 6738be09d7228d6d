/*
 * Binds the PDF engine library at run time and forwards calls to it through a table of function
 * pointers. LoadEngineLibrary opens the library, fills the table by export name and initialises
 * the engine; each Call wrapper then picks its pointer from the table, cast to the type the
 * engine's headers declare. All of this rests on one process-wide EngineState, whose mutex covers
 * loading, unloading and changes to the table but not the wrappers' reads. A successful load must
 * therefore come before the wrappers are used, and the last unload after they have finished.
 */
#include "reader/document/engine_binding.h"

#include "quorvel/conversion.h"
#include "quorvel/export_names.h"
#include "quorvel/metadata.h"

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace kstv {

namespace {

// One slot per export, in the order of the engine's export list.
enum class EngineExport : std::size_t {
// The export list is expanded twice, here into enumerators and below into strings. Both come from
// the same list, so an enumerator's value is also the index of its name and of its slot, and
// Count, placed last, is the number of exports.
#define QV_SLOT(Name) Name,
    QV_EXPORT_NAMES(QV_SLOT)
#undef QV_SLOT
        Count
};

// The # operator turns each name into the literal string that dlsym looks up, so an entry must be
// spelled exactly as the library exports it.
constexpr std::array<const char*, static_cast<std::size_t>(EngineExport::Count)> ExportNames = {
#define QV_NAME(Name) #Name,
    QV_EXPORT_NAMES(QV_NAME)
#undef QV_NAME
};

// Everything the binding knows, shared by the whole process. The slots can be filled without a
// library, through SetEngineEntryPoint, so a filled slot does not prove that an engine is loaded;
// Library does.
struct EngineState {
    std::mutex Lock; // EngineLock: loads and unloads
    void* Library = nullptr;
    std::int32_t LoadCount = 0;
    // Set only after PdfInit has succeeded; UnloadEngineLibrary calls PdfTerminate only when it is
    // set.
    bool Initialized = false;
    std::array<void*, ExportNames.size()> Slots{};
};

// Never destroyed: the binding is still used while the process exits (the
// finalisation below runs from an exit handler).
EngineState& State()
{
    // Initialisation of a function-local static is thread-safe, so two threads making the first
    // call still share one state and one mutex.
    static EngineState* const Instance = new EngineState;
    return *Instance;
}

// Turns the untyped pointer back into a function pointer. It neither locks nor tests for null, so
// an empty slot comes back as a null function pointer, which UnloadEngineLibrary relies on for its
// test of PdfTerminate.
template <class Function>
Function* Slot(EngineExport Export)
{
    return reinterpret_cast<Function*>(State().Slots[static_cast<std::size_t>(Export)]);
}

// decltype takes the signature from the engine's header without using the function itself, so
// arguments are type-checked while the program needs no link-time reference to the engine.
#define ENGINE_SLOT(Name) Slot<decltype(::Name)>(EngineExport::Name)

// Empties the slots and forgets the library; the caller holds the lock.
void ResetLocked(EngineState& S)
{
    // The handle is only forgotten here, not closed. A caller that holds an open library must call
    // dlclose first, or the handle is lost.
    S.Library = nullptr;
    S.LoadCount = 0;
    S.Initialized = false;
    S.Slots.fill(nullptr);
}

// Unit finalisation: terminates and frees a still-bound engine whatever the
// count. It is registered after each fresh load of the engine, so at exit it
// runs before the engine library's own destructors (registered while it was
// being loaded, hence later in the exit order) and the engine is still whole
// when it is terminated. When this code lives in a library that is unloaded
// earlier, the handler runs at that unload instead, which is the same moment.
void FinaliseEngineBinding()
{
    {
        // The inner block releases the mutex before UnloadEngineLibrary takes it again; std::mutex
        // is not recursive, so holding it across the call would deadlock. With the count forced
        // from, say, 3 to 0, the unload skips its decrement and its early return and goes straight
        // on to terminate. If the engine is already gone, it only resets the state.
        std::lock_guard Guard(State().Lock);
        State().LoadCount = 0;
    }
    UnloadEngineLibrary();
}

} // namespace

bool LoadEngineLibrary(const std::string& Path)
{
    EngineState& S = State();
    // Held to the end, through dlopen and PdfInit, so a second thread waits and then finds either
    // a fully bound engine or none.
    std::lock_guard Guard(S.Lock);
    // An engine that is already bound just gains one more load, and Path is not looked at. Each
    // such success needs its own unload.
    if (S.Library) {
        ++S.LoadCount;
        return true;
    }
    // Whoever can choose the path chooses the code every host runs: only a
    // full path is loaded, never one searched for.
    if (Path.empty() || !std::filesystem::path(Path).is_absolute())
        return false;
    // RTLD_NOW makes an unresolved function symbol of the library fail here instead of at some
    // later call. RTLD_LOCAL keeps its symbols from being used to resolve those of libraries
    // loaded afterwards.
    void* Library = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Library) {
        // This also drops entry points set earlier through SetEngineEntryPoint; the refusal of a
        // non-absolute path above leaves them in place.
        ResetLocked(S);
        return false;
    }
    S.Library = Library;
    S.LoadCount = 1;
    bool Complete = true;
    // Each slot is overwritten, including one set earlier by SetEngineEntryPoint. A single missing
    // export is enough to refuse the library.
    for (std::size_t Index = 0; Index < ExportNames.size(); ++Index) {
        S.Slots[Index] = ::dlsym(Library, ExportNames[Index]);
        if (!S.Slots[Index])
            Complete = false;
    }
    if (!Complete) {
        ::dlclose(Library);
        // After dlclose the slots found so far would point into code that may be unmapped, so they
        // are emptied as well.
        ResetLocked(S);
        return false;
    }
    // PdfInit is itself called through a slot, so this has to follow the completeness check.
    if (ENGINE_SLOT(PdfInit)() != PDF_INIT_DONE) {
        ::dlclose(Library);
        ResetLocked(S);
        return false;
    }
    S.Initialized = true;
    // Every fresh load registers the handler again. When several registrations run at exit, the
    // first unloads the engine and the others find no library.
    std::atexit(FinaliseEngineBinding);
    return true;
}

// Gives back one load. With a count of 2 it drops to 1 and returns; with a count of 1 it reaches 0
// and the engine is terminated, closed and forgotten, in that order, because PdfTerminate lives in
// the library being closed.
void UnloadEngineLibrary()
{
    EngineState& S = State();
    std::lock_guard Guard(S.Lock);
    if (!S.Library) {
        ResetLocked(S);
        return;
    }
    // The count is already 0 when FinaliseEngineBinding calls, and the test keeps it from going
    // negative.
    if (S.LoadCount > 0)
        --S.LoadCount;
    if (S.LoadCount > 0)
        return;
    // Cleared entry points (ClearEnginePointers) leave nothing to call.
    if (S.Initialized && ENGINE_SLOT(PdfTerminate))
        ENGINE_SLOT(PdfTerminate)();
    ::dlclose(S.Library);
    ResetLocked(S);
}

// Only the slots are emptied: the library stays open and counted, and EngineBound still answers
// true. Another LoadEngineLibrary does not refill them while the engine is bound, so no wrapper
// may be called until its slot has been set again.
void ClearEnginePointers()
{
    std::lock_guard Guard(State().Lock);
    State().Slots.fill(nullptr);
}

// The name must match exactly, including case. Function is stored untyped and later cast to the
// export's declared type, so the compiler cannot catch a wrong signature. A null Function empties
// the slot.
bool SetEngineEntryPoint(std::string_view Name, void* Function)
{
    // The search needs no lock because the names are constant; only the write to the slot does.
    for (std::size_t Index = 0; Index < ExportNames.size(); ++Index) {
        if (Name == ExportNames[Index]) {
            std::lock_guard Guard(State().Lock);
            State().Slots[Index] = Function;
            return true;
        }
    }
    return false;
}

// The lock covers just the read, so the answer may be out of date by the time the caller uses it.
std::int32_t EngineLoadCount()
{
    std::lock_guard Guard(State().Lock);
    return State().LoadCount;
}

// Looks at the library and not at the slots, so entry points set by hand do not make it true.
bool EngineBound()
{
    std::lock_guard Guard(State().Lock);
    return State().Library != nullptr;
}

// This and the wrappers below share one shape: fetch the slot, cast it, call it. An empty slot
// means a call through a null pointer.
std::int32_t CallPowerDocCreate(PowerDoc* Doc, std::int32_t Unused1, std::int32_t Unused2, std::int32_t Unused3,
                                std::int32_t Unused4, std::int32_t Unused5, std::int32_t Unused6, std::int32_t Unused7,
                                std::int32_t Unused8, std::int32_t Unused9, std::int32_t UserValue,
                                const std::uint8_t* UserTable, std::int32_t UserStamp)
{
    return ENGINE_SLOT(PowerDocCreate)(Doc, Unused1, Unused2, Unused3, Unused4, Unused5, Unused6, Unused7, Unused8,
                                       Unused9, UserValue, UserTable, UserStamp);
}

void CallPowerDocFree(PowerDoc* Doc) { ENGINE_SLOT(PowerDocFree)(Doc); }

std::int32_t CallPowerDocClearPages(PowerDoc* Doc) { return ENGINE_SLOT(PowerDocClearPages)(Doc); }

std::int32_t CallPdfDocInit(PdfDocHandle* Handle, const char16_t* Path, std::int32_t Unused1, const char16_t* Password,
                            std::int32_t Unused2)
{
    return ENGINE_SLOT(PdfDocInit)(Handle, Path, Unused1, Password, Unused2);
}

std::int32_t CallPdfDocFree(PdfDocHandle* Handle) { return ENGINE_SLOT(PdfDocFree)(Handle); }

std::int32_t CallPdfDocSaveToFile(PdfDocHandle* Handle, const char16_t* Path, std::int32_t Flags)
{
    return ENGINE_SLOT(PdfDocSaveToFile)(Handle, Path, Flags);
}

std::int32_t CallPdfDocGetPageCount(PdfDocHandle* Handle) { return ENGINE_SLOT(PdfDocGetPageCount)(Handle); }

std::int32_t CallPdf2PowerDocExtractBookmarks(PdfDocHandle* Handle, PowerDocBookmark** Root)
{
    return ENGINE_SLOT(Pdf2PowerDocExtractBookmarks)(Handle, Root);
}

std::int32_t CallPdf2PowerDocFreeBookmarks(PowerDocBookmark** Root)
{
    return ENGINE_SLOT(Pdf2PowerDocFreeBookmarks)(Root);
}

// The page casts wrap modulo 2^32, so a FirstPage of -1 reaches the engine as 4294967295.
std::int32_t CallPdf2PowerDocPageRange(PdfDocHandle* Handle, PowerDoc* Doc, std::int32_t FirstPage,
                                       std::int32_t LastPage, std::int32_t ScaleX, std::int32_t ScaleY,
                                       const std::uint8_t* PageSelection, std::int32_t* PageResults,
                                       std::int32_t* PageMilliseconds, std::int32_t PageValue, std::int32_t PageValue2,
                                       std::int32_t ReadAnnotations, std::int32_t LinkFields)
{
    // The engine takes the page numbers unsigned: a negative one is out of range there.
    return ENGINE_SLOT(Pdf2PowerDocPageRange)(
        Handle, Doc, static_cast<std::uint32_t>(FirstPage), static_cast<std::uint32_t>(LastPage), ScaleX, ScaleY,
        PageSelection, PageResults, PageMilliseconds, PageValue, PageValue2, ReadAnnotations, LinkFields);
}

std::int32_t CallPdf2PowerDocPageRangeInfo(PdfDocHandle* Handle, std::int32_t FirstPage, std::int32_t LastPage,
                                           std::int32_t ScaleX, std::int32_t ScaleY, PowerDocPageInfo* Pages)
{
    return ENGINE_SLOT(Pdf2PowerDocPageRangeInfo)(Handle, FirstPage, LastPage, ScaleX, ScaleY, Pages);
}

std::int32_t CallPdf2PowerDocExtractDocProperties(PdfDocHandle* Handle, PowerDoc* Doc)
{
    return ENGINE_SLOT(Pdf2PowerDocExtractDocProperties)(Handle, Doc);
}

std::int32_t CallPdf2PowerDocExtractDocPref(PdfDocHandle* Handle, PowerDoc* Doc)
{
    return ENGINE_SLOT(Pdf2PowerDocExtractDocPref)(Handle, Doc);
}

// The export takes the rectangle as four separate integers, in the order left, top, right, bottom.
// Swapping two of them would still compile.
std::int32_t CallPdf2HDC(PdfDocHandle* Handle, RasterDeviceContext* Dc, const EngineRect& Rect, std::int32_t CropFlag,
                         std::int32_t Page, std::int32_t Page2, std::int32_t Annotations, std::int32_t Rotation,
                         std::int32_t PrintMode, std::int32_t PageTransparent, std::int32_t Rasterizer)
{
    return ENGINE_SLOT(Pdf2HDC)(Handle, Dc, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, CropFlag, Page, Page2,
                                Annotations, Rotation, PrintMode, PageTransparent, Rasterizer);
}

// Document is a void pointer here, unlike the PdfDocHandle of the other wrappers, so the compiler
// accepts any object pointer and the caller must pass the right one.
std::int32_t CallPdfToBmpBufferInit(void* Document, std::int32_t Page, PdfBmpBuffer** Context, std::int32_t Rasterizer,
                                    std::int32_t Annotations, std::int32_t Smoothing, std::int32_t AntiAliasing,
                                    std::int32_t GammaFlag, double Gamma)
{
    return ENGINE_SLOT(PdfToBmpBufferInit)(Document, Page, Context, Rasterizer, Annotations, Smoothing, AntiAliasing,
                                           GammaFlag, Gamma);
}

void CallPdfToBmpBufferFree(PdfBmpBuffer** Context) { ENGINE_SLOT(PdfToBmpBufferFree)(Context); }

// Buffer travels without a size of its own, and nothing here compares it with BitmapHeight and
// Stride.
std::int32_t CallPdfToBmpBufferOldStyle(PdfBmpBuffer* Context, std::uint8_t* Buffer, std::int32_t PageWidth,
                                        std::int32_t PageHeight, std::int32_t BitmapWidth, std::int32_t BitmapHeight,
                                        std::int32_t Stride, double XOffset, double YOffset, std::int32_t Rotation,
                                        double Zoom, std::int32_t CropClip, const std::int32_t* ClipRect)
{
    return ENGINE_SLOT(PdfToBmpBufferOldStyle)(Context, Buffer, PageWidth, PageHeight, BitmapWidth, BitmapHeight,
                                               Stride, XOffset, YOffset, Rotation, Zoom, CropClip, ClipRect);
}

std::int32_t CallPdf2PowerDocGetPermissions(PdfDocHandle* Handle, std::uint32_t* Permissions, std::int32_t* KeyLength,
                                            std::int32_t* Aes, std::int32_t* Revision)
{
    return ENGINE_SLOT(Pdf2PowerDocGetPermissions)(Handle, Permissions, KeyLength, Aes, Revision);
}

PdfFieldNode* CallPdfGetFirstField(PdfDocHandle* Handle) { return ENGINE_SLOT(PdfGetFirstField)(Handle); }

std::int32_t CallPdfSetButtonField(PdfDocHandle* Handle, PdfFieldNode* Node, std::uint8_t Action, const char* StateName,
                                   std::int32_t TrackChanges)
{
    return ENGINE_SLOT(PdfSetButtonField)(Handle, Node, Action, StateName, TrackChanges);
}

// Selection is passed without an element count, so its length cannot be checked here.
std::int32_t CallPdfSetChoiceField(PdfDocHandle* Handle, PdfFieldNode* Node, std::int32_t TopIndex,
                                   const std::int32_t* Selection, const char* Value, std::int32_t TrackChanges)
{
    return ENGINE_SLOT(PdfSetChoiceField)(Handle, Node, TopIndex, Selection, Value, TrackChanges);
}

std::int32_t CallPdfSetTextField(PdfDocHandle* Handle, PdfFieldNode* Node, const char* Value, std::int32_t TrackChanges)
{
    return ENGINE_SLOT(PdfSetTextField)(Handle, Node, Value, TrackChanges);
}

// Takes no document, yet it still needs a filled slot like the others.
std::int32_t CallPdfGetAnnotMarkupDefaultFlags(std::int32_t Kind)
{
    return ENGINE_SLOT(PdfGetAnnotMarkupDefaultFlags)(Kind);
}

std::int32_t CallPdfAddMarkupAnnot(PdfDocHandle* Handle, PowerDoc* Doc, const PowerDocAnnotDetail* Detail,
                                   std::int32_t BuildAppearance, PowerDocAnnot** Markup, PowerDocAnnot** Popup)
{
    return ENGINE_SLOT(PdfAddMarkupAnnot)(Handle, Doc, Detail, BuildAppearance, Markup, Popup);
}

std::int32_t CallPdfModifyMarkupAnnot(PdfDocHandle* Handle, PowerDoc* Doc, std::int32_t ObjNum,
                                      const PowerDocAnnotDetail* Detail, std::int32_t BuildAppearance,
                                      PowerDocAnnot** Markup, PowerDocAnnot** Popup)
{
    return ENGINE_SLOT(PdfModifyMarkupAnnot)(Handle, Doc, ObjNum, Detail, BuildAppearance, Markup, Popup);
}

void CallPdfFreeMarkupAnnotPointers(PowerDocAnnot** Markup, PowerDocAnnot** Popup)
{
    ENGINE_SLOT(PdfFreeMarkupAnnotPointers)(Markup, Popup);
}

// Page comes before ObjNum and both are plain integers, so a swapped pair compiles unnoticed.
std::int32_t CallPdfDeleteAnnot(PdfDocHandle* Handle, PowerDoc* Doc, std::int32_t Page, std::int32_t ObjNum)
{
    return ENGINE_SLOT(PdfDeleteAnnot)(Handle, Doc, Page, ObjNum);
}

std::int32_t CallPdfDocMovePage(PdfDocHandle* Handle, std::int32_t From, std::int32_t To)
{
    return ENGINE_SLOT(PdfDocMovePage)(Handle, From, To);
}

std::int32_t CallPdfDocDeletePages(PdfDocHandle* Handle, std::int32_t FirstPage, std::int32_t LastPage)
{
    return ENGINE_SLOT(PdfDocDeletePages)(Handle, FirstPage, LastPage);
}

// SaveFlags is a single byte: a wider value is cut at the call, so 256 would arrive as 0.
std::int32_t CallPdfDocExtractPages(PdfDocHandle* Handle, const char16_t* OutputPath, std::int32_t FirstPage,
                                    std::int32_t LastPage, std::int32_t InsertAt, std::uint8_t SaveFlags)
{
    return ENGINE_SLOT(PdfDocExtractPages)(Handle, OutputPath, FirstPage, LastPage, InsertAt, SaveFlags);
}

// There is no result to return, so a caller learns nothing here about whether the rotation took
// place.
void CallPdfRotatePage(PdfDocHandle* Handle, std::int32_t Page, std::int32_t Degrees)
{
    ENGINE_SLOT(PdfRotatePage)(Handle, Page, Degrees);
}

} // namespace kstv
