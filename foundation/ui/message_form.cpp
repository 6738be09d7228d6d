#include "foundation/ui/message_form.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/ui/application_help.h"
#include "foundation/ui/dialog_translation.h"

namespace foundation {
namespace {

struct MessageTypeInfo {
    const char* CaptionKey; // nullptr: the application's title
    const char* Caption;
    QStyle::StandardPixmap Icon;
    bool HasIcon;
};

// Indexed by TMsgDlgType.
const MessageTypeInfo kMessageTypes[] = {
    {"IDS_Warning", "Warning", QStyle::SP_MessageBoxWarning, true},
    {"IDS_Error", "Error", QStyle::SP_MessageBoxCritical, true},
    {"IDS_Information", "Information", QStyle::SP_MessageBoxInformation, true},
    {"IDS_Confirm", "Confirm", QStyle::SP_MessageBoxQuestion, true},
    {nullptr, nullptr, QStyle::SP_CustomBase, false},
};

// Indexed by TMsgDlgBtn.
const MsgDlgButtonInfo kButtons[MsgDlgBtnCount] = {
    {"Yes", "IDS_Yes", "&Yes", mrYes},
    {"No", "IDS_No", "&No", mrNo},
    {"OK", "IDS_OK", "OK", mrOk},
    {"Cancel", "IDS_Cancel", "Cancel", mrCancel},
    {"Abort", "IDS_Abort", "&Abort", mrAbort},
    {"Retry", "IDS_Retry", "&Retry", mrRetry},
    {"Ignore", "IDS_Ignore", "&Ignore", mrIgnore},
    {"All", "IDS_All", "&All", mrAll},
    {"NoToAll", "IDS_No_To_All", "N&o to All", mrNoToAll},
    {"YesToAll", "IDS_Yes_To_All", "Yes to &All", mrYesToAll},
    {"Help", "IDS_Help", "&Help", mrNone},
};

const MessageTypeInfo& MessageType(TMsgDlgType DlgType)
{
    const int i = static_cast<int>(DlgType);
    if (i < 0 || i >= static_cast<int>(std::size(kMessageTypes)))
        throw std::logic_error("Unexpected MsgType in GetMessageCaption.");
    return kMessageTypes[i];
}

// a * b / c rounded half away from zero, as the dialog-unit conversions expect.
int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

// The metrics of the class library's message dialog, in dialog units.
constexpr int kHorzMargin = 8, kVertMargin = 8, kHorzSpacing = 10, kVertSpacing = 10;
constexpr int kButtonWidth = 50, kButtonHeight = 14, kButtonSpacing = 4;
constexpr int kIconSize = 32;

QString WithoutAmpersands(QString Text) { return Text.remove(QLatin1Char('&')); }

} // namespace

const MsgDlgButtonInfo& MessageButtonInfo(TMsgDlgBtn Button)
{
    const int i = static_cast<int>(Button);
    if (i < 0 || i >= MsgDlgBtnCount)
        throw std::logic_error("Unexpected MsgDlgBtn in GetButtonCaption.");
    return kButtons[i];
}

QString GetMessageCaption(TMsgDlgType DlgType, TTranslateStr* Translator)
{
    const MessageTypeInfo& info = MessageType(DlgType);
    if (!info.CaptionKey)
        return QGuiApplication::applicationDisplayName();
    if (Translator)
        return TranslateDialogKey(Translator, info.CaptionKey);
    return QString::fromLatin1(info.Caption);
}

QString GetButtonCaption(TMsgDlgBtn Button, TTranslateStr* Translator)
{
    const MsgDlgButtonInfo& info = MessageButtonInfo(Button);
    if (Translator)
        return TranslateDialogKey(Translator, info.CaptionKey);
    return QString::fromLatin1(info.Caption);
}

TTntMessageForm::TTntMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                 TTranslateStr* Translator, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    const MessageTypeInfo& type = MessageType(DlgType);
    setLayoutDirection(QGuiApplication::layoutDirection());
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;

    // The average character of the form's font gives the dialog units.
    const QFontMetrics metrics(font());
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int cx = (letters / 26 + 1) / 2;
    const int cy = metrics.height();
    const int horzMargin = MulDiv(kHorzMargin, cx, 4);
    const int vertMargin = MulDiv(kVertMargin, cy, 8);
    const int horzSpacing = MulDiv(kHorzSpacing, cx, 4);
    const int vertSpacing = MulDiv(kVertSpacing, cy, 8);
    const int buttonHeight = MulDiv(kButtonHeight, cy, 8);
    const int buttonSpacing = MulDiv(kButtonSpacing, cx, 4);

    std::vector<TMsgDlgBtn> shown;
    std::vector<QString> captions;
    int buttonWidth = MulDiv(kButtonWidth, cx, 4);
    for (int i = 0; i < MsgDlgBtnCount; ++i) {
        const auto b = static_cast<TMsgDlgBtn>(i);
        if (!Buttons.Contains(b))
            continue;
        shown.push_back(b);
        captions.push_back(GetButtonCaption(b, Translator));
        // The caption is drawn with its "&" as an underline, so it takes no room.
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(WithoutAmpersands(captions.back())) + 8);
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    const QRect textRect = metrics.boundingRect(QRect(0, 0, screenRect.width() / 2, 0),
                                                Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, Msg);
    const int textWidth = textRect.width();
    const int textHeight = textRect.height();

    int iconTextWidth = textWidth;
    int iconTextHeight = textHeight;
    if (type.HasIcon) {
        iconTextWidth += kIconSize + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, kIconSize);
    }
    const int count = static_cast<int>(shown.size());
    const int buttonGroupWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + 2 * horzMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;
    setFixedSize(clientWidth, clientHeight);
    move(screenRect.x() + (screenRect.width() - clientWidth) / 2,
         screenRect.y() + (screenRect.height() - clientHeight) / 2);

    setWindowTitle(GetMessageCaption(DlgType, Translator));

    if (type.HasIcon) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(style()->standardIcon(type.Icon, nullptr, this).pixmap(kIconSize, kIconSize));
        const int left = rightToLeft ? clientWidth - kIconSize - horzMargin : horzMargin;
        image->setGeometry(left, vertMargin, kIconSize, kIconSize);
    }

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setText(Msg);
    {
        int left = horzMargin + (type.HasIcon ? kIconSize + horzSpacing : 0);
        if (rightToLeft)
            left = clientWidth - left - textWidth;
        message_->setGeometry(left, vertMargin, textWidth, textHeight);
    }

    const TMsgDlgBtn defaultButton = Buttons.Contains(TMsgDlgBtn::OK)    ? TMsgDlgBtn::OK
                                     : Buttons.Contains(TMsgDlgBtn::Yes) ? TMsgDlgBtn::Yes
                                                                         : TMsgDlgBtn::Retry;
    const TMsgDlgBtn cancelButton = Buttons.Contains(TMsgDlgBtn::Cancel) ? TMsgDlgBtn::Cancel
                                    : Buttons.Contains(TMsgDlgBtn::No)   ? TMsgDlgBtn::No
                                                                         : TMsgDlgBtn::OK;
    int x = (clientWidth - buttonGroupWidth) / 2;
    const int y = iconTextHeight + vertMargin + vertSpacing;
    for (int i = 0; i < count; ++i) {
        const TMsgDlgBtn b = shown[i];
        const MsgDlgButtonInfo& info = MessageButtonInfo(b);
        auto* button = new QPushButton(captions[i], this);
        button->setObjectName(QString::fromLatin1(info.Name));
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        if (b == defaultButton) {
            button->setDefault(true);
            button->setFocus(); // Enter answers with the default button
            defaultButton_ = button;
        }
        if (b == cancelButton)
            cancelButton_ = button;
        if (b == TMsgDlgBtn::Help) {
            connect(button, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
        } else {
            const int result = info.ModalResult;
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        }
    }
}

QString TTntMessageForm::GetFormText() const
{
    const QString divider = QString(27, QLatin1Char('-')) + QLatin1Char('\n');
    QString buttons;
    for (QPushButton* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        buttons += button->text() + QStringLiteral("   ");
    buttons = WithoutAmpersands(buttons);
    return divider + windowTitle() + QLatin1Char('\n') + divider + message_->text() + QLatin1Char('\n') + divider +
           buttons + QLatin1Char('\n') + divider;
}

void TTntMessageForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_C && Event->modifiers() == Qt::ControlModifier) {
        QApplication::beep();
        QGuiApplication::clipboard()->setText(GetFormText());
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // Escape belongs to the cancel button; a box without one ignores it.
        if (cancelButton_)
            cancelButton_->click();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TTntMessageForm::reject() { done(mrCancel); }

void TTntMessageForm::HelpButtonClick() { ShowApplicationHelp(helpContext_, helpFile_); }

int WideMessageDlgPosEx(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                        const QString& HelpFileName, TTranslateStr* Translator)
{
    auto form = std::make_unique<TTntMessageForm>(Msg, DlgType, Buttons, Translator);
    form->SetHelpContext(HelpCtx);
    form->SetHelpFile(HelpFileName);
    if (X >= 0)
        form->move(X, form->y());
    if (Y >= 0)
        form->move(form->x(), Y);
    return form->exec();
}

int WideMessageDlgEx(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                     TTranslateStr* Translator)
{
    return WideMessageDlgPosEx(Msg, DlgType, Buttons, HelpCtx, -1, -1, QString(), Translator);
}

} // namespace foundation
