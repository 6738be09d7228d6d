// The annotations editor ("Annotations Editor"): one annotation thread of a
// page for reading. The tree shows the note, its replies and the status
// replies, each level by creation date; the panel shows the selected entry's
// author, subject, dates, note, colour and the states its status replies
// give it. Nothing is written to the document: Reply, the status commands
// and Delete, which would change the document, are shown disabled.
#pragma once

#include "reader/document/annotation_thread.h"
#include "reader/ui/fitted_dialog.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kstv {

class TAnnotation;

class TAnnotationDlg : public TFittedDialog {
    Q_OBJECT
public:
    // Screens: what the dialog fits itself to when shown and when the
    // screens change (the real ones by default).
    explicit TAnnotationDlg(QWidget* Parent = nullptr, std::function<TScreenInfo()> Screens = CurrentScreenInfo);
    ~TAnnotationDlg() override;

    // Fills the tree with the thread of Annotation among the page's
    // annotations (which must outlive the dialog) and selects Annotation's
    // node. A non-empty UserName replaces the account's. False, with Shown
    // untouched, without an annotation.
    bool LoadAnnotations(const QString& UserName, bool& Shown, const TAnnotation* Annotation,
                         const std::vector<const TAnnotation*>& Annotations);

    QString UserName() const { return UserName_; }
    const TAnnotationThread* Thread() const { return Thread_ ? &*Thread_ : nullptr; }
    const TAnnotationThreadNode* CurrentNode() const;
    // The tree's context menu, its check marks and enabled items set for the
    // current node as when it opens.
    QMenu* PopupMenu();

    // The account's name, "Unknown user" when there is none.
    static QString SystemUserName();

    static constexpr std::uint32_t DefaultColor = 0xFFFF00; // yellow, as 0xRRGGBB

private:
    void FillTree();
    void ShowSelected();
    void UpdatePopup();
    void Finish();

    QString UserName_;
    std::optional<TAnnotationThread> Thread_;
    QTreeWidget* AnnotTree_;
    QLabel* LbSubject_;
    QLineEdit* EditSubject_;
    QLabel* LbAuthor_;
    QLabel* LbDate_;
    QLabel* LbTime_;
    QLabel* LbLastModified_;
    QGroupBox* RgMigrationStatus_;
    QButtonGroup* Migration_;
    QComboBox* ColorBox_;
    QGroupBox* RgReviewStatus_;
    QButtonGroup* Review_;
    QCheckBox* CkboxMarked_;
    QPlainTextEdit* MemoNote_;
    QPushButton* BtnOK_;
    QPushButton* BtnCancel_;
    QMenu* PopUpMenu_;
};

} // namespace kstv
