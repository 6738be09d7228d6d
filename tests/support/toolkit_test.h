// Fixtures for tests that run the PDF toolkit or the engine's frame.
//
//   class ContentReading : public kestrova::test::ToolkitTest {};  // the toolkit, for the whole suite
//   class Exports : public kestrova::test::EngineTest {};          // PdfInit and PdfTerminate around each test
//
// ToolkitTest initialises the toolkit before each test (a no-op once it runs)
// and terminates it after the suite, so documents a fixture holds as members
// are gone before the toolkit is. A fixture that overrides SetUp calls
// ToolkitTest::SetUp (or EngineTest::SetUp) first.
#pragma once

#include "quorvel/handle.h"
#include "toolkit/context.h"

#include <gtest/gtest.h>

namespace kestrova::test {

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qv::toolkit::initialise()); }
    static void TearDownTestSuite() { qv::toolkit::terminate(); }
};

// PdfInit also resets what the engine keeps for the process (the security
// level), so it runs for every test.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PdfInit(), PDF_INIT_DONE); }
    void TearDown() override { PdfTerminate(); }
};

} // namespace kestrova::test
