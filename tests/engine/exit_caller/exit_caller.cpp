// A program that uses the engine while it exits, as a host does that keeps
// its document in a static object or closes it from an atexit handler: the
// handler and the object's destructor run after the program's thread-local
// and later static objects were destroyed.
//
//   engine_exit_caller DOCUMENT FOLDER
//
// Opens DOCUMENT and returns from main. At exit an atexit handler counts the
// open document's pages, fails a save into a missing folder, saves into
// FOLDER and closes the document; then a static object's destructor opens
// the saved copy, counts it, closes it and terminates the engine. Each step
// prints one line; the exit code is 0 unless the program could not start.
#include "core/base/export_guard.h"
#include "quorvel/handle.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string folder;
PdfDocHandle held{};

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end()); // the test passes ASCII paths
}

void say(const char* step, int result)
{
    std::printf("%s %d [%s]\n", step, result, qv::core::lastFailure());
    std::fflush(stdout);
}

// Constructed before main, so destroyed after everything else.
struct Session {
    ~Session()
    {
        PdfDocHandle h{};
        say("reopen", PdfDocInit(&h, wide(folder + "/saved.pdf").c_str(), 0, nullptr, 1));
        say("reopened-pages", PdfDocGetPageCount(&h));
        say("reopened-free", PdfDocFree(&h));
        say("terminate", PdfTerminate());
    }
} session;

void closeAtExit()
{
    say("pages", PdfDocGetPageCount(&held));
    say("save-missing-folder", PdfDocSaveToFile(&held, wide(folder + "/missing/saved.pdf").c_str(), PDF_SAVE_FULL));
    say("save", PdfDocSaveToFile(&held, wide(folder + "/saved.pdf").c_str(), PDF_SAVE_FULL));
    say("free", PdfDocFree(&held));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    folder = argv[2];
    // Registered before the engine makes any static object of its own.
    std::atexit(closeAtExit);
    if (PdfInit() != PDF_INIT_DONE)
        return 3;
    // A failure whose description is too long for a string's own buffer.
    PdfDocHandle missing{};
    say("open-missing", PdfDocInit(&missing, wide(folder + "/no such file.pdf").c_str(), 0, nullptr, 1));
    PdfDocFree(&missing);
    say("open", PdfDocInit(&held, wide(argv[1]).c_str(), 0, nullptr, 1));
    return 0;
}
