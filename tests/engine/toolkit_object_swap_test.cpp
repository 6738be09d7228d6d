// Swapping two objects: references to each reach the other's value, and a
// stream takes its data along, also through a save.
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/object_swap.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = qv::toolkit;
using kestrova::test::RawPdf;

namespace {

class ToolkitObjectSwap : public kestrova::test::ToolkitTest {};

// Objects: 3 a stream "first", 4 a stream "second" (Flate-compressed), 5 a
// dictionary, 6 a number; the catalogue's /Refs lists 3 4 5 6 in order.
tk::Document swapFixture()
{
    // A new document already holds the catalogue and the page tree, so the first object added gets
    // number 3.
    tk::Document doc = tk::Document::create();
    tk::Obj one = doc.newDict();
    one.put("Name", tk::Obj::name("one"));
    tk::Obj first = doc.addStream("first data", one);
    tk::Obj two = doc.newDict();
    two.put("Name", tk::Obj::name("two"));
    // The second stream differs from the first in name, length and filter, so a swap that moved
    // the dictionary without the data, or the data without the dictionary, would be noticed.
    tk::Obj second = doc.addCompressedStream(std::string(300, 's'), two);
    tk::Obj plain = doc.newDict();
    plain.put("Name", tk::Obj::name("plain"));
    tk::Obj dict = doc.addObject(plain);
    tk::Obj number = doc.addObject(tk::Obj::integer(42));
    tk::Obj refs = doc.newArray();
    for (const tk::Obj& r : {first, second, dict, number})
        refs.push(r);
    // The array holds references, and the tests read through it: its numbers stay put while the
    // objects behind them change.
    doc.catalog().put("Refs", refs);
    return doc;
}

} // namespace

TEST_F(ToolkitObjectSwap, ReferencesReachTheOtherObjectWithItsData)
{
    tk::Document doc = swapFixture();
    tk::Obj refs = doc.catalog().get("Refs");
    // The numbers are taken before the swap; they name the two places, not the values in them.
    int first = refs.at(0).num(), second = refs.at(1).num();
    tk::swapObjects(doc, first, second);
    auto check = [&](const tk::Document& d, const char* when) {
        tk::Obj r = d.catalog().get("Refs");
        // Entry 0 still refers to the first number, and that number now yields the second stream
        // with its name, filter and data.
        EXPECT_TRUE(r.at(0).get("Name").isName("two")) << when;
        EXPECT_TRUE(r.at(0).get("Filter").isName("FlateDecode")) << when;
        EXPECT_EQ(r.at(0).streamBytes(), std::string(300, 's')) << when;
        EXPECT_TRUE(r.at(1).get("Name").isName("one")) << when;
        EXPECT_FALSE(r.at(1).has("Filter")) << when;
        EXPECT_EQ(r.at(1).streamBytes(), "first data") << when;
    };
    check(doc, "in memory");
    // Saving and reading again shows that the swapped data is what gets written, not just what the
    // open document answers.
    check(tk::Document::openMemory(tk::saveToMemory(doc, 0)), "saved");
}

TEST_F(ToolkitObjectSwap, DictionariesTradePlacesAndStreamsOnlyWithStreams)
{
    tk::Document doc = swapFixture();
    tk::Obj refs = doc.catalog().get("Refs");
    int stream = refs.at(0).num(), dict = refs.at(2).num(), number = refs.at(3).num();
    // Objects that are not streams may differ in kind: the dictionary and the number 42 change
    // places.
    tk::swapObjects(doc, dict, number);
    // Swapping an object with itself is allowed and changes nothing, as the stream's data shows
    // below.
    tk::swapObjects(doc, stream, stream);
    tk::Document saved = tk::Document::openMemory(tk::saveToMemory(doc, 0));
    for (const tk::Document* each : {&doc, &saved}) {
        tk::Obj r = each->catalog().get("Refs");
        EXPECT_EQ(r.at(2).asInt(), 42);
        EXPECT_TRUE(r.at(3).get("Name").isName("plain"));
        EXPECT_EQ(r.at(0).streamBytes(), "first data");
    }
    // A stream and a dictionary cannot be swapped; the call throws before either object is
    // touched.
    EXPECT_THROW(tk::swapObjects(doc, stream, dict), tk::ToolkitError);
    EXPECT_TRUE(doc.catalog().get("Refs").at(0).isStream()) << "a refused swap changes nothing";
    // Both numbers must name existing objects: 9999 is beyond the last one, and 0 is never a
    // usable object number in a PDF.
    EXPECT_THROW(tk::swapObjects(doc, 3, 9999), tk::ToolkitError);
    EXPECT_THROW(tk::swapObjects(doc, 0, 3), tk::ToolkitError);
}

TEST_F(ToolkitObjectSwap, AMovedObjectTakesTheOtherNumberAndFreesItsOwn)
{
    tk::Document doc = tk::Document::create();
    tk::Obj older = doc.addStream("older");
    tk::Obj newer = doc.addCompressedStream("newer");
    // The catalogue refers to the older stream's number and is not edited again, so it can reach
    // the new data only because that data takes over the number.
    doc.catalog().put("Layer", older);
    // The source number comes first, the number to take over second.
    tk::moveObject(doc, newer.num(), older.num());
    EXPECT_EQ(doc.catalog().get("Layer").streamBytes(), "newer");
    tk::Document reread = tk::Document::openMemory(tk::saveToMemory(doc, 0));
    EXPECT_EQ(reread.catalog().get("Layer").streamBytes(), "newer");
    EXPECT_TRUE(reread.fetch(newer.num()).isNull()) << "the moved object's old number is free";
    // The page tree is a plain dictionary, so it cannot be moved onto a number that holds a
    // stream.
    EXPECT_THROW(tk::moveObject(doc, doc.catalog().get("Pages").num(), older.num()), tk::ToolkitError);
}
