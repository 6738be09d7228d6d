// kstv-view FILE.pdf...: a window with the reader control, each file in a tab.
#include "reader/host/viewer_window.h"

#include "platform/start_marks.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    platform::MarkStart("main");
    QApplication Application(argc, argv);
    platform::MarkStart("application");
    QApplication::setApplicationName(QStringLiteral("kstv-view"));
    QStringList Files = QApplication::arguments();
    Files.removeFirst();

    kstv::host::ViewerWindow Window;
    std::string Failure;
    if (!Window.CreateControl(Failure, kstv::host::ControlLibraryBesideProgram())) {
        std::fprintf(stderr, "kstv-view: %s\n", Failure.c_str());
        return 1;
    }
    platform::MarkStart("control created");
    Window.show();
    platform::MarkStart("window shown");
    if (!Window.OpenFiles(Files))
        std::fprintf(stderr, "kstv-view: the reader control could not load its engine\n");
    platform::MarkStart("files opened");
    return Application.exec();
}
