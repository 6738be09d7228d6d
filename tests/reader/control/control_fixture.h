// What the reader control's tests share: one private machine for the test
// process (system root, runtime folder, the product key's install folder
// pointing at the fake engine when asked), the QApplication, and a scripted
// document that stands in for a tab's viewed document.
#pragma once

#include "reader/ui/tab_document.h"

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
// gets "secret" (at most three prompts). Every call lands in the log.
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
    std::int32_t MouseTool() const override { return 2; }
    bool HasFormFields() const override { return Path_.contains(QStringLiteral("form")); }
    bool HasPermission(std::uint32_t Bit) const override
    {
        return !(Bit == kstv::PermissionFillForms && Path_.contains(QStringLiteral("nofill")));
    }
    bool GetPermissionText(std::uint32_t Bit, QString& Text) const override
    {
        Text = HasPermission(Bit) ? QString() : QStringLiteral("no form filling");
        return HasPermission(Bit);
    }
    bool HasPanelContent(int Kind) const override { return Kind == kstv::PanelPages || Kind == kstv::PanelSearch; }
    bool IsLeftPanelShown(int Kind) const override { return Kind == kstv::PanelPages && Path_.contains("thumbs"); }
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

private:
    void Note(const std::string& Line) const { Log_->push_back(Line); }
    void Fit(std::uint8_t Mode, double Zoom);

    std::shared_ptr<std::vector<std::string>> Log_;
    QString Path_;
    bool Shown_ = false;
    std::int32_t Page_ = 1;
    double Zoom_ = 100;
    std::uint8_t Mode_ = kstv::ZoomFitWidth;
};

// A factory of scripted documents that write into Log.
kstv::TabDocumentFactory ScriptedDocuments(std::shared_ptr<std::vector<std::string>> Log);

} // namespace kestrova::test
