// What the reader control's tests share: one private machine for the test
// process (system root, runtime folder, the product key's install folder
// pointing at the fake engine when asked), the QApplication, and a scripted
// document that stands in for a tab's viewed document.
#pragma once

#include "reader/document/document_file.h"
#include "reader/document/rotate_info.h"
#include "reader/ui/tab_document.h"

#include "support/environment.h"
#include "support/temp_folder.h"

#include <QApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

QApplication& ControlApplication();
// Makes the process's machine once; with an engine folder the product key's
// "Path" names it (the control loads the engine from there).
void UseControlMachine(const std::filesystem::path& EngineFolder);

// A tab document that follows a script by file name: a name ending in
// ".bad" does not open; a name holding "locked" asks for a password until it
// gets "secret" (at most three prompts); "noselect", "noassemble" and
// "nofill" take those rights away; saves to a name holding "unwritable"
// fail. Every call lands in the log.
class ScriptedDocument : public kstv::TabDocument {
public:
    explicit ScriptedDocument(std::shared_ptr<std::vector<std::string>> Log) : Log_(std::move(Log)) {}
    ~ScriptedDocument() override { Note("free " + Path_.toStdString()); }

    bool Open(const QString& FileName) override;
    void Show() override
    {
        Shown_ = true;
        Note("show " + Path_.toStdString());
    }
    void Hide() override
    {
        Shown_ = false;
        Note("hide " + Path_.toStdString());
    }
    bool IsShown() const override { return Shown_; }
    void ReapplyFitMode() override { Note("refit"); }
    QString FilePath() const override { return Path_; }
    std::int32_t GetPageCount() const override { return 12; }
    std::int32_t CurrentPage() const override { return Page_; }
    double ZoomPercent() const override { return Zoom_; }
    std::uint8_t ZoomMode() const override { return Mode_; }
    std::int32_t MouseTool() const override { return Tool_; }
    bool HasFormFields() const override { return Path_.contains(QStringLiteral("form")); }
    bool HasPermission(std::uint32_t Bit) const override
    {
        return !(Bit == kstv::PermissionFillForms && Path_.contains(QStringLiteral("nofill"))) &&
               !(Bit == kstv::PermissionAssemble && Path_.contains(QStringLiteral("noassemble")));
    }
    bool GetPermissionText(std::uint32_t Bit, QString& Text) const override
    {
        Text = HasPermission(Bit)                ? QString()
               : Bit == kstv::PermissionAssemble ? QStringLiteral("no assembly")
                                                 : QStringLiteral("no form filling");
        return HasPermission(Bit);
    }
    std::shared_ptr<const kstv::TDocProperties> GetProperties() const override
    {
        return std::make_shared<const kstv::TDocProperties>(Properties);
    }
    bool HasPanelContent(int Kind) const override { return Kind == kstv::PanelPages || Kind == kstv::PanelSearch; }
    void ShowLeftPanel(int Kind) override
    {
        Panel_ = Kind;
        Note("panel " + std::to_string(Kind));
    }
    bool IsLeftPanelShown(int Kind) const override { return Kind >= 0 && Kind == Panel_; }
    std::int32_t GetLeftPanelWidth(int) const override { return 165; }
    void GotoPage(std::int32_t Page) override;
    void GotoFirstPage() override { GotoPage(1); }
    void GotoLastPage() override { GotoPage(GetPageCount()); }
    void GotoNextPage() override { GotoPage(Page_ + 1); }
    void GotoPreviousPage() override { GotoPage(Page_ - 1); }
    void SetZoomDoc(double Percent) override;
    void ZoomDocFitToPage() override { Fit(kstv::ZoomFitPage, 64); }
    void ZoomDocFitToWidth() override { Fit(kstv::ZoomFitWidth, 118); }
    void ZoomDocFitToHeight() override { Fit(kstv::ZoomFitHeight, 73); }
    // 25 % per step, in (-1) or out (-2).
    void ZoomStep(double Value) override;
    void SetThumbSize(std::int32_t Size) override { Note("thumbs " + std::to_string(Size)); }
    void SetMouseTool(std::int32_t Tool) override;
    bool RotatePage(const kstv::TRotateInfo& Info, QString& Refusal) override;
    bool SaveAs(const QString& Path, bool Wait) override;

    kstv::TDocProperties Properties;

private:
    void Note(const std::string& Line) const { Log_->push_back(Line); }
    void Fit(std::uint8_t Mode, double Zoom);

    std::shared_ptr<std::vector<std::string>> Log_;
    QString Path_;
    bool Shown_ = false;
    std::int32_t Page_ = 1;
    double Zoom_ = 100;
    std::uint8_t Mode_ = kstv::ZoomFitWidth;
    std::int32_t Tool_ = 2;
    int Panel_ = -1;
};

// A stand-in mail program: "xdg-email" alone on PATH for its lifetime,
// writing its arguments one a line and exiting with Status. A gated one
// stays, as a mail program with its window open, until Release.
class MailProgram {
public:
    explicit MailProgram(int Status, bool Gated = false);
    std::vector<std::string> Arguments() const;
    void Release();

private:
    TempFolder Folder_;
    ScopedEnvironment Environment_;
};

// A factory of scripted documents that write into Log.
kstv::TabDocumentFactory ScriptedDocuments(std::shared_ptr<std::vector<std::string>> Log);

} // namespace kestrova::test
