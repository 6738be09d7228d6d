/*
 * Gives the control tests a process-wide application and machine, and doubles for two things the
 * control works with: a document and a mail program. The document reads its behaviour out of the
 * file name it was opened with, so Open has to come first for names such as "noselect" to take
 * effect. Its calls append lines to a log shared with the test, which compares them afterwards.
 * The mail program is a shell script written into a private folder; its arguments travel back
 * through a file there, and a named pipe can hold it open.
 */
#include "control_fixture.h"

#include "support/environment.h"
#include "support/test_root.h"

#include "platform/registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

// Fontconfig, which Qt's font database loads, keeps its configuration for
// the life of the process and never frees it; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace kestrova::test {

QApplication& ControlApplication()
{
    // QApplication keeps references to the argument count and array, so both are static and
    // outlive this call. The application itself is never deleted.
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
    // The static objects are made by the first call alone, but a later call with a folder still
    // writes "Path" again. An empty folder leaves the value untouched.
    if (!EngineFolder.empty()) {
        platform::RegKey Key;
        Key.Create(platform::RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", platform::RegAccess::AllAccess);
        Key.SetString("Path", EngineFolder.string());
    }
}

bool ScriptedDocument::Open(const QString& FileName)
{
    // Stored before any check, so FilePath and the later "free" line name the file even when
    // opening is refused.
    Path_ = FileName;
    Note("open " + FileName.toStdString());
    if (FileName.contains(QStringLiteral("thumbs")))
        Panel_ = kstv::PanelPages;
    if (FileName.endsWith(QStringLiteral(".bad")))
        return false;
    if (!FileName.contains(QStringLiteral("locked")))
        return true;
    for (std::int32_t Attempt = 1; Attempt <= 3; ++Attempt) {
        QString Password;
        bool Cancel = false;
        if (!OnPasswordRequest)
            return false;
        // The handler gets the attempt number, 1 to 3, and answers through Password and Cancel.
        // Cancelling or an empty password ends the loop at once; a wrong one leads to the next
        // prompt.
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
    // Stepping out from 25 asks for 0 and stays at 25; the handler hears the clamped value.
    Zoom_ = std::clamp(Percent, 25.0, 6400.0);
    Mode_ = kstv::ZoomFixed;
    if (OnZoomChanged)
        OnZoomChanged(*this, Zoom_);
}

void ScriptedDocument::ZoomStep(double Value)
{
    Note("zoom step " + std::to_string(static_cast<int>(Value)));
    SetZoomDoc(Value == -1 ? Zoom_ + 25 : Zoom_ - 25);
}

void ScriptedDocument::SetMouseTool(std::int32_t Tool)
{
    Note("tool " + std::to_string(Tool));
    // A refused tool leaves the current one in place, though the request is already logged.
    if (Tool >= 1 && Tool <= 3 && !(Tool == 1 && Path_.contains(QStringLiteral("noselect"))))
        Tool_ = Tool;
}

bool ScriptedDocument::RotatePage(const kstv::TRotateInfo& Info, QString& Refusal)
{
    Note("rotate " + std::to_string(Info.Direction) + " kind " + std::to_string(Info.RangeKind) + " pages " +
         std::to_string(Info.FirstPage) + ".." + std::to_string(Info.LastPage));
    // No page is turned: the result is the assembly right, and Refusal is emptied or set to "no
    // assembly" to match.
    return GetPermissionText(kstv::PermissionAssemble, Refusal);
}

bool ScriptedDocument::SaveAs(const QString& Path, bool Wait)
{
    Note("save " + Path.toStdString() + (Wait ? " waited" : ""));
    if (Path.contains(QStringLiteral("unwritable")))
        return false;
    if (!Path.isEmpty())
        Path_ = Path;
    return true;
}

void ScriptedDocument::Fit(std::uint8_t Mode, double Zoom)
{
    Mode_ = Mode;
    Zoom_ = Zoom;
    Note("fit " + std::to_string(Mode));
    if (OnZoomChanged)
        OnZoomChanged(*this, Zoom_);
}

MailProgram::MailProgram(int Status, bool Gated)
{
    const std::string Script = Folder_.file("xdg-email");
    const std::string Gate = Folder_.file("gate");
    if (Gated)
        ::mkfifo(Gate.c_str(), 0600);
    // The arguments are written before the script waits at the gate, so they can be read while a
    // gated program is still running.
    writeFile(Script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Folder_.file("argv") + "\"\n" +
                          (Gated ? "read line < \"" + Gate + "\"\n" : std::string()) + "exit " +
                          std::to_string(Status) + "\n");
    ::chmod(Script.c_str(), 0755);
    Environment_.Set("PATH", Folder_.path());
}

void MailProgram::Release()
{
    // Opening the gate waits for the program to be at it.
    std::ofstream(Folder_.file("gate")) << "go\n";
}

std::vector<std::string> MailProgram::Arguments() const
{
    std::vector<std::string> Lines;
    std::ifstream File(Folder_.file("argv"));
    for (std::string Line; std::getline(File, Line);)
        Lines.push_back(Line);
    return Lines;
}

kstv::TabDocumentFactory ScriptedDocuments(std::shared_ptr<std::vector<std::string>> Log)
{
    return [Log](const kstv::TabDocumentParts&) { return std::make_unique<ScriptedDocument>(Log); };
}

} // namespace kestrova::test
