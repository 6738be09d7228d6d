// The reader's small dialogs: the text-input dialog that asks for a
// document's password (TfrmInputDlg), the read-only document properties
// (TfrmDocProp) and the rotate dialog (TfrmRotate). Each is given the
// reader's translator, fitted to the screen when shown and after a change of
// the screens, and shown modally by its caller.
#pragma once

#include "reader/document/document_file.h"
#include "reader/document/rotate_info.h"
#include "reader/ui/fitted_dialog.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace foundation {
class TTranslateObjElPack;
}

namespace kstv {

// The translation of Key, or English when the table has none.
QString Translated(foundation::TTranslateObjElPack* Translator, const char* Key, const char* English);

// The last steps of showing a translated dialog: brought forward once the
// window system has shown it, and titled with its translated caption; a
// dialog shown without its translator says so.
void ShowTranslated(QDialog& Dialog, foundation::TTranslateObjElPack* Translator, const char* CaptionKey,
                    const char* Caption);

class TfrmInputDlg : public QDialog {
    Q_OBJECT

public:
    explicit TfrmInputDlg(QWidget* Parent = nullptr);
    void SetTranslator(foundation::TTranslateObjElPack* Translator);

    // Set before showing; Value holds the entered text after OK.
    QString Prompt;
    QString Value;
    bool PasswordMode = false;

    QLabel* lblInput = nullptr;
    QLineEdit* edtInput = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void accept() override;

private:
    foundation::TTranslateObjElPack* Translator_ = nullptr;
};

class TfrmDocProp : public TFittedDialog {
    Q_OBJECT

public:
    explicit TfrmDocProp(QWidget* Parent = nullptr, std::function<TScreenInfo()> Screens = CurrentScreenInfo);
    void SetTranslator(foundation::TTranslateObjElPack* Translator);
    void LoadProperties(const TDocProperties& Properties);
    void SetReadOnly(bool ReadOnly);

    // The shown value of a row by its label's object name ("lblFile"...).
    QString RowText(const QString& Row) const;
    // A date as the dialog shows it: local time in the short date and long
    // time format; empty for an invalid date. A date written with its zone
    // offset is converted from that offset, one without as if it were UTC.
    static QString DateText(const PowerDocDate& Date);

    QTabWidget* pagesProperties = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLabel* Row(QWidget* Group, const char* Name, const char* Caption);
    QString Yes(bool Flag) const { return Flag ? Texts_[0] : Texts_[1]; }
    QString Allowed(bool Flag) const { return Flag ? Texts_[2] : Texts_[3]; }

    foundation::TTranslateObjElPack* Translator_ = nullptr;
    bool ReadOnly_ = true;
    bool Modified_ = false;
    // Yes, No, Allowed, Not Allowed, Password, Password Security, No Security,
    // Certificate Security, No Encryption, Unknown, High Quality.
    QString Texts_[11];
    QLineEdit* Edits_[4] = {};
};

class TfrmRotate : public TFittedDialog {
    Q_OBJECT

public:
    explicit TfrmRotate(QWidget* Parent = nullptr, std::function<TScreenInfo()> Screens = CurrentScreenInfo);
    void SetTranslator(foundation::TTranslateObjElPack* Translator);
    void LoadRotateInfo(const TRotateInfo& Info);
    // The request, filled by OK.
    const TRotateInfo& GetRotateInfo() const { return Info_; }

    QComboBox* cboxDirection = nullptr;
    QGroupBox* rgRange = nullptr;
    QRadioButton* RangeButtons[3] = {};
    QLineEdit* edtRangeFrom = nullptr;
    QLineEdit* edtRangeTo = nullptr;
    QGroupBox* rgEvenOdd = nullptr;
    QRadioButton* EvenOddButtons[3] = {};
    QGroupBox* rgOrientation = nullptr;
    QRadioButton* OrientationButtons[3] = {};
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RangeChosen(int Item);
    void Ok();

    TRotateInfo Info_;
    foundation::TTranslateObjElPack* Translator_ = nullptr;
    QWidget* pnlPageRange = nullptr;
};

// The range edits' filter: keeps the digits of Text; when it removed
// something the caret goes one place to the left of Caret (within the text).
// False when nothing was removed.
bool FilterDigits(QString& Text, int& Caret);

} // namespace kstv
