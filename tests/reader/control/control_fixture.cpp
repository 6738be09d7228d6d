#include "control_fixture.h"

#include "support/environment.h"
#include "support/test_root.h"

#include "platform/registry.h"

#include <algorithm>

// Fontconfig, which Qt's font database loads, keeps its configuration for
// the life of the process and never frees it; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace kestrova::test {

QApplication& ControlApplication()
{
    static int Argc = 1;
    static char Name[] = "reader_control_tests";
    static char* Argv[] = {Name, nullptr};
    static QApplication* App = new QApplication(Argc, Argv);
    return *App;
}

void UseControlMachine(const std::filesystem::path& EngineFolder)
{
    // One machine for the whole process: the control's shared units read it
    // once when they start.
    static TestRoot Root;
    static ScopedRuntimeFolder Runtime;
    if (!EngineFolder.empty()) {
        platform::RegKey Key;
        Key.Create(platform::RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", platform::RegAccess::AllAccess);
        Key.SetString("Path", EngineFolder.string());
    }
}

bool ScriptedDocument::Open(const QString& FileName)
{
    Path_ = FileName;
    Note("open " + FileName.toStdString());
    if (FileName.endsWith(QStringLiteral(".bad")))
        return false;
    if (!FileName.contains(QStringLiteral("locked")))
        return true;
    for (std::int32_t Attempt = 1; Attempt <= 3; ++Attempt) {
        QString Password;
        bool Cancel = false;
        if (!OnPasswordRequest)
            return false;
        OnPasswordRequest(*this, FileName, Password, Attempt, Cancel);
        if (Cancel || Password.isEmpty())
            return false;
        if (Password == QStringLiteral("secret"))
            return true;
    }
    return false;
}

void ScriptedDocument::GotoPage(std::int32_t Page)
{
    if (Page < 1 || Page > GetPageCount())
        return;
    Page_ = Page;
    Note("page " + std::to_string(Page));
}

void ScriptedDocument::SetZoomDoc(double Percent)
{
    Zoom_ = std::clamp(Percent, 25.0, 6400.0);
    Mode_ = kstv::ZoomFixed;
    if (OnZoomChanged)
        OnZoomChanged(*this, Zoom_);
}

void ScriptedDocument::Fit(std::uint8_t Mode, double Zoom)
{
    Mode_ = Mode;
    Zoom_ = Zoom;
    Note("fit " + std::to_string(Mode));
    if (OnZoomChanged)
        OnZoomChanged(*this, Zoom_);
}

kstv::TabDocumentFactory ScriptedDocuments(std::shared_ptr<std::vector<std::string>> Log)
{
    return [Log](const kstv::TabDocumentParts&) { return std::make_unique<ScriptedDocument>(Log); };
}

} // namespace kestrova::test
