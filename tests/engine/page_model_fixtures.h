// Building page-model content on the engine heap the way the page conversion
// does, so that the free paths have something real to release.
#pragma once

#include "core/page_model/annot_records.h"
#include "quorvel/annots.h"
#include "quorvel/powerdoc.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrova::test {

inline char* heapText(const char* text)
{
    size_t size = std::strlen(text) + 1;
    char* block = static_cast<char*>(std::malloc(size));
    std::memcpy(block, text, size);
    return block;
}

inline char16_t* heapText16(const std::u16string& text)
{
    size_t size = (text.size() + 1) * sizeof(char16_t);
    auto* block = static_cast<char16_t*>(std::malloc(size));
    std::memcpy(block, text.c_str(), size);
    return block;
}

// A detail record with every owned text set.
inline PowerDocAnnotDetail* fullDetail(int32_t page)
{
    PowerDocAnnotDetail* detail = qv::core::newAnnotDetail();
    detail->page = page;
    detail->name = heapText("Comment");
    detail->nm = heapText16(u"nm-1");
    detail->subtype = heapText("Highlight");
    detail->stateModel = heapText16(u"Review");
    detail->state = heapText16(u"Accepted");
    detail->rt = heapText("R");
    detail->it = heapText("Group");
    detail->irtNm = heapText16(u"nm-0");
    detail->t = heapText16(u"Author");
    detail->subj = heapText16(u"Subject");
    detail->contents = heapText16(u"Contents");
    detail->creationDateText = heapText16(u"D:20240101120000Z");
    detail->modDateText = heapText16(u"D:20240102120000Z");
    return detail;
}

// An annotation record with dashes, both texts and (for a markup kind) a
// full detail record.
inline PowerDocAnnot* fullAnnot(int32_t kind, int32_t page, int32_t destPage)
{
    PowerDocAnnot* annot = qv::core::newAnnotRecord();
    annot->kind = kind;
    annot->destPage = destPage;
    annot->dashCount = 2;
    annot->dashes = static_cast<double*>(std::malloc(2 * sizeof(double)));
    annot->dashes[0] = 3;
    annot->dashes[1] = 2;
    annot->text = heapText16(u"https://example.org/");
    annot->text2 = heapText16(u"ResetForm");
    if (qv::core::annotKindHasDetail(kind))
        annot->detail = fullDetail(page);
    return annot;
}

inline void appendAnnot(PowerDocPage* page, PowerDocAnnot* annot)
{
    PowerDocAnnot** link = &page->annotHead;
    while (*link)
        link = &(*link)->next;
    *link = annot;
}

inline void appendRun(PowerDocPage* page, const std::u16string& text)
{
    auto* run = static_cast<PowerDocTextRun*>(std::calloc(1, sizeof(PowerDocTextRun)));
    run->flags = POWERDOC_RUN_POSITIONED;
    run->text = heapText16(text);
    run->charCount = static_cast<int32_t>(text.size());
    run->textBytes = 2 * run->charCount + 2;
    run->charX = static_cast<int32_t*>(std::calloc(text.size() + 1, sizeof(int32_t)));
    run->charY = static_cast<int32_t*>(std::calloc(text.size() + 1, sizeof(int32_t)));
    run->prev = page->textRunTail;
    if (page->textRunTail)
        page->textRunTail->next = run;
    else
        page->textRunHead = run;
    page->textRunTail = run;
}

inline void appendImage(PowerDocPage* page, int32_t objNum)
{
    auto* image = static_cast<PowerDocImage*>(std::calloc(1, sizeof(PowerDocImage)));
    image->objNum = objNum;
    image->prev = page->imageTail;
    if (page->imageTail)
        page->imageTail->next = image;
    else
        page->imageHead = image;
    page->imageTail = image;
}

// Gives a page text runs, images, a note with its popup and a link to
// `linkTarget`, as a conversion of that page would.
inline void fillPage(PowerDocPage* page, int32_t number, int32_t linkTarget)
{
    page->pageNumber = number;
    appendRun(page, u"Page text");
    appendRun(page, u"more");
    appendImage(page, 10 + number);
    appendAnnot(page, fullAnnot(POWERDOC_ANNOT_TEXT, number, 0));
    appendAnnot(page, fullAnnot(POWERDOC_ANNOT_POPUP, number, 0));
    PowerDocAnnot* link = fullAnnot(POWERDOC_ANNOT_LINK, number, linkTarget);
    link->action = 1;
    appendAnnot(page, link);
}

} // namespace kestrova::test
