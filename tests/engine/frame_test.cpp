#include "core/base/engine_lock.h"
#include "core/base/frame.h"
#include "quorvel/handle.h"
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
        ft::setFaults({});
        PdfTerminate();
    }
};

} // namespace

TEST_F(EngineFrame, InitialiseTerminateAndVersion)
{
    qv::core::setEncryptionLevel(2);
    EXPECT_EQ(PdfInit(), PDF_INIT_DONE);
    EXPECT_TRUE(tk::initialised());
    EXPECT_TRUE(tk::securityHandlerRegistered("Standard"));
    EXPECT_EQ(qv::core::encryptionLevel(), 0);

    double version = -1;
    PdfGetVersion(&version);
    const tk::ToolkitVersion built = tk::toolkitVersion();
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

TEST_F(EngineFrame, FailureResultsThroughTheSeam)
{
    struct Case {
        const char* what;
        ft::Faults faults;
        int init;
        bool initialisedAfterInit;
        int terminate;
    } cases[] = {
        {"toolkit cannot start", {true, false, false, false}, -1, false, 1},
        {"registration refused", {false, true, false, false}, -3, false, 1},
        {"registration and clean-up fail", {false, true, true, false}, -6, true, -1},
        {"termination fails", {false, false, true, false}, 1, true, -1},
    };
    for (const auto& c : cases) {
        ft::setFaults(c.faults);
        EXPECT_EQ(PdfInit(), c.init) << c.what;
        EXPECT_EQ(tk::initialised(), c.initialisedAfterInit) << c.what;
        EXPECT_EQ(PdfTerminate(), c.terminate) << c.what;
        ft::setFaults({});
        EXPECT_EQ(PdfTerminate(), PDF_INIT_DONE) << c.what;
        EXPECT_FALSE(tk::initialised()) << c.what;
    }
}

TEST_F(EngineFrame, VersionFailureStoresZero)
{
    ft::Faults f;
    f.version = true;
    ft::setFaults(f);
    double version = 42;
    PdfGetVersion(&version);
    EXPECT_EQ(version, 0.0);
}

TEST(EngineFrameVersion, VersionTextTable)
{
    struct Case {
        const char* text;
        double value; // < 0: no number
    } cases[] = {
        {"1.21.1", 1.21}, {"1.21", 1.21}, {"2.0.3", 2.0}, {"1", 1.0}, {"", -1}, {"x.1", -1}, {"1.2x.1", -1},
    };
    for (const auto& c : cases) {
        auto v = qv::core::versionNumberFromText(c.text);
        if (c.value < 0) {
            EXPECT_FALSE(v) << c.text;
        } else {
            ASSERT_TRUE(v) << c.text;
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
}
