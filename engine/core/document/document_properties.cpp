// The information dictionary and the page mode in the PowerDoc record, and
// one information entry written or erased.
#include "core/base/pdf_date.h"
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/forms/field_records.h"
#include "core/page_model/page_model.h"
#include "quorvel/metadata.h"
#include "toolkit/text_encoding.h"

#include <cstring>
#include <string>

namespace qv::core {
namespace {

using toolkit::Obj;

// The information keys by selector (1 to 8).
constexpr const char* kInfoKeys[] = {"Author",  "Creator",  "Producer",     "Title",
                                     "Subject", "Keywords", "CreationDate", "ModDate"};

// A non-empty entry replaces the record's string (the old one is freed).
void copyText(const Obj& info, const char* key, char16_t*& field)
{
    std::u16string text = info.get(key).resolve().asTextUtf16();
    if (text.empty())
        return;
    char16_t* copy = newWide(text);
    zeroFree(field);
    field = copy;
}

// A date that is no date only clears `valid`.
void copyDate(const Obj& info, const char* key, PowerDocDate& field)
{
    PowerDocDate date = readPdfDate(info.get(key).resolve().asText());
    if (date.valid)
        field = date;
    else
        field.valid = 0;
}

void extractProperties(const toolkit::Document& document, PowerDoc& doc)
{
    Obj info = document.trailer().get("Info").resolve();
    copyText(info, "Title", doc.title);
    copyText(info, "Author", doc.author);
    copyText(info, "Creator", doc.creator);
    copyText(info, "Producer", doc.producer);
    copyText(info, "Subject", doc.subject);
    copyText(info, "Keywords", doc.keywords);
    copyDate(info, "CreationDate", doc.creationDate);
    copyDate(info, "ModDate", doc.modDate);
    doc.isLinearized = document.wasLinearized() ? 1 : 0;
}

void setProperty(const toolkit::Document& document, const char* key, const char16_t* value)
{
    Obj trailer = document.trailer();
    if (!trailer.isDict())
        return;
    Obj info = trailer.get("Info");
    if (!value) {
        if (info.resolve().isDict())
            info.remove(key);
        return;
    }
    if (!info.resolve().isDict()) {
        info = document.addObject(document.newDict());
        // The first new object of an opened file starts a new section of
        // the cross-reference table with a copy of the trailer: the trailer
        // is taken again.
        document.trailer().put("Info", info);
    }
    info.put(key, Obj::textString(toolkit::utf16View(value)));
}

// The codes of PowerDoc.pageMode by name; 0 for a name outside the table.
int32_t pageModeCode(const std::string& name)
{
    static const char* const kModes[] = {"UseOutlines", "UseThumbs", "FullScreen", "UseOC", "UseAttachments"};
    for (int32_t i = 0; i < 5; ++i)
        if (name == kModes[i])
            return i + 1;
    return 0;
}

// The handle's document inside a record reader's trap, after the checks of
// the record.
template <class F>
int32_t withRecord(PdfDocHandle* handle, PowerDoc* doc, F&& body) noexcept
{
    if (!handle)
        return PDF_METADATA_NULL_HANDLE;
    if (!doc)
        return PDF_METADATA_NULL_RECORD;
    if (!powerDocInitialised(doc))
        return PDF_METADATA_NOT_INITIALISED;
    return withDocument(handle, PDF_METADATA_FAILED, PDF_METADATA_FAILED,
                        [&](EngineDocument& d) { return body(d.document, *doc); });
}

} // namespace
} // namespace qv::core

extern "C" {

QV_API int32_t Pdf2PowerDocExtractDocProperties(PdfDocHandle* handle, PowerDoc* doc) noexcept
{
    using namespace qv::core;
    return withRecord(handle, doc, [](const qv::toolkit::Document& document, PowerDoc& record) {
        extractProperties(document, record);
        return PDF_METADATA_DONE;
    });
}

QV_API int32_t Pdf2PowerDocSetDocProperties(PdfDocHandle* handle, int32_t selector, const char16_t* value) noexcept
{
    using namespace qv::core;
    if (!handle)
        return PDF_METADATA_NULL_HANDLE;
    uint32_t index = static_cast<uint32_t>(selector);
    if (index == 0 || index > 8)
        return PDF_METADATA_BAD_SELECTOR;
    return withChangedDocument(handle, PDF_METADATA_NOT_WRITTEN, PDF_METADATA_NOT_WRITTEN, [&](EngineDocument& d) {
        setProperty(d.document, kInfoKeys[index - 1], value);
        return PDF_METADATA_DONE;
    });
}

QV_API int32_t Pdf2PowerDocExtractDocPref(PdfDocHandle* handle, PowerDoc* doc) noexcept
{
    using namespace qv::core;
    return withRecord(handle, doc, [](const qv::toolkit::Document& document, PowerDoc& record) {
        Obj mode = document.catalog().get("PageMode").resolve();
        if (!mode.isName())
            return PDF_METADATA_DONE;
        std::string name = failingWith(PDF_METADATA_PAGE_MODE_UNREADABLE, [&] { return mode.asName(); });
        if (int32_t code = pageModeCode(name))
            record.pageMode = code;
        return PDF_METADATA_DONE;
    });
}

} // extern "C"
