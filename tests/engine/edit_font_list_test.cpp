// The edit font list: fonts added to a page edit by object number, as copies,
// made from font files (simple and CID TrueType, Type 1) or as standard
// fonts, and when a font file is made into a font once for the document.
#include "content_fixtures.h"
#include "edit_session.h"

#include "core/base/font_description.h"
#include "quorvel/edit.h"
#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kestrova::test;
namespace core = qv::core;

namespace {

// Requests for fonts are put to the edit font list of one small page, and the tests then read the
// returned reference, its entry and the document's objects. An object number takes a font already
// in the document; with number 0 the request decides, and it is either copied as it stands or made
// into a font from its flag bits and file path. Each call that succeeds gives a reference of its
// own, while the font object behind it is shared. The number of objects in the document therefore
// shows whether something new was made.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The kind, CID and embed bits are combined in one word: an embedded CID TrueType font is
// 0x42000200.
constexpr uint32_t kTrueTypeFlag = 0x2000000;
constexpr uint32_t kType1Flag = 0x1000000;
constexpr uint32_t kCidFlag = 0x40000000;
constexpr uint32_t kEmbedFlag = 0x200;

// A font request as a caller builds it.
struct Request {
    PdfFontListEntry entry{};
    PdfEditFontRef ref{};
    // The reference points to the entry inside the same object, so a Request must stay where it
    // was built; a copy would still refer to the entry of the original. The path is not copied
    // either and has to outlive the request.
    Request(uint32_t flags, const std::string* path = nullptr, bool callerBuilt = true)
    {
        entry.fontFlags = flags;
        entry.filePath = path ? const_cast<char*>(path->c_str()) : nullptr;
        ref.header.kind = PDF_EDIT_KIND_FONT_REF;
        ref.header.size = sizeof ref;
        // This flag alone decides whether the bits of the entry are acted on or the entry is just
        // copied.
        ref.header.flags = callerBuilt ? PDF_EDIT_CALLER_BUILT : 0;
        ref.fontEntry = &entry;
    }
};

class EditFontListTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first here and last in TearDown(), so the session lives wholly
        // within it.
        EngineTest::SetUp();
        FixturePage p;
        p.content = "BT /F1 10 Tf 10 100 Td (Hi) Tj ET";
        session = std::make_unique<EditSession>(buildFixture({p}));
        ASSERT_EQ(session->opened, 1);
        ASSERT_EQ(session->result, 1);
    }
    void TearDown() override
    {
        session.reset();
        EngineTest::TearDown();
    }
    PdfEditFontRef* add(const PdfEditFontRef* request, int32_t objNum = 0)
    {
        // Any object number other than 0 names a font in the document; the request is then
        // optional.
        return PdfEditAddToFontList(session->handle(), session->page, request, objNum);
    }
    int fontObject(const char* name)
    {
        // The number of a font the fixture page has under this resource name, found through
        // inheritance.
        return session->doc().pageObject(1).getInheritable("Resources").get("Font").get(name).num();
    }
    // Counts the font references in the context, those of failed calls included.
    uint32_t fontRefCount() const { return session->page->kinds[PDF_EDIT_KIND_FONT_REF].length; }
    int objectCount() { return session->doc().objectCount(); }

    std::unique_ptr<EditSession> session;
};

TEST_F(EditFontListTest, RefusalsReturnNull)
{
    Request helvetica(0x1000);
    EXPECT_EQ(PdfEditAddToFontList(nullptr, session->page, &helvetica.ref, 0), nullptr);
    EXPECT_EQ(PdfEditAddToFontList(session->handle(), nullptr, &helvetica.ref, 0), nullptr);
    PdfDocHandle empty{};
    EXPECT_EQ(PdfEditAddToFontList(&empty, session->page, &helvetica.ref, 0), nullptr);
    EXPECT_EQ(add(nullptr, 0), nullptr) << "object number 0 needs a request";

    // Read after the refusals above, so it is compared only with the two calls that follow.
    const uint32_t before = fontRefCount();
    EXPECT_EQ(add(nullptr, 99999), nullptr) << "no such object";
    const int pageObj = session->doc().pageObject(1).num();
    EXPECT_EQ(add(nullptr, pageObj), nullptr) << "a page is no font";
    // The two calls got past the check of their arguments, and each left an element behind even
    // though it returned null.
    EXPECT_EQ(fontRefCount(), before + 2) << "an element that failed stays in the context";

    Request otherEncoding(kTrueTypeFlag | kCidFlag | kEmbedFlag, &kDejaVu);
    // Everything else in this request is valid, so the encoding alone is what gets it refused.
    otherEncoding.entry.cidEncoding = 1;
    EXPECT_EQ(add(&otherEncoding.ref), nullptr) << "only Identity-H can be made";
    const std::string missing = "/nonexistent/font.ttf";
    Request noFile(kTrueTypeFlag | kEmbedFlag, &missing);
    EXPECT_EQ(add(&noFile.ref), nullptr);
    Request wrongKind(kType1Flag | kEmbedFlag, &kDejaVu);
    EXPECT_EQ(add(&wrongKind.ref), nullptr) << "a TrueType program is no Type 1 font";
    // The failed attempts with this file must not mark it as added.
    EXPECT_EQ(PdfEditFontFileAddedToDoc(session->handle(), kDejaVu.c_str()), 0);
}

TEST_F(EditFontListTest, ByObjectNumberTheTextMatrixComesFromTheSourceAlone)
{
    const int f1 = fontObject("F1");
    ASSERT_GT(f1, 0);
    PdfEditFontRef* plain = add(nullptr, f1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->header.kind, PDF_EDIT_KIND_FONT_REF);
    EXPECT_EQ(plain->header.form, nullptr);
    EXPECT_EQ(plain->fontEntry->fontObjNum, f1);
    EXPECT_STREQ(plain->fontEntry->name, "Helvetica");
    // Without a request there is no source for a matrix, and the entry stays at zero.
    for (double v : plain->fontEntry->textMatrix)
        EXPECT_EQ(v, 0);

    // No flag bits and no file: the request is there only to carry the matrix, while the font
    // comes from the object number. The six values are all different, so a swapped or skipped one
    // would show.
    Request source(0);
    const double matrix[6] = {1, 0.5, 0, 2, 3, 4};
    std::memcpy(source.entry.textMatrix, matrix, sizeof matrix);
    PdfEditFontRef* carried = add(&source.ref, f1);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(std::memcmp(carried->fontEntry->textMatrix, matrix, sizeof matrix), 0);
    // The list has an entry of its own, so the request may go away after the call.
    EXPECT_NE(carried->fontEntry, source.ref.fontEntry);
}

TEST_F(EditFontListTest, ARequestThatIsNotCallerBuiltIsCopiedWhateverItsBits)
{
    std::string name = "Whatever";
    // The bits ask for an embedded TrueType font and the file exists, yet without the caller-built
    // flag neither is looked at. The object number 42 is taken over unchecked for the same reason.
    Request copy(kTrueTypeFlag | kEmbedFlag, &kDejaVu, false);
    copy.entry.name = name.data();
    copy.entry.fontObjNum = 42;
    PdfEditFontRef* added = add(&copy.ref);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->fontEntry->fontObjNum, 42);
    EXPECT_STREQ(added->fontEntry->name, "Whatever");
    EXPECT_NE(added->fontEntry->name, name.data()) << "its own copy";
    EXPECT_EQ(PdfEditFontFileAddedToDoc(session->handle(), kDejaVu.c_str()), 0) << "nothing was made";

    // Built by the caller but with no bit that names a kind of font. This is no refusal: the
    // result is a reference with an empty entry.
    Request none(kEmbedFlag);
    PdfEditFontRef* empty = add(&none.ref);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->fontEntry->fontObjNum, 0);
    EXPECT_EQ(empty->fontEntry->fontFlags, 0u);
}

TEST_F(EditFontListTest, FontsFromFilesAreOfTheKindAskedForAndMadeOncePerKindAndEmbedding)
{
    TempFolder dir;
    const std::string type1 = dir.file("NimbusLike.cff");
    writeFile(type1, standardFontProgram("Times-Roman"));
    const std::string liberation = liberationFontPath();
    struct Case {
        const char* what;
        uint32_t flags;
        const std::string* path;
        bool simple;
        bool embedded;
        const char* subtype;
    };
    // The order matters, since the first two results are compared by index after the loop. The CID
    // font asked for without embedding is embedded all the same; it uses another file so that it
    // cannot be answered with the CID font made one case earlier.
    const Case cases[] = {
        {"simple TrueType, embedded", kTrueTypeFlag | kEmbedFlag, &kDejaVu, true, true, "TrueType"},
        {"simple TrueType, not embedded", kTrueTypeFlag, &kDejaVu, true, false, "TrueType"},
        {"CID TrueType", kTrueTypeFlag | kCidFlag | kEmbedFlag, &kDejaVu, false, true, "Type0"},
        {"CID TrueType asked without embedding", kTrueTypeFlag | kCidFlag, &liberation, false, true, "Type0"},
        {"Type 1 from a CFF program", kType1Flag | kEmbedFlag, &type1, true, true, "Type1"},
        {"Type 1 not embedded", kType1Flag, &type1, true, false, "Type1"},
    };
    std::vector<int> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(c.flags, c.path);
        PdfEditFontRef* first = add(&request.ref);
        ASSERT_NE(first, nullptr);
        const PdfFontListEntry& e = *first->fontEntry;
        made.push_back(e.fontObjNum);
        EXPECT_GT(e.fontObjNum, 0);
        EXPECT_STREQ(e.filePath, c.path->c_str());
        // Equal text at another address: the entry holds its own copy of the path.
        EXPECT_NE(e.filePath, c.path->c_str());
        EXPECT_EQ((e.fontFlags & core::kFontSimple) != 0, c.simple);
        EXPECT_EQ((e.fontFlags & core::kFontEmbedded) != 0, c.embedded);
        EXPECT_TRUE(session->doc().fetch(e.fontObjNum).get("Subtype").isName(c.subtype));
        EXPECT_EQ(PdfEditFontFileAddedToDoc(session->handle(), c.path->c_str()), 1);
        EXPECT_EQ(PdfIsFontObjValid(session->handle(), e.fontObjNum), 1);

        // Counted after the first request, so the repeated one must leave the number unchanged.
        const int objects = objectCount();
        PdfEditFontRef* again = add(&request.ref);
        ASSERT_NE(again, nullptr);
        // A new reference for each call, even when the font object is the same.
        EXPECT_NE(again, first);
        EXPECT_EQ(again->fontEntry->fontObjNum, e.fontObjNum) << "the same font again";
        EXPECT_EQ(objectCount(), objects) << "nothing new in the document";
    }
    ASSERT_EQ(made.size(), std::size(cases));
    EXPECT_NE(made[0], made[1]) << "embedded or not, two fonts";
    // Both fonts come from one file; making the second without its program must not take the
    // program from the first.
    EXPECT_TRUE(session->doc().fetch(made[0]).get("FontDescriptor").has("FontFile2"))
        << "the font without its program leaves the embedded one whole";
    EXPECT_FALSE(session->doc().fetch(made[1]).get("FontDescriptor").has("FontFile2"));
    // The whole path has to match: one more letter at the end is another file.
    EXPECT_EQ(PdfEditFontFileAddedToDoc(session->handle(), (kDejaVu + "x").c_str()), 0);
    EXPECT_EQ(PdfEditFontFileAddedToDoc(session->handle(), nullptr), 0);
    EXPECT_EQ(PdfEditFontFileAddedToDoc(nullptr, kDejaVu.c_str()), 0);
}

TEST_F(EditFontListTest, AddedFontsAreSharedByTheDocumentsEditContexts)
{
    Request request(kTrueTypeFlag | kCidFlag | kEmbedFlag, &kDejaVu);
    PdfEditFontRef* first = add(&request.ref);
    ASSERT_NE(first, nullptr);
    // Copied out before the next context begins, so that no record of the first one is read after
    // it.
    const int num = first->fontEntry->fontObjNum;
    ASSERT_EQ(session->begin(1), 1);
    PdfEditFontRef* later = add(&request.ref);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->fontEntry->fontObjNum, num);
}

TEST_F(EditFontListTest, StandardFontsAreNotEmbeddedAndOnlyTheLastBitIsMade)
{
    // The bits for the standard fonts start at 0x400, one for each font: Times-Roman is shift 0,
    // this one shift 5 (0x8000) and ZapfDingbats shift 13 (0x800000).
    constexpr uint32_t kHelveticaBold = 0x400 << 5;
    struct Case {
        uint32_t flags;
        const char* name;
    };
    const Case cases[] = {
        {kHelveticaBold, "Helvetica-Bold"},
        {0x400, "Times-Roman"},
        {0x400 | kHelveticaBold | (0x400 << 13), "ZapfDingbats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int objects = objectCount();
        Request request(c.flags);
        PdfEditFontRef* added = add(&request.ref);
        ASSERT_NE(added, nullptr);
        const PdfFontListEntry& e = *added->fontEntry;
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.fontFlags & core::kFontEmbedded, 0u);
        EXPECT_NE(e.fontFlags & core::kFontStandardMask, 0u);
        EXPECT_EQ(e.filePath, nullptr);
        // The cases share one document, but each names a font not made before, so the count grows
        // by exactly one each time.
        EXPECT_EQ(objectCount(), objects + 1) << "one font dictionary, whatever the number of bits";
        EXPECT_EQ(PdfIsFontObjValid(session->handle(), e.fontObjNum), 1);
    }
}

TEST_F(EditFontListTest, OnlyFontDictionariesAreValidFontObjects)
{
    auto& doc = session->doc();
    const int pageObj = doc.pageObject(1).num();
    // Added to the document first because the check goes by object number. It has a BaseFont entry
    // but neither Type nor Subtype, so a name alone must not be enough.
    const qv::toolkit::Obj notFont = doc.addObject(doc.newDict());
    notFont.put("BaseFont", qv::toolkit::Obj::name("Helvetica"));
    struct Case {
        const char* what;
        int32_t num;
        int32_t valid;
    };
    const Case cases[] = {
        {"Helvetica", fontObject("F1"), 1},
        {"embedded TrueType", fontObject("F2"), 1},
        {"Type0", fontObject("F3"), 1},
        {"Type 3", fontObject("F4"), 1},
        {"object 0", 0, 0},
        {"a negative number", -3, 0},
        {"no such object", 99999, 0},
        {"a page", pageObj, 0},
        {"a dictionary with a font name but no font type", notFont.num(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfIsFontObjValid(session->handle(), c.num), c.valid) << c.what;
    // The number is valid here, so the missing handle is the only reason for the 0.
    EXPECT_EQ(PdfIsFontObjValid(nullptr, fontObject("F1")), 0);
}

} // namespace
