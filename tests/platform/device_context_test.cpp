/*
 * Checks the raster device context, a description of a caller's pixel buffer by size, stride and
 * resolution, and the millisecond tick counter. The contexts point into buffers owned by each
 * test, and nothing is painted: the tests compare answers and row addresses. An unusable context
 * is expected to give zero or null from the queries tried here.
 */
#include "platform/device_context.h"
#include "platform/tick_count.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(DeviceContext, AnswersItsSizeAndResolution)
{
    std::vector<std::uint8_t> Pixels(4 * 10 * 5);
    // A row of 10 pixels at 4 bytes each gives the stride of 40. The two resolutions differ, so a
    // mix-up of the axes would show.
    RasterDeviceContext Dc = platform::MakeRasterDC(Pixels.data(), 10, 5, 40, 96, 120);
    EXPECT_EQ(platform::GetDeviceCaps(&Dc, platform::HORZRES), 10);
    EXPECT_EQ(platform::GetDeviceCaps(&Dc, platform::VERTRES), 5);
    EXPECT_EQ(platform::GetDeviceCaps(&Dc, platform::BITSPIXEL), 32);
    EXPECT_EQ(platform::GetDeviceCaps(&Dc, platform::PLANES), 1);
    EXPECT_EQ(platform::GetDeviceCaps(&Dc, platform::LOGPIXELSX), 96);
    EXPECT_EQ(platform::GetDeviceCaps(&Dc, platform::LOGPIXELSY), 120);
    // An index the context does not know answers 0 and is no error.
    EXPECT_EQ(platform::GetDeviceCaps(&Dc, 4242), 0);
}

TEST(DeviceContext, RowsFollowTheStrideInBothDirections)
{
    std::vector<std::uint8_t> Pixels(4 * 3 * 4);
    RasterDeviceContext TopDown = platform::MakeRasterDC(Pixels.data(), 3, 4, 12, 72, 72);
    EXPECT_EQ(platform::RowAddress(&TopDown, 0), Pixels.data());
    // Three rows of 12 bytes each lie before row 3, hence 36.
    EXPECT_EQ(platform::RowAddress(&TopDown, 3), Pixels.data() + 36);
    // Bottom-up: the top row is the last one in memory.
    RasterDeviceContext BottomUp = platform::MakeRasterDC(Pixels.data() + 36, 3, 4, -12, 72, 72);
    EXPECT_EQ(platform::RowAddress(&BottomUp, 0), Pixels.data() + 36);
    // With a negative stride the address falls as the row rises: 36 + 3 * -12 = 0, the start of
    // the buffer.
    EXPECT_EQ(platform::RowAddress(&BottomUp, 3), Pixels.data());
    // Valid rows run from 0 to 3, so the height itself is already outside.
    EXPECT_EQ(platform::RowAddress(&BottomUp, 4), nullptr);
    EXPECT_EQ(platform::RowAddress(&BottomUp, -1), nullptr);
}

TEST(DeviceContext, RefusesWhatCannotBePainted)
{
    std::uint8_t Pixels[64] = {};
    struct Case {
        const char* What;
        RasterDeviceContext Dc;
    };
    // Each row spoils one property of a context that would otherwise do. Two pixels need 2 * 4 = 8
    // bytes, so a stride of 7 in either direction makes neighbouring rows overlap.
    const Case Cases[] = {
        {"no pixels", {nullptr, 2, 2, 8, 96, 96}},
        {"zero width", {Pixels, 0, 2, 8, 96, 96}},
        {"negative height", {Pixels, 2, -2, 8, 96, 96}},
        {"rows overlap", {Pixels, 2, 2, 7, 96, 96}},
        {"rows overlap bottom-up", {Pixels + 8, 2, 2, -7, 96, 96}},
        {"no resolution", {Pixels, 2, 2, 8, 0, 96}},
        {"negative resolution", {Pixels, 2, 2, 8, 96, -1}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_FALSE(platform::IsUsableDC(&C.Dc));
        // Answers 0 even in the rows whose horizontal resolution is a valid 96, so the whole
        // context is checked before a single value is given out.
        EXPECT_EQ(platform::GetDeviceCaps(&C.Dc, platform::LOGPIXELSX), 0);
        EXPECT_EQ(platform::RowAddress(&C.Dc, 0), nullptr);
    }
    EXPECT_FALSE(platform::IsUsableDC(nullptr));
    EXPECT_EQ(platform::GetDeviceCaps(nullptr, platform::HORZRES), 0);
}

TEST(TickCount, CountsMillisecondsForward)
{
    const std::uint32_t Before = platform::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Unsigned subtraction gives the right distance even if the counter wraps past 2^32 between
    // the two readings.
    const std::uint32_t Elapsed = platform::GetTickCount() - Before;
    // The lower bound sits below the 30 ms of sleep to allow for a coarse clock, and the upper one
    // leaves room for a busy machine.
    EXPECT_GE(Elapsed, 25u);
    EXPECT_LT(Elapsed, 5000u);
}

} // namespace
