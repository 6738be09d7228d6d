/*
 * Walks content elements and appends text runs and image records to the current page of a
 * PowerDoc. PowerDocConvertContent picks a handler by element type; a form goes through
 * convertForm, which enters it and calls PowerDocConvertContent again on the same reader. The
 * handlers share that reader's position, so a nested walk has to stop exactly where its caller
 * goes on. A failure caught around a step becomes a bit in *flags, and the walk continues with the
 * next element.
 */
#include "core/page_model/content_conversion.h"

#include "core/page_model/page_model.h"
#include "core/document/private_layer.h"
#include "core/base/tolerated_failure.h"

#include <cstdlib>
#include <new>

namespace qv::core {
namespace {

using toolkit::Element;
using toolkit::ElementType;

bool carriesOcrOverlay(const toolkit::Obj& marked)
{
    uint32_t layers = 0;
    return PdfIsPrivateLayer(marked, &layers, nullptr) && (layers & kLayerOcrOverlay);
}

// Runs `step`; a failure of the toolkit raises `bit`.
template <class F>
void absorbing(uint32_t* flags, uint32_t bit, F&& step)
{
    if (!tolerate(std::forward<F>(step)))
        *flags |= bit;
}

void convertForm(toolkit::ContentReader& reader, const Element& form, PowerDoc* doc, const DeviceSpace& space,
                 ConversionFonts& fonts, RunGeometry& geometry, uint32_t* flags)
{
    bool entered = false;
    bool privateText = false;
    // entered is set as the last act of this step, so when the mark cannot be read or formBegin()
    // fails, the form is skipped and end() is not called for it.
    absorbing(flags, POWERDOC_CONVERT_CONTENT_FAILED, [&] {
        privateText = carriesOcrOverlay(form.form().xobject);
        entered = reader.formBegin(); // false: a form that draws itself, or nesting too deep
    });
    if (!entered)
        return;
    if (reader.failures() > 0)
        *flags |= POWERDOC_CONVERT_CONTENT_FAILED;
    // The walk has its own guard so that end() below still runs after a tolerated failure;
    // otherwise the caller would go on reading inside this form.
    absorbing(flags, POWERDOC_CONVERT_CONTENT_FAILED,
              [&] { PowerDocConvertContent(reader, doc, space, fonts, geometry, flags, privateText); });
    reader.end();
}

} // namespace

void PowerDocConvertContent(toolkit::ContentReader& reader, PowerDoc* doc, const DeviceSpace& space,
                            ConversionFonts& fonts, RunGeometry& geometry, uint32_t* flags, bool privateText)
{
    while (const Element* e = reader.next()) {
        switch (e->type()) {
        case ElementType::TextBegin: {
            bool again = true;
            while (again) {
                again = false;
                const Element* begin = e;
                absorbing(flags, POWERDOC_CONVERT_TEXT_OBJECT_FAILED, [&] {
                    again = PowerDocConvertTextObject(reader, *begin, doc, space, fonts, geometry, flags, privateText);
                });
                // After a true result the reader stands on the next text-begin element. For BT a
                // BT b ET the first call returns at the second BT and the second call starts
                // there; going back to next() instead would step past it, and the text of b would
                // fall into the default case.
                e = reader.current();
            }
            break;
        }
        case ElementType::Image:
            // An image that fails is left out; the page's other content is kept.
            absorbing(flags, POWERDOC_CONVERT_CONTENT_FAILED,
                      [&] { PowerDocAddImageRecord(reader, *e, doc, space, flags); });
            break;
        case ElementType::Form: convertForm(reader, *e, doc, space, fonts, geometry, flags); break;
        default: break;
        }
    }
}

bool PowerDocConvertTextObject(toolkit::ContentReader& reader, const Element& /*begin*/, PowerDoc* doc,
                               const DeviceSpace& space, ConversionFonts& fonts, RunGeometry& geometry, uint32_t* flags,
                               bool privateText)
{
    bool firstRun = true;
    while (const Element* e = reader.next()) {
        switch (e->type()) {
        case ElementType::TextBegin: return true;
        case ElementType::TextEnd:
            if (PowerDocPage* page = currentPageRecord(doc); page && page->textRunTail)
                page->textRunTail->flags |= POWERDOC_RUN_OBJECT_ENDED;
            return false;
        case ElementType::TextNewLine:
            if (PowerDocPage* page = currentPageRecord(doc); page && page->textRunTail) {
                page->textRunTail->flags |= POWERDOC_RUN_NEWLINE_OPERATOR;
                if (privateText)
                    page->textRunTail->flags |= POWERDOC_RUN_LINE_END;
            }
            break;
        case ElementType::Text:
            absorbing(flags, POWERDOC_CONVERT_TEXT_ELEMENT_FAILED,
                      [&] { convertTextElement(*e, doc, space, fonts, geometry, flags, privateText, firstRun); });
            break;
        default: break;
        }
    }
    return false;
}

void PowerDocAddImageRecord(toolkit::ContentReader& /*reader*/, const Element& image, PowerDoc* doc,
                            const DeviceSpace& space, uint32_t* /*flags*/)
{
    const toolkit::ImageData& data = image.image();
    // Sizes are compared as they are: nothing is multiplied that could overflow.
    if (data.imageMask || data.width < 1 || data.height < 1)
        return;
    PowerDocPage* page = currentPageRecord(doc);
    const auto box = image.bbox();
    if (!page || !box)
        return;
    // Page and box are checked before this allocation, so no early return loses a record. calloc
    // leaves next null, which ends the list.
    auto* record = static_cast<PowerDocImage*>(std::calloc(1, sizeof(PowerDocImage)));
    if (!record)
        throw std::bad_alloc();
    // With both scales 2 and height 800, the box (10, 700, 110, 750) becomes left 20, right 220,
    // top 100, bottom 200: y is flipped and each pair put in order.
    const toolkit::Rect d = space.deviceBox(*box);
    record->left = deviceRound(d.x0);
    record->top = deviceRound(d.y0);
    record->right = deviceRound(d.x1);
    record->bottom = deviceRound(d.y1);
    record->objNum = data.xobject.num();
    record->prev = page->imageTail;
    if (page->imageTail)
        page->imageTail->next = record;
    else
        page->imageHead = record;
    page->imageTail = record;
}

} // namespace qv::core
