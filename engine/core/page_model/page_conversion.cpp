// The page conversion exports: pages of an open document into PowerDoc page
// records, and the measuring of pages.
#include "core/page_model/annot_conversion.h"
#include "core/page_model/content_conversion.h"
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/base/geometry.h"
#include "core/page_model/page_boxes.h"
#include "core/page_model/page_model.h"
#include "core/document/private_layer.h"
#include "core/page_model/text_run_layout.h"
#include "core/base/tolerated_failure.h"
#include "platform/tick_count.h"
#include "quorvel/conversion.h"

#include <cstring>

namespace qv::core {
namespace {

// A product of two 32-bit values, kept to 32 bits without overflowing.
int32_t scaled(int32_t value, int32_t scale) { return static_cast<int32_t>(static_cast<int64_t>(value) * scale); }

// The arguments of one range call. Pages are counted from 1 and both ends are included. The three
// arrays are indexed from the start of the range, so entry 0 belongs to firstPage, and each may be
// null; a null pageSelect converts every page of the range.
struct RangeRequest {
    uint32_t firstPage;
    uint32_t lastPage;
    int32_t scaleX;
    int32_t scaleY;
    const uint8_t* pageSelect;
    int32_t* pageResults;
    int32_t* pageTimes;
    int32_t userValue2;
    int32_t userValue;
    bool withAnnots;
    bool withFields;
    bool recreate;
};

// One page into a new (or re-created) record; false when the record could
// not be made.
bool convertPage(PdfDocHandle* handle, const toolkit::Document& document, PowerDoc* doc, toolkit::ContentReader& reader,
                 ConversionFonts& fonts, const RangeRequest& r, int32_t pageNumber, uint32_t* flags)
{
    const toolkit::Obj pageObject = document.pageObject(pageNumber);
    // A page whose content cannot be opened still gets its record, boxes and annotations; only the
    // content walk further down is left out.
    const bool contentRead = tolerate([&] { reader.beginPage(document, pageObject); });
    if (!contentRead || reader.failures() > 0)
        *flags |= POWERDOC_CONVERT_CONTENT_FAILED;

    const toolkit::PageBoxes boxes = readRecordBoxes(pageObject);
    if (!boxes.mediaMeasured)
        *flags |= POWERDOC_CONVERT_NO_MEDIA_BOX;
    const int32_t width = deviceRound(mediaWidth(boxes));
    const int32_t height = deviceRound(mediaHeight(boxes));
    // Re-creation addresses the record by a zero-based index, so page 3 replaces record 2.
    const int32_t made = r.recreate ? PowerDocReCreatePage(doc, pageNumber - 1, width, height, r.scaleX, r.scaleY)
                                    : PowerDocCreatePage(doc, width, height, r.scaleX, r.scaleY);
    PowerDocPage* page = made < 0 ? nullptr : currentPageRecord(doc);
    if (!page) {
        // The reader is closed on this early return as well as at the normal end.
        reader.end();
        return false;
    }

    page->artBox = recordRect(boxes.art);
    page->bleedBox = recordRect(boxes.bleed);
    page->cropBox = recordRect(boxes.crop);
    page->mediaBox = recordRect(boxes.media);
    page->trimBox = recordRect(boxes.trim);
    page->pageRect = recordRect(boxes.media);
    // pageRect is the media box with its corners put in order; mediaBox above keeps them as the
    // page gives them.
    PdfRectNormalize(&page->pageRect);
    page->userValue = r.userValue;
    page->scaledWidth = scaled(page->width, r.scaleX);
    page->scaledHeight = scaled(page->height, r.scaleY);
    page->userValue2 = r.userValue2;
    page->rotation = quarterTurns(boxes);
    // Stays 1 while the page is being built; convertRange() clears it once the page is finished.
    page->converting = 1;
    page->pageNumber = pageNumber;

    // The crop values are rounded first and scaled afterwards: an edge at 10.4 with scale 3 is
    // stored as 10 and 30, not 31. Unlike the device boxes of runs and images, y is not flipped
    // here.
    const CropRectangle crop = cropRectangle(boxes);
    page->cropX1 = crop.x1;
    page->cropY1 = crop.y1;
    page->cropX2 = crop.x2;
    page->cropY2 = crop.y2;
    page->cropWidth = crop.width;
    page->cropHeight = crop.height;
    page->scaledCropX1 = scaled(crop.x1, r.scaleX);
    page->scaledCropY1 = scaled(crop.y1, r.scaleY);
    page->scaledCropX2 = scaled(crop.x2, r.scaleX);
    page->scaledCropY2 = scaled(crop.y2, r.scaleY);
    page->scaledCropWidth = scaled(crop.width, r.scaleX);
    page->scaledCropHeight = scaled(crop.height, r.scaleY);

    // Built from the record's whole-number height, so positions agree with the stored page size: a
    // page 841.89 points high has height 842, and y = 842 maps to device 0.
    const DeviceSpace space = DeviceSpace::forPage(page->height, r.scaleX, r.scaleY);
    if (r.withAnnots)
        buildPageAnnots(handle, document, pageObject, pageNumber, page, space, r.withFields);

    uint32_t layers = 0;
    const bool privateText = PdfIsPrivateLayer(pageObject, &layers, nullptr) && (layers & kLayerOcrOverlay);
    // Filled while the text runs are made, then moved into the layout, so each page needs a fresh
    // one.
    RunGeometry geometry;
    if (contentRead)
        PowerDocConvertContent(reader, doc, space, fonts, geometry, flags, privateText);
    // The page record may have moved while fonts were added: the array of
    // fonts grew, not the array of pages, but fetch it again all the same.
    page = currentPageRecord(doc);
    if (page) {
        PowerDocLayoutTextRuns(page->textRunHead, std::move(geometry));
        // A split last run is followed by its parts.
        while (page->textRunTail && page->textRunTail->next)
            page->textRunTail = page->textRunTail->next;
    }
    reader.end();
    return true;
}

// Pointers and model are checked before the document is opened, then the range, and only then is
// anything converted. Pages finished before a failure stay in the model.
int32_t convertRange(PdfDocHandle* handle, PowerDoc* doc, const RangeRequest& r) noexcept
{
    if (!handle)
        return PDF_CONVERT_NULL_HANDLE;
    if (!doc)
        return PDF_CONVERT_NULL_MODEL;
    if (!powerDocInitialised(doc))
        return PDF_CONVERT_NOT_INITIALISED;
    return withDocument(handle, PDF_CONVERT_NULL_HANDLE, PDF_CONVERT_FAILED, [&](EngineDocument& d) -> int32_t {
        const toolkit::Document& document = d.document;
        const int count = document.pageCount();
        if (r.firstPage == 0 || r.firstPage > static_cast<uint32_t>(count))
            return PDF_CONVERT_BAD_FIRST_PAGE;
        if (r.lastPage == 0 || r.lastPage > static_cast<uint32_t>(count) || r.lastPage < r.firstPage)
            return PDF_CONVERT_BAD_LAST_PAGE;

        // One reader and one font cache serve the whole range, so a font met on one page is not
        // searched for again on the next.
        toolkit::ContentReader reader;
        reader.setTolerant(true);
        ConversionFonts fonts;
        // The code handed to failingWith for the current page. It drops by one after each
        // converted page but not after a skipped one: for pages 3 to 5 with page 4 deselected,
        // page 3 has PDF_CONVERT_FAILED and page 5 has one less.
        int32_t step = PDF_CONVERT_FAILED;
        for (uint32_t p = r.firstPage, k = 0; p <= r.lastPage; ++p, ++k) {
            // Unsigned subtraction gives the right elapsed time even if the tick counter wraps in
            // between: from 0xFFFFFFF0 to 0x10 is 32.
            const uint32_t start = platform::GetTickCount();
            // A deselected page reports 0, the same value as a converted page that raised no bits,
            // so callers must consult pageSelect to tell them apart.
            if (r.pageSelect && r.pageSelect[k] == 0) {
                if (r.pageResults)
                    r.pageResults[k] = 0;
                if (r.pageTimes)
                    r.pageTimes[k] = static_cast<int32_t>(platform::GetTickCount() - start);
                continue;
            }
            uint32_t flags = 0;
            const bool made = failingWith(step, [&] {
                return convertPage(handle, document, doc, reader, fonts, r, static_cast<int32_t>(p), &flags);
            });
            // Without a record the whole range ends here, and this page's result and time entries
            // are left unwritten.
            if (!made)
                return PDF_CONVERT_NO_RECORD;
            if (r.pageResults)
                r.pageResults[k] = static_cast<int32_t>(flags);
            if (r.pageTimes)
                r.pageTimes[k] = static_cast<int32_t>(platform::GetTickCount() - start);
            --step;
            if (PowerDocPage* page = currentPageRecord(doc))
                page->converting = 0;
        }
        return PDF_CONVERT_DONE;
    });
}

// Fills the measurements with the same rounding, crop rule and scaling that convertPage() uses for
// a record. Change both together, or measured and converted pages will disagree.
void writeInfo(const toolkit::PageBoxes& boxes, int32_t pageNumber, int32_t scaleX, int32_t scaleY,
               PowerDocPageInfo& info)
{
    info.artBox = recordRect(boxes.art);
    info.bleedBox = recordRect(boxes.bleed);
    info.cropBox = recordRect(boxes.crop);
    info.mediaBox = recordRect(boxes.media);
    info.trimBox = recordRect(boxes.trim);
    info.width = deviceRound(mediaWidth(boxes));
    info.height = deviceRound(mediaHeight(boxes));
    info.scaledWidth = scaled(info.width, scaleX);
    info.scaledHeight = scaled(info.height, scaleY);
    info.rotation = quarterTurns(boxes);
    info.pageNumber = pageNumber;
    const CropRectangle crop = cropRectangle(boxes);
    info.cropX1 = crop.x1;
    info.cropY1 = crop.y1;
    info.cropX2 = crop.x2;
    info.cropY2 = crop.y2;
    info.cropWidth = crop.width;
    info.cropHeight = crop.height;
    info.scaledCropX1 = scaled(crop.x1, scaleX);
    info.scaledCropY1 = scaled(crop.y1, scaleY);
    info.scaledCropX2 = scaled(crop.x2, scaleX);
    info.scaledCropY2 = scaled(crop.y2, scaleY);
    info.scaledCropWidth = scaled(crop.width, scaleX);
    info.scaledCropHeight = scaled(crop.height, scaleY);
}

} // namespace
} // namespace qv::core

using namespace qv::core;

extern "C" {

// Adds a new record for each selected page; any nonzero withAnnots or withFields counts as true.
// withFields has an effect only together with withAnnots, because it is passed on through the
// annotation step alone.
QV_API int32_t Pdf2PowerDocPageRange(PdfDocHandle* handle, PowerDoc* doc, uint32_t firstPage, uint32_t lastPage,
                                     int32_t scaleX, int32_t scaleY, const uint8_t* pageSelect, int32_t* pageResults,
                                     int32_t* pageTimes, int32_t userValue2, int32_t userValue, int32_t withAnnots,
                                     int32_t withFields) noexcept
{
    return convertRange(handle, doc,
                        RangeRequest{firstPage, lastPage, scaleX, scaleY, pageSelect, pageResults, pageTimes,
                                     userValue2, userValue, withAnnots != 0, withFields != 0, false});
}

// Same arguments and results as Pdf2PowerDocPageRange, but each page is made again in the record
// at its page number minus one instead of in a new one.
QV_API int32_t Pdf2PowerDocRePageRange(PdfDocHandle* handle, PowerDoc* doc, uint32_t firstPage, uint32_t lastPage,
                                       int32_t scaleX, int32_t scaleY, const uint8_t* pageSelect, int32_t* pageResults,
                                       int32_t* pageTimes, int32_t userValue2, int32_t userValue, int32_t withAnnots,
                                       int32_t withFields) noexcept
{
    return convertRange(handle, doc,
                        RangeRequest{firstPage, lastPage, scaleX, scaleY, pageSelect, pageResults, pageTimes,
                                     userValue2, userValue, withAnnots != 0, withFields != 0, true});
}

// Measures pages without needing a PowerDoc. pageInfos must have room for lastPage - firstPage + 1
// entries: pages 3 to 5 fill entries 0 to 2, and the call returns 3.
QV_API int32_t Pdf2PowerDocPageRangeInfo(PdfDocHandle* handle, int32_t firstPage, int32_t lastPage, int32_t scaleX,
                                         int32_t scaleY, PowerDocPageInfo* pageInfos) noexcept
{
    if (!handle)
        return PDF_MEASURE_NULL_HANDLE;
    if (!pageInfos)
        return PDF_MEASURE_NULL_INFOS;
    return withDocument(handle, PDF_MEASURE_NULL_HANDLE, PDF_MEASURE_FAILED, [&](EngineDocument& d) -> int32_t {
        const qv::toolkit::Document& document = d.document;
        const int count = document.pageCount();
        if (firstPage < 1 || firstPage > count)
            return PDF_MEASURE_BAD_FIRST_PAGE;
        if (lastPage < 1 || lastPage > count || lastPage < firstPage)
            return PDF_MEASURE_BAD_LAST_PAGE;
        // Drops by one per measured page, as in convertRange(), so the code handed to failingWith
        // differs from page to page.
        int32_t step = PDF_MEASURE_FAILED;
        for (int32_t p = firstPage, k = 0; p <= lastPage; ++p, ++k) {
            const qv::toolkit::PageBoxes boxes =
                failingWith(step, [&] { return readRecordBoxes(document.pageObject(p)); });
            // Written only after the boxes were read, so a failing page leaves its entry untouched
            // and the earlier entries remain filled.
            writeInfo(boxes, p, scaleX, scaleY, pageInfos[k]);
            --step;
        }
        return lastPage - firstPage + 1;
    });
}

} // extern "C"
