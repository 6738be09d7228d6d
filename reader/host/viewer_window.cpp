/*
 * Hosts the reader control in a main window and drives it through COM. CreateControl has to
 * succeed before OpenFiles, which then calls the control by member name. Control_ and Widget_ are
 * two interfaces of the same object and are released together. Closing the window releases them,
 * so OpenFiles answers false from then on.
 */
#include "reader/host/viewer_window.h"

#include "reader/control/kstv_type_info.h"

#include "platform/com/creation.h"
#include "platform/com_registration.h"

#include <QCloseEvent>
#include <QFileInfo>

#include <filesystem>

namespace kstv::host {

using namespace platform::com;

std::string ControlLibraryBesideProgram()
{
    std::error_code Error;
    const auto Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
    // An empty result makes CreateControl skip the self-registration.
    return Error ? std::string() : (Exe.parent_path() / "libkstv.so").string();
}

ViewerWindow::ViewerWindow(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("kstvViewWindow"));
    setWindowTitle(QStringLiteral("Kestrova PDF Reader"));
    resize(1024, 768);
}

ViewerWindow::~ViewerWindow() { ReleaseControl(); }

bool ViewerWindow::CreateControl(std::string& Failure, const std::string& Library)
{
    HRESULT Result = CoCreateInstance(CLSID_KSTVReader, Control_);
    if (Result == REGDB_E_CLASSNOTREG || Result == CO_E_DLLNOTFOUND || Result == CO_E_ERRORINDLL) {
        // Not registered in this root (or registered to a file that is
        // gone): the control library registers itself.
        if (!Library.empty() && std::filesystem::exists(Library) &&
            platform::CallRegistrationEntry(Library, true) == platform::RegistrationOutcome::Done)
            Result = CoCreateInstance(CLSID_KSTVReader, Control_);
    }
    if (FAILED(Result) || !Control_) {
        Failure = "the reader control could not be created (" + FormatGuid(CLSID_KSTVReader) + ")";
        return false;
    }
    if (FAILED(Control_.As(Widget_)) || FAILED(Widget_->SetParentWidget(this))) {
        Failure = "the reader control cannot be embedded";
        // Control_ is already set here; dropping it keeps OpenFiles from using a control that is
        // not embedded.
        ReleaseControl();
        return false;
    }
    setCentralWidget(Widget_->Widget());
    return true;
}

bool ViewerWindow::OpenFiles(const QStringList& Files, QStringList* NotOpened)
{
    if (!Control_)
        return false;
    for (const QString& File : Files) {
        const std::u16string Path = QFileInfo(File).absoluteFilePath().toStdU16String();
        std::vector<Variant> Name = {Variant::Bstr(Path)};
        if (InvokeByName(*Control_, u"LoadFile", DISPATCH_METHOD, Name, nullptr) == E_UNEXPECTED)
            return false;
        // A file that opened is the active tab's.
        Variant Active;
        // Other failures of LoadFile are not looked at; instead a file counts as opened if Src now
        // gives the same absolute path. With a null NotOpened no such check is made.
        if (NotOpened &&
            (FAILED(InvokeByName(*Control_, u"Src", DISPATCH_PROPERTYGET, {}, &Active)) || Active.Text != Path))
            NotOpened->push_back(File);
    }
    return true;
}

QWidget* ViewerWindow::ControlWidget() const { return Widget_ ? Widget_->Widget() : nullptr; }

void ViewerWindow::closeEvent(QCloseEvent* Event)
{
    // The control goes with the window: its documents close and their
    // threads stop before the program ends.
    ReleaseControl();
    Event->accept();
}

void ViewerWindow::ReleaseControl()
{
    // QMainWindow owns its central widget and would delete it, so it is detached before the
    // references go. The destructor comes here again after closeEvent and then finds Widget_
    // empty.
    if (Widget_ && Widget_->Widget())
        Widget_->SetParentWidget(nullptr);
    Widget_.Reset();
    Control_.Reset();
}

} // namespace kstv::host
