/*
 * Runs two tables of default appearance strings through the parser: one checks which fonts the
 * "Tf" operators select, the other which fill colour results. Each table row becomes a test case
 * of its own, named through RowName. The checks compare whole vectors, so order and count matter
 * as much as the values, and the numbers must match exactly.
 */
#include "core/forms/default_appearance.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qv::core::DAFontSelection;
using qv::core::readDAFontSelections;

namespace {

struct DAFontCase {
    const char* name;
    const char* da;
    std::vector<std::string> names; // of the selecting "Tf"s
    std::vector<double> sizes;
    size_t tfCount;
};

// tfCount also counts a "Tf" that selects nothing. In "/A 1 2 Tf /B 5 Tf" the first operator has 1
// and 2 as its last two operands, no name among them, so it is reported with `selects` off: two
// entries, but only B with size 5 is compared.
const DAFontCase kDAFontCases[] = {
    {"Plain", "/Helv 12 Tf 0 g", {"Helv"}, {12}, 1},
    {"AnyWhiteSpaceSeparates", "/Helv\t12\nTf", {"Helv"}, {12}, 1},
    {"HexInANameIsDecoded", "/F#231 9 Tf", {"F#1"}, {9}, 1},
    {"AStringIsNoSelection", "(/X 1 Tf) Tj /Y 2 Tf", {"Y"}, {2}, 1},
    {"NorIsAComment", "% /X 1 Tf\n/Y 3 Tf", {"Y"}, {3}, 1},
    {"TheLastTwoOperandsCount", "/A /B 4 Tf", {"B"}, {4}, 1},
    {"ATfThatSelectsNothing", "/A 1 2 Tf /B 5 Tf", {"B"}, {5}, 2},
    {"AfterAColourWithoutABlank", "0 0 1 rg/Cour 7.5 Tf", {"Cour"}, {7.5}, 1},
};

class DefaultAppearanceFontSelections : public ::testing::TestWithParam<DAFontCase> {};

} // namespace

// The reader reads content syntax, not characters: what separates, quotes or
// comments a token is honoured.
TEST_P(DefaultAppearanceFontSelections, FollowTheContentSyntax)
{
    const DAFontCase& c = GetParam();
    const std::vector<DAFontSelection> selections = readDAFontSelections(c.da);
    EXPECT_EQ(selections.size(), c.tfCount);
    std::vector<std::string> names;
    std::vector<double> sizes;
    for (const DAFontSelection& s : selections) {
        if (!s.selects)
            continue;
        names.push_back(s.name);
        sizes.push_back(s.size);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(sizes, c.sizes);
}

INSTANTIATE_TEST_SUITE_P(Strings, DefaultAppearanceFontSelections, ::testing::ValuesIn(kDAFontCases),
                         kestrova::test::RowName());

namespace {

struct DAColourCase {
    const char* name;
    const char* da;
    std::vector<double> colour;
};

// The length of `colour` tells the operator: one value for "g", three for "rg", four for "k". An
// empty vector means no fill colour; "0 0 rg" gives that too, not a partial colour.
const DAColourCase kDAColourCases[] = {
    {"Grey", "/ZaDb 0 Tf 0 g", {0}},
    {"Rgb", "/Helv 12 Tf 0 0 1 rg", {0, 0, 1}},
    {"CmykBeforeTheFont", "0.1 0.2 0.3 0.4 k /Helv 9 Tf", {0.1, 0.2, 0.3, 0.4}},
    {"TheLastOfTwo", "0.5 g 1 0 0 rg", {1, 0, 0}},
    {"StrokeColoursOnly", "1 0 0 RG 0.5 G /Helv 9 Tf", {}},
    {"InsideAString", "(1 0 0 rg) Tj", {}},
    {"TooFewOperands", "0 0 rg", {}},
    {"Empty", "", {}},
};

class DefaultAppearanceFillColour : public ::testing::TestWithParam<DAColourCase> {};

} // namespace

// The fill colour is the last "g", "rg" or "k" with its count of operands;
// stroke colours and strings do not set it.
TEST_P(DefaultAppearanceFillColour, IsTheLastOneSet)
{
    EXPECT_EQ(qv::core::readDAFillColour(GetParam().da), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Strings, DefaultAppearanceFillColour, ::testing::ValuesIn(kDAColourCases),
                         kestrova::test::RowName());
