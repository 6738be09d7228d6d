/*
 * Builds three Qt dialogs in code and carries plain data into and out of their controls: a
 * one-line text prompt, a page of document facts and a request to rotate pages. The prompt copies
 * its public fields into the controls on show and back on OK. The properties dialog is filled by
 * one load call that finds its labels by object name, using words that the translator may have
 * replaced before. The rotate dialog loads a request, keeps the page edits in step with the chosen
 * range and writes the controls back only on OK. The translator is a borrowed pointer throughout.
 */
#include "reader/ui/small_dialogs.h"

#include "foundation/shared_base.h"
#include "foundation/ui/foreground_window.h"
#include "foundation/ui/mirror_controls.h"
#include "foundation/ui/translate_obj.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kstv {

// A null Translator counts as a table without the key. An empty translation can't be told from a
// missing one, so a key that is translated to nothing also shows the English text.
QString Translated(foundation::TTranslateObjElPack* Translator, const char* Key, const char* English)
{
    const QString Text = Translator ? Translator->TranslateKey(QString::fromLatin1(Key)) : QString();
    return Text.isEmpty() ? QString::fromUtf8(English) : Text;
}

// The dialog is the context object of the queued call as well as its captured reference: Qt drops
// the call if the dialog is destroyed before the event loop gets to it, so the reference isn't
// used after that.
void ShowTranslated(QDialog& Dialog, foundation::TTranslateObjElPack* Translator, const char* CaptionKey,
                    const char* Caption)
{
    // Bringing it forward waits for the window system: after the show, not
    // inside it.
    QMetaObject::invokeMethod(
        &Dialog, [&Dialog] { foundation::ForceForegroundWindow(&Dialog); }, Qt::QueuedConnection);
    // The message box runs its own event loop and returns only when it is dismissed. Called from a
    // show event, as in TfrmRotate, this branch holds that event up until then, and the queued
    // call above can run meanwhile.
    if (Translator)
        Dialog.setWindowTitle(Translated(Translator, CaptionKey, Caption));
    else
        QMessageBox::critical(&Dialog, Dialog.windowTitle(), QStringLiteral("Translation not assigned"));
}

namespace {

// Makes a titled box with three radio buttons and hands them back through Buttons. The box is the
// parent of its buttons, and Qt makes radio buttons with the same parent exclusive, so several
// such groups in one dialog don't disturb each other. The place in Items becomes the value that
// Checked returns, so the order of the texts matters.
QGroupBox* RadioGroup(QWidget* Parent, const char* Name, const char* Caption, const char* const (&Items)[3],
                      QRadioButton* (&Buttons)[3])
{
    auto* Group = new QGroupBox(QString::fromUtf8(Caption), Parent);
    Group->setObjectName(QString::fromLatin1(Name));
    auto* Layout = new QVBoxLayout(Group);
    for (int K = 0; K < 3; ++K) {
        Buttons[K] = new QRadioButton(QString::fromUtf8(Items[K]), Group);
        Layout->addWidget(Buttons[K]);
    }
    // One button is on from the start, so Checked has a real choice to find. The caller connects
    // its handlers later and isn't told of this first choice.
    Buttons[0]->setChecked(true);
    return Group;
}

// The reverse of RadioGroup: the index of the button that is on, which the rotate dialog casts to
// its enum values. With no button on the answer is 0, the same as for the first item.
int Checked(QRadioButton* const (&Buttons)[3])
{
    for (int K = 0; K < 3; ++K)
        if (Buttons[K]->isChecked())
            return K;
    return 0;
}

} // namespace

// Only the ASCII digits 0 to 9 count; a sign, a space or a digit of another script is dropped.
// Typing "a" after "12" gives "12a" with the caret at 3, which becomes "12" with the caret at 2.
bool FilterDigits(QString& Text, int& Caret)
{
    QString Digits;
    for (const QChar C : Text)
        if (C >= u'0' && C <= u'9')
            Digits += C;
    // The loop can only leave characters out, so equal lengths mean equal texts. Text and Caret
    // are then untouched, and an empty text ends here too.
    if (Digits.size() == Text.size())
        return false;
    Text = Digits;
    // The upper bound is the length of the shortened text. With "abc" and the caret at 3, one step
    // left would be 2, but no digit is left, so the caret goes to 0.
    Caret = std::clamp(Caret - 1, 0, static_cast<int>(Text.size()));
    return true;
}

// ---- TfrmInputDlg

TfrmInputDlg::TfrmInputDlg(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmInputDlg"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("pnlGraphic"));
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    // With the outer margins at zero the panel covers the whole dialog, and the visible spacing
    // comes from the panel's own layout.
    Outer->addWidget(Panel);
    auto* Layout = new QVBoxLayout(Panel);
    // The picture of the original ("INPUTBASE") is not carried: the panel is plain.
    lblInput = new QLabel(Panel);
    lblInput->setObjectName(QStringLiteral("lblInput"));
    lblInput->setWordWrap(true);
    edtInput = new QLineEdit(Panel);
    edtInput->setObjectName(QStringLiteral("edtInput"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), Panel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is also pressed by Enter in the edit.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), Panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    Layout->addWidget(lblInput);
    Layout->addWidget(edtInput);
    Layout->addLayout(Buttons);
    // QDialog::accept is virtual, so this connection reaches the override below, which stores the
    // entered text before the dialog closes.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(502, 144);
    if (foundation::LanguageIsRightToLeft) {
        // A dialog is a window of its own and does not take the control's
        // direction; its layouts mirror it once it reads from the right.
        setLayoutDirection(Qt::RightToLeft);
        // The width is passed by value at this moment, so the resize above has to come first.
        foundation::MirrorControls(90, width(), {btnOK, btnCancel});
    }
}

// A null translator is ignored and leaves the texts as they are. The pointer isn't owned by the
// dialog.
void TfrmInputDlg::SetTranslator(foundation::TTranslateObjElPack* Translator)
{
    if (!Translator)
        return;
    Translator_ = Translator;
    Translator_->TranslateForm(this);
}

// The public fields are read here and nowhere else on the way in, so setting them while the dialog
// is open changes nothing on the screen. Value still holds the last accepted text when the dialog
// is shown again; a caller that wants an empty edit has to clear it first.
void TfrmInputDlg::showEvent(QShowEvent* Event)
{
    edtInput->setEchoMode(PasswordMode ? QLineEdit::Password : QLineEdit::Normal);
    lblInput->setText(Prompt);
    edtInput->setText(Value);
    edtInput->setFocus();
    QDialog::showEvent(Event);
}

// Cancel goes to reject and never comes here, so Value then still holds what the caller put in,
// and the caller has to look at the dialog's result to tell the two apart. The copy is made before
// the base call because that call closes the dialog and tells the listeners.
void TfrmInputDlg::accept()
{
    Prompt = lblInput->text();
    Value = edtInput->text();
    QDialog::accept();
}

// ---- TfrmDocProp

TfrmDocProp::TfrmDocProp(QWidget* Parent, std::function<TScreenInfo()> Screens)
    : TFittedDialog(Parent, std::move(Screens))
{
    setObjectName(QStringLiteral("frmDocProp"));
    setWindowTitle(QStringLiteral("Document Properties"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The order is fixed by index: Yes and Allowed use 0 to 3, LoadProperties picks others by
    // number, and SetTranslator lists its keys in the same order. A new text belongs at the end,
    // with the count raised in all these places.
    const char* const English[11] = {"Yes",           "No",
                                     "Allowed",       "Not Allowed",
                                     "Password",      "Password Security",
                                     "No Security",   "Certificate Security",
                                     "No Encryption", "Unknown",
                                     "High Quality"};
    for (int K = 0; K < 11; ++K)
        Texts_[K] = QString::fromUtf8(English[K]);

    pagesProperties = new QTabWidget(this);
    pagesProperties->setObjectName(QStringLiteral("pagesProperties"));
    auto* Description = new QWidget;
    Description->setObjectName(QStringLiteral("tabDescription"));
    auto* Security = new QWidget;
    Security->setObjectName(QStringLiteral("tabSecurity"));
    pagesProperties->addTab(Description, QStringLiteral("Description"));
    pagesProperties->addTab(Security, QStringLiteral("Security"));
    // These tabs stay empty and hidden. They have to come after the two real ones, because
    // showEvent decides by index which tabs can be seen; count() - 1 is the tab just added.
    for (const char* Hidden : {"Fonts", "Initial View", "Advanced"}) {
        auto* Tab = new QWidget;
        pagesProperties->addTab(Tab, QString::fromUtf8(Hidden));
        pagesProperties->setTabVisible(pagesProperties->count() - 1, false);
    }

    auto* DescriptionLayout = new QVBoxLayout(Description);
    auto* Info = new QGroupBox(QStringLiteral("Description"), Description);
    Info->setObjectName(QStringLiteral("gbDescription"));
    // A layout built with a widget as its parent installs itself there. Row fetches it back from
    // the group, so each group needs its form layout before its first Row call.
    new QFormLayout(Info);
    Row(Info, "lblFile", "File:");
    const char* const EditRows[4][2] = {
        {"edtTitle", "Title:"}, {"edtAuthor", "Author:"}, {"edtSubject", "Subject:"}, {"edtKeywords", "Keywords:"}};
    // The order of EditRows sets the index in Edits_: 0 title, 1 author, 2 subject, 3 keywords.
    // LoadProperties fills the edits by these numbers, not by name.
    for (int K = 0; K < 4; ++K) {
        auto* Edit = new QLineEdit(Info);
        Edit->setObjectName(QString::fromLatin1(EditRows[K][0]));
        static_cast<QFormLayout*>(Info->layout())->addRow(QString::fromUtf8(EditRows[K][1]), Edit);
        Edits_[K] = Edit;
    }
    Row(Info, "lblCreated", "Created:");
    Row(Info, "lblModified", "Modified:");
    Row(Info, "lblApplication", "Application:");
    auto* Advanced = new QGroupBox(QStringLiteral("Advanced"), Description);
    Advanced->setObjectName(QStringLiteral("gbAdvanced"));
    new QFormLayout(Advanced);
    Row(Advanced, "lblProducer", "PDF Producer:");
    Row(Advanced, "lblLocation", "Location:");
    Row(Advanced, "lblPages", "Pages:");
    Row(Advanced, "lblFastWebView", "Fast Web View:");
    DescriptionLayout->addWidget(Info);
    DescriptionLayout->addWidget(Advanced);

    auto* SecurityLayout = new QVBoxLayout(Security);
    auto* Method = new QGroupBox(QStringLiteral(" Security "), Security);
    Method->setObjectName(QStringLiteral("gbSecurity"));
    new QFormLayout(Method);
    Row(Method, "lblSecurityMethod", "Security Method:");
    Row(Method, "lblEncryptionLevel", "Encryption Level:");
    Row(Method, "lblPermissionsPassword", "Permissions Password:");
    Row(Method, "lblOpenPassword", "Document Open Password:");
    auto* Summary = new QGroupBox(QStringLiteral(" Security Summary "), Security);
    Summary->setObjectName(QStringLiteral("gbSecuritySummary"));
    new QFormLayout(Summary);
    Row(Summary, "lblPrint", "Print:");
    Row(Summary, "lblChanging", "Changing the Document:");
    Row(Summary, "lblAssembly", "Document Assembly:");
    Row(Summary, "lblCopying", "Content Copying:");
    Row(Summary, "lblAccessibility", "Content Copying for Accessibility:");
    Row(Summary, "lblExtraction", "Page Extraction:");
    Row(Summary, "lblCommenting", "Commenting:");
    Row(Summary, "lblFilling", "Filling of Form Fields:");
    Row(Summary, "lblSigning", "Signing:");
    SecurityLayout->addWidget(Method);
    SecurityLayout->addWidget(Summary);

    auto* Buttons = new QWidget(this);
    Buttons->setObjectName(QStringLiteral("pnlButtons"));
    auto* ButtonLayout = new QHBoxLayout(Buttons);
    ButtonLayout->addStretch();
    auto* Ok = new QPushButton(QStringLiteral("OK"), Buttons);
    Ok->setObjectName(QStringLiteral("btnOk"));
    Ok->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), Buttons);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    ButtonLayout->addWidget(Ok);
    ButtonLayout->addWidget(Cancel);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(pagesProperties);
    Layout->addWidget(Buttons);
    // Has to come after the loop that fills Edits_, since SetReadOnly calls through each of the
    // four pointers.
    SetReadOnly(true);
}

// Adds one caption and an empty value label to the group's form. Name is the key under which
// LoadProperties and RowText find the label later, so it has to be unique in the dialog. The cast
// below is unchecked: Group must already have a QFormLayout. The value can be selected with the
// mouse, so that it can be copied.
QLabel* TfrmDocProp::Row(QWidget* Group, const char* Name, const char* Caption)
{
    auto* Value = new QLabel(Group);
    Value->setObjectName(QString::fromLatin1(Name));
    Value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    static_cast<QFormLayout*>(Group->layout())->addRow(QString::fromUtf8(Caption), Value);
    return Value;
}

// Labels are tried first, then the edits, so "lblPages" and "edtTitle" both work. An unknown name
// gives an empty string, just as an empty row does.
QString TfrmDocProp::RowText(const QString& Name) const
{
    if (const auto* Label = findChild<QLabel*>(Name))
        return Label->text();
    if (const auto* Edit = findChild<QLineEdit*>(Name))
        return Edit->text();
    return {};
}

// The words in Texts_ reach the labels only when LoadProperties copies them, so the translator has
// to be set before the properties are loaded.
void TfrmDocProp::SetTranslator(foundation::TTranslateObjElPack* Translator)
{
    if (!Translator)
        return;
    Translator_ = Translator;
    Translator_->TranslateForm(this);
    const char* const Keys[11] = {"TFRMDOCPROP.IDS_YES",           "TFRMDOCPROP.IDS_NO",
                                  "TFRMDOCPROP.IDS_ALLOWED",       "TFRMDOCPROP.IDS_NOT_ALLOWED",
                                  "TFRMDOCPROP.IDS_PASSWORD",      "TFRMDOCPROP.IDS_PASSWORD_SECURITY",
                                  "TFRMDOCPROP.IDS_NO_SECURITY",   "TFRMDOCPROP.IDS_CERT_SECURITY",
                                  "TFRMDOCPROP.IDS_NO_ENCRYPTION", "TFRMDOCPROP.IDS_UNKNOWN",
                                  "TFRMDOCPROP.IDS_HIGH_QUALITY"};
    // The current text serves as the fallback, so a key without a translation keeps what it had:
    // English the first time, the earlier translation if a second translator is set. The temporary
    // made by toUtf8 lives until the end of the statement, so the pointer is valid during the
    // call.
    for (int K = 0; K < 11; ++K)
        Texts_[K] = Translated(Translator_, Keys[K], Texts_[K].toUtf8().constData());
    setWindowTitle(Translated(Translator_, "TFRMDOCPROP.CAPTION", "Document Properties"));
}

void TfrmDocProp::SetReadOnly(bool ReadOnly)
{
    ReadOnly_ = ReadOnly;
    for (QLineEdit* Edit : Edits_)
        Edit->setReadOnly(ReadOnly);
}

// Goes from the stored fields to UTC and from there to local time. An unset date and fields that
// form no real date or time, such as 30 February or minute 60, give an empty text.
QString TfrmDocProp::DateText(const PowerDocDate& Date)
{
    if (Date.valid <= 0)
        return {};
    const QDate Day(Date.year, Date.month, Date.day);
    const QTime Time(Date.hour, Date.minute, Date.second);
    if (!Day.isValid() || !Time.isValid())
        return {};
    QDateTime Moment(Day, Time, QTimeZone::utc());
    // A time written with its offset from UTC is taken back to UTC first.
    if (Date.utSign == '+' || Date.utSign == '-') {
        // The offset in seconds. For 14:30 with +05:30 it is (5 * 60 + 30) * 60 = 19800, which is
        // taken off and gives 09:00 UTC; with a minus sign it is added and gives 20:00 UTC.
        const int Offset = (Date.utHours * 60 + Date.utMinutes) * 60;
        Moment = Moment.addSecs(Date.utSign == '+' ? -Offset : Offset);
    }
    const QDateTime Local = Moment.toLocalTime();
    const QLocale Locale;
    return Locale.toString(Local.date(), QLocale::ShortFormat) + u' ' +
           Locale.toString(Local.time(), QLocale::LongFormat);
}

// Overwrites each row from P, so the dialog can be loaded again for another document. Nothing is
// written back to P.
void TfrmDocProp::LoadProperties(const TDocProperties& P)
{
    // A name without a matching label is skipped silently, so a misspelt row simply stays empty.
    // It looks for labels only, which is why the four edits are filled through Edits_.
    const auto Set = [this](const char* Name, const QString& Text) {
        if (auto* Label = findChild<QLabel*>(QString::fromLatin1(Name)))
            Label->setText(Text);
    };
    const auto Q = [](const std::u16string& S) { return QString::fromStdU16String(S); };
    Set("lblFile", Q(P.FileName));
    Edits_[0]->setText(Q(P.Title));
    Edits_[1]->setText(Q(P.Author));
    Edits_[2]->setText(Q(P.Subject));
    Edits_[3]->setText(Q(P.Keywords));
    Set("lblCreated", DateText(P.CreationDate));
    Set("lblModified", DateText(P.ModDate));
    Set("lblApplication", Q(P.Creator));
    Set("lblProducer", Q(P.Producer));
    Set("lblLocation", Q(P.Location));
    Set("lblPages", QString::number(P.PageCount));
    Set("lblFastWebView", Yes(P.Linearized));
    // One word carries both the permission bits and the two flags that say whether a password is
    // required.
    const std::uint32_t Word = P.Permissions;
    // Revision 0 stands for a document without encryption: the four rows then get fixed texts, and
    // KeyBits, IsAES and the password flags aren't looked at.
    if (P.Revision != 0) {
        Set("lblSecurityMethod", Texts_[4]);
        // 128 key bits with IsAES 1 give "128 AES " and with IsAES 0 "128 RC4 ". Any other value
        // names no cipher and leaves just the number. The trailing space stays in the label's
        // text.
        QString Level = QString::number(P.KeyBits) + u' ';
        if (P.IsAES == 0)
            Level += QStringLiteral("RC4 ");
        else if (P.IsAES == 1)
            Level += QStringLiteral("AES ");
        Set("lblEncryptionLevel", Level);
        Set("lblPermissionsPassword", Yes((Word & POWERDOC_MASTER_PASSWORD_REQUIRED) != 0));
        Set("lblOpenPassword", Yes((Word & POWERDOC_USER_PASSWORD_REQUIRED) != 0));
    } else {
        Set("lblSecurityMethod", Texts_[6]);
        Set("lblEncryptionLevel", Texts_[8]);
        Set("lblPermissionsPassword", Texts_[1]);
        Set("lblOpenPassword", Texts_[1]);
    }
    // Printing as the print command decides it: either print bit allows it.
    QString Print = Allowed(IsPermission(POWERDOC_PERMIT_PRINT, Word));
    // High quality needs a revision above 2 and both print bits. With both bits at revision 2, or
    // with just one of them at revision 3, the text chosen above stays.
    if (P.Revision > 2 && (Word & POWERDOC_PERMIT_PRINT) && (Word & POWERDOC_PERMIT_PRINT_HIGH))
        Print = Texts_[10];
    Set("lblPrint", Print);
    // The masked word converts to bool, so any set bit counts as allowed. These rows are read from
    // the word even when Revision is 0, so an unencrypted document shows them as allowed only if
    // its word has the bits set. Copying and extraction share one bit, as do filling and signing,
    // so each pair always reads the same.
    Set("lblChanging", Allowed(Word & POWERDOC_PERMIT_MODIFY));
    Set("lblCopying", Allowed(Word & POWERDOC_PERMIT_COPY));
    Set("lblExtraction", Allowed(Word & POWERDOC_PERMIT_COPY));
    Set("lblCommenting", Allowed(Word & POWERDOC_PERMIT_ANNOTATE));
    Set("lblFilling", Allowed(Word & POWERDOC_PERMIT_FILL_FORMS));
    Set("lblSigning", Allowed(Word & POWERDOC_PERMIT_FILL_FORMS));
    Set("lblAccessibility", Allowed(Word & POWERDOC_PERMIT_ACCESSIBILITY));
    Set("lblAssembly", Allowed(Word & POWERDOC_PERMIT_ASSEMBLE));
}

// Tabs 0 and 1 are Description and Security, in the order the constructor added them. Each show
// sets the visibility anew, after the base class has done its part.
void TfrmDocProp::showEvent(QShowEvent* Event)
{
    TFittedDialog::showEvent(Event);
    for (int K = 0; K < pagesProperties->count(); ++K)
        pagesProperties->setTabVisible(K, K < 2);
}

// ---- TfrmRotate

TfrmRotate::TfrmRotate(QWidget* Parent, std::function<TScreenInfo()> Screens)
    : TFittedDialog(Parent, std::move(Screens))
{
    setObjectName(QStringLiteral("frmRotate"));
    setWindowTitle(QStringLiteral("Rotate Pages"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    cboxDirection = new QComboBox(this);
    cboxDirection->setObjectName(QStringLiteral("cboxDirection"));
    // Ok casts the current index straight to TRotateDirection, so the items can't be reordered or
    // sorted without changing the enum. The same holds for the three radio groups below.
    cboxDirection->addItems(
        {QStringLiteral("Clockwise"), QStringLiteral("Counterclockwise"), QStringLiteral("Invert")});

    auto* Pages = new QGroupBox(QStringLiteral("Pages"), this);
    Pages->setObjectName(QStringLiteral("gbPages"));
    auto* PagesLayout = new QVBoxLayout(Pages);
    static const char* const RangeItems[3] = {"All", "Pages", "Current Page"};
    rgRange = RadioGroup(Pages, "rgRange", "", RangeItems, RangeButtons);
    pnlPageRange = new QWidget(Pages);
    pnlPageRange->setObjectName(QStringLiteral("pnlPageRange"));
    auto* RangeLayout = new QHBoxLayout(pnlPageRange);
    auto* From = new QLabel(QStringLiteral("from:"), pnlPageRange);
    From->setObjectName(QStringLiteral("lblRangeFrom"));
    edtRangeFrom = new QLineEdit(pnlPageRange);
    edtRangeFrom->setObjectName(QStringLiteral("edtRangeFrom"));
    auto* To = new QLabel(QStringLiteral("to:"), pnlPageRange);
    To->setObjectName(QStringLiteral("lblRangeTo"));
    edtRangeTo = new QLineEdit(pnlPageRange);
    edtRangeTo->setObjectName(QStringLiteral("edtRangeTo"));
    for (QWidget* W : std::initializer_list<QWidget*>{From, edtRangeFrom, To, edtRangeTo})
        RangeLayout->addWidget(W);
    PagesLayout->addWidget(rgRange);
    PagesLayout->addWidget(pnlPageRange);
    static const char* const ParityItems[3] = {"All Pages in Range", "Even Pages", "Odd Pages"};
    rgEvenOdd = RadioGroup(this, "rgEvenOdd", "Page Selection", ParityItems, EvenOddButtons);
    static const char* const OrientationItems[3] = {"All Pages in Range", "Portrait Pages", "Landscape Pages"};
    rgOrientation = RadioGroup(this, "rgOrientation", "Orientation ", OrientationItems, OrientationButtons);

    auto* Buttons = new QWidget(this);
    Buttons->setObjectName(QStringLiteral("pnlButtons"));
    auto* ButtonLayout = new QHBoxLayout(Buttons);
    ButtonLayout->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), Buttons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), Buttons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    ButtonLayout->addWidget(btnOk);
    ButtonLayout->addWidget(btnCancel);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(cboxDirection);
    Layout->addWidget(Pages);
    Layout->addWidget(rgEvenOdd);
    Layout->addWidget(rgOrientation);
    Layout->addWidget(Buttons);

    // Changing the choice emits toggled twice, once for the button going off and once for the one
    // going on. Only the second is acted on, so RangeChosen runs once for each change.
    for (int K = 0; K < 3; ++K)
        connect(RangeButtons[K], &QRadioButton::toggled, this, [this, K](bool On) {
            if (On)
                RangeChosen(K);
        });
    // textEdited is emitted for the user's typing but not for setText, so neither the correction
    // made here nor the numbers written by RangeChosen come back into this filter.
    for (QLineEdit* Edit : {edtRangeFrom, edtRangeTo})
        connect(Edit, &QLineEdit::textEdited, this, [Edit](const QString& Typed) {
            QString Text = Typed;
            int Caret = Edit->cursorPosition();
            if (FilterDigits(Text, Caret)) {
                Edit->setText(Text);
                // setText moves the cursor to the end, so the place worked out from the old
                // position has to be set afterwards.
                Edit->setCursorPosition(Caret);
            }
        });
    for (QWidget* W : std::initializer_list<QWidget*>{pnlPageRange, From, To})
        W->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, &TfrmRotate::Ok);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    cboxDirection->setCurrentIndex(RotateClockwise);
    // Done after the connections and after the edits exist, because switching from the first
    // button to this one already calls RangeChosen.
    RangeButtons[RotateCurrentPage]->setChecked(true);
    RangeChosen(RotateCurrentPage);
    if (foundation::LanguageIsRightToLeft) {
        setLayoutDirection(Qt::RightToLeft);
        foundation::MirrorControls(1, pnlPageRange->width(), {From, edtRangeFrom, To, edtRangeTo});
        foundation::MirrorControls(1, Buttons->width(), {btnOk, btnCancel});
    }
}

void TfrmRotate::SetTranslator(foundation::TTranslateObjElPack* Translator)
{
    if (!Translator)
        return;
    Translator_ = Translator;
    Translator_->TranslateForm(this);
}

// Keeps the two edits in step with the range: open and filled for a page range, disabled and empty
// otherwise. The numbers come from Info_, so typed ones are lost when the user switches away and
// back.
void TfrmRotate::RangeChosen(int Item)
{
    const bool Pages = Item == RotatePageRange;
    edtRangeFrom->setEnabled(Pages);
    edtRangeTo->setEnabled(Pages);
    if (!Pages) {
        // The empty edits matter to Ok: they don't parse as numbers, so the page numbers in Info_
        // stay as they were loaded.
        edtRangeFrom->clear();
        edtRangeTo->clear();
        return;
    }
    edtRangeFrom->setText(QString::number(Info_.FirstPage));
    edtRangeTo->setText(QString::number(Info_.LastPage));
    // Works only because the edit was enabled above: Qt gives no focus to a disabled widget. With
    // the text selected, the first key typed replaces the number.
    edtRangeFrom->setFocus();
    edtRangeFrom->selectAll();
}

// Checking the button emits toggled, which leads to RangeChosen and so opens and fills the edits.
// The press itself isn't swallowed; it goes on to the widget that was clicked.
bool TfrmRotate::eventFilter(QObject* Watched, QEvent* Event)
{
    // A click on the range's panel or its labels chooses "Pages".
    if (Event->type() == QEvent::MouseButtonPress && !RangeButtons[RotatePageRange]->isChecked())
        RangeButtons[RotatePageRange]->setChecked(true);
    return QDialog::eventFilter(Watched, Event);
}

void TfrmRotate::LoadRotateInfo(const TRotateInfo& Info)
{
    // In each pair below a 0 means "not given" and is filled from its partner. MinPage 1 with
    // FirstPage 0 makes FirstPage 1, and MaxPage 0 with LastPage 12 makes MaxPage 12. Two given
    // numbers are both kept, and two zeros stay zero. This has to be finished before RangeChosen
    // copies the first and last page into the edits.
    Info_.Assign(Info);
    if (Info_.MinPage == 0)
        Info_.MinPage = Info_.FirstPage;
    else if (Info_.FirstPage == 0)
        Info_.FirstPage = Info_.MinPage;
    if (Info_.MaxPage == 0)
        Info_.MaxPage = Info_.LastPage;
    else if (Info_.LastPage == 0)
        Info_.LastPage = Info_.MaxPage;
    // The clamps here and below bring an out-of-range value to the nearest item, so that each one
    // is a valid index into the combo box or the button arrays.
    cboxDirection->setCurrentIndex(std::clamp<int>(Info_.Direction, RotateClockwise, RotateHalfTurn));
    EvenOddButtons[std::clamp<int>(Info_.PageParity, ParityAllPages, ParityOddPages)]->setChecked(true);
    OrientationButtons[std::clamp<int>(Info_.Orientation, OrientationAllPages, OrientationLandscapePages)]->setChecked(
        true);
    const int Range = std::clamp<int>(Info_.RangeKind, RotateAllPages, RotateCurrentPage);
    RangeButtons[Range]->setChecked(true);
    // Needed besides setChecked: a button that is already on emits no toggled, and without this
    // call the edits would go on showing the numbers of the request before.
    RangeChosen(Range);
}

// Info_ gets the user's choices only here, so after Cancel GetRotateInfo still returns the request
// as it was loaded.
void TfrmRotate::Ok()
{
    // The items stand in the order of the values.
    Info_.Direction = static_cast<TRotateDirection>(cboxDirection->currentIndex());
    Info_.PageParity = static_cast<TRotateParity>(Checked(EvenOddButtons));
    Info_.Orientation = static_cast<TRotateOrientation>(Checked(OrientationButtons));
    Info_.RangeKind = static_cast<TRotateRange>(Checked(RangeButtons));
    bool Number = false;
    // toInt runs before Number is tested. An empty text or a number too large for an int clears
    // Number and keeps the old page: "5" and an empty second edit change FirstPage to 5 and leave
    // LastPage alone.
    if (const int From = edtRangeFrom->text().toInt(&Number); Number)
        Info_.FirstPage = From;
    if (const int To = edtRangeTo->text().toInt(&Number); Number)
        Info_.LastPage = To;
    // Runs on the complete request and before accept, so the caller reads the request only after
    // this step.
    Info_.Validate();
    accept();
}

// Translator_ is used again at each show, so the translator has to live as long as the dialog can
// be shown. If SetTranslator was never called, showing the dialog brings up the error message from
// ShowTranslated.
void TfrmRotate::showEvent(QShowEvent* Event)
{
    TFittedDialog::showEvent(Event);
    ShowTranslated(*this, Translator_, "TfrmRotate.CAPTION", "Rotate Pages");
}

} // namespace kstv
