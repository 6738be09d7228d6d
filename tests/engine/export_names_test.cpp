// Loads the built engine library the way its callers do and resolves every
// export by name.
#include "quorvel/export_names.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

#define QV_LIST_ENTRY(name) #name,
const char* const exportNames[] = {QV_EXPORT_NAMES(QV_LIST_ENTRY)};
#undef QV_LIST_ENTRY

class EngineLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = dlopen(QUORVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (lib)
            dlclose(lib);
    }
    void* lib = nullptr;
};

} // namespace

TEST(EngineExportNames, ListHasNoDuplicates)
{
    std::set<std::string> seen;
    for (const char* name : exportNames)
        EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_FALSE(seen.empty());
}

TEST_F(EngineLibrary, EveryExportResolvesByName)
{
    std::string missing;
    for (const char* name : exportNames) {
        if (!dlsym(lib, name))
            missing += std::string(" ") + name;
    }
    EXPECT_TRUE(missing.empty()) << "listed but not exported:" << missing;
}

// Only the listed names leave the library: everything else, MuPDF and the
// standard library's template instantiations included, stays hidden.
TEST(EngineExportNames, LibraryExportsNothingElse)
{
    std::set<std::string> listed;
    for (const char* name : exportNames)
        listed.insert(name);
    std::string command = "nm -D --defined-only '";
    command.append(QUORVEL_LIBRARY).append("' 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    std::string extra;
    int functions = 0;
    while (fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[400] = {0};
        if (sscanf(line, "%*s %c %399s", &type, name) != 2)
            continue;
        if (type == 'T')
            ++functions;
        if (!listed.count(name))
            extra += std::string(" ") + type + ":" + name;
    }
    ASSERT_EQ(pclose(pipe), 0) << "nm failed";
    EXPECT_GT(functions, 0);
    EXPECT_TRUE(extra.empty()) << "exported but not in the list:" << extra;
}

// The libraries that only some work of the engine uses are not loaded with
// it: libxml2 (and ICU with it) is loaded by the OCR bridge when it first
// builds a document, fonts are found without fontconfig, and no reader of
// other formats than PDF brings in harfbuzz (and glib).
TEST(EngineExportNames, LibraryNeedsNoLibraryThatOnlySomeOfItsWorkUses)
{
    const std::string command = std::string("objdump -p '") + QUORVEL_LIBRARY + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    std::vector<std::string> needed;
    while (fgets(line, sizeof line, pipe)) {
        char name[400] = {0};
        if (sscanf(line, " NEEDED %399s", name) == 1)
            needed.emplace_back(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << "objdump failed";
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed)
        for (const char* unwanted : {"libxml2", "libicu", "libfontconfig", "libharfbuzz", "libglib"})
            EXPECT_NE(library.rfind(unwanted, 0), 0u) << library;
}

TEST_F(EngineLibrary, FrameWorksThroughTheLoadedLibrary)
{
    using InitFn = int32_t (*)();
    using VersionFn = void (*)(double*);
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "PdfInit"));
    auto terminate = reinterpret_cast<InitFn>(dlsym(lib, "PdfTerminate"));
    auto version = reinterpret_cast<VersionFn>(dlsym(lib, "PdfGetVersion"));
    ASSERT_TRUE(init && terminate && version);
    EXPECT_EQ(init(), 1);
    double v = 0;
    version(&v);
    EXPECT_GT(v, 1.0);
    version(nullptr);
    EXPECT_EQ(terminate(), 1);
}
