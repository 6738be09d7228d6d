/*
 * Tests starting and ending the engine frame and reading the toolkit's version as a number.
 * Failures are provoked through setFaults, and a table gives the results that PdfInit and
 * PdfTerminate return under each set of faults. The parser of version texts is tested on its own,
 * without the frame.
 */
#include "core/base/engine_lock.h"
#include "core/base/frame.h"
#include "quorvel/handle.h"
#include "support/row_name.h"
#include "toolkit/context.h"
#include "toolkit/library_version.h"
#include "toolkit/security_handlers.h"

#include <gtest/gtest.h>

namespace tk = qv::toolkit;
namespace ft = qv::core::frame_testing;

namespace {

class EngineFrame : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The faults go first: with the termination fault still set, PdfTerminate would fail and
        // leave the toolkit initialised for the next test.
        ft::setFaults({});
        PdfTerminate();
    }
};

} // namespace

TEST_F(EngineFrame, InitialiseTerminateAndVersion)
{
    // Set to 2 beforehand, so that the 0 read below shows that PdfInit resets the level.
    qv::core::setEncryptionLevel(2);
    EXPECT_EQ(PdfInit(), PDF_INIT_DONE);
    EXPECT_TRUE(tk::initialised());
    EXPECT_TRUE(tk::securityHandlerRegistered("Standard"));
    EXPECT_EQ(qv::core::encryptionLevel(), 0);

    double version = -1;
    PdfGetVersion(&version);
    const tk::ToolkitVersion built = tk::toolkitVersion();
    // The minor number counts as hundredths: major 1 and minor 21 give 1.21.
    EXPECT_DOUBLE_EQ(version, built.major + built.minor / 100.0);
    PdfGetVersion(nullptr); // returns without writing anywhere

    EXPECT_EQ(PdfTerminate(), PDF_INIT_DONE);
    EXPECT_FALSE(tk::initialised());
    EXPECT_FALSE(tk::securityHandlerRegistered("Standard"));
    // The version needs no initialised toolkit.
    version = -1;
    PdfGetVersion(&version);
    EXPECT_GT(version, 1.0);
    // The frame can be brought up again after a termination.
    EXPECT_EQ(PdfInit(), PDF_INIT_DONE);
    EXPECT_EQ(PdfTerminate(), PDF_INIT_DONE);
}

namespace {

struct FrameFault {
    const char* name;
    ft::Faults faults;
    int init;
    bool initialisedAfterInit;
    int terminate;
};

// The third flag makes PdfTerminate return -1. Set together with the second, it also turns the
// result of the init from -3 into -6 and leaves the toolkit initialised after the failure.
const FrameFault kFrameFaults[] = {
    {"ToolkitCannotStart", {true, false, false, false}, -1, false, 1},
    {"RegistrationRefused", {false, true, false, false}, -3, false, 1},
    {"RegistrationAndCleanUpFail", {false, true, true, false}, -6, true, -1},
    {"TerminationFails", {false, false, true, false}, 1, true, -1},
};

class EngineFrameFault : public EngineFrame, public ::testing::WithParamInterface<FrameFault> {};

} // namespace

TEST_P(EngineFrameFault, FailureResultsThroughTheSeam)
{
    const FrameFault& c = GetParam();
    ft::setFaults(c.faults);
    EXPECT_EQ(PdfInit(), c.init);
    EXPECT_EQ(tk::initialised(), c.initialisedAfterInit);
    EXPECT_EQ(PdfTerminate(), c.terminate);
    ft::setFaults({});
    // With the faults cleared, a second call finishes what the first could not. It also succeeds
    // when nothing was started, as in the first row.
    EXPECT_EQ(PdfTerminate(), PDF_INIT_DONE);
    EXPECT_FALSE(tk::initialised());
}

INSTANTIATE_TEST_SUITE_P(Faults, EngineFrameFault, ::testing::ValuesIn(kFrameFaults), kestrova::test::RowName());

TEST_F(EngineFrame, VersionFailureStoresZero)
{
    ft::Faults f;
    f.version = true;
    ft::setFaults(f);
    // Starts at 42, so a 0 afterwards must have been written by the call.
    double version = 42;
    PdfGetVersion(&version);
    EXPECT_EQ(version, 0.0);
}

namespace {

struct VersionText {
    const char* name;
    const char* text;
    double value; // < 0: no number
};

// The patch part does not count. A text without a minor is accepted, but a minor with letters in
// it rejects the whole text instead of falling back to the major.
const VersionText kVersionTexts[] = {
    {"MajorMinorPatch", "1.21.1", 1.21},
    {"MajorMinor", "1.21", 1.21},
    {"MinorZero", "2.0.3", 2.0},
    {"MajorOnly", "1", 1.0},
    {"Empty", "", -1},
    {"NotANumber", "x.1", -1},
    {"LettersInTheMinor", "1.2x.1", -1},
};

class EngineFrameVersion : public ::testing::TestWithParam<VersionText> {};

} // namespace

TEST_P(EngineFrameVersion, NumberOfAVersionText)
{
    const VersionText& c = GetParam();
    auto v = qv::core::versionNumberFromText(c.text);
    if (c.value < 0) {
        EXPECT_FALSE(v);
    } else {
        ASSERT_TRUE(v);
        EXPECT_DOUBLE_EQ(*v, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, EngineFrameVersion, ::testing::ValuesIn(kVersionTexts), kestrova::test::RowName());
