/*
 * Checks the helpers that add or remove a closing separator, expand short folder names and measure
 * wide strings. The path rows go through both the narrow and the UTF-16 forms, which must agree.
 * The expansion test changes the working directory of the process, because its relative names are
 * folders only below its own test root, and changes it back at the end.
 */
#include "foundation/path_helpers.h"

#include "support/test_root.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace foundation;

namespace {

namespace {

struct TrailingSeparator {
    const char* Name;
    const char* Path;
    const char* Added;
    const char* Removed;
};

// Both results start from Path, not from one another. "/tmp//" gains nothing, as it already ends
// in a separator, and loses just one, which leaves "/tmp/".
const TrailingSeparator kTrailingSeparators[] = {
    {"Empty", "", "", ""},
    {"ARootStaysARoot", "/", "/", "/"}, // a root stays a root
    {"AFolder", "/tmp", "/tmp/", "/tmp"},
    {"AFolderWithItsSeparator", "/tmp/", "/tmp/", "/tmp"},
    {"TwoSeparators", "/tmp//", "/tmp//", "/tmp/"},
    {"ARelativePath", "relative", "relative/", "relative"},
};

class PathHelpersSeparator : public ::testing::TestWithParam<TrailingSeparator> {};

} // namespace

TEST_P(PathHelpersSeparator, AddedAndRemovedAtTheEnd)
{
    const TrailingSeparator& C = GetParam();
    EXPECT_EQ(AddBackslash(C.Path), C.Added) << C.Path;
    EXPECT_EQ(RemoveBackslash(C.Path), C.Removed) << C.Path;
    // Widening byte by byte is right for ASCII alone, so new rows must stay within it.
    std::u16string Wide(C.Path, C.Path + std::char_traits<char>::length(C.Path));
    std::u16string Added(C.Added, C.Added + std::char_traits<char>::length(C.Added));
    std::u16string Removed(C.Removed, C.Removed + std::char_traits<char>::length(C.Removed));
    EXPECT_EQ(AddBackslashW(Wide), Added) << C.Path;
    EXPECT_EQ(RemoveBackslashW(Wide), Removed) << C.Path;
}

INSTANTIATE_TEST_SUITE_P(Paths, PathHelpersSeparator, ::testing::ValuesIn(kTrailingSeparators),
                         kestrova::test::RowName());

TEST(PathHelpers, ExpandLongPath)
{
    kestrova::test::TestRoot Root;
    std::filesystem::create_directories(Root.Base() / "ab");
    std::filesystem::create_directories(Root.Base() / "abcd");
    std::filesystem::path Before = std::filesystem::current_path();
    ASSERT_EQ(::chdir(Root.Base().c_str()), 0);

    struct Case {
        std::string Path;
        std::string Expanded;
    };
    // The folder "abcd" does exist, so it comes back unchanged because of its length and not
    // because it is missing.
    const Case Cases[] = {
        {"/", "/"},
        {"ab", "ab/"}, // a short folder name gains its separator, as a drive does
        {"ab/", "ab/"},
        {"abcd", "abcd"}, // four characters or more come back as they are
        {"zz", "zz"},     // not a folder
        {"", ""},
        {(Root.Base() / "missing" / "file.pdf").string(), (Root.Base() / "missing" / "file.pdf").string()},
        {(Root.Base() / "abcd").string() + "/", (Root.Base() / "abcd").string() + "/"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(ExpandLongPath(std::string_view(C.Path)), C.Expanded) << C.Path;
        // The temporary UTF-16 string lives until the end of the full expression, so the view into
        // it stays valid during the call.
        EXPECT_EQ(ExpandLongPath(std::u16string_view(std::u16string(C.Path.begin(), C.Path.end()))),
                  std::u16string(C.Expanded.begin(), C.Expanded.end()))
            << C.Path;
    }
    // Later tests in this process would otherwise start in the test folder.
    ASSERT_EQ(::chdir(Before.c_str()), 0);
}

TEST(PathHelpers, WideStrEndAndLength)
{
    const char16_t* Text = u"Größe";
    // Counts UTF-16 units, not bytes: the same word takes seven bytes in UTF-8.
    EXPECT_EQ(WideStrLength(Text), 5u);
    EXPECT_EQ(WideStrEnd(Text), Text + 5);
    EXPECT_EQ(*WideStrEnd(Text), u'\0');
    EXPECT_EQ(WideStrLength(u""), 0u);
}

} // namespace
