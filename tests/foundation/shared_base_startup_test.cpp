/*
 * Runs InitSharedBase against a TestRoot and checks the globals it fills, then alters the machine
 * and runs it again to show that the first values stay. The TestRoot must exist before the first
 * call, as the expected folders lie in it.
 */
#include "foundation/shared_base.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace foundation;

namespace {

TEST(SharedBaseStartup, SetsEveryFactOnce)
{
    kestrova::test::TestRoot Root;
    InitSharedBase();
    EXPECT_EQ(OsVersionCode, 12);
    EXPECT_STREQ(OsNames[OsVersionCode + 1], "Windows 7");
    EXPECT_FALSE(TerminalServer);
    EXPECT_FALSE(Wow64SystemFolderFound);
    EXPECT_EQ(SystemFolder, (Root.Root() / "windows" / "system32").string() + "/");
    EXPECT_EQ(NativeSystemFolder, "");
    EXPECT_FALSE(Wow64Process);
#if defined(__x86_64__)
    EXPECT_EQ(ProcessorArchitecture, 9u);
#endif
    EXPECT_EQ(TempFolder, Root.Temp().string() + "/");
    EXPECT_TRUE(HKLMWritable);
    EXPECT_NE(LogFileName.find("foundation_tests.log"), std::string::npos);

    // A second start-up changes nothing, even when the machine has.
    ASSERT_EQ(::chmod((Root.Root() / "registry" / "machine.db").c_str(), 0444), 0);
    // Were the setting read again, TempFolder would become the base folder.
    Root.Environment().Set("TMPDIR", Root.Base().string());
    InitSharedBase();
    EXPECT_TRUE(HKLMWritable);
    EXPECT_EQ(TempFolder, Root.Temp().string() + "/");
}

} // namespace
