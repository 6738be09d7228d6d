// kstv-view FILE.pdf...: a window with the reader control, each file in a tab.
#include "reader/host/viewer_window.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

// Answers a help option before QApplication exists, so that it works without a display. Without a
// control the program ends with 1; files that fail to open are only reported, and the window stays
// up.
int main(int argc, char* argv[])
{
    for (int K = 1; K < argc; ++K)
        if (std::strcmp(argv[K], "--help") == 0 || std::strcmp(argv[K], "-h") == 0) {
            std::printf("Usage: kstv-view [FILE.pdf]...\nOpens each PDF file in a tab of the reader.\n");
            return 0;
        }
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kstv-view"));
    // Read back from Qt, which has taken out the options it handles itself; the first entry is the
    // program.
    QStringList Files = QApplication::arguments();
    Files.removeFirst();

    kstv::host::ViewerWindow Window;
    std::string Failure;
    if (!Window.CreateControl(Failure, kstv::host::ControlLibraryBesideProgram())) {
        std::fprintf(stderr, "kstv-view: %s\n", Failure.c_str());
        return 1;
    }
    Window.show();
    QStringList NotOpened;
    if (!Window.OpenFiles(Files, &NotOpened))
        std::fprintf(stderr, "kstv-view: the reader control could not load its engine\n");
    for (const QString& File : NotOpened)
        std::fprintf(stderr, "kstv-view: %s cannot be opened\n", qUtf8Printable(File));
    return Application.exec();
}
