/*
 * Checks the engine binding against real shared libraries, which leave their life events as words
 * in a log file. The fixture chooses that log through the environment before any load; a test then
 * loads and unloads, reads the words back and compares their order, together with the load count
 * and whether the library is still mapped. Other tests put a function in an export's place, let a
 * forked child exit with the engine bound, or compare what each wrapper passed on with an expected
 * text. Loads must be balanced by unloads, since the binding is shared by the whole process.
 */
#include "reader/document/engine_binding.h"

#include "quorvel/export_names.h"

#include "support/test_root.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>

namespace {

using namespace kstv;

// The fake engine's life events, in order, as one text ("init terminate unloaded").
class EngineBindingTest : public ::testing::Test {
protected:
    // Both variables have to be settled before a test's first load. Unsetting the init result
    // keeps a value set by one test from failing the loads of the next.
    void SetUp() override
    {
        Log_ = Root_.Temp() / "engine.log";
        Root_.Environment().Set("FAKE_ENGINE_LOG", Log_.string());
        Root_.Environment().Unset("FAKE_ENGINE_INIT_RESULT");
    }
    void TearDown() override
    {
        // Loads are counted, so a test that stops at a failed ASSERT may leave more than one open.
        // A single unload would then carry a bound engine into the next test.
        while (EngineBound())
            UnloadEngineLibrary();
    }
    // Joins the words of the log with single spaces, whatever whitespace parts them in the file. A
    // log that does not exist gives an empty text, so "nothing happened" needs no special case.
    std::string Events() const
    {
        std::ifstream File(Log_);
        std::string Word, Text;
        while (File >> Word)
            Text += (Text.empty() ? "" : " ") + Word;
        return Text;
    }
    static bool Resident(const char* Path)
    {
        // RTLD_NOLOAD gives a handle only if the library is already mapped, but that handle still
        // adds a reference. Without the dlclose the check itself would keep the engine resident.
        void* Handle = ::dlopen(Path, RTLD_NOW | RTLD_NOLOAD);
        if (Handle)
            ::dlclose(Handle);
        return Handle != nullptr;
    }

    kestrova::test::TestRoot Root_;
    std::filesystem::path Log_;
};

TEST_F(EngineBindingTest, LoadsAreCountedAndTheLastUnloadTerminatesAndFrees)
{
    ASSERT_TRUE(LoadEngineLibrary(FAKE_ENGINE_PATH));
    EXPECT_EQ(EngineLoadCount(), 1);
    // A second control: only the count rises.
    ASSERT_TRUE(LoadEngineLibrary(FAKE_ENGINE_PATH));
    EXPECT_EQ(EngineLoadCount(), 2);
    // Still one "init": the second load must not initialise the engine again.
    EXPECT_EQ(Events(), "init");

    UnloadEngineLibrary();
    EXPECT_TRUE(EngineBound());
    EXPECT_EQ(EngineLoadCount(), 1);
    EXPECT_EQ(Events(), "init");
    // One of the two loads is still open, so the library has to stay mapped.
    EXPECT_TRUE(Resident(FAKE_ENGINE_PATH));

    UnloadEngineLibrary();
    EXPECT_FALSE(EngineBound());
    EXPECT_EQ(EngineLoadCount(), 0);
    // Terminating has to come before unloading, because the code it runs lies in the library.
    EXPECT_EQ(Events(), "init terminate unloaded");
    EXPECT_FALSE(Resident(FAKE_ENGINE_PATH));

    // An unload without a load changes nothing.
    UnloadEngineLibrary();
    EXPECT_EQ(EngineLoadCount(), 0);
    EXPECT_EQ(Events(), "init terminate unloaded");
}

TEST_F(EngineBindingTest, AnEngineLackingAnyExportIsRefusedAndFreed)
{
    for (const char* Path : {FAKE_ENGINE_WITHOUT_FIRST_PATH, FAKE_ENGINE_WITHOUT_LAST_PATH}) {
        // Each round starts with an empty log. Otherwise the second would read "unloaded unloaded"
        // and fail.
        std::filesystem::remove(Log_);
        EXPECT_FALSE(LoadEngineLibrary(Path)) << Path;
        EXPECT_FALSE(EngineBound());
        EXPECT_EQ(EngineLoadCount(), 0);
        EXPECT_EQ(Events(), "unloaded") << "PdfInit is never called on an incomplete engine";
        EXPECT_FALSE(Resident(Path));
    }
    // The next load starts again from the file.
    std::filesystem::remove(Log_);
    ASSERT_TRUE(LoadEngineLibrary(FAKE_ENGINE_PATH));
    EXPECT_EQ(Events(), "init");
}

TEST_F(EngineBindingTest, AFailedInitialisationFreesTheEngineWithoutTerminatingIt)
{
    // 0 and 2 stand beside the negative codes on purpose: a check for "not negative" would accept
    // both. Only a check for the exact success value refuses the whole list.
    for (const char* Result : {"-1", "-3", "-6", "0", "2"}) {
        std::filesystem::remove(Log_);
        Root_.Environment().Set("FAKE_ENGINE_INIT_RESULT", Result);
        EXPECT_FALSE(LoadEngineLibrary(FAKE_ENGINE_PATH)) << Result;
        EXPECT_FALSE(EngineBound());
        EXPECT_EQ(EngineLoadCount(), 0);
        // There is no "terminate" here: an engine that did not initialise is freed without being
        // shut down.
        EXPECT_EQ(Events(), "init unloaded") << Result;
    }
}

TEST_F(EngineBindingTest, OnlyAFullPathToALoadableFileIsLoaded)
{
    // A bare name would send dlopen through its search path, and a "./" name depends on the
    // working directory. Both must be refused, even though the file name is that of a real
    // library; the last path is absolute but names no file.
    const std::string Relative = std::filesystem::path(FAKE_ENGINE_PATH).filename().string();
    for (const std::string& Path :
         {std::string(), Relative, "./" + Relative, std::string("/nonexistent/libquorvel.so")}) {
        EXPECT_FALSE(LoadEngineLibrary(Path)) << Path;
        EXPECT_FALSE(EngineBound());
    }
    // A library that had been mapped and dropped again would have left "unloaded", so the empty
    // text shows that none got that far.
    EXPECT_EQ(Events(), "");
}

TEST_F(EngineBindingTest, ClearedEntryPointsAreNotCalledOnUnload)
{
    ASSERT_TRUE(LoadEngineLibrary(FAKE_ENGINE_PATH));
    // Clearing forgets the entry points but not the library. The unload below therefore still
    // frees it, yet has no terminate function left to call.
    ClearEnginePointers();
    UnloadEngineLibrary();
    EXPECT_FALSE(EngineBound());
    EXPECT_EQ(Events(), "init unloaded");
}

// Returns 7 plus TrackChanges for the text "typed" and -1 for any other text or null. The result
// thus proves that both the text and the flag arrived.
std::int32_t TypedOnlyTextSetter(PdfDocHandle*, PdfFieldNode*, const char* Value, std::int32_t TrackChanges) noexcept
{
    return Value && std::string(Value) == "typed" ? 7 + TrackChanges : -1;
}

TEST_F(EngineBindingTest, AStandInTakesTheExportsPlaceWithoutAnEngine)
{
    ASSERT_TRUE(SetEngineEntryPoint("PdfSetTextField", reinterpret_cast<void*>(&TypedOnlyTextSetter)));
    // 7 + 1 = 8; a lost flag would give 7 and a lost text -1.
    EXPECT_EQ(CallPdfSetTextField(nullptr, nullptr, "typed", 1), 8);
    EXPECT_FALSE(SetEngineEntryPoint("PdfNoSuchExport", reinterpret_cast<void*>(&TypedOnlyTextSetter)));
    ClearEnginePointers();
    EXPECT_FALSE(EngineBound());
}

TEST_F(EngineBindingTest, AProcessEndingWithTheEngineBoundTerminatesItOnceWhileItIsWhole)
{
    // Output still buffered at the fork would be copied into the child and written a second time
    // when the child exits.
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    ASSERT_NE(Child, -1);
    if (Child == 0) {
        // Two controls still open as the host ends.
        const bool Loaded = LoadEngineLibrary(FAKE_ENGINE_PATH) && LoadEngineLibrary(FAKE_ENGINE_PATH);
        // std::exit runs the static destructors and atexit handlers, which is the moment under
        // test; _exit would skip them. It also keeps the child from returning into the test
        // runner. Code 3 tells a failed load from a clean end.
        std::exit(Loaded ? 0 : 3);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    // A crash during shutdown ends the child by a signal, so this is checked before the exit code,
    // which has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(Status)) << "the child ended by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    // One "terminate" although two loads were open: the end of the process does not replay the
    // count. The child has been waited for, so its log is complete.
    EXPECT_EQ(Events(), "init terminate unloaded");
}

// Each wrapper passes its arguments to its export in order, unchanged.
TEST_F(EngineBindingTest, WrappersPassEveryArgumentInOrder)
{
    ASSERT_TRUE(LoadEngineLibrary(FAKE_ENGINE_PATH));
    // Finds the very copy the binding loaded, so FakeEngineLastCall reports the calls made through
    // the wrappers. The extra reference is given back at the end of the test; otherwise the engine
    // would stay mapped after TearDown.
    void* Fake = ::dlopen(FAKE_ENGINE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(Fake, nullptr);
    auto* LastCall = reinterpret_cast<const char* (*)()>(::dlsym(Fake, "FakeEngineLastCall"));
    ASSERT_NE(LastCall, nullptr);

    PdfDocHandle Handle{};
    PowerDoc Doc{};
    PdfDocHandle* H = &Handle;
    // Pointers are compared as the text "%p" gives, so the platform's own spelling of null is used
    // as well.
    const auto P = [](const void* Pointer) {
        char Text[32];
        std::snprintf(Text, sizeof Text, "%p", Pointer);
        return std::string(Text);
    };
    const std::string HP = P(H), DP = P(&Doc);
    const char16_t* Path = u"/tmp/a.pdf";
    const char16_t* Password = u"secret";
    std::uint8_t Bytes[4] = {};
    std::int32_t Ints[4] = {};
    std::uint32_t Permissions = 0;
    PowerDocBookmark* Root = nullptr;
    PdfBmpBuffer* Context = nullptr;
    PowerDocAnnot* Annot = nullptr;
    PowerDocAnnot* Popup = nullptr;
    PowerDocAnnotDetail Detail{};
    const char* On = "On";
    PowerDocPageInfo Infos[3] = {};
    // These two only need to be recognisable addresses, so they borrow those of local arrays. The
    // test never reads through them.
    auto* Dc = reinterpret_cast<RasterDeviceContext*>(&Bytes);
    auto* Node = reinterpret_cast<PdfFieldNode*>(&Ints);

    // Expected is the start of the text the engine must report for the call, Result the value the
    // wrapper must return. Wrappers without a result are put in a lambda that returns 0.
    struct Case {
        std::function<std::int32_t()> Call;
        std::string Expected;
        std::int32_t Result;
    };
    // The expected texts are built here, before any call, while the lambdas read the locals when
    // they run. A call that changed Context, for example, would leave a later expected text out of
    // date. Flags are reported in decimal: 0x1F as 31, 0xE5 as 229.
    const Case Cases[] = {
        {[&] { return CallPowerDocCreate(&Doc, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, Bytes, 12); },
         "PowerDocCreate(" + DP + ",1,2,3,4,5,6,7,8,9,10," + P(Bytes) + ",12)", 1},
        {[&] {
             CallPowerDocFree(&Doc);
             return 0;
         },
         "PowerDocFree(" + DP + ")", 0},
        {[&] { return CallPowerDocClearPages(&Doc); }, "PowerDocClearPages(" + DP + ")", 2},
        {[&] { return CallPdfDocInit(H, Path, 7, Password, 9); },
         "PdfDocInit(" + HP + "," + P(Path) + ",7," + P(Password) + ",9)", -3},
        {[&] { return CallPdfDocFree(H); }, "PdfDocFree(" + HP + ")", -2},
        {[&] { return CallPdfDocSaveToFile(H, Path, 0x1F); }, "PdfDocSaveToFile(" + HP + "," + P(Path) + ",31)", 1},
        {[&] { return CallPdfDocGetPageCount(H); }, "PdfDocGetPageCount(" + HP + ")", 42},
        {[&] { return CallPdf2PowerDocExtractBookmarks(H, &Root); },
         "Pdf2PowerDocExtractBookmarks(" + HP + "," + P(&Root) + ")", -3},
        {[&] { return CallPdf2PowerDocFreeBookmarks(&Root); }, "Pdf2PowerDocFreeBookmarks(" + P(&Root) + ")", -2},
        {[&] { return CallPdf2PowerDocPageRange(H, &Doc, 2, 5, 96, 72, Bytes, Ints, Ints + 1, 11, 12, 1, 0); },
         "Pdf2PowerDocPageRange(" + HP + "," + DP + ",2,5,96,72," + P(Bytes) + "," + P(Ints) + "," + P(Ints + 1) +
             ",11,12,1,0)",
         -11},
        {[&] { return CallPdf2PowerDocPageRangeInfo(H, 1, 3, 96, 72, Infos); },
         "Pdf2PowerDocPageRangeInfo(" + HP + ",1,3,96,72," + P(Infos) + ")", 3},
        {[&] { return CallPdf2PowerDocExtractDocProperties(H, &Doc); },
         "Pdf2PowerDocExtractDocProperties(" + HP + "," + DP + ")", -7},
        {[&] { return CallPdf2PowerDocExtractDocPref(H, &Doc); }, "Pdf2PowerDocExtractDocPref(" + HP + "," + DP + ")",
         -8},
        {[&] {
             // The rectangle is one argument but is reported as its four members, 10,20,30,40.
             return CallPdf2HDC(H, Dc, EngineRect{10, 20, 30, 40}, 1, 4, 4, 1, 3, 0, 1, 0);
         },
         "Pdf2HDC(" + HP + "," + P(Dc) + ",10,20,30,40,1,4,4,1,3,0,1,0)", -12},
        {[&] { return CallPdfToBmpBufferInit(&Bytes, 3, &Context, 1, 1, 0, 1, 1, 2.2); },
         "PdfToBmpBufferInit(" + P(&Bytes) + ",3," + P(&Context) + ",1,1,0,1,1,2.2)", 0},
        {[&] {
             CallPdfToBmpBufferFree(&Context);
             return 0;
         },
         "PdfToBmpBufferFree(" + P(&Context) + ")", 0},
        {[&] {
             return CallPdfToBmpBufferOldStyle(Context, Bytes, 600, 800, 256, 128, -1024, 1.5, 2.5, 270, 1.25, 1, Ints);
         },
         "PdfToBmpBufferOldStyle(" + P(Context) + "," + P(Bytes) + ",600,800,256,128,-1024,1.5,2.5,270,1.25,1," +
             P(Ints) + ")",
         -4},
        {[&] { return CallPdf2PowerDocGetPermissions(H, &Permissions, Ints, Ints + 1, Ints + 2); },
         "Pdf2PowerDocGetPermissions(" + HP + "," + P(&Permissions) + "," + P(Ints) + "," + P(Ints + 1) + "," +
             P(Ints + 2) + ")",
         -3},
        {[&] { return CallPdfGetFirstField(H) == nullptr ? 0 : 1; }, "PdfGetFirstField(" + HP + ")", 0},
        {[&] { return CallPdfSetButtonField(H, Node, 4, On, 1); },
         "PdfSetButtonField(" + HP + "," + P(Node) + ",4," + P(On) + ",1)", 1},
        {[&] { return CallPdfSetChoiceField(H, Node, 2, Ints, nullptr, 1); },
         "PdfSetChoiceField(" + HP + "," + P(Node) + ",2," + P(Ints) + "," + P(nullptr) + ",1)", 0},
        {[&] { return CallPdfSetTextField(H, Node, nullptr, 0); },
         "PdfSetTextField(" + HP + "," + P(Node) + "," + P(nullptr) + ",0)", -2},
        {[&] { return CallPdfGetAnnotMarkupDefaultFlags(9); }, "PdfGetAnnotMarkupDefaultFlags(9)", 0x3f},
        {[&] { return CallPdfAddMarkupAnnot(H, &Doc, &Detail, 6, &Annot, &Popup); },
         "PdfAddMarkupAnnot(" + HP + "," + DP + "," + P(&Detail) + ",6," + P(&Annot) + "," + P(&Popup) + ")", -9},
        {[&] { return CallPdfModifyMarkupAnnot(H, nullptr, 17, &Detail, 6, &Annot, &Popup); },
         "PdfModifyMarkupAnnot(" + HP + "," + P(nullptr) + ",17," + P(&Detail) + ",6," + P(&Annot) + "," + P(&Popup) +
             ")",
         -5},
        {[&] {
             CallPdfFreeMarkupAnnotPointers(&Annot, &Popup);
             return 0;
         },
         "PdfFreeMarkupAnnotPointers(" + P(&Annot) + "," + P(&Popup) + ")", 0},
        {[&] { return CallPdfDeleteAnnot(H, &Doc, 5, 17); }, "PdfDeleteAnnot(" + HP + "," + DP + ",5,17)", 0},
        {[&] { return CallPdfDocMovePage(H, 3, 1); }, "PdfDocMovePage(" + HP + ",3,1)", -2},
        {[&] { return CallPdfDocDeletePages(H, 2, 4); }, "PdfDocDeletePages(" + HP + ",2,4)", -1},
        {[&] { return CallPdfDocExtractPages(H, Path, 2, 3, 0, 0xE5); },
         "PdfDocExtractPages(" + HP + "," + P(Path) + ",2,3,0,229)", 1},
        {[&] {
             CallPdfRotatePage(H, 2, 270);
             return 0;
         },
         "PdfRotatePage(" + HP + ",2,270)", 0},
    };
    for (const Case& C : Cases) {
        // The call has to come first, as it is what LastCall reports below.
        EXPECT_EQ(C.Call(), C.Result) << C.Expected;
        // Only the first Expected.size() characters are compared, so further text after them is
        // allowed, while a shorter or different report fails.
        EXPECT_EQ(std::string(LastCall()).substr(0, C.Expected.size()), C.Expected);
    }
    ::dlclose(Fake);
}

TEST(EngineExportListTest, TheListNamesEachExportOnce)
{
    std::set<std::string> Names;
    std::size_t Count = 0;
// QV_EXPORT_NAMES applies this macro to each name of the list. Count rises every time, but the set
// keeps equal names once.
#define COUNT_EXPORT(Name)                                                                                             \
    ++Count;                                                                                                           \
    Names.insert(#Name);
    QV_EXPORT_NAMES(COUNT_EXPORT)
#undef COUNT_EXPORT
    EXPECT_EQ(Count, 81u);
    // With one name listed twice among the 81, the set would hold 80 and this would fail. Adding
    // or removing an export means changing the number above.
    EXPECT_EQ(Names.size(), Count);
}

} // namespace
