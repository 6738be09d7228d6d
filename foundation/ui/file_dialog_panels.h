#pragma once
// Panels that an open or save dialog shows at its edges: application forms,
// found by name, lent to the dialog while it runs.
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QGridLayout;

namespace foundation {

class TApCustDlgParams {
public:
    TApCustDlgParams() = default;
    virtual ~TApCustDlgParams();
    TApCustDlgParams(const TApCustDlgParams&) = delete;
    TApCustDlgParams& operator=(const TApCustDlgParams&) = delete;

    // The four panel slots, in this order.
    enum Slot { Left = 0, Top = 1, Right = 2, Bottom = 3 };
    static constexpr int SlotCount = 4;

    // The name of the form a slot shows (FindPanelForm); none when empty.
    void SetFormName(Slot s, const QString& Value) { names_[s] = Value; }

    // The dialog's small icon; none when null.
    const QIcon& Icon() const { return icon_; }
    void SetIcon(const QIcon& Value) { icon_ = Value; }

    // A panel is the application's top-level form whose class name, upper-cased,
    // is "T" followed by the upper-cased panel name. Missing forms are absent.
    static QWidget* FindPanelForm(const QString& PanelName);

    // Puts the panels found into the frame around the dialog: Layout holds the
    // dialog itself at row 1, column 1; left and right panels span rows 0-1,
    // the top panel sits above the dialog and the bottom panel spans all
    // columns. Returns the size the panels add.
    virtual QSize InsertPanels(QWidget* Frame, QGridLayout* Layout);

    // Hands the panels back to the application, hidden and unparented.
    virtual void RemovePanels();

    // The panel forms of the current run and what they add to the dialog.
    QWidget* PanelForm(Slot s) const { return panels_[s].form; }
    QSize AddedSize() const { return added_; }

private:
    struct Lent {
        QPointer<QWidget> form;
        Qt::WindowFlags flags;
        QSize minimum, maximum;
    };
    QString names_[SlotCount];
    QIcon icon_;
    Lent panels_[SlotCount];
    QSize added_;
};

} // namespace foundation
