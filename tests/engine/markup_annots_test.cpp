// The markup exports: adding, changing and deleting notes and text markups on
// pages with and without "Annots", the records they hand out and who frees
// them, the annotation reader, and what a drawing of the page shows after
// each change.
#include "core/markup/annot_reader.h"
#include "core/page_model/annot_records.h"
#include "core/base/export_guard.h"
#include "form_handle.h"
#include "form_test_helpers.h"
#include "quorvel/annots.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"
#include "render_fixtures.h"
#include "support/mupdf_fixtures.h"
#include "support/packed_field.h"
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace kestrova::test;
using kestrova::test::numbersOf;
using qv::toolkit::Document;
using qv::toolkit::Obj;

namespace {

// Page 1 has no "Annots", page 2 a direct array holding a note with its
// popup, page 3 an indirect empty array.
std::string threePages()
{
    // Note, popup and page 2 name one another, so the numbers of the catalog, the page tree, the
    // note and the popup are reserved first. Their bodies are set once the page numbers are known.
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int note = pdf.reserve();
    const int popup = pdf.reserve();
    const int indirect = pdf.add("[]");
    const std::string common = "/Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 612 792]";
    const int page1 = pdf.add("<< " + common + " >>");
    const int page2 = pdf.add("<< " + common + " /Annots [" + RawPdf::ref(note) + " " + RawPdf::ref(popup) + "] >>");
    const int page3 = pdf.add("<< " + common + " /Annots " + RawPdf::ref(indirect) + " >>");
    // The note and its popup are linked both ways, by "Popup" here and "Parent" below. The delete
    // test relies on this pair being on page 2 from the start.
    pdf.set(note, "<< /Type /Annot /Subtype /Text /Rect [10 10 34 40] /Contents (old) /Popup " + RawPdf::ref(popup) +
                      " /P " + RawPdf::ref(page2) + " >>");
    pdf.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [40 10 200 100] /Parent " + RawPdf::ref(note) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page1) + " " + RawPdf::ref(page2) + " " +
                       RawPdf::ref(page3) + "] /Count 3 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    return pdf.bytes(catalog);
}

// A detail record with its texts held by the test.
struct Detail {
    // These members own the characters, while the record `d` only carries pointers to them. Change
    // the strings here and let get() refresh the pointers.
    std::string subtype = "Highlight";
    std::string name;
    std::u16string nm = u"id-1", author = u"Ann", contents = u"Check this", subject = u"Highlight";
    std::u16string created = u"D:20240102030405+01'00'", modified = u"D:20240506070809-02'30'";
    std::u16string stateModel, state;
    std::string rt, it;
    PowerDocAnnotDetail d{};

    // The defaults describe a yellow highlight on page 1, 200 points wide and 20 high. Most
    // expected numbers in the tests below follow from this rectangle. Everything not set here
    // stays zero, so there are no quadrilaterals, no reply target and no existing popup number.
    explicit Detail(int32_t page = 1, int32_t kind = POWERDOC_ANNOT_HIGHLIGHT)
    {
        d.page = page;
        d.kind = kind;
        d.defaultFlags = static_cast<uint32_t>(PdfGetAnnotMarkupDefaultFlags(kind));
        d.flags = 4;
        d.rect = PdfRect{100, 200, 300, 220};
        d.hasColor = 1;
        d.colorR = 1;
        d.colorG = 1;
        d.colorB = 0;
        d.popupRect = PdfRect{300, 100, 500, 200};
        d.popupFlags = 28;
    }
    // Call this again after any change to a string or after copying a Detail, since an assignment
    // may move the characters and a copy still points at the strings of its source. The optional
    // names and states become null when empty. The subtype and the other texts are passed as
    // pointers to an empty string instead. The result is good only while this Detail lives
    // unchanged.
    PowerDocAnnotDetail* get()
    {
        d.subtype = subtype.data();
        d.name = name.empty() ? nullptr : name.data();
        d.nm = nm.data();
        d.t = author.data();
        d.contents = contents.data();
        d.subj = subject.data();
        d.creationDateText = created.data();
        d.modDateText = modified.data();
        d.stateModel = stateModel.empty() ? nullptr : stateModel.data();
        d.state = state.empty() ? nullptr : state.data();
        d.rt = rt.empty() ? nullptr : rt.data();
        d.it = it.empty() ? nullptr : it.data();
        return &d;
    }
};

// Each test gets its own freshly built three-page document, so objects added in one test can't
// disturb the numbers or array sizes in another.
class MarkupAnnots : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        handle = std::make_unique<FormHandle>(threePages(), false);
    }
    void TearDown() override
    {
        // The handle goes before the base fixture is torn down, the reverse of the order in SetUp.
        handle.reset();
        EngineTest::TearDown();
    }

    Document& doc() { return handle->doc(); }
    // Pages count from 1 here, unlike the `pages` array of the page model, which counts from 0.
    Obj annots(int page) { return doc().pageObject(page).get("Annots"); }

    // Adds `detail` without a page model; the records are the caller's.
    int32_t add(Detail& detail, PowerDocAnnot** markup = nullptr, PowerDocAnnot** popup = nullptr, int32_t build = 1,
                PowerDoc* pd = nullptr)
    {
        // get() runs on every call, so a test can edit the strings of `detail` between two adds
        // without refreshing anything itself.
        return PdfAddMarkupAnnot(handle->get(), pd, detail.get(), build, markup, popup);
    }

    std::unique_ptr<FormHandle> handle;
};

} // namespace

// Runs the same add against the three forms "Annots" can take and checks the links between page,
// annotation, popup and records each time.
TEST_F(MarkupAnnots, AddsToPagesWithoutWithDirectAndWithIndirectAnnots)
{
    // Taken before the add, so that the check at the end can tell the same array object from a
    // replacement.
    const int indirectArray = doc().pageObject(3).get("Annots").num();
    for (int page : {1, 2, 3}) {
        Detail detail(page, POWERDOC_ANNOT_TEXT);
        detail.subtype = "Text";
        detail.name = "Comment";
        PowerDocAnnot* markup = nullptr;
        PowerDocAnnot* popup = nullptr;
        ASSERT_EQ(add(detail, &markup, &popup), 1) << page;
        ASSERT_TRUE(markup && popup);
        EXPECT_EQ(markup->next, popup);

        const Obj list = annots(page);
        ASSERT_TRUE(list.isArray());
        // New entries are appended as a pair, the annotation first and its popup last. On page 2
        // the old pair stays at 0 and 1 and the new one lands at 2 and 3.
        const int n = list.size();
        ASSERT_GE(n, 2);
        const Obj annot = list.at(n - 2);
        const Obj popupObj = list.at(n - 1);
        EXPECT_EQ(annot.num(), markup->objNum);
        EXPECT_EQ(popupObj.num(), popup->objNum);
        EXPECT_TRUE(annot.get("P").sameObject(doc().pageObject(page)));
        EXPECT_EQ(annot.get("Popup").num(), popupObj.num());
        EXPECT_EQ(popupObj.get("Parent").num(), annot.num());
        EXPECT_TRUE(popupObj.get("Subtype").isName("Popup"));
        EXPECT_FALSE(annot.has("QuadPoints")); // notes carry none
        EXPECT_EQ(annot.get("Name").asName(), "Comment");
        // Freeing also sets both of the caller's pointers to null, which is why they are passed by
        // address.
        PdfFreeMarkupAnnotPointers(&markup, &popup);
        EXPECT_EQ(markup, nullptr);
        EXPECT_EQ(popup, nullptr);
    }
    // A page without "Annots" gets an indirect array; an indirect one stays.
    EXPECT_NE(doc().pageObject(1).get("Annots").num(), 0);
    EXPECT_EQ(doc().pageObject(3).get("Annots").num(), indirectArray);
    // Two entries from threePages() plus the two just added.
    EXPECT_EQ(annots(2).size(), 4);
}

// Covers what the add fills in by itself when the caller gives only a rectangle, and then the same
// call with quadrilaterals supplied.
TEST_F(MarkupAnnots, HighlightWithoutQuadsGetsTheDefaultQuadrilateral)
{
    Detail detail;
    PowerDocAnnot* markup = nullptr;
    PowerDocAnnot* popup = nullptr;
    ASSERT_EQ(add(detail, &markup, &popup), 1);
    const Obj annot = doc().fetch(markup->objNum);
    // The corners run top left, top right, bottom left, bottom right. From the rectangle 100 to
    // 300 by 200 to 220 the sides move in by 4.96875 (104.96875 and 295.03125), the top by 0.5
    // (219.5) and the bottom by 0.125 (200.125).
    EXPECT_EQ(numbersOf(annot.get("QuadPoints")),
              (std::vector<double>{104.96875, 219.5, 295.03125, 219.5, 104.96875, 200.125, 295.03125, 200.125}));
    EXPECT_EQ(numbersOf(annot.get("C")), (std::vector<double>{1, 1, 0}));
    // The appearance is there because add() passes 1 for `build` unless told otherwise. The
    // drawing test passes 0 and finds no "AP".
    EXPECT_TRUE(annot.get("AP").get("N").isStream());

    // The records: kind 0 whatever the subtype, the popup 15; the device
    // rectangle in points from the top of the page.
    EXPECT_EQ(markup->kind, POWERDOC_ANNOT_TEXT);
    ASSERT_NE(markup->detail, nullptr);
    EXPECT_EQ(markup->detail->kind, POWERDOC_ANNOT_TEXT);
    // The default flags follow the record's kind, not the highlight kind the detail came in with.
    // The reader test gets 0x3F for a record whose kind is highlight.
    EXPECT_EQ(markup->detail->defaultFlags, 0x1Fu);
    EXPECT_EQ(markup->detail->page, 1);
    EXPECT_STREQ(markup->detail->subtype, "Highlight");
    // Colour parts from 0 to 1 in the detail become 0 to 255 in the record.
    EXPECT_EQ(markup->red, 255);
    EXPECT_EQ(markup->green, 255);
    EXPECT_EQ(markup->blue, 0);
    EXPECT_EQ(markup->borderWidth, 1.0);
    // With no page model there is no scale and only the y axis is turned over: 792 - 220 = 572 for
    // the top and 792 - 200 = 592 for the bottom.
    EXPECT_EQ((std::vector<int32_t>{markup->devLeft, markup->devTop, markup->devRight, markup->devBottom}),
              (std::vector<int32_t>{100, 572, 300, 592}));
    // These parts are parsed from the modification text D:20240506070809-02'30', which gives the
    // year 2024, a minus sign and 30 offset minutes.
    EXPECT_EQ(fieldValue(markup->modDate.valid), 1);
    EXPECT_EQ(fieldValue(markup->modDate.year), 2024);
    EXPECT_EQ(fieldValue(markup->modDate.utSign), '-');
    EXPECT_EQ(markup->modDate.utMinutes, 30);
    // The popup's record takes its flags and rectangle from the popup fields of the detail and has
    // no detail of its own, so check for null before reading one.
    EXPECT_EQ(popup->kind, POWERDOC_ANNOT_POPUP);
    EXPECT_EQ(popup->flags, 28u);
    EXPECT_EQ(popup->detail, nullptr);
    EXPECT_EQ(popup->rect.x2, 500);
    PdfFreeMarkupAnnotPointers(&markup, &popup);

    // Given quadrilaterals are written as they are.
    double quads[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The count is in quadrilaterals, not numbers. Each takes 8 doubles, so 2 of them use all 16
    // values of the array.
    detail.d.quadCount = 2;
    detail.d.quads = quads;
    ASSERT_EQ(add(detail, &markup), 1);
    EXPECT_EQ(doc().fetch(markup->objNum).get("QuadPoints").size(), 16);
    PdfFreeMarkupAnnotPointers(&markup, &popup);
}

// Follows one reply through its life: it is added with state and intent, then modified with a
// detail that names no parent.
TEST_F(MarkupAnnots, ReplyWithStateAndModifyThatEndsTheReply)
{
    Detail note(1, POWERDOC_ANNOT_TEXT);
    note.subtype = "Text";
    PowerDocAnnot* noteRecord = nullptr;
    ASSERT_EQ(add(note, &noteRecord), 1);
    // The number is copied out first, because the record is gone after the free and the reply
    // needs it as its target.
    const int32_t noteNum = noteRecord->objNum;
    PdfFreeMarkupAnnotPointers(&noteRecord, nullptr);

    Detail reply(1, POWERDOC_ANNOT_TEXT);
    reply.subtype = "Text";
    // This number is what makes the annotation a reply. It is written as a reference under "IRT".
    reply.d.irtObjNum = noteNum;
    reply.stateModel = u"Review";
    reply.state = u"Accepted";
    reply.rt = "R";
    reply.it = "Group";
    PowerDocAnnot* markup = nullptr;
    PowerDocAnnot* popup = nullptr;
    ASSERT_EQ(add(reply, &markup, &popup), 1);
    const int32_t replyNum = markup->objNum;
    // `annot` is kept across the modify below. It refers to the object in the document, so later
    // lookups through it see the changed keys.
    const Obj annot = doc().fetch(replyNum);
    EXPECT_EQ(annot.get("IRT").num(), noteNum);
    EXPECT_EQ(annot.get("StateModel").asText(), "Review");
    EXPECT_EQ(annot.get("State").asText(), "Accepted");
    EXPECT_EQ(annot.get("RT").asName(), "R");
    EXPECT_EQ(annot.get("IT").asName(), "Group");
    EXPECT_EQ(markup->detail->irtObjNum, noteNum);
    EXPECT_EQ(markup->detail->popupObjNum, popup->objNum);
    const int32_t popupNum = popup->objNum;
    PdfFreeMarkupAnnotPointers(&markup, &popup);

    // Without "it" no intent is written.
    Detail plain = reply;
    // The copy's record still points into `reply` at this point. add() calls get(), which points
    // it at the copy's own strings and passes a null intent.
    plain.it.clear();
    ASSERT_EQ(add(plain, &markup), 1);
    EXPECT_FALSE(doc().fetch(markup->objNum).has("IT"));
    PdfFreeMarkupAnnotPointers(&markup, nullptr);

    // No longer a reply: the links go, the state stays; the popup is rewritten.
    Detail changed(1, POWERDOC_ANNOT_TEXT);
    changed.subtype = "Text";
    changed.contents = u"Changed";
    changed.d.hasColor = 0;
    // Names the popup that already exists, so the modify rewrites that object with the new
    // rectangle and open state.
    changed.d.popupObjNum = popupNum;
    changed.d.popupOpen = 1;
    changed.d.popupRect = PdfRect{1, 2, 3, 4};
    ASSERT_EQ(PdfModifyMarkupAnnot(handle->get(), nullptr, replyNum, changed.get(), 1, &markup, &popup),
              PDF_MARKUP_DONE)
        << qv::core::lastFailure();
    // Keys the new detail no longer supplies are removed, not left over: the reply keys because
    // `irtObjNum` is 0, and "C" because `hasColor` is 0. "State" is the exception checked next.
    for (const char* key : {"IRT", "StateModel", "RT", "IT", "C"})
        EXPECT_FALSE(annot.has(key)) << key;
    EXPECT_EQ(annot.get("State").asText(), "Accepted");
    EXPECT_EQ(annot.get("Contents").asText(), "Changed");
    const Obj popupObj = doc().fetch(popupNum);
    EXPECT_TRUE(popupObj.get("Open").asBool());
    EXPECT_EQ(numbersOf(popupObj.get("Rect")), (std::vector<double>{1, 2, 3, 4}));
    ASSERT_TRUE(markup && popup);
    EXPECT_EQ(markup->next, popup);
    EXPECT_EQ(popup->open, 1);
    EXPECT_EQ(markup->detail->irtObjNum, 0);
    EXPECT_EQ(markup->detail->hasColor, 0);
    PdfFreeMarkupAnnotPointers(&markup, &popup);
}

// Each refusal has its own code, and the two calls number them differently: an empty subtype is -3
// for add but -5 for modify. Keep the codes and their order when changing the checks.
TEST_F(MarkupAnnots, RefusalsInTheOrderOfTheChecks)
{
    Detail good;
    Detail noSubtype;
    // Works only while get() isn't called on this Detail, since get() would point the subtype at
    // the string again. The table therefore takes the address of `d` directly.
    noSubtype.d.subtype = nullptr;
    Detail emptySubtype;
    emptySubtype.subtype.clear();
    Detail page0(0), page2(2), page4(4);
    // A handle that exists but holds no document is refused with the same code as a null one.
    PdfDocHandle empty{};

    struct Case {
        const char* what;
        std::function<int32_t(PowerDocAnnot**, PowerDocAnnot**)> call;
        int32_t expected;
    };
    auto addWith = [&](PdfDocHandle* h, PowerDocAnnotDetail* d) {
        // The inner lambda captures by value. It is stored in the table and runs after addWith has
        // returned, when references to `h` and `d` would be dangling.
        return [=](PowerDocAnnot** m, PowerDocAnnot** p) { return PdfAddMarkupAnnot(h, nullptr, d, 1, m, p); };
    };
    auto modifyWith = [&](PdfDocHandle* h, int32_t num, PowerDocAnnotDetail* d) {
        return [=](PowerDocAnnot** m, PowerDocAnnot** p) { return PdfModifyMarkupAnnot(h, nullptr, num, d, 1, m, p); };
    };
    PowerDocAnnotDetail* noSubtypeDetail = &noSubtype.d;
    const Case cases[] = {
        {"add, null handle", addWith(nullptr, good.get()), -1},
        {"add, empty handle", addWith(&empty, good.get()), -1},
        {"add, null detail", addWith(handle->get(), nullptr), -2},
        {"add, null subtype", addWith(handle->get(), noSubtypeDetail), -3},
        {"add, empty subtype", addWith(handle->get(), emptySubtype.get()), -3},
        {"add, page 0", addWith(handle->get(), page0.get()), -5},
        {"add, page 4", addWith(handle->get(), page4.get()), -5},
        {"modify, null handle", modifyWith(nullptr, 4, good.get()), -1},
        {"modify, object 0", modifyWith(handle->get(), 0, good.get()), -2},
        {"modify, null detail", modifyWith(handle->get(), 4, nullptr), -3},
        {"modify, empty subtype", modifyWith(handle->get(), 4, emptySubtype.get()), -5},
        {"modify, page 0", modifyWith(handle->get(), 4, page0.get()), -6},
        {"modify, page without Annots", modifyWith(handle->get(), 4, good.get()), -8},
        {"modify, no such object", modifyWith(handle->get(), 999, page2.get()), -9},
    };
    // Compared again after the loop, so a refusal that had already created an annotation, popup or
    // array would be noticed.
    const int objectsBefore = doc().objectCount();
    for (const Case& c : cases) {
        PowerDocAnnot sentinel{};
        // The out pointers start non-null on purpose. Finding null afterwards proves that the
        // refused call cleared them itself, so a caller can pass them on to the free without harm.
        PowerDocAnnot* m = &sentinel;
        PowerDocAnnot* p = &sentinel;
        EXPECT_EQ(c.call(&m, &p), c.expected) << c.what;
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_EQ(p, nullptr) << c.what;
    }
    EXPECT_EQ(doc().objectCount(), objectsBefore);
    EXPECT_FALSE(doc().pageObject(1).has("Annots"));

    // Deleting accepts pages 1 to 3 of this document. An existing page without "Annots" has a code
    // of its own, unlike an annotation missing from an existing array, which counts as done.
    EXPECT_EQ(PdfDeleteAnnot(nullptr, nullptr, 1, 4), PDF_DELETE_ANNOT_NULL_HANDLE);
    EXPECT_EQ(PdfDeleteAnnot(handle->get(), nullptr, 0, 4), PDF_DELETE_ANNOT_BAD_PAGE);
    EXPECT_EQ(PdfDeleteAnnot(handle->get(), nullptr, 4, 4), PDF_DELETE_ANNOT_BAD_PAGE);
    EXPECT_EQ(PdfDeleteAnnot(handle->get(), nullptr, 1, 4), PDF_DELETE_ANNOT_NO_ANNOTS);
    PdfFreeMarkupAnnotPointers(nullptr, nullptr);
}

// Only the note's number is passed, yet the array ends up empty, so the popup's entry goes with
// it.
TEST_F(MarkupAnnots, DeleteTakesThePopupAlong)
{
    // This handle is read again after the delete and shows the page's array as it is then, not a
    // copy from before.
    const Obj list = annots(2);
    const int noteNum = list.at(0).num();
    ASSERT_EQ(PdfDeleteAnnot(handle->get(), nullptr, 2, noteNum), PDF_DELETE_ANNOT_DONE);
    EXPECT_EQ(list.size(), 0);
    // Deleting what is not there changes nothing.
    EXPECT_EQ(PdfDeleteAnnot(handle->get(), nullptr, 2, noteNum), PDF_DELETE_ANNOT_DONE);
}

// Each case writes one odd value into an otherwise minimal annotation. A bad value affects only
// its own field: the field keeps what the record held before, or gets its default, and the rest is
// still read.
TEST_F(MarkupAnnots, ReaderFallsBackKeyByKey)
{
    struct Case {
        const char* what;
        std::function<void(const Obj&)> write;
        std::function<void(const PowerDocAnnotDetail&)> check;
    };
    const Case cases[] = {
        {"Rect of three numbers leaves rect", [](const Obj& a) { a.put("Rect", Obj::integer(0)); },
         [](const PowerDocAnnotDetail& d) { EXPECT_EQ(d.rect.x2, 77); }},
        {"Rect with a name leaves rect",
         [&](const Obj& a) {
             // Four entries, but the last is a name. One entry that is no number is enough for the
             // whole rectangle to be ignored.
             Obj r = doc().newArray();
             for (int i = 0; i < 3; ++i)
                 r.push(Obj::integer(i));
             r.push(Obj::name("x"));
             a.put("Rect", r);
         },
         [](const PowerDocAnnotDetail& d) { EXPECT_EQ(d.rect.x2, 77); }},
        {"F as a name leaves flags", [](const Obj& a) { a.put("F", Obj::name("x")); },
         [](const PowerDocAnnotDetail& d) { EXPECT_EQ(d.flags, 5u); }},
        {"empty Name leaves name", [](const Obj& a) { a.put("Name", Obj::name("")); },
         [](const PowerDocAnnotDetail& d) { EXPECT_EQ(d.name, nullptr); }},
        {"T as a name leaves t", [](const Obj& a) { a.put("T", Obj::name("Ann")); },
         [](const PowerDocAnnotDetail& d) { EXPECT_EQ(d.t, nullptr); }},
        {"empty Contents leaves contents", [](const Obj& a) { a.put("Contents", Obj::string("")); },
         [](const PowerDocAnnotDetail& d) { EXPECT_EQ(d.contents, nullptr); }},
        {"C of one number is gray",
         [&](const Obj& a) {
             Obj c = doc().newArray();
             c.push(Obj::real(0.5));
             a.put("C", c);
         },
         [](const PowerDocAnnotDetail& d) {
             // A single number is used for all channels, so 0.5 gives the same mid gray in red and
             // blue.
             EXPECT_EQ(d.hasColor, 1);
             EXPECT_NEAR(d.colorR, 0.5, 1e-6);
             EXPECT_NEAR(d.colorB, 0.5, 1e-6);
         }},
        {"C of four numbers is CMYK",
         [&](const Obj& a) {
             Obj c = doc().newArray();
             for (double v : {0.0, 1.0, 1.0, 0.0})
                 c.push(Obj::real(v));
             a.put("C", c);
         },
         [](const PowerDocAnnotDetail& d) {
             // 0, 1, 1, 0 is full magenta and yellow, which is red. The limits are loose because
             // converting CMYK need not give exact RGB values.
             EXPECT_EQ(d.hasColor, 1);
             EXPECT_GT(d.colorR, 0.8);
             EXPECT_LT(d.colorG, 0.3);
             EXPECT_LT(d.colorB, 0.3);
         }},
        {"C with a name is the default without colour",
         [&](const Obj& a) {
             Obj c = doc().newArray();
             c.push(Obj::real(0));
             c.push(Obj::name("x"));
             c.push(Obj::real(0));
             a.put("C", c);
         },
         [](const PowerDocAnnotDetail& d) {
             // The colour isn't left half read: the numbers before and after the name are dropped
             // and the values fall back to 1, 1, 0 with `hasColor` off.
             EXPECT_EQ(d.hasColor, 0);
             EXPECT_EQ((std::vector<double>{d.colorR, d.colorG, d.colorB}), (std::vector<double>{1, 1, 0}));
         }},
        {"IRT as a number is no reply", [](const Obj& a) { a.put("IRT", Obj::integer(3)); },
         [](const PowerDocAnnotDetail& d) { EXPECT_EQ(d.irtObjNum, 0); }},
        {"Popup that is no dictionary", [](const Obj& a) { a.put("Popup", Obj::integer(3)); },
         [](const PowerDocAnnotDetail& d) {
             EXPECT_EQ(d.popupObjNum, 0);
             EXPECT_EQ(d.popupOpen, 0);
         }},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps the odd value of one from reaching the next.
        const Obj annot = doc().addObject(doc().newDict());
        annot.put("Subtype", Obj::name("Text"));
        c.write(annot);
        PowerDocAnnot* record = qv::core::newAnnotRecord();
        record->objNum = annot.num();
        record->kind = POWERDOC_ANNOT_HIGHLIGHT;
        record->detail = qv::core::newAnnotDetail();
        // 77 and 5 are markers. Cases that expect a field to be left alone look for them, which
        // shows that the reader didn't reset the field to zero.
        record->detail->rect.x2 = 77;
        record->detail->flags = 5;
        qv::core::PdfReadAnnotRecord(annot, record);
        // The kind comes from the record and isn't derived from "Subtype", which says Text here.
        // The default flags follow that kind too.
        EXPECT_EQ(record->detail->kind, POWERDOC_ANNOT_HIGHLIGHT) << c.what;
        EXPECT_EQ(record->detail->defaultFlags, 0x3Fu) << c.what;
        EXPECT_STREQ(record->detail->subtype, "Text") << c.what;
        // The check lambdas don't know their case, so the trace adds its name to any failure
        // inside them.
        SCOPED_TRACE(c.what);
        c.check(*record->detail);
        qv::core::releaseAnnotRecord(record);
    }
}

// The last argument of both helpers says whether an empty text counts. With false it is refused
// and nothing is written; with true it is read or stored as an empty string.
TEST_F(MarkupAnnots, TextStringHelpers)
{
    char16_t* text = nullptr;
    EXPECT_FALSE(qv::core::PdfReadTextString(Obj::string(""), &text, false));
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(qv::core::PdfReadTextString(Obj::integer(1), &text, false));
    EXPECT_FALSE(qv::core::PdfReadTextString(Obj::string("x"), nullptr, false));
    // Even a null object gives an allocated empty string when empties are allowed, so the caller
    // has something to free in that case too.
    ASSERT_TRUE(qv::core::PdfReadTextString(Obj(), &text, true));
    EXPECT_EQ(text[0], u'\0');
    // The text belongs to the caller and comes from malloc, so it is released with free and not
    // with delete.
    std::free(text);
    // The last character lies outside Latin-1, so it survives only if the text is carried as
    // Unicode and not byte by byte.
    ASSERT_TRUE(qv::core::PdfReadTextString(Obj::textString(u"\u00e9t\u00e9 \u263a"), &text, false));
    EXPECT_EQ(std::u16string(text), u"\u00e9t\u00e9 \u263a");
    std::free(text);

    const Obj dict = doc().newDict();
    EXPECT_FALSE(qv::core::PdfPutTextString(dict, nullptr, u"x", false));
    EXPECT_FALSE(qv::core::PdfPutTextString(dict, "A", nullptr, false));
    EXPECT_FALSE(qv::core::PdfPutTextString(dict, "A", u"", false));
    EXPECT_FALSE(dict.has("A"));
    EXPECT_TRUE(qv::core::PdfPutTextString(dict, "A", u"", true));
    EXPECT_EQ(dict.get("A").asBytes(), "");
    EXPECT_TRUE(qv::core::PdfPutTextString(dict, "B", u"\u263a", false));
    EXPECT_EQ(dict.get("B").asTextUtf16(), u"\u263a");
}

// With a page model the records join the list of the detail's page and the model owns them. The
// returned pointers are then only views into that list.
TEST_F(MarkupAnnots, RecordsInAPageModelBelongToIt)
{
    PowerDoc pd{};
    ASSERT_EQ(PowerDocCreate(&pd, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, nullptr, 0), POWERDOC_DONE);
    // The 2, 2 given for each page doubles the device rectangle checked below: 100 becomes 200,
    // 300 becomes 600, 792 - 220 = 572 becomes 1144 and 592 becomes 1184.
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(PowerDocCreatePage(&pd, 612, 792, 2, 2), 0);
    // The current page is another one than the detail's.
    ASSERT_GE(PowerDocGoToPage(&pd, 1), 0);

    Detail detail(3);
    PowerDocAnnot* markup = nullptr;
    PowerDocAnnot* popup = nullptr;
    ASSERT_EQ(add(detail, &markup, &popup, 1, &pd), 1);
    // The detail's page 3 is index 2 in the model, so the first page must stay empty.
    EXPECT_EQ(pd.pages[0].annotHead, nullptr);
    ASSERT_EQ(pd.pages[2].annotHead, markup);
    EXPECT_EQ(markup->next, popup);
    // Scaled device pixels, as the page conversion maps them.
    EXPECT_EQ((std::vector<int32_t>{markup->devLeft, markup->devTop, markup->devRight, markup->devBottom}),
              (std::vector<int32_t>{200, 1144, 600, 1184}));
    // Handed back, they stay the model's (the sanitizer build checks that
    // nothing is freed twice).
    PdfFreeMarkupAnnotPointers(&markup, &popup);
    EXPECT_EQ(markup, nullptr);
    ASSERT_NE(pd.pages[2].annotHead, nullptr);
    // Read from the model's list, because the free has just set `markup` to null.
    const int32_t objNum = pd.pages[2].annotHead->objNum;

    // Modify refreshes the model's records in place.
    detail.contents = u"Refreshed";
    // The popup follows its annotation in the list, so its number is found through `next`.
    detail.d.popupObjNum = pd.pages[2].annotHead->next->objNum;
    ASSERT_EQ(PdfModifyMarkupAnnot(handle->get(), &pd, objNum, detail.get(), 1, &markup, &popup), PDF_MARKUP_DONE);
    // The same addresses as before the modify: the records are updated where they stand, and
    // pointers into the model's list stay good.
    EXPECT_EQ(markup, pd.pages[2].annotHead);
    EXPECT_EQ(popup, pd.pages[2].annotHead->next);
    EXPECT_EQ(std::u16string(markup->detail->contents), u"Refreshed");
    PdfFreeMarkupAnnotPointers(&markup, &popup);

    // Not in the model's list: nothing is handed out.
    ASSERT_EQ(PdfModifyMarkupAnnot(handle->get(), &pd, annots(2).at(0).num(), Detail(2).get(), 0, &markup, &popup),
              PDF_MARKUP_DONE);
    EXPECT_EQ(markup, nullptr);

    // Deleting takes both records out of the list.
    ASSERT_EQ(PdfDeleteAnnot(handle->get(), &pd, 3, objNum), PDF_DELETE_ANNOT_DONE);
    EXPECT_EQ(pd.pages[2].annotHead, nullptr);

    // A page the model does not have: the records are the caller's.
    PowerDocFree(&pd);
    ASSERT_EQ(PowerDocCreate(&pd, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, nullptr, 0), POWERDOC_DONE);
    // The new model has no pages, so there is no list to join. The records are handed out as if no
    // model had been given, and the caller must free them.
    ASSERT_EQ(add(detail, &markup, &popup, 0, &pd), 1);
    ASSERT_NE(markup, nullptr);
    PdfFreeMarkupAnnotPointers(&markup, &popup);
    PowerDocFree(&pd);
}

// Either out pointer may be null. A record that is neither handed out nor put in a model has to be
// released inside the call, which a leak checker would confirm.
TEST_F(MarkupAnnots, RecordsNobodyHoldsAreNotLeaked)
{
    Detail detail;
    PowerDocAnnot* popup = nullptr;
    ASSERT_EQ(add(detail), 1);
    ASSERT_EQ(add(detail, nullptr, &popup), 1);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->kind, POWERDOC_ANNOT_POPUP);
    // The popup's record can be freed alone, without the annotation's.
    PdfFreeMarkupAnnotPointers(nullptr, &popup);
}

// The kept buffer is made once, before any change, and used for every drawing up to the end. An
// add, modify or delete must therefore refresh what it has loaded, or the old page would show.
TEST_F(MarkupAnnots, KeptAndFreshDrawingsShowEveryChange)
{
    PdfBmpBuffer* kept = nullptr;
    PdfToBmpBufferInit(handle->get()->document, 1, &kept, 1, 1, 0, 0, 0, 1.0);
    ASSERT_NE(kept, nullptr);
    // Each call draws into a new bitmap, so no pixels are left from an earlier one. Points are
    // given from the bottom of the page, so y = 210 is read from row 792 - 210 = 582.
    auto pixelAt = [&](double x, double y) {
        Bitmap bitmap(612, 792);
        const int32_t size[2] = {612, 792};
        const double identity[6] = {1, 1, 0, 0, 0, 0};
        EXPECT_EQ(PdfToBmpBuffer(kept, size, bitmap.top(), bitmap.stride(), identity, nullptr), PDF_RENDER_DONE);
        return bitmap.at(static_cast<int>(x), static_cast<int>(792 - y));
    };
    // Drawn once before the change, so the kept page is loaded.
    EXPECT_TRUE(near(pixelAt(200, 210), white()));

    Detail detail;
    PowerDocAnnot* markup = nullptr;
    ASSERT_EQ(add(detail, &markup), 1);
    const int32_t objNum = markup->objNum;
    PdfFreeMarkupAnnotPointers(&markup, nullptr);
    // The point lies inside the highlight and outside the popup's rectangle. Pixels are ordered
    // blue, green, red, alpha, so yellow reads 0, 255, 255.
    EXPECT_TRUE(near(pixelAt(200, 210), Bgra{0, 255, 255, 255})) << describe(pixelAt(200, 210));

    detail.d.colorR = 0;
    detail.d.colorG = 0;
    detail.d.colorB = 1;
    // The out pointers may both be null for a modify too, when only the document matters.
    ASSERT_EQ(PdfModifyMarkupAnnot(handle->get(), nullptr, objNum, detail.get(), 1, nullptr, nullptr), PDF_MARKUP_DONE);
    EXPECT_TRUE(near(pixelAt(200, 210), Bgra{255, 0, 0, 255})) << describe(pixelAt(200, 210));

    // A one-shot drawing sees it too.
    Bitmap once(612, 792);
    ASSERT_EQ(Pdf2BMP(handle->get(), 1, once.top(), 612, 792, 612, 792, once.stride(), 0, 0, 0, 1.0, 1, 0, 0, 0, 0, 1,
                      nullptr),
              PDF_RENDER_DONE);
    EXPECT_TRUE(near(once.at(200, 792 - 210), Bgra{255, 0, 0, 255})) << describe(once.at(200, 792 - 210));

    ASSERT_EQ(PdfDeleteAnnot(handle->get(), nullptr, 1, objNum), PDF_DELETE_ANNOT_DONE);
    EXPECT_TRUE(near(pixelAt(200, 210), white())) << describe(pixelAt(200, 210));

    // Drawing an annotation added without an appearance gives it none.
    ASSERT_EQ(add(detail, &markup, nullptr, 0), 1);
    // The pixel itself isn't checked. The drawing is made only to see that it leaves the
    // annotation's dictionary as it was.
    pixelAt(200, 210);
    EXPECT_FALSE(doc().fetch(markup->objNum).has("AP"));
    PdfFreeMarkupAnnotPointers(&markup, nullptr);
    // Freed while the document is still open, as the handle goes only in TearDown.
    PdfToBmpBufferFree(&kept);
}

// Checks two things about the saved bytes: the reader gets the same values back from them, and a
// separate renderer shows the stored appearance.
TEST_F(MarkupAnnots, SavedAndReopenedReadsBackAndShowsByItsAppearance)
{
    Detail detail;
    // Content of the caller's own: no viewer would draw a highlight magenta
    // unless it drew this appearance.
    char content[] = "1 0 1 rg 100 200 200 20 re f";
    detail.d.apContent = content;
    detail.d.apOption0 = 0;
    detail.d.popupOpen = 1;
    PowerDocAnnot* markup = nullptr;
    PowerDocAnnot* popup = nullptr;
    ASSERT_EQ(add(detail, &markup, &popup), 1);
    const int32_t objNum = markup->objNum;
    // A copy of the structure only. Its texts still belong to `markup`, so it mustn't be used
    // after the free below.
    const PowerDocAnnotDetail before = *markup->detail;

    Document reopened = Document::openMemory(handle->saved());
    PowerDocAnnot* record = qv::core::newAnnotRecord();
    // The reader is given the object number, the kind and an allocated detail up front, as in the
    // fallback test.
    record->objNum = objNum;
    record->kind = POWERDOC_ANNOT_TEXT;
    record->detail = qv::core::newAnnotDetail();
    qv::core::PdfReadAnnotRecord(reopened.fetch(objNum), record);
    // A reference into `record`, good only until the release below.
    const PowerDocAnnotDetail& after = *record->detail;
    EXPECT_EQ(after.rect.x1, 100);
    EXPECT_EQ(after.rect.y2, 220);
    EXPECT_EQ(after.flags, 4u);
    EXPECT_STREQ(after.subtype, "Highlight");
    EXPECT_EQ(std::u16string(after.nm), u"id-1");
    EXPECT_EQ(std::u16string(after.t), u"Ann");
    EXPECT_EQ(std::u16string(after.subj), u"Highlight");
    EXPECT_EQ(std::u16string(after.contents), u"Check this");
    EXPECT_EQ(std::u16string(after.creationDateText), u"D:20240102030405+01'00'");
    EXPECT_EQ(std::u16string(after.modDateText), u"D:20240506070809-02'30'");
    EXPECT_EQ(after.hasColor, 1);
    // Saving keeps the object numbers, so the popup can be compared by its number across the two
    // documents.
    EXPECT_EQ(after.popupObjNum, before.popupObjNum);
    EXPECT_EQ(after.popupRect.x2, 500);
    EXPECT_EQ(after.popupFlags, 28u);
    EXPECT_EQ(after.popupOpen, 1);
    qv::core::releaseAnnotRecord(record);
    PdfFreeMarkupAnnotPointers(&markup, &popup);

    // Pages count from 0 here. At 72 dots per inch one point is one pixel, so page coordinates can
    // be used directly.
    const RgbImage page = renderPageRgb(reopened, 0, 72);
    // Three bytes per pixel, rows from the top: with a width of 612 this is (582 * 612 + 200) * 3
    // = 1069152.
    const size_t at = (static_cast<size_t>(792 - 210) * page.width + 200) * 3;
    // High red and blue with little green is the magenta of the content above. The yellow set in
    // the detail would have high green and low blue.
    EXPECT_GT(page.rgb[at], 200);
    EXPECT_LT(page.rgb[at + 1], 60);
    EXPECT_GT(page.rgb[at + 2], 200);
}
