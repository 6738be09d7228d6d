// The object inspector: listings of the trailer, of numbered objects, of a
// key's value and of a record's container; stream data; finding, copying,
// detaching and freeing records.
#include "quorvel/handle.h"
#include "quorvel/inspector.h"
#include "support/corpus.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kestrova::test::RawPdf;

namespace {

// The objects of the generated file.
struct Numbers {
    // Object numbers as the builder hands them out. The tests compare against these fields, so
    // adding an object to the file does not upset their expectations.
    int catalog, pages, kids[3], info, number, stream, nulString, self, other, plainStream, holder;
};

// Builds the file in memory and fills n with the numbers used. Tests rely on the exact entries
// written here, such as the three kids and the two keys of the stream's dictionary.
std::string inspectedPdf(Numbers& n)
{
    RawPdf pdf;
    auto r = RawPdf::ref;
    // The catalog, the page tree and the pages refer to one another, so their numbers are reserved
    // first and their contents set once the numbers are known.
    n.catalog = pdf.reserve();
    n.pages = pdf.reserve();
    for (int& kid : n.kids)
        kid = pdf.reserve();
    for (int kid : n.kids)
        pdf.set(kid, "<< /Type /Page /Parent " + r(n.pages) + " /MediaBox [0 0 100 100] >>");
    pdf.set(n.pages,
            "<< /Type /Pages /Kids [" + r(n.kids[0]) + " " + r(n.kids[1]) + " " + r(n.kids[2]) + "] /Count 3 >>");
    n.number = pdf.add("0.1");
    // The data is 10 hex digits and the end mark ">", which decode to the 5 bytes "Hello". A
    // length of 5 in a test therefore shows that the filter was applied.
    n.stream = pdf.addStream("<< /Filter /ASCIIHexDecode >>", "48656C6C6F>");
    n.plainStream = pdf.addStream("<< >>", "");
    // The doubled backslash puts the PDF escape \000 into the file, so the string holds three
    // bytes: a, zero and b.
    n.nulString = pdf.add("(a\\000b)");
    n.holder = pdf.add("<< /Data " + r(n.stream) + " /Empty " + r(n.plainStream) + " >>");
    n.self = pdf.reserve();
    n.other = pdf.add("<< /Back " + r(n.self) + " >>");
    // The object refers to itself directly and again through n.other, which gives loops of one and
    // two steps. 16777217 is 2^24 + 1, the first positive integer a float cannot hold.
    pdf.set(n.self, "<< /Self " + r(n.self) + " /Other " + r(n.other) + " /Flag true /Big 16777217 >>");
    // A UTF-16 string in hex: the byte order mark FEFF, then A, B and Ä, 8 bytes in all.
    n.info = pdf.add("<< /Title <FEFF0041004200C4> >>");
    pdf.set(n.catalog, "<< /Type /Catalog /Pages " + r(n.pages) + " >>");
    return pdf.bytes(n.catalog, "/Info " + r(n.info));
}

class ObjectInspector : public kestrova::test::EngineTest {
protected:
    kestrova::test::TempFolder dir;
    Numbers n{};
    PdfDocHandle h{};
    // Heads of the lists to free after the test. A list or copy must be entered once, and its head
    // must not be detached or freed elsewhere while it stands here.
    std::vector<PdfObjInfo*> lists;

    void SetUp() override
    {
        EngineTest::SetUp();
        std::string path = dir.file("inspected.pdf");
        kestrova::test::writeFile(path, inspectedPdf(n));
        // A fatal failure in SetUp keeps the test body from running, while TearDown still runs and
        // finds out from h.document whether there is something to free.
        ASSERT_EQ(PdfDocInit(&h, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    }
    void TearDown() override
    {
        // Taken by reference, so that the stored pointer itself is reset. Null heads from empty
        // listings are in the vector too, and freeing them does nothing.
        for (PdfObjInfo*& list : lists)
            PdfFreePdfObjInfo(&list);
        if (h.document)
            PdfDocFree(&h);
        EngineTest::TearDown();
    }
    // A listing, freed after the test; `made` receives the result.
    PdfObjInfo* list(int32_t objNum, const char* key = nullptr, const PdfObjInfo* parent = nullptr,
                     int32_t withData = 0, int32_t* made = nullptr)
    {
        // The head has to start as null, since the call refuses to write over a list that is
        // already there.
        PdfObjInfo* head = nullptr;
        int32_t result = PdfGetPdfObjInfo(&h, objNum, key, parent, &head, withData);
        if (made)
            *made = result;
        lists.push_back(head);
        return head;
    }
};

std::vector<std::string> keys(const PdfObjInfo* r)
{
    std::vector<std::string> out;
    // A null key is written out as a marker, because building a std::string from a null pointer is
    // undefined.
    for (; r; r = r->next)
        out.push_back(r->key ? r->key : "(null)");
    return out;
}

} // namespace

TEST_F(ObjectInspector, TrailerEntriesWithRunningIndexes)
{
    int32_t made = 0;
    PdfObjInfo* trailer = list(0, nullptr, nullptr, 0, &made);
    std::vector<std::string> k = keys(trailer);
    EXPECT_EQ(made, static_cast<int32_t>(k.size()));
    // Asserted here because the checks further down read through both records.
    ASSERT_NE(PdfFindPdfObjInfo(trailer, "Root", 0), nullptr);
    ASSERT_NE(PdfFindPdfObjInfo(trailer, "Size", 0), nullptr);
    int32_t index = 0;
    for (const PdfObjInfo* r = trailer; r; r = r->next, ++index) {
        EXPECT_EQ(r->index, index);
        EXPECT_EQ(r->objNum, 0); // a classic trailer has no number
        // The first record has no predecessor, and the others must have one.
        EXPECT_EQ(r->prev == nullptr, index == 0);
    }
    const PdfObjInfo* root = PdfFindPdfObjInfo(trailer, "Root", 0);
    EXPECT_EQ(root->type, PDF_OBJINFO_DICT);
    // valueObjNum is the object the value refers to, here the catalog, while objNum above is the
    // object that holds the entry.
    EXPECT_EQ(root->valueObjNum, n.catalog);
    EXPECT_EQ(root->flags & (PDF_OBJINFO_CONTAINER | PDF_OBJINFO_INDIRECT),
              PDF_OBJINFO_CONTAINER | PDF_OBJINFO_INDIRECT);
    EXPECT_NE(root->container, nullptr);
    const PdfObjInfo* size = PdfFindPdfObjInfo(trailer, "Size", 0);
    EXPECT_EQ(size->type, PDF_OBJINFO_NUMBER);
    // Size is written directly in the trailer and is a plain number, so it has neither the
    // indirect flag nor a container to list below.
    EXPECT_EQ(size->flags & PDF_OBJINFO_INDIRECT, 0);
    EXPECT_EQ(size->container, nullptr);

    // The Info dictionary below its record: a UTF-16 title.
    PdfObjInfo* info = list(0, nullptr, PdfFindPdfObjInfo(trailer, "Info", 0));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->key, "Title");
    EXPECT_EQ(info->type, PDF_OBJINFO_STRING);
    // The extra text is UTF-16 without the byte order mark, and it ends in a zero unit, where this
    // string stops.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(info->extra)), u"ABÄ");
    // The length counts the bytes of the string as stored: 2 for the byte order mark and 2 for
    // each of the three characters.
    EXPECT_EQ(info->textLength, 8u);
}

TEST_F(ObjectInspector, KidsByParentAndByKey)
{
    PdfObjInfo* pages = list(n.pages);
    PdfObjInfo* kidsRecord = PdfFindPdfObjInfo(pages, "Kids", 0);
    ASSERT_NE(kidsRecord, nullptr);
    EXPECT_EQ(kidsRecord->type, PDF_OBJINFO_ARRAY);
    EXPECT_EQ(kidsRecord->value.count, 3u);
    // An array can be reached through its record or through its key, and both ways must give the
    // same records. Elements get their position as key, written as text.
    for (PdfObjInfo* kids : {list(n.pages, nullptr, kidsRecord), list(n.pages, "Kids")}) {
        EXPECT_EQ(keys(kids), (std::vector<std::string>{"0", "1", "2"}));
        int i = 0;
        for (const PdfObjInfo* r = kids; r; r = r->next, ++i) {
            EXPECT_EQ(r->valueObjNum, n.kids[i]);
            EXPECT_EQ(r->index, i);
            // The elements belong to the object that holds the array, so objNum stays at the page
            // tree while valueObjNum names the page.
            EXPECT_EQ(r->objNum, n.pages);
            EXPECT_EQ(r->type, PDF_OBJINFO_DICT);
        }
    }
    // A parent's listing ignores the key.
    EXPECT_EQ(keys(list(n.pages, "Count", kidsRecord)).size(), 3u);
}

TEST_F(ObjectInspector, KeysAndLoneValues)
{
    int32_t made = -1;
    EXPECT_EQ(list(n.pages, "Missing", nullptr, 0, &made), nullptr);
    EXPECT_EQ(made, 0);

    PdfObjInfo* count = list(n.pages, "Count", nullptr, 0, &made);
    ASSERT_EQ(made, 1);
    // A value without entries of its own is listed as one record with an empty key, not a null
    // one.
    EXPECT_STREQ(count->key, "");
    EXPECT_EQ(count->type, PDF_OBJINFO_NUMBER);
    EXPECT_EQ(count->value.number, 3.0f);
    EXPECT_EQ(count->index, 0);

    PdfObjInfo* number = list(n.number, nullptr, nullptr, 0, &made);
    ASSERT_EQ(made, 1);
    // Compared with the float 0.1f, because the double 0.1 is a different value and would never be
    // equal.
    EXPECT_EQ(number->value.number, 0.1f);
    EXPECT_EQ(number->flags & PDF_OBJINFO_INDIRECT, PDF_OBJINFO_INDIRECT);
    // An object listed by its number counts as indirect, with its own number as the value's
    // number.
    EXPECT_EQ(number->valueObjNum, n.number);

    PdfObjInfo* type = list(n.pages, "Type");
    EXPECT_EQ(type->type, PDF_OBJINFO_NAME);
    EXPECT_STREQ(type->value.text, "Pages");

    // A string with a zero byte keeps all its bytes.
    PdfObjInfo* nul = list(n.nulString);
    ASSERT_EQ(nul->type, PDF_OBJINFO_STRING);
    EXPECT_EQ(nul->textLength, 3u);
    // Four bytes are compared: the three of the string and the zero that ends it. A C string
    // comparison would stop after the a.
    EXPECT_EQ(std::memcmp(nul->value.text, "a\0b", 4), 0);

    PdfObjInfo* self = list(n.self);
    const PdfObjInfo* flag = PdfFindPdfObjInfo(self, "Flag", 0);
    EXPECT_EQ(flag->type, PDF_OBJINFO_BOOL);
    EXPECT_EQ(flag->value.boolean, 1);
    // Beyond the float's integers the exact number is kept too.
    const PdfObjInfo* big = PdfFindPdfObjInfo(self, "Big", 0);
    // As a float this number would round to 16777216, so the check fails if the exact value is
    // taken from the float.
    EXPECT_EQ(big->exactNumber, 16777217.0);

    // Objects that do not exist.
    for (int32_t num : {-1, 999, 100000}) {
        EXPECT_EQ(list(num, nullptr, nullptr, 0, &made), nullptr) << num;
        EXPECT_EQ(made, 0) << num;
    }
}

TEST_F(ObjectInspector, StreamsWithAndWithoutData)
{
    // A stream object's own listing: its dictionary's entries.
    EXPECT_EQ(keys(list(n.stream)), (std::vector<std::string>{"Filter", "Length"}));

    PdfObjInfo* without = list(n.holder);
    const PdfObjInfo* data = PdfFindPdfObjInfo(without, "Data", 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->type, PDF_OBJINFO_STREAM);
    // A stream's count is the number of its dictionary entries, here Filter and Length, not the
    // size of its data.
    EXPECT_EQ(data->value.count, 2u);
    EXPECT_EQ(data->extra, nullptr);
    EXPECT_EQ(data->dataLength, 0u);
    // The object number is 0 here, yet the stream's dictionary is listed and not the trailer: the
    // parent record decides.
    EXPECT_EQ(keys(list(0, nullptr, data)), (std::vector<std::string>{"Filter", "Length"}));

    PdfObjInfo* with = list(n.holder, nullptr, nullptr, 1);
    data = PdfFindPdfObjInfo(with, "Data", 0);
    // Asserted because the next line reads five bytes from the data without looking for an end.
    ASSERT_EQ(data->dataLength, 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(data->extra), 5), "Hello");
    EXPECT_EQ(data->flags & PDF_OBJINFO_INCOMPLETE, 0);
    const PdfObjInfo* empty = PdfFindPdfObjInfo(with, "Empty", 0);
    EXPECT_EQ(empty->type, PDF_OBJINFO_STREAM);
    // An empty stream looks the same with data requested as without: a null pointer and a length
    // of 0.
    EXPECT_EQ(empty->extra, nullptr);
    EXPECT_EQ(empty->dataLength, 0u);

    // A copy carries its own data.
    PdfObjInfo* copy = PdfClonePdfObjInfo(const_cast<PdfObjInfo*>(data), 0);
    lists.push_back(copy);
    // The pointers must differ, since both lists are freed after the test and shared data would be
    // freed twice.
    ASSERT_NE(copy->extra, data->extra);
    EXPECT_EQ(std::memcmp(copy->extra, data->extra, 5), 0);
}

TEST_F(ObjectInspector, FindCloneDetachAndFree)
{
    PdfObjInfo* kids = list(n.pages, "Kids");
    EXPECT_EQ(PdfFindPdfObjInfo(kids, nullptr, 0), kids);
    // Without a key the last argument is a position counted from 0. The list has three records, so
    // 2 finds the last, and 3 and -1 find nothing.
    EXPECT_EQ(PdfFindPdfObjInfo(kids, nullptr, 2), kids->next->next);
    EXPECT_EQ(PdfFindPdfObjInfo(kids, nullptr, 3), nullptr);
    EXPECT_EQ(PdfFindPdfObjInfo(kids, nullptr, -1), nullptr);
    EXPECT_EQ(PdfFindPdfObjInfo(kids, "1", 0), kids->next);
    EXPECT_EQ(PdfFindPdfObjInfo(kids, "3", 0), nullptr);
    EXPECT_EQ(PdfFindPdfObjInfo(nullptr, "1", 0), nullptr);

    // A copy is deep and can be listed below.
    PdfObjInfo* copy = PdfClonePdfObjInfo(kids->next, 0);
    ASSERT_NE(copy, nullptr);
    lists.push_back(copy);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->prev, nullptr);
    EXPECT_NE(copy->key, kids->next->key);
    EXPECT_STREQ(copy->key, "1");
    // The copy has a container of its own, and listing below it must still give the same entries
    // as the source.
    EXPECT_NE(copy->container, kids->next->container);
    EXPECT_EQ(keys(list(0, nullptr, copy)), keys(list(0, nullptr, kids->next)));

    // Detaching joins the neighbours.
    PdfObjInfo* middle = PdfClonePdfObjInfo(kids->next, 1);
    lists.push_back(middle);
    EXPECT_EQ(middle->next, nullptr);
    EXPECT_EQ(middle->prev, nullptr);
    EXPECT_STREQ(kids->next->key, "2");
    EXPECT_EQ(kids->next->prev, kids);

    EXPECT_EQ(PdfClonePdfObjInfo(nullptr, 0), nullptr);

    // Listed directly and not through the helper, because the count returned by freeing is what is
    // tested and the list must not be freed again afterwards.
    PdfObjInfo* three = nullptr;
    ASSERT_EQ(PdfGetPdfObjInfo(&h, n.pages, "Kids", nullptr, &three, 0), 3);
    EXPECT_EQ(PdfFreePdfObjInfo(&three), 3);
    EXPECT_EQ(three, nullptr);
    // The head was reset to null, so freeing it a second time is harmless and counts 0 records.
    EXPECT_EQ(PdfFreePdfObjInfo(&three), 0);
    EXPECT_EQ(PdfFreePdfObjInfo(nullptr), 0);
}

TEST_F(ObjectInspector, ArgumentsAndAListAlreadyThere)
{
    PdfObjInfo* head = nullptr;
    EXPECT_EQ(PdfGetPdfObjInfo(nullptr, 0, nullptr, nullptr, &head, 0), 0);
    EXPECT_EQ(PdfGetPdfObjInfo(&h, 0, nullptr, nullptr, nullptr, 0), 0);
    // A record on the stack stands for a list already there. The call must neither free it, nor
    // append to it, nor move the head.
    PdfObjInfo existing{};
    head = &existing;
    EXPECT_EQ(PdfGetPdfObjInfo(&h, 0, nullptr, nullptr, &head, 0), 0);
    EXPECT_EQ(head, &existing);
    EXPECT_EQ(existing.next, nullptr);
    // A parent without a container lists nothing.
    head = nullptr;
    // Number 0 alone would list the trailer. With a parent given, the missing container ends the
    // call with 0 instead of falling back to it.
    EXPECT_EQ(PdfGetPdfObjInfo(&h, 0, nullptr, &existing, &head, 0), 0);
    EXPECT_EQ(head, nullptr);
}

TEST_F(ObjectInspector, CyclicObjectsAreListedOneLevelAtATime)
{
    PdfObjInfo* self = list(n.self);
    const PdfObjInfo* record = PdfFindPdfObjInfo(self, "Self", 0);
    ASSERT_NE(record, nullptr);
    // Round the loop self -> Other -> Back -> self, many times.
    for (int round = 0; round < 50; ++round) {
        PdfObjInfo* again = list(0, nullptr, record);
        // Coming back to the same object must give the same entries as the first listing, without
        // growing or being cut short.
        ASSERT_EQ(keys(again), keys(self));
        PdfObjInfo* other = list(0, nullptr, PdfFindPdfObjInfo(again, "Other", 0));
        ASSERT_EQ(keys(other), (std::vector<std::string>{"Back"}));
        // The lone Back record leads to the first object again, so the next round starts where
        // this one did. The earlier lists stay alive until TearDown, which keeps this record
        // valid.
        record = other;
    }
}

TEST_F(ObjectInspector, RecordsOutliveTheDocument)
{
    PdfObjInfo* kids = list(n.pages, "Kids");
    ASSERT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    // The handle has no open document any more, so the page's entries have to come from the
    // record's container. The head of the kids list is the first page, which has a MediaBox.
    PdfObjInfo* first = list(0, nullptr, kids);
    EXPECT_NE(PdfFindPdfObjInfo(first, "MediaBox", 0), nullptr);
}

TEST(ObjectInspectorCorpus, TrailerOfACrossReferenceStream)
{
    std::string path = kestrova::test::corpusFile("qpdf", "qpdf__qtest__qpdf__c-linearized.pdf");
    // Checked before the library is started, so that a skip leaves nothing to shut down.
    if (!kestrova::test::fileExists(path))
        GTEST_SKIP() << "no corpus at " << kestrova::test::corpusFolder();
    // This test has no fixture, so it starts and ends the library itself, and frees the records
    // and the document before ending it.
    ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    PdfObjInfo* trailer = nullptr;
    EXPECT_GT(PdfGetPdfObjInfo(&h, 0, nullptr, nullptr, &trailer, 0), 0);
    ASSERT_NE(trailer, nullptr);
    // Here the trailer is the dictionary of a numbered stream object, so its records carry that
    // number, unlike the 0 of a classic trailer.
    EXPECT_GT(trailer->objNum, 0);
    const PdfObjInfo* type = PdfFindPdfObjInfo(trailer, "Type", 0);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->value.text, "XRef");
    PdfFreePdfObjInfo(&trailer);
    PdfDocFree(&h);
    PdfTerminate();
}

// A null value is reported as the null type, in a dictionary and in an
// array alike. Integers are reported as MuPDF 1.21 reads them: beyond 32
// bits wrapped. Reals are reported as written, also where MuPDF reads their
// whole part wrapped, in a dictionary, an array and an object of their own.
TEST_F(ObjectInspector, NullEntriesAndLargeNumbers)
{
    RawPdf pdf;
    auto r = RawPdf::ref;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int page = pdf.add("<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 100 100] >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + r(page) + "] /Count 1 >>");
    const int large = pdf.add("5000000000.0");
    // 4294967295 is 2^32 - 1 and wraps to -1; 2147483648 is 2^31 and wraps to -2147483648. With a
    // decimal point the same size must come through unwrapped.
    const int values = pdf.add("<< /Gone null /Flags 4294967295 /Big 2147483648 /Small -2147483648 /Real 2147483648.5 "
                               "/Larger 5000000000.0 /Negative -3000000000.25 /Plain 12.5 /Own " +
                               r(large) + " /In [1 12345678901.5] >>");
    const int array = pdf.add("[null 1 -99999999999.5]");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + r(pages) + " >>");
    PdfDocHandle other{};
    const std::string path = dir.file("values.pdf");
    kestrova::test::writeFile(path, pdf.bytes(catalog));
    ASSERT_EQ(PdfDocInit(&other, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);

    PdfObjInfo* head = nullptr;
    // Ten entries are written and ten must be listed, so the null entry counts as a record and is
    // not dropped.
    ASSERT_EQ(PdfGetPdfObjInfo(&other, values, nullptr, nullptr, &head, 0), 10);
    const PdfObjInfo* gone = PdfFindPdfObjInfo(head, "Gone", 0);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->type, PDF_OBJINFO_NULL);
    EXPECT_EQ(gone->flags & PDF_OBJINFO_INCOMPLETE, 0);
    struct Number {
        const char* key;
        double value;
    };
    // The fractions used are halves and quarters, which a double holds exactly at these sizes, so
    // plain equality is right.
    for (const Number& number :
         {Number{"Flags", -1.0}, Number{"Big", -2147483648.0}, Number{"Small", -2147483648.0},
          Number{"Real", 2147483648.5}, Number{"Larger", 5000000000.0}, Number{"Negative", -3000000000.25},
          Number{"Plain", 12.5}, Number{"Own", 5000000000.0}}) {
        const PdfObjInfo* found = PdfFindPdfObjInfo(head, number.key, 0);
        ASSERT_NE(found, nullptr) << number.key;
        EXPECT_EQ(found->type, PDF_OBJINFO_NUMBER) << number.key;
        EXPECT_EQ(found->exactNumber, number.value) << number.key;
        // The float is the exact number rounded: 2147483648.5 becomes 2147483648.
        EXPECT_EQ(found->value.number, static_cast<float>(number.value)) << number.key;
    }
    PdfObjInfo* in = nullptr;
    ASSERT_EQ(PdfGetPdfObjInfo(&other, values, nullptr, PdfFindPdfObjInfo(head, "In", 0), &in, 0), 2);
    // The second element of the array. The listing above was asserted to have two records, so next
    // is not null.
    EXPECT_EQ(in->next->exactNumber, 12345678901.5);
    PdfFreePdfObjInfo(&in);
    // Freeing also resets head to null, which the next listing needs in order to accept it.
    PdfFreePdfObjInfo(&head);

    ASSERT_EQ(PdfGetPdfObjInfo(&other, array, nullptr, nullptr, &head, 0), 3);
    EXPECT_EQ(head->type, PDF_OBJINFO_NULL);
    EXPECT_EQ(head->flags & PDF_OBJINFO_INCOMPLETE, 0);
    EXPECT_EQ(head->next->type, PDF_OBJINFO_NUMBER);
    EXPECT_EQ(head->next->next->exactNumber, -99999999999.5);
    PdfFreePdfObjInfo(&head);
    // The same real as an object of its own, so it is read without a dictionary or array around
    // it.
    ASSERT_EQ(PdfGetPdfObjInfo(&other, large, nullptr, nullptr, &head, 0), 1);
    EXPECT_EQ(head->exactNumber, 5000000000.0);
    PdfFreePdfObjInfo(&head);
    PdfDocFree(&other);
}
