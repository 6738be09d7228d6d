// The name of a table's case, for INSTANTIATE_TEST_SUITE_P: the `name` (or
// `Name`) of its row, which must be unique in the table and of [A-Za-z0-9_].
//
//   const Parsing kParsings[] = {{"Hex", "0x1F", 31}, {"Empty", "", 0}};
//   INSTANTIATE_TEST_SUITE_P(Rows, NumberParsing, ::testing::ValuesIn(kParsings), kestrova::test::RowName());
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kestrova::test {

struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        if constexpr (requires { info.param.Name; })
            return info.param.Name;
        else
            return info.param.name;
    }
};

} // namespace kestrova::test
