// The engine's records that keep an exact byte layout are packed, so that
// their fields may lie at any address. GoogleTest's assertions take their
// arguments by reference, and a reference to a misaligned field is undefined:
// compare a copy of such a field instead,
//
//   EXPECT_EQ(fieldValue(date.utSign), '-');
#pragma once

namespace kestrova::test {

template <typename T>
constexpr T fieldValue(T value)
{
    return value;
}

} // namespace kestrova::test
