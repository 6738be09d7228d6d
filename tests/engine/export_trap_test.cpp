// The exports' trap: results of failing steps and the description of the
// last failure that the trap keeps per thread.
#include "core/base/export_guard.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/handle.h"
#include "support/fixture_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "test_paths.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <new>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kestrova::test::TempFolder;
using kestrova::test::u16Path;
using qv::core::lastFailure;

namespace {

class ExportTrap : public kestrova::test::EngineTest {
protected:
    TempFolder dir;
};

TEST(ExportTrapHelpers, AStepEndsTheExportWithItsOwnResult)
{
    // failWith: the step's result and reason.
    EXPECT_EQ(qv::core::guarded<int32_t>(-2,
                                         [] {
                                             qv::core::failWith(-7, "no pages");
                                             return 1;
                                         }),
              -7);
    EXPECT_STREQ(lastFailure(), "no pages");

    // failingWith: any failure of the step gives its result and keeps the
    // exception's text; a step that succeeds passes its value through.
    EXPECT_EQ(qv::core::guarded<int32_t>(
                  -2, [] { return qv::core::failingWith(-5, []() -> int { throw std::runtime_error("bad key"); }); }),
              -5);
    EXPECT_STREQ(lastFailure(), "bad key");
    EXPECT_EQ(qv::core::guarded<int32_t>(-2, [] { return qv::core::failingWith(-5, [] { return 3; }); }), 3);
    EXPECT_STREQ(lastFailure(), "");

    // Any other failure gives the trap's own result; a pointer result has no codes.
    EXPECT_EQ(qv::core::guarded<int32_t>(-2, []() -> int { throw 42; }), -2);
    EXPECT_STREQ(lastFailure(), "an exception of unknown type");
    EXPECT_EQ(qv::core::guarded<int*>(nullptr, []() -> int* { qv::core::failWith(-1, "none"); }), nullptr);
}

TEST(ExportTrapHelpers, AToleratedFailureInsideAnExportIsStillDescribed)
{
    // The outermost trap clears the description; a nested one that catches a
    // failure the export tolerates records it, and the export still succeeds.
    EXPECT_EQ(qv::core::guarded<int32_t>(-1,
                                         [] {
                                             bool ok = qv::core::guarded(
                                                 false, []() -> bool { throw std::runtime_error("tile failed"); });
                                             return ok ? 2 : 1;
                                         }),
              1);
    EXPECT_STREQ(lastFailure(), "tile failed");
    EXPECT_EQ(qv::core::guarded<int32_t>(-1, [] { return 1; }), 1);
    EXPECT_STREQ(lastFailure(), "");
}

TEST(ExportTrapHelpers, SurvivingStepsTolerateTheToolkitOnlyAndOtherFailuresReachTheTrap)
{
    // tolerate and valueOr survive the toolkit's failure; running out of
    // memory and faults of the engine end the export with its failure result.
    struct Case {
        const char* what;
        void (*raise)();
        int32_t result; // of an export whose trap answers -9
        const char* description;
    };
    const Case cases[] = {
        {"toolkit", [] { throw qv::toolkit::ToolkitError(qv::toolkit::ErrorKind::Syntax, "bad object"); }, 1, ""},
        {"memory", [] { throw std::bad_alloc(); }, -9, "std::bad_alloc"},
        {"toolkit's memory", [] { throw qv::toolkit::ToolkitError(qv::toolkit::ErrorKind::Memory, "out of memory"); },
         -9, "out of memory"},

        {"fault", [] { throw std::logic_error("broken invariant"); }, -9, "broken invariant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qv::core::guarded<int32_t>(-9,
                                             [&] {
                                                 EXPECT_FALSE(qv::core::tolerate(c.raise));
                                                 return 1;
                                             }),
                  c.result);
        EXPECT_STREQ(lastFailure(), c.description);
        EXPECT_EQ(qv::core::guarded<int32_t>(-9,
                                             [&] {
                                                 return qv::core::valueOr(1, [&]() -> int32_t {
                                                     c.raise();
                                                     return 2;
                                                 });
                                             }),
                  c.result);
    }

    // A boundary that must let nothing through describes what it swallowed.
    EXPECT_EQ(qv::core::guarded<int32_t>(-9,
                                         [] {
                                             try {
                                                 throw std::runtime_error("module raised");
                                             } catch (...) {
                                                 qv::core::noteCaughtFailure();
                                             }
                                             return 1;
                                         }),
              1);
    EXPECT_STREQ(lastFailure(), "module raised");
}

TEST_F(ExportTrap, AFailingExportDescribesItsFailureAndASuccessClearsIt)
{
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, nullptr, 0, nullptr, 1), PDF_OPEN_DONE);

    struct Case {
        const char* name;
        int32_t (*call)(PdfDocHandle*, const std::u16string&);
        int32_t result;
    } cases[] = {
        {"save into a missing folder",
         [](PdfDocHandle* h, const std::u16string& missing) {
             return PdfDocSaveToFile(h, missing.c_str(), PDF_SAVE_FULL);
         },
         -3},
        {"count a missing file",
         [](PdfDocHandle*, const std::u16string& missing) { return PdfGetPageCountFromFile(missing.c_str()); }, -2},
        {"count through a null handle",
         [](PdfDocHandle*, const std::u16string&) { return PdfDocGetPageCount(nullptr); }, -1},
        {"free an empty handle",
         [](PdfDocHandle*, const std::u16string&) {
             PdfDocHandle empty{};
             return PdfDocFree(&empty);
         },
         -2},
    };
    const std::u16string missing = u16Path(dir.file("no/such/folder/out.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(&h, missing), c.result);
        EXPECT_STRNE(lastFailure(), "");
        // A successful export leaves no description behind.
        EXPECT_EQ(PdfDocGetPageCount(&h), 0);
        EXPECT_STREQ(lastFailure(), "");
    }
    EXPECT_EQ(PdfDocGetPageCount(nullptr), PDF_DOC_NULL_HANDLE);
    EXPECT_STREQ(lastFailure(), "null handle");
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    EXPECT_STREQ(lastFailure(), "");
}

// MuPDF running out of memory inside a step that survives the toolkit's
// failures: the allocation fails in MuPDF's allocator, and the export ends
// with its failure result, described.
TEST_F(ExportTrap, MuPdfRunningOutOfMemoryPassesSurvivingStepsToTheTrap)
{
    const auto allocate = [] {
        qv::toolkit::ExhaustedMemory exhausted;
        qv::toolkit::Obj::string("bytes");
        return exhausted.reached();
    };
    EXPECT_EQ(qv::core::guarded<int32_t>(-9,
                                         [&] {
                                             qv::core::tolerate(allocate);
                                             return 1;
                                         }),
              -9);
    EXPECT_STRNE(lastFailure(), "");
    EXPECT_EQ(qv::core::guarded<int32_t>(-9, [&] { return qv::core::valueOr(true, allocate) ? 2 : 1; }), -9);
    EXPECT_STRNE(lastFailure(), "");
    // With memory to spare the same step succeeds.
    EXPECT_EQ(qv::core::guarded<int32_t>(
                  -9, [] { return qv::core::tolerate([] { qv::toolkit::Obj::string("bytes"); }) ? 1 : 2; }),
              1);
}

// MuPDF reads a reference whose object it could not load for want of memory
// as null, and reports nothing: the export still ends with its failure
// result, since an allocation was refused while it ran.
TEST_F(ExportTrap, AnAllocationMuPdfPassesOverStillFailsTheExport)
{
    const std::string path = dir.file("pages.pdf");
    kestrova::test::writeFile(path, kestrova::test::numberedPagesPdf(2));
    const qv::toolkit::Document doc = qv::toolkit::Document::openFile(u16Path(path), qv::toolkit::Reading::asNeeded);
    // A reference whose object is not read yet.
    const qv::toolkit::Obj contents = doc.pageObject(1).get("Contents");
    bool stream = true;
    EXPECT_EQ(qv::core::guarded<int32_t>(-9,
                                         [&] {
                                             qv::toolkit::ExhaustedMemory exhausted;
                                             stream = contents.isStream();
                                             return 1;
                                         }),
              -9);
    EXPECT_FALSE(stream); // what MuPDF made of it
    EXPECT_STRNE(lastFailure(), "");
    EXPECT_EQ(qv::core::guarded<int32_t>(-9, [&] { return contents.isStream() ? 1 : 2; }), 1);
}

TEST_F(ExportTrap, EachThreadKeepsItsOwnDescription)
{
    EXPECT_EQ(PdfDocGetPageCount(nullptr), PDF_DOC_NULL_HANDLE);
    std::string other = "unset";
    std::thread([&] {
        other = lastFailure();
        EXPECT_EQ(PdfGetPageCountFromFile(u16Path(dir.file("missing.pdf")).c_str()), PDF_DOC_NO_DOCUMENT);
    }).join();
    EXPECT_EQ(other, "");
    EXPECT_STREQ(lastFailure(), "null handle");
}

// A host that closes its document from an atexit handler and keeps a
// session in a static object uses the engine after the process's exit has
// destroyed the thread's thread-local objects and the engine's later static
// objects: every export still works there and describes its failures, and the
// sanitizers find nothing (the program runs under them in their pass).
TEST_F(ExportTrap, ExportsWorkWhileTheProcessExits)
{
    std::string document = dir.file("three.pdf");
    kestrova::test::writeFile(document, kestrova::test::numberedPagesPdf(3));
    std::string command;
    for (const std::string& word : {std::string(ENGINE_EXIT_CALLER), document, dir.path()})
        command.append("'").append(word).append("' ");
    command += "2>&1";
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, n);
    int status = pclose(pipe.release());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    // Each line: the step, its result and the description of its failure.
    std::istringstream lines(output);
    std::string line;
    std::vector<std::string> steps;
    std::map<std::string, std::pair<int, bool>> results; // result, described
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string step;
        int result = 0;
        if (!(words >> step >> result))
            continue;
        steps.push_back(step);
        results[step] = {result, line.find("[]") == std::string::npos};
    }
    const std::vector<std::string> order{"open-missing",  "open",     "pages",  "save-missing-folder",
                                         "save",          "free",     "reopen", "reopened-pages",
                                         "reopened-free", "terminate"};
    ASSERT_EQ(steps, order) << output;
    const std::map<std::string, std::pair<int, bool>> expected{
        {"open-missing", {-2, true}},  {"open", {1, false}},
        {"pages", {3, false}},         {"save-missing-folder", {-3, true}},
        {"save", {1, false}},          {"free", {1, false}},
        {"reopen", {1, false}},        {"reopened-pages", {3, false}},
        {"reopened-free", {1, false}}, {"terminate", {1, false}},
    };
    EXPECT_EQ(results, expected) << output;
}

} // namespace
