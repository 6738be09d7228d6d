#include "core/forms/default_appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qv::core::DAFontSelection;
using qv::core::readDAFontSelections;

// The reader reads content syntax, not characters: what separates, quotes or
// comments a token is honoured.
TEST(DefaultAppearanceReader, FontSelectionsFollowTheContentSyntax)
{
    const struct {
        const char* da;
        std::vector<std::string> names; // of the selecting "Tf"s
        std::vector<double> sizes;
        size_t tfCount;
    } cases[] = {
        {"/Helv 12 Tf 0 g", {"Helv"}, {12}, 1},
        {"/Helv\t12\nTf", {"Helv"}, {12}, 1},    // any white space separates
        {"/F#231 9 Tf", {"F#1"}, {9}, 1},        // #xx in a name is decoded
        {"(/X 1 Tf) Tj /Y 2 Tf", {"Y"}, {2}, 1}, // a string is no selection
        {"% /X 1 Tf\n/Y 3 Tf", {"Y"}, {3}, 1},   // nor is a comment
        {"/A /B 4 Tf", {"B"}, {4}, 1},           // the last two operands count
        {"/A 1 2 Tf /B 5 Tf", {"B"}, {5}, 2},    // a Tf that selects nothing
        {"0 0 1 rg/Cour 7.5 Tf", {"Cour"}, {7.5}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.da);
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
}

// The fill colour is the last "g", "rg" or "k" with its count of operands;
// stroke colours and strings do not set it.
TEST(DefaultAppearanceReader, FillColourIsTheLastOneSet)
{
    const struct {
        const char* da;
        std::vector<double> colour;
    } cases[] = {
        {"/ZaDb 0 Tf 0 g", {0}},
        {"/Helv 12 Tf 0 0 1 rg", {0, 0, 1}},
        {"0.1 0.2 0.3 0.4 k /Helv 9 Tf", {0.1, 0.2, 0.3, 0.4}},
        {"0.5 g 1 0 0 rg", {1, 0, 0}},
        {"1 0 0 RG 0.5 G /Helv 9 Tf", {}},
        {"(1 0 0 rg) Tj", {}},
        {"0 0 rg", {}}, // too few operands
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::core::readDAFillColour(c.da), c.colour) << c.da;
}
