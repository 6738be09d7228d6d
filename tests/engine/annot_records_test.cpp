/*
 * Checks how annotation subtypes map to kind codes, what each code implies, and who owns the
 * memory of annotation records. The kind tests run over plain numbers, a little past both ends of
 * the valid range. The record tests build annotations, release them and look at what is left; a
 * leak or double free shows up only under a memory checker, not as a failed expectation.
 */
#include "core/page_model/annot_records.h"
#include "page_model_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace core = qv::core;
using namespace kestrova::test;

namespace {

TEST(AnnotKinds, EverySubtypeHasItsCode)
{
    // A subtype's position here is its expected code, so the order matters: "Text" is 0,
    // "Highlight" 8, "RichMedia" 27.
    const char* subtypes[] = {"Text",    "Link",     "FreeText",   "Line",        "Square",         "Circle",
                              "Polygon", "PolyLine", "Highlight",  "Underline",   "Squiggly",       "StrikeOut",
                              "Stamp",   "Caret",    "Ink",        "Popup",       "FileAttachment", "Sound",
                              "Movie",   "Widget",   "Screen",     "PrinterMark", "TrapNet",        "Watermark",
                              "3D",      "Redact",   "Projection", "RichMedia"};
    for (int32_t kind = 0; kind < 28; ++kind)
        EXPECT_EQ(core::annotKindFromSubtype(subtypes[kind]), kind) << subtypes[kind];
}

TEST(AnnotKinds, AnyOtherSubtypeIsOther)
{
    // Matching is exact and case-sensitive: "text" and "3d" differ from known subtypes only in
    // case, "Highlights" only by one more letter.
    for (const char* subtype : {"Foo", "text", "", "Highlights", "3d"})
        EXPECT_EQ(core::annotKindFromSubtype(subtype), POWERDOC_ANNOT_OTHER) << subtype;
    EXPECT_EQ(core::annotKindFromSubtype(nullptr), POWERDOC_ANNOT_OTHER);
}

TEST(AnnotKinds, OnlyTheNoteAndTextMarkupsCarryDetail)
{
    // Codes run from 0 to 27, so -1, 28 and 29 probe just outside them.
    for (int32_t kind = -1; kind <= 29; ++kind) {
        bool expected = kind == 0 || (kind >= 8 && kind <= 11);
        EXPECT_EQ(core::annotKindHasDetail(kind), expected) << kind;
    }
}

TEST(AnnotKinds, DefaultFlagsOfEveryKind)
{
    for (int32_t kind = -1; kind <= 29; ++kind) {
        int32_t expected = 0;
        // Line to PolyLine (3 to 7) and Stamp, Caret and Ink (12 to 14) share the note's flags.
        // Kinds no branch names, such as Link (1) and Popup (15), keep 0.
        if (kind == 0 || (kind >= 3 && kind <= 7) || (kind >= 12 && kind <= 14))
            expected = 0x1F;
        else if (kind == 2)
            expected = 0x0A;
        else if (kind >= 8 && kind <= 11)
            expected = 0x3F;
        else if (kind == 16 || kind == 17)
            expected = 0x08;
        EXPECT_EQ(PdfGetAnnotMarkupDefaultFlags(kind), expected) << "kind " << kind;
    }
    EXPECT_EQ(PdfGetAnnotMarkupDefaultFlags(INT32_MIN), 0);
    EXPECT_EQ(PdfGetAnnotMarkupDefaultFlags(INT32_MAX), 0);
}

TEST(AnnotRecords, NewRecordsAreZeroFilled)
{
    PowerDocAnnot* annot = core::newAnnotRecord();
    PowerDocAnnotDetail* detail = core::newAnnotDetail();
    ASSERT_NE(annot, nullptr);
    ASSERT_NE(detail, nullptr);
    // Both comparisons read this one block, so PowerDocAnnot must not be larger than the detail
    // record.
    std::vector<unsigned char> zeros(sizeof(PowerDocAnnotDetail), 0);
    EXPECT_EQ(std::memcmp(annot, zeros.data(), sizeof(PowerDocAnnot)), 0);
    EXPECT_EQ(std::memcmp(detail, zeros.data(), sizeof(PowerDocAnnotDetail)), 0);
    // The detail was never attached to the record, so it is freed separately.
    std::free(detail);
    core::releaseAnnotRecord(annot);
}

// The sanitizer build turns a double free, a free of caller memory or a leak
// of any of the sixteen owned blocks into a failure.
TEST(AnnotRecords, FreeReleasesEveryOwnedBlockOnceAndLeavesCallerBuffers)
{
    char apContent[] = "q 1 0 0 RG Q";
    double quads[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PowerDocAnnot* annot = fullAnnot(POWERDOC_ANNOT_HIGHLIGHT, 3, 0);
    annot->detail->apContent = apContent;
    annot->detail->quads = quads;
    annot->detail->quadCount = 1;
    annot->objNum = 42;
    // This is no valid address: the free must clear the link without following it.
    annot->next = reinterpret_cast<PowerDocAnnot*>(0x1);

    core::PowerDocAnnotFree(annot);

    std::vector<unsigned char> zeros(sizeof(PowerDocAnnot), 0);
    EXPECT_EQ(std::memcmp(annot, zeros.data(), sizeof(PowerDocAnnot)), 0);
    EXPECT_STREQ(apContent, "q 1 0 0 RG Q");
    EXPECT_EQ(quads[7], 8);
    // A second free of the zeroed record releases nothing twice.
    core::PowerDocAnnotFree(annot);
    // PowerDocAnnotFree empties a record but keeps its memory, which is why it could be compared
    // above and is freed here.
    std::free(annot);
    core::PowerDocAnnotFree(nullptr);
    core::releaseAnnotRecord(nullptr);
}

TEST(AnnotRecords, ListReleaseFreesEveryRecord)
{
    PowerDocPage page{};
    appendAnnot(&page, fullAnnot(POWERDOC_ANNOT_TEXT, 1, 0));
    appendAnnot(&page, fullAnnot(POWERDOC_ANNOT_POPUP, 1, 0));
    appendAnnot(&page, fullAnnot(POWERDOC_ANNOT_LINK, 1, 2));
    // The page itself lives on the stack; only its list is released.
    core::releaseAnnotList(page.annotHead);
}

} // namespace
