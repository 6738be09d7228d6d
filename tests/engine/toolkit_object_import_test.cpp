// Copying objects between documents: shared objects stay shared, loops end,
// streams keep their encoded bytes, and links to pages are not followed.
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/object_import.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = qv::toolkit;
using kestrova::test::RawPdf;

namespace {

class ToolkitObjectImport : public kestrova::test::ToolkitTest {};

// The catalogue (1) has the page tree 2 with the one page 3; `bodies` are
// objects 4, 5, ..., and the catalogue's /Thing is object 4.
tk::Document sourceWith(const std::vector<std::string>& bodies)
{
    // Object numbers follow the order of the calls: the catalogue takes 1, the page tree 2, the
    // page 3. The bodies name these numbers literally, so nothing may be added in between.
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    for (const std::string& body : bodies)
        pdf.add(body);
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " /Thing 4 0 R >>");
    return tk::Document::openMemory(pdf.bytes(catalog));
}

} // namespace

TEST_F(ToolkitObjectImport, SharedObjectsStaySharedAndLoopsEnd)
{
    // 4: a dictionary whose /Next and /Again both lead to 5, which leads back to 4.
    tk::Document source = sourceWith({"<< /Next 5 0 R /Again 5 0 R /List [5 0 R 5 0 R] >>", "<< /Back 4 0 R >>"});
    tk::Document target = tk::Document::create();
    tk::ObjectImporter importer(source, target);
    tk::Obj copy = importer.import(source.catalog().get("Thing"));
    // The copy is an object of the target, so the numbers compared below are target numbers. Equal
    // numbers mean one shared copy; two equal but separate copies would fail.
    ASSERT_TRUE(copy.isIndirect());
    EXPECT_EQ(copy.get("Next").num(), copy.get("Again").num());
    EXPECT_EQ(copy.get("List").at(1).num(), copy.get("Next").num());
    EXPECT_EQ(copy.get("Next").get("Back").num(), copy.num());
    // The argument is the number in the source, the result the number in the target.
    EXPECT_EQ(importer.copyOf(4), copy.num());
    // A later import shares what the first copied.
    EXPECT_EQ(importer.import(source.fetch(5).get("Back")).num(), copy.num());
}

TEST_F(ToolkitObjectImport, StreamsKeepTheirEncodedBytes)
{
    tk::Document source = tk::Document::create();
    // The 5000 equal bytes are stored with a Flate filter, so the encoded and the decoded data
    // differ and can be checked apart.
    tk::Obj stream = source.addCompressedStream(std::string(5000, 'x'));
    tk::Document target = tk::Document::create();
    tk::ObjectImporter importer(source, target);
    tk::Obj copy = importer.import(stream);
    EXPECT_TRUE(copy.get("Filter").isName("FlateDecode"));
    // The encoded bytes are carried over as they are, and /Filter must come along, or they could
    // not be decoded in the target.
    EXPECT_EQ(copy.rawStreamBytes(), stream.rawStreamBytes());
    EXPECT_EQ(copy.streamBytes(), std::string(5000, 'x'));
}

TEST_F(ToolkitObjectImport, LinksToPagesAreLeftOutUnlessMapped)
{
    tk::Document source = sourceWith({"<< /P 3 0 R /Root 1 0 R /Dest [3 0 R /Fit] /Keep 1 >>"});
    tk::Document target = tk::Document::create();
    // Counted before the import, so that a page or catalogue pulled in by a followed link would
    // show as extra objects.
    int before = target.objectCount();
    {
        tk::ObjectImporter importer(source, target);
        tk::Obj copy = importer.import(source.catalog().get("Thing"));
        EXPECT_FALSE(copy.has("P"));
        EXPECT_FALSE(copy.has("Root"));
        // A dictionary entry that leads to a page is dropped, while in an array the slot reads as
        // null.
        EXPECT_TRUE(copy.get("Dest").at(0).isNull());
        EXPECT_EQ(copy.get("Keep").asInt(), 1);
        EXPECT_EQ(target.objectCount(), before + 1) << "nothing but the dictionary was copied";
    }
    // A fresh importer has no record of the first import, so the dictionary is copied anew, this
    // time with the page mapping in force.
    tk::ObjectImporter mapped(source, target);
    tk::Obj page = target.addObject(target.newDict());
    // The mapping has to be made before the import, which then writes the given target page
    // wherever the source page is referred to.
    mapped.map(source.pageObject(1), page);
    tk::Obj copy = mapped.import(source.catalog().get("Thing"));
    EXPECT_EQ(copy.get("P").num(), page.num());
    EXPECT_EQ(copy.get("Dest").at(0).num(), page.num());
}

TEST_F(ToolkitObjectImport, DeeplyNestedDirectValuesAreCut)
{
    // Builds limit + 20 arrays, each inside the next, around the number 1. They are direct values,
    // so there are no object numbers by which the importer could stop.
    std::string nested = "1";
    for (int i = 0; i < tk::kImportDepthLimit + 20; ++i)
        nested = "[" + nested + "]";
    tk::Document source = sourceWith({"<< /Deep " + nested + " >>"});
    tk::Document target = tk::Document::create();
    tk::ObjectImporter importer(source, target);
    tk::Obj copy = importer.import(source.catalog().get("Thing"));
    int depth = 0;
    // Goes down through first elements until something other than an array turns up, counting the
    // levels that were copied.
    for (tk::Obj at = copy.get("Deep"); at.isArray(); at = at.at(0))
        ++depth;
    EXPECT_LE(depth, tk::kImportDepthLimit + 1);
    // The lower bound makes sure that the value was cut at depth and not dropped as a whole.
    EXPECT_GT(depth, 10);
}
