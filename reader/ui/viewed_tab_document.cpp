// The document of a tab as the form sees it, over the viewed document.
#include "reader/ui/tab_document.h"

#include "reader/ui/viewed_document.h"

namespace kstv {

namespace {

// Adapts TViewedDocument to the TabDocument interface: calls go straight down with QString turned
// into UTF-16 and back, and the document's four handlers come back up as the form's, with this
// object as sender. It keeps no state besides the document.
class ViewedTabDocument final : public TabDocument {
public:
    // The handlers below capture this. That holds because the document is a QObject member, which
    // can be neither copied nor moved, so the wrapper keeps its address for life.
    explicit ViewedTabDocument(const TabDocumentParts& Parts)
        : Document_(Parts.Owner, Parts.DocumentSheet, Parts.LeftContainer, Parts.BookmarksSheet, Parts.PagesSheet,
                    Parts.SearchSheet, Parts.TabIndex, Parts.Translator)
    {
        // Both folders are set here because Open fails without them. On POSIX systems the path
        // takes the UTF-8 bytes as they are.
        Document_.TempFolder = QString::fromStdU16String(Parts.TempFolder).toStdString();
        Document_.DataFolder = QString::fromStdU16String(Parts.DataFolder).toStdString();
        // The document keeps these widgets and menus in guarded pointers, which turn null if the
        // form frees them first.
        Document_.PageNumberEdit = Parts.PageNumberEdit;
        Document_.PageCountLabel = Parts.PageCountLabel;
        Document_.PagePopupMenu = Parts.PageMenu;
        Document_.ThumbPopupMenu = Parts.ThumbMenu;
        const QList<QPixmap> Images = BookmarkImageList();
        Document_.SetViewBookmarkImages(Images);
        Document_.SetViewSearchImages(Images);
        // The form sets its handlers after this; they are looked up when raised.
        Document_.OnOpenLink = [this](TViewedDocument&, const std::u16string& FileName, std::int32_t Page) {
            // A negative page becomes 0 before the cast; -1 would otherwise arrive as 4294967295.
            if (OnOpenLink)
                OnOpenLink(*this, QString::fromStdU16String(FileName), static_cast<std::uint32_t>(std::max(Page, 0)));
        };
        Document_.OnPasswordRequest = [this](TViewedDocument&, const std::u16string& FileName, std::u16string& Password,
                                             std::int32_t Attempt, bool& Cancel) {
            if (!OnPasswordRequest) {
                // With nobody to ask, the request is cancelled, which ends the attempts instead of
                // repeating them with the same password.
                Cancel = true;
                return;
            }
            // The handler starts from the password passed in, and what it leaves in Answer is
            // copied back even when it cancels; an empty answer ends the attempts too.
            QString Answer = QString::fromStdU16String(Password);
            OnPasswordRequest(*this, QString::fromStdU16String(FileName), Answer, Attempt, Cancel);
            Password = Answer.toStdU16String();
        };
        Document_.OnZoomChanged = [this](TViewedDocument&, double Zoom) {
            if (OnZoomChanged)
                OnZoomChanged(*this, Zoom);
        };
        Document_.OnSelectionChanged = [this](TViewedDocument&, bool HasSelection) {
            if (OnSelectionChanged)
                OnSelectionChanged(*this, HasSelection ? 1 : 0);
        };
    }

    // A protected file raises OnPasswordRequest during this call, so the form has to set that
    // handler beforehand.
    bool Open(const QString& FileName) override { return Document_.Open(FileName.toStdU16String()); }
    void Show() override { Document_.Show(); }
    void Hide() override { Document_.Hide(); }
    bool IsShown() const override { return Document_.IsShown(); }
    void ReapplyFitMode() override { Document_.ReapplyFitMode(); }
    // Waits for the copy to be complete, so true means that the file can be read at once. Path is
    // overwritten on failure as well, so the result has to be checked before Path is used.
    bool MakeTempCopy(QString& Path) override
    {
        std::u16string Copy;
        const bool Made = Document_.MakeTempCopy(Copy, true);
        Path = QString::fromStdU16String(Copy);
        return Made;
    }
    QString Password() const override { return QString::fromStdU16String(Document_.Password()); }

    QString FilePath() const override { return QString::fromStdU16String(Document_.FilePath()); }
    std::int32_t GetPageCount() const override { return Document_.GetPageCount(); }
    std::int32_t CurrentPage() const override { return Document_.CurrentPage(); }
    double ZoomPercent() const override { return Document_.ZoomPercent(); }
    std::uint8_t ZoomMode() const override { return Document_.ZoomMode(); }
    std::int32_t MouseTool() const override { return Document_.MouseTool(); }
    bool HasFormFields() const override { return Document_.HasFormFields(); }
    bool HasPermission(std::uint32_t Bit) const override { return Document_.HasPermission(Bit); }
    // Text is replaced whether or not the permission is there, so a refusal from an earlier call
    // does not linger; the return value tells which case it is.
    bool GetPermissionText(std::uint32_t Bit, QString& Text) const override
    {
        std::u16string Refusal;
        const bool Granted = Document_.GetPermissionText(Bit, Refusal);
        Text = QString::fromStdU16String(Refusal);
        return Granted;
    }

    std::shared_ptr<const TDocProperties> GetProperties() const override { return Document_.GetProperties(); }

    bool HasPanelContent(int Kind) const override { return Document_.HasPanelContent(Kind); }
    void ShowLeftPanel(int Kind) override { Document_.ShowLeftPanel(Kind); }
    bool IsLeftPanelShown(int Kind) const override { return Document_.IsLeftPanelShown(Kind); }
    std::int32_t GetLeftPanelWidth(int Kind) const override { return Document_.GetLeftPanelWidth(Kind); }

    void GotoPage(std::int32_t Page) override { Document_.GotoPage(Page); }
    void GotoFirstPage() override { Document_.GotoFirstPage(); }
    void GotoLastPage() override { Document_.GotoLastPage(); }
    void GotoNextPage() override { Document_.GotoNextPage(); }
    void GotoPreviousPage() override { Document_.GotoPreviousPage(); }

    void SetZoomDoc(double Percent) override { Document_.SetZoomDoc(Percent); }
    void ZoomDocFitToPage() override { Document_.ZoomDocFitToPage(); }
    void ZoomDocFitToWidth() override { Document_.ZoomDocFitToWidth(); }
    void ZoomDocFitToHeight() override { Document_.ZoomDocFitToHeight(); }
    void ZoomStep(double Value) override { Document_.ZoomStep(Value); }
    void SetThumbSize(std::int32_t Size) override { Document_.SetThumbSize(Size); }
    void SetMouseTool(std::int32_t Tool) override { Document_.SetMouseTool(Tool); }

    // Refusal is overwritten on success too: Text starts empty, and nothing the caller had in it
    // survives.
    bool RotatePage(const TRotateInfo& Info, QString& Refusal) override
    {
        std::u16string Text;
        const bool Done = Document_.RotatePage(Info, &Text);
        Refusal = QString::fromStdU16String(Text);
        return Done;
    }
    // Flags are fixed at 0. An empty Path saves over the open file. With Wait false, true means
    // only that the save was queued, so the document may still count as changed when this returns.
    bool SaveAs(const QString& Path, bool Wait) override { return Document_.SaveAs(Path.toStdU16String(), 0, Wait); }

private:
    // Held by value, so it is destroyed before the base class: handlers raised while it closes
    // still find the form's handlers in place.
    TViewedDocument Document_;
};

} // namespace

// The class is local to this unit, so callers hold the document through TabDocument alone. It
// comes back with its views built but no file open.
std::unique_ptr<TabDocument> MakeViewedDocument(const TabDocumentParts& Parts)
{
    return std::make_unique<ViewedTabDocument>(Parts);
}

} // namespace kstv
