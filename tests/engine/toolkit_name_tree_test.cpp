// Name trees: ordered inserts into leaves and trees with kids, walks in the
// tree's order, and trees that loop.
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/name_tree.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::RawPdf;

namespace {

class ToolkitNameTree : public kestrova::test::ToolkitTest {};

std::vector<std::string> keysOf(const tk::Obj& root)
{
    std::vector<std::string> keys;
    for (const tk::NameTreeEntry& e : tk::nameTreeEntries(root))
        keys.push_back(e.key);
    return keys;
}

// A document whose catalogue's /Tree entry is the first of `bodies`; they
// are objects 3, 4, ...
tk::Document docWithTree(const std::vector<std::string>& bodies)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    int first = 0;
    for (const std::string& body : bodies) {
        int num = pdf.add(body);
        if (!first)
            first = num;
    }
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " /Tree " + RawPdf::ref(first) + " >>");
    return tk::Document::openMemory(pdf.bytes(catalog));
}

} // namespace

TEST_F(ToolkitNameTree, InsertsKeepKeyOrderAndReplaceEqualKeys)
{
    tk::Document doc = tk::Document::create();
    tk::Obj root = doc.addObject(doc.newDict());
    for (const char* key : {"m", "b", "z", "a", "b", "mm", ""})
        tk::nameTreeInsert(root, tk::Obj::string(key), tk::Obj::integer(key[0]));
    EXPECT_EQ(keysOf(root), (std::vector<std::string>{"", "a", "b", "m", "mm", "z"}));
    EXPECT_EQ(root.get("Names").size(), 12);
}

namespace {

struct InsertedKey {
    const char* name;
    const char* key;
    int kid;         // the kid that takes it
    const char* low; // that kid's limits afterwards
    const char* high;
};

const InsertedKey kInsertedKeys[] = {
    {"BelowEveryKey", "a", 0, "a", "f"},      // below every key: the first kid, its lower limit drops
    {"InsideTheFirstKid", "d", 0, "c", "f"},  // inside the first kid's range
    {"BetweenTheKids", "g", 1, "g", "x"},     // between the kids: the kid above
    {"InsideTheSecondKid", "r", 1, "k", "x"}, // inside the second
    {"AboveEveryKey", "zz", 1, "k", "zz"},    // above every key: the last kid, its upper limit grows
};

class ToolkitNameTreeInsert : public ToolkitNameTree, public ::testing::WithParamInterface<InsertedKey> {};

} // namespace

TEST_P(ToolkitNameTreeInsert, GoesIntoTheKidThatCoversTheKey)
{
    const InsertedKey& c = GetParam();
    tk::Document doc = docWithTree({"<< /Kids [4 0 R 5 0 R] >>", "<< /Limits [(c) (f)] /Names [(c) 1 (f) 2] >>",
                                    "<< /Limits [(k) (x)] /Names [(k) 3 (x) 4] >>"});
    tk::Obj root = doc.catalog().get("Tree");
    tk::nameTreeInsert(root, tk::Obj::string(c.key), tk::Obj::integer(9));
    tk::Obj kid = root.get("Kids").at(c.kid);
    EXPECT_EQ(kid.get("Names").size(), 6) << c.key;
    EXPECT_EQ(kid.get("Limits").at(0).asBytes(), c.low) << c.key;
    EXPECT_EQ(kid.get("Limits").at(1).asBytes(), c.high) << c.key;
    std::vector<std::string> keys = keysOf(root);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << c.key;
    EXPECT_EQ(keys.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Keys, ToolkitNameTreeInsert, ::testing::ValuesIn(kInsertedKeys), kestrova::test::RowName());

TEST_F(ToolkitNameTree, LoopsAndDepthEndTheWalk)
{
    // A kid that lists itself and the root again.
    tk::Document doc = docWithTree({"<< /Kids [4 0 R 5 0 R] >>", "<< /Names [(a) 1] >>", "<< /Kids [5 0 R 3 0 R] >>"});
    tk::Obj root = doc.catalog().get("Tree");
    EXPECT_EQ(keysOf(root), (std::vector<std::string>{"a"}));

    tk::Document looping = docWithTree({"<< /Kids [4 0 R] >>", "<< /Kids [3 0 R] >>"});
    EXPECT_TRUE(keysOf(looping.catalog().get("Tree")).empty());
    EXPECT_THROW(tk::nameTreeInsert(looping.catalog().get("Tree"), tk::Obj::string("k"), tk::Obj::integer(1)),
                 tk::ToolkitError);

    // A chain deeper than the limit is walked down to the limit only.
    std::vector<std::string> chain;
    for (int i = 0; i < tk::kNameTreeDepthLimit + 10; ++i)
        chain.push_back("<< /Kids [" + std::to_string(i + 4) + " 0 R] >>");
    chain.push_back("<< /Names [(deep) 1] >>");
    tk::Document deep = docWithTree(chain);
    EXPECT_TRUE(keysOf(deep.catalog().get("Tree")).empty());
}
