#include "edit/font_list.h"

#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/base/font_description.h"
#include "core/base/tolerated_failure.h"
#include "core/document/handle_fields.h"
#include "edit/edit_context.h"
#include "toolkit/font_files.h"
#include "toolkit/fonts.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

namespace qv::edit {
namespace tk = qv::toolkit;
namespace {

// What a font made from a file is: the kind of font and whether the program
// is embedded. Two requests for one file share a font only when both agree,
// because text is written in the code lengths of the kind.
struct FileFontKey {
    tk::FontFileKind kind;
    bool embedded;
    bool operator==(const FileFontKey&) const = default;
};

// The key a request asks for; none when it asks for no font file.
std::optional<FileFontKey> requestedKey(uint32_t flags)
{
    const bool embed = flags & kRequestEmbed;
    if (flags & kRequestTrueType) {
        if (flags & (kRequestCidType0 | kRequestCidType2))
            return FileFontKey{tk::FontFileKind::CidTrueType, true}; // its program always goes along
        return FileFontKey{tk::FontFileKind::TrueType, embed};
    }
    if (flags & kRequestType1)
        return FileFontKey{tk::FontFileKind::Type1, embed};
    return std::nullopt;
}

// The key of a font made from a file, from its description.
FileFontKey madeKey(const PdfFontListEntry& entry)
{
    const uint32_t flags = entry.fontFlags;
    const bool embedded = flags & qv::core::kFontEmbedded;
    if (!(flags & qv::core::kFontSimple))
        return {tk::FontFileKind::CidTrueType, embedded};
    const uint32_t trueType = qv::core::kFontTypeFirst << static_cast<int>(tk::FontType::TrueType);
    return {flags & trueType ? tk::FontFileKind::TrueType : tk::FontFileKind::Type1, embedded};
}

bool samePath(const PdfFontListEntry* entry, const char* path)
{
    return entry && entry->filePath && entry->filePath[0] && std::strcmp(entry->filePath, path) == 0;
}

qv::core::FontEntryList* addedFonts(const PdfDocHandle* handle)
{
    return handle ? qv::core::fontEntryListOf(handle->addedFonts) : nullptr;
}

char* copyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text, n);
    return copy;
}

void fill(PdfFontListEntry* entry, const tk::Obj& fontRef)
{
    if (qv::core::PdfFontListEntryFill(entry, tk::FontDescription::load(fontRef)) != 1)
        throw tk::ToolkitError(tk::ErrorKind::Generic, "the font cannot be described");
}

// The highest standard-font bit of the request (each later one would replace
// the one before), or -1.
int lastStandardCode(uint32_t flags)
{
    for (int code = 13; code >= 0; --code)
        if (flags & (qv::core::kFontStandardFirst << code))
            return code;
    return -1;
}

// Fills `entry` from a font made of the request's file, or from the first
// added font of the same file and key; records a font it made.
void fillFromFile(PdfDocHandle* handle, const tk::Document& doc, const PdfFontListEntry& request,
                  const FileFontKey& key, PdfFontListEntry* entry)
{
    qv::core::FontEntryList* list = addedFonts(handle);
    const char* path = request.filePath;
    if (!path || !path[0])
        throw tk::ToolkitError(tk::ErrorKind::Generic, "a font request without a file");
    if (list) {
        for (const PdfFontListEntry* added : list->entries) {
            if (samePath(added, path) && madeKey(*added) == key) {
                if (!qv::core::PdfFontListEntryCopy(added, entry))
                    throw std::bad_alloc();
                return;
            }
        }
    }
    fill(entry, tk::addFontFromFile(doc, path, key.kind, key.embedded));
    entry->filePath = copyText(path);
    if (!list)
        return;
    auto* copy = static_cast<PdfFontListEntry*>(std::calloc(1, sizeof(PdfFontListEntry)));
    if (!copy || !qv::core::PdfFontListEntryCopy(entry, copy)) {
        std::free(copy);
        throw std::bad_alloc();
    }
    try {
        list->entries.push_back(copy);
    } catch (const std::bad_alloc&) {
        qv::core::releaseFontEntry(copy);
        throw;
    }
}

} // namespace

PdfEditFontRef* addToFontList(PdfDocHandle* handle, const tk::Document& doc, PdfEditPage* page,
                              const PdfEditFontRef* request, int32_t fontObjNum)
{
    auto* entry = static_cast<PdfFontListEntry*>(std::calloc(1, sizeof(PdfFontListEntry)));
    auto* element = entry ? newElement<PdfEditFontRef>(page, PDF_EDIT_KIND_FONT_REF, nullptr) : nullptr;
    if (!element) {
        std::free(entry);
        return nullptr;
    }
    element->fontEntry = entry; // the context frees it from here on
    const PdfFontListEntry* source = request ? request->fontEntry : nullptr;
    try {
        if (fontObjNum != 0) {
            if (!isUsableFontObject(doc, fontObjNum))
                return nullptr;
            fill(entry, doc.reference(fontObjNum));
            if (source)
                std::memcpy(entry->textMatrix, source->textMatrix, sizeof entry->textMatrix);
            return element;
        }
        if (!source)
            return nullptr;
        if (!(request->header.flags & PDF_EDIT_CALLER_BUILT))
            return qv::core::PdfFontListEntryCopy(source, entry) ? element : nullptr;
        if (const std::optional<FileFontKey> key = requestedKey(source->fontFlags)) {
            // Only Identity-H can be made: a request for another encoding is refused.
            if (key->kind == tk::FontFileKind::CidTrueType && source->cidEncoding != 0)
                return nullptr;
            fillFromFile(handle, doc, *source, *key, entry);
            return element;
        }
        if (const int code = lastStandardCode(source->fontFlags); code >= 0)
            fill(entry, tk::addStandardFont(doc, code));
        return element;
    } catch (const std::exception&) {
        if (qv::core::handlingOutOfMemory())
            throw;
        return nullptr;
    }
}

bool fontFileAdded(const PdfDocHandle* handle, const char* utf8Path)
{
    const qv::core::FontEntryList* list = addedFonts(handle);
    if (!list || !utf8Path)
        return false;
    for (const PdfFontListEntry* added : list->entries)
        if (samePath(added, utf8Path))
            return true;
    return false;
}

bool isUsableFontObject(const tk::Document& doc, int32_t objNum)
{
    if (objNum <= 0)
        return false;
    const tk::Obj font = doc.fetch(objNum);
    if (!font.isDict())
        return false;
    // The toolkit loads nearly any dictionary as a font: only a font dictionary counts.
    const tk::Obj subtype = font.get("Subtype");
    const bool fontSubtype = subtype.isName("Type1") || subtype.isName("TrueType") || subtype.isName("Type3") ||
                             subtype.isName("Type0") || subtype.isName("MMType1") || subtype.isName("CIDFontType0") ||
                             subtype.isName("CIDFontType2");
    if (!font.get("Type").isName("Font") && !fontSubtype)
        return false;
    return qv::core::valueOr(false,
                             [&] { return static_cast<bool>(tk::FontDescription::load(doc.reference(objNum))); });
}

} // namespace qv::edit

QV_API PdfEditFontRef* PdfEditAddToFontList(PdfDocHandle* handle, PdfEditPage* page, const PdfEditFontRef* request,
                                            int32_t fontObjNum) noexcept
{
    return qv::core::guarded<PdfEditFontRef*>(nullptr, [&]() -> PdfEditFontRef* {
        const qv::toolkit::Document* doc = qv::core::handleDocument(handle);
        if (!doc || !page)
            return nullptr;
        return qv::edit::addToFontList(handle, *doc, page, request, fontObjNum);
    });
}

QV_API int32_t PdfEditFontFileAddedToDoc(PdfDocHandle* handle, const char* path) noexcept
{
    return qv::core::guarded<int32_t>(0, [&] { return qv::edit::fontFileAdded(handle, path) ? 1 : 0; });
}

QV_API int32_t PdfIsFontObjValid(PdfDocHandle* handle, int32_t objNum) noexcept
{
    return qv::core::guarded<int32_t>(0, [&]() -> int32_t {
        const qv::toolkit::Document* doc = qv::core::handleDocument(handle);
        return doc && qv::edit::isUsableFontObject(*doc, objNum) ? 1 : 0;
    });
}
