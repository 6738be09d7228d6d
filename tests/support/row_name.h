// The name of a table's case, for INSTANTIATE_TEST_SUITE_P: the `name` (or
// `Name`) of its row, written as one word: "a key of 40 bits" names the case
// AKeyOf40Bits, "RC4 40" RC4_40. The names must differ within a table.
//
//   const Parsing kParsings[] = {{"hex digits", "0x1F", 31}, {"nothing", "", 0}};
//   INSTANTIATE_TEST_SUITE_P(Texts, NumberParsing, ::testing::ValuesIn(kParsings), kestrova::test::RowName());
//
// RowNameBy(&Row::field) names a case by another text of its row that tells
// the rows apart (a locale, a file name).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrova::test {

// `words` as one word of [A-Za-z0-9_]: each word's first letter capitalised,
// "_" between two digits the words kept apart.
std::string caseName(std::string_view words);

template <class Row, class Text>
auto RowNameBy(Text Row::*field)
{
    return [field](const ::testing::TestParamInfo<Row>& info) { return caseName(info.param.*field); };
}

struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        if constexpr (requires { info.param.Name; })
            return caseName(info.param.Name);
        else
            return caseName(info.param.name);
    }
};

} // namespace kestrova::test
