// Reals read again from the document's text: in a numbered object of the
// file, in an object stream, and not where the object changed in memory.
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/object_inspection.h"
#include "toolkit/written_reals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::RawPdf;

namespace {

class WrittenRealsTest : public kestrova::test::ToolkitTest {};

// 5000000000.0 and -2147483648.5 have whole parts beyond a 32-bit int, the second by just one. The
// values compared later are exact in a double, so the tests can use plain equality.
constexpr const char* kRealsDict =
    "<< /Wrapped 5000000000.0 /Small 0.5 /Whole 7 /Deep [[1 -2147483648.5]] /Ref 1 0 R >>";

// A file whose object 5 lies in the object stream 4, found through a
// cross-reference stream.
std::string objectStreamPdf()
{
    std::string file = "%PDF-1.5\n";
    // Indexed by object number. Slot 5 stays 0, because object 5 has no file offset of its own.
    std::vector<size_t> offsets(7, 0);
    // The offset is taken before the text is appended, so it points at the "N 0 obj" line.
    const auto object = [&](int num, const std::string& body) {
        offsets[static_cast<size_t>(num)] = file.size();
        file += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // The stream's index: object 5 starts at offset 0, counted from /First. /First is this
    // header's length, 4.
    const std::string header = "5 0 ";
    const std::string held = header + kRealsDict;
    object(4, "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " +
                  std::to_string(held.size()) + " >>\nstream\n" + held + "\nendstream");
    // Entries of three fields, 1, 4 and 2 bytes wide.
    std::string entries;
    // Writes one seven-byte entry, high byte first: type 1 at offset 300 becomes 01 00 00 01 2C 00
    // 00.
    const auto entry = [&](int type, size_t field2, int field3) {
        entries += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += static_cast<char>((field2 >> shift) & 0xFF);
        entries += static_cast<char>((field3 >> 8) & 0xFF);
        entries += static_cast<char>(field3 & 0xFF);
    };
    // The cross-reference stream lists itself, so its offset must be known before the entries are
    // built; that is why it does not go through object().
    offsets[6] = file.size();
    // Without an /Index the entries must run from object 0 to 6 without a gap. Object 0 is the
    // head of the free list.
    entry(0, 0, 65535);
    for (int num = 1; num <= 4; ++num)
        entry(1, offsets[static_cast<size_t>(num)], 0);
    // Type 2 means held in an object stream: object 5 is in stream 4, at index 0.
    entry(2, 4, 0);
    entry(1, offsets[6], 0);
    file += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(entries.size()) +
            " >>\nstream\n" + entries + "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[6]) + "\n%%EOF\n";
    return file;
}

// Passes back through num the number given to the object with the reals. Catalog and page tree are
// reserved first, so that others can refer to them before their bodies are set.
std::string fileObjectPdf(int& num)
{
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 100 100] >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    num = pdf.add(kRealsDict);
    return pdf.bytes(catalog);
}

void expectWritten(const tk::Obj& dict)
{
    // Built once from the whole object, then asked for values at different depths. /Whole is
    // written as an integer and must still give 7.
    const tk::WrittenReals reals(dict);
    EXPECT_EQ(reals.valueOf(dict.get("Wrapped")), 5000000000.0);
    EXPECT_EQ(reals.valueOf(dict.get("Small")), 0.5);
    EXPECT_EQ(reals.valueOf(dict.get("Whole")), 7.0);
    EXPECT_EQ(reals.valueOf(dict.get("Deep").at(0).at(1)), -2147483648.5);
    // A nested array gives the reals of the object it belongs to.
    EXPECT_EQ(tk::WrittenReals(dict.get("Deep").at(0)).valueOf(dict.get("Deep").at(0).at(1)), -2147483648.5);
}

TEST_F(WrittenRealsTest, RealsOfAnObjectInTheFile)
{
    int num = 0;
    const tk::Document doc = tk::Document::openMemory(fileObjectPdf(num));
    const tk::Obj dict = tk::numberedObject(doc, num).resolve();
    // What MuPDF reads: the whole part wrapped to 32 bits.
    EXPECT_NE(dict.get("Wrapped").asReal(), 5000000000.0);
    // The check above shows that asReal() misreads /Wrapped, so this cannot pass on MuPDF's own
    // values.
    expectWritten(dict);
}

TEST_F(WrittenRealsTest, RealsOfAnObjectInAnObjectStream)
{
    const tk::Document doc = tk::Document::openMemory(objectStreamPdf());
    // No "5 0 obj" exists in this file; the text has to come out of stream 4.
    expectWritten(tk::numberedObject(doc, 5).resolve());
}

TEST_F(WrittenRealsTest, ARealChangedInMemoryKeepsItsValue)
{
    int num = 0;
    const tk::Document doc = tk::Document::openMemory(fileObjectPdf(num));
    const tk::Obj dict = tk::numberedObject(doc, num).resolve();
    // The file still says 0.5 here, so the written text must not win over the new value. /Made has
    // no written text at all.
    dict.put("Small", tk::Obj::real(0.25));
    dict.put("Made", tk::Obj::real(1.5));
    const tk::WrittenReals reals(dict);
    EXPECT_EQ(reals.valueOf(dict.get("Small")), 0.25);
    EXPECT_EQ(reals.valueOf(dict.get("Made")), 1.5);
    // An entry left alone is still read from the text, although its neighbours changed.
    EXPECT_EQ(reals.valueOf(dict.get("Wrapped")), 5000000000.0);
    // A value of no numbered object is taken as it is.
    EXPECT_EQ(tk::WrittenReals(tk::Obj::real(2.5)).valueOf(tk::Obj::real(2.5)), 2.5);
}

} // namespace
