/*
 * Builds the wizard's window in code, translates it and leads it through pages whose states the
 * run object holds. The constructor creates the widgets at design size, translates them, prepares
 * the run and, only when that is ready, scales the form and places the buttons. The first show and
 * the Remove and Continue buttons all end in AdvanceWizard, which asks for the next state and
 * applies its page. Pending work waits for a zero-delay timer; its handler runs the utility, feeds
 * the progress bar and advances once more to the outcome.
 */
#include "uninstaller/main_form.h"

#include "foundation/shared_base.h"
#include "foundation/ui/message_form.h"
#include "foundation/ui/mirror_controls.h"
#include "uninstaller/bi_progress_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <cmath>

// The background picture lives in the library's resources, which a program linking
// the library statically must ask for by name.
static void InitUninstallerResources() { Q_INIT_RESOURCE(uninstaller); }

namespace uninstaller {

namespace {

// The design's window: the client area, and the outer width against which the
// buttons are placed.
constexpr int DesignClientWidth = 502;
constexpr int DesignClientHeight = 410;
constexpr int DesignFormWidth = 506;
constexpr int ButtonMargin = 15;
// Mirrored buttons stay right of the picture's emblem.
constexpr int MirrorLeftBound = 90;

const QColor Navy(0x00, 0x00, 0x80);
constexpr int ThanksPixelSize = 24;

QFont TahomaFont(int PixelSize, bool Bold = false, bool Italic = false)
{
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    Font.setItalic(Italic);
    return Font;
}

// A label whose paragraphs take their direction from the language, not from their
// first letter: a Hebrew sentence that begins with the Latin product name still reads
// from the right. Its place and alignment are those of any label.
class TLanguageLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces the drawing of QLabel altogether, so only plain text appears: a picture or rich
    // text set on such a label would not be shown.
    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        QStyleOption Option;
        Option.initFrom(this);
        // Resolves left and right by layout direction, so the AlignLeft that MakeLabel sets
        // becomes the right side in a right-to-left layout.
        int Flags = QStyle::visualAlignment(layoutDirection(), alignment());
        if (wordWrap())
            Flags |= Qt::TextWordWrap;
        Flags |= foundation::LanguageIsRightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        style()->drawItemText(&Painter, contentsRect(), Flags, Option.palette, isEnabled(), text(), foregroundRole());
    }
};

// Whether Font has a glyph of its own for every letter of Text (marks of layout, such
// as zero-width spaces, need none).
bool FaceCovers(const QFont& Font, const QString& Text)
{
    const QFontMetrics Metrics(Font);
    // Taken as whole code points, so a letter stored as a surrogate pair is tested once and not as
    // two halves.
    for (const char32_t Letter : Text.toUcs4()) {
        if (QChar::isSpace(Letter) || QChar::category(Letter) == QChar::Other_Format)
            continue;
        if (!Metrics.inFontUcs4(Letter))
            return false;
    }
    return true;
}

// Bold italic where the installed faces have the text's script in it; otherwise the
// nearest face that has: upright bold (scripts such as Arabic have no italic), then
// upright.
void ChooseFaceWithScript(QLabel* Label)
{
    QFont Font = Label->font();
    if (FaceCovers(Font, Label->text()))
        return;
    Font.setItalic(false);
    if (!FaceCovers(Font, Label->text()))
        Font.setBold(false);
    // Set without a last test: if the upright plain face lacks the script too, the label still
    // ends up upright and not bold.
    Label->setFont(Font);
}

// The languages whose "Thank You" the design always shows smaller.
bool ThanksAlwaysSmaller(int Language)
{
    for (const int Listed : {8, 19, 22, 24, 26, 27, 29})
        if (Language == Listed)
            return true;
    return false;
}

// In any other language a smaller size that a translation asks for is taken only where
// the text, wrapped between words, does not fit the label at the full size.
void KeepFullSizeWhereItFits(QLabel* Label, int FullPixelSize)
{
    QFont Font = Label->font();
    // A pixel size of zero or less means the font was sized in points, which cannot be compared
    // with FullPixelSize; such a font is left alone.
    if (ThanksAlwaysSmaller(foundation::LanguageNumber) || Font.pixelSize() <= 0 || Font.pixelSize() >= FullPixelSize)
        return;
    Font.setPixelSize(FullPixelSize);
    // The great height lets the text wrap to as many lines as it needs, so Needed shows its true
    // height. A single word wider than the label makes Needed wider, and the smaller size stays.
    const QRect Needed = QFontMetrics(Font).boundingRect(QRect(0, 0, Label->width(), 100000),
                                                         Qt::TextWordWrap | Qt::AlignHCenter, Label->text());
    if (Needed.width() <= Label->width() && Needed.height() <= Label->height())
        Label->setFont(Font);
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QRect& Bounds, const QFont& Font, const QString& Caption)
{
    auto* Label = new TLanguageLabel(Caption, Parent);
    Label->setObjectName(QString::fromLatin1(Name));
    Label->setGeometry(Bounds);
    Label->setFont(Font);
    Label->setWordWrap(true);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette Colours = Label->palette();
    Colours.setColor(QPalette::WindowText, Navy);
    Label->setPalette(Colours);
    return Label;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, const QRect& Bounds)
{
    auto* Button = new QPushButton(Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setGeometry(Bounds);
    return Button;
}

void ApplyLook(QPushButton* Button, TButtonLook Look)
{
    // Two questions, three outcomes: Off hides the button, Shown makes it usable, and any other
    // look leaves it visible but greyed.
    Button->setVisible(Look != TButtonLook::Off);
    Button->setEnabled(Look == TButtonLook::Shown);
}

int Scaled(int Value, double Factor) { return static_cast<int>(std::lround(Value * Factor)); }

} // namespace

void SetUpApplication()
{
    if (foundation::LanguageIsRightToLeft)
        QApplication::setLayoutDirection(Qt::RightToLeft);
    // The application's title, which the window system is not asked to add to the
    // window's caption: the wizard's caption shows as the translation gives it.
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
}

// CustomizeWindowHint drops the default title-bar hints, so the window asks for a title only and
// for no close button. Run is kept by reference and must outlive the form.
TfrmMain::TfrmMain(TUninstallRun& Run, const TUninstallFacts& Facts, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), run_(Run)
{
    InitUninstallerResources();
    setObjectName(QStringLiteral("frmMain"));
    // Without a screen the field keeps its initial 96, which means no scaling.
    if (const QScreen* Screen = screen())
        FScreenDpi = static_cast<int>(std::lround(Screen->logicalDotsPerInchY()));
    CreateComponents();

    // The widgets must exist before TranslateForm walks over them, and FTranslate before the first
    // call of Text.
    FTranslate = std::make_unique<foundation::TTranslateObjElPack>();
    FTranslate->SetScreenDpi(FScreenDpi);
    FTranslate->LoadTranslations();
    FTranslate->SetLanguage(foundation::LanguageNumber);
    FTranslate->TranslateForm(this);
    setWindowTitle(Text("TfrmMain.TfrmMain.Caption"));
    // Both calls judge the translated text, so they follow TranslateForm; the fit is measured at
    // design size, so they precede ScaleForm.
    ChooseFaceWithScript(lblThanks);
    KeepFullSizeWhereItFits(lblThanks, ThanksPixelSize);

    const TStartUp StartUp = run_.Prepare(Facts);
    if (StartUp == TStartUp::NoRights && run_.FInteractive)
        foundation::WideMessageDlgEx(Text("TfrmMain.IDS_0"), foundation::TMsgDlgType::Error,
                                     {foundation::TMsgDlgBtn::OK}, 0, FTranslate.get());
    // A form left here has neither its picture nor its final size and button places.
    if (StartUp != TStartUp::Ready)
        return;

    double Factor = 1.0;
    if (run_.FInteractive) {
        // Sizes and fonts are given in pixels for 96 dots per inch, so 120 dots give a factor of
        // 1.25.
        if (FScreenDpi != 96 && FScreenDpi > 0)
            Factor = FScreenDpi / 96.0;
        ScaleForm(Factor);
        imageBackground->setPixmap(QPixmap(QStringLiteral(":/ABOUTBASE")));
    }
    const int FormWidth = Scaled(DesignFormWidth, Factor);
    // Placed from the right edge inwards, each left button measured from its neighbour. Unscaled,
    // Cancel lands at 506 - 132 - 15 = 359 and Continue at 359 - 132 - 15 = 212.
    btnCancel->move(FormWidth - btnCancel->width() - ButtonMargin, btnCancel->y());
    btnContinue->move(btnCancel->x() - btnContinue->width() - ButtonMargin, btnContinue->y());
    btnClose->move(FormWidth - btnClose->width() - ButtonMargin, btnClose->y());
    btnRemove->move(btnClose->x() - btnRemove->width() - ButtonMargin, btnRemove->y());
    // Mirroring comes last, because the moves above set absolute positions and would undo it.
    if (foundation::LanguageIsRightToLeft)
        foundation::MirrorControls(MirrorLeftBound, pnlGraphic->width(), {btnCancel, btnContinue, btnClose, btnRemove});
}

TfrmMain::~TfrmMain() { run_.DeleteUtilityCopy(); }

void TfrmMain::CreateComponents()
{
    setFont(TahomaFont(11));
    setFixedSize(DesignClientWidth, DesignClientHeight);
    QPalette Silver = palette();
    Silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(Silver);

    pnlGraphic = new QWidget(this);
    pnlGraphic->setObjectName(QStringLiteral("pnlGraphic"));
    pnlGraphic->setGeometry(0, 0, DesignClientWidth, DesignClientHeight);
    pnlGraphic->setAutoFillBackground(true);
    QPalette White = pnlGraphic->palette();
    White.setColor(QPalette::Window, Qt::white);
    pnlGraphic->setPalette(White);

    imageBackground = new QLabel(pnlGraphic);
    imageBackground->setObjectName(QStringLiteral("imageBackground"));
    imageBackground->setGeometry(0, 0, DesignClientWidth, DesignClientHeight);
    // The picture stretches with the label, so ScaleForm need only change the label's geometry.
    imageBackground->setScaledContents(true);

    lblProgress = MakeLabel(pnlGraphic, "lblProgress", {19, 145, 342, 95}, TahomaFont(12), QStringLiteral("Progress"));
    lblProgress->hide();
    lblMessage = MakeLabel(pnlGraphic, "lblMessage", {19, 120, 350, 217}, TahomaFont(12), QStringLiteral("Message"));
    lblMessage->hide();
    lblSetup = MakeLabel(pnlGraphic, "lblSetup", {16, 89, 457, 25}, TahomaFont(16, true), QString());
    lblThanks =
        MakeLabel(pnlGraphic, "lblThanks", {368, 240, 121, 81}, TahomaFont(ThanksPixelSize, true, true), QString());
    lblThanks->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Remove and Continue share one place, as do Close and Cancel; the looks of each page decide
    // which of them is seen. The constructor sets their x anew once the run is ready.
    btnRemove = MakeButton(pnlGraphic, "btnRemove", {173, 346, 132, 25});
    btnClose = MakeButton(pnlGraphic, "btnClose", {329, 346, 132, 25});
    btnContinue = MakeButton(pnlGraphic, "btnContinue", {173, 346, 132, 25});
    btnCancel = MakeButton(pnlGraphic, "btnCancel", {329, 346, 132, 25});
    setTabOrder(btnRemove, btnClose);
    setTabOrder(btnClose, btnContinue);
    setTabOrder(btnContinue, btnCancel);
    // Remove has no handler of its own: it advances the wizard just as Continue does, and the
    // current state decides what follows.
    connect(btnRemove, &QPushButton::clicked, this, &TfrmMain::btnContinueClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(btnContinue, &QPushButton::clicked, this, &TfrmMain::btnContinueClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);

    barProgress = new TBiProgressBar(pnlGraphic);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setGeometry(56, 250, 225, 21);
    barProgress->hide();
}

void TfrmMain::ScaleForm(double Factor)
{
    setFixedSize(Scaled(DesignClientWidth, Factor), Scaled(DesignClientHeight, Factor));
    if (Factor == 1.0)
        return;
    const auto ScaleWidget = [&](QWidget* Widget) {
        const QRect Bounds = Widget->geometry();
        Widget->setGeometry(Scaled(Bounds.x(), Factor), Scaled(Bounds.y(), Factor), Scaled(Bounds.width(), Factor),
                            Scaled(Bounds.height(), Factor));
        QFont Font = Widget->font();
        // Only a widget with a font of its own is scaled here. The others inherit the form's font,
        // already scaled below, and would grow twice: 11 at a factor of 1.5 becomes 17, then 26.
        if (Font.pixelSize() > 0 && Widget->testAttribute(Qt::WA_SetFont)) {
            Font.setPixelSize(Scaled(Font.pixelSize(), Factor));
            Widget->setFont(Font);
        }
    };
    QFont Font = font();
    Font.setPixelSize(Scaled(Font.pixelSize(), Factor));
    setFont(Font);
    ScaleWidget(pnlGraphic);
    // Child positions are relative to the panel, so scaling each rectangle once keeps the layout
    // in proportion.
    for (QWidget* Child : pnlGraphic->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ScaleWidget(Child);
}

void TfrmMain::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // A window can get further show events, for example when it is restored; only the first may
    // advance the wizard.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmMain::closeEvent(QCloseEvent* Event)
{
    // The Close and Cancel buttons call close() and so pass through this test as well.
    if (run_.FWizardState == wsWork)
        Event->ignore();
    else
        Event->accept();
}

void TfrmMain::FormShow() { AdvanceWizard(); }

void TfrmMain::btnContinueClick() { AdvanceWizard(); }

void TfrmMain::btnCloseClick() { close(); }

void TfrmMain::btnCancelClick() { close(); }

// A delay of zero fires once control is back in the event loop, after the click or show event in
// progress. With this as context, the call lapses if the form is destroyed first.
void TfrmMain::ScheduleIdleTurn() { QTimer::singleShot(0, this, &TfrmMain::AppIdle); }

void TfrmMain::AppIdle()
{
    if (!run_.FWorkPending)
        return;
    // Cleared before the work starts, because ShowProgress processes events and a timer firing
    // there could enter AppIdle again; it then finds nothing pending.
    run_.FWorkPending = false;
    if (run_.FWizardState != wsWork)
        return;
    // The work page is on the screen before the utility starts.
    repaint();
    run_.RunUninstallUtility([this](TProgressStep Step) { ShowProgress(Step); });
    // Runs after the utility has returned, so that the next state is chosen from FUtilResult.
    AdvanceWizard();
}

void TfrmMain::AdvanceWizard()
{
    if (!run_.FInteractive)
        return;
    const std::optional<TWizardState> Next = NextWizardState(run_.FWizardState, run_.FUtilResult);
    // No next state means the wizard stays on its present page.
    if (!Next)
        return;
    run_.SetWizardState(*Next);
    // The page is applied before the work is scheduled, so the work page is already set up when
    // AppIdle repaints.
    ShowWizardPage();
    if (run_.FWorkPending)
        ScheduleIdleTurn();
}

void TfrmMain::ShowWizardPage()
{
    const TWizardPage& Page = WizardPage(run_.FWizardState);
    ApplyLook(btnRemove, Page.Remove);
    ApplyLook(btnContinue, Page.Continue);
    ApplyLook(btnCancel, Page.Cancel);
    ApplyLook(btnClose, Page.Close);
    lblSetup->setVisible(Page.SetupVisible);
    lblMessage->setVisible(Page.MessageVisible);
    lblProgress->setVisible(Page.ProgressVisible);
    barProgress->setVisible(Page.ProgressVisible);
    lblThanks->setVisible(true);
    // A page without a key leaves the label's former text in place.
    if (Page.MessageKey)
        lblMessage->setText(Text(Page.MessageKey));
    if (Page.ProgressKey)
        lblProgress->setText(Text(Page.ProgressKey));
    // Done after the looks are applied, since hiding or disabling a focused button can pass the
    // focus on. The name must equal an object name from CreateComponents; one that matches no
    // button changes nothing.
    if (Page.Focus) {
        if (auto* Focused = pnlGraphic->findChild<QPushButton*>(QString::fromLatin1(Page.Focus)))
            Focused->setFocus();
    } else if (QWidget* Focused = focusWidget()) {
        Focused->clearFocus();
    }
}

void TfrmMain::ShowProgress(TProgressStep Step)
{
    // Only the dark value moves; the light one stays at the minimum throughout. With the bar's
    // initial range of 0 to 100 the middle steps give 10 and 30.
    const int Minimum = barProgress->Minimum();
    const int Range = barProgress->Scale();
    switch (Step) {
    case TProgressStep::Begin:
        barProgress->show();
        barProgress->SetLightValue(Minimum);
        barProgress->SetDarkValue(Minimum);
        break;
    case TProgressStep::OneTenth:
        barProgress->SetDarkValue(Minimum + static_cast<int>(std::lround(Range / 10.0)));
        break;
    case TProgressStep::ThreeTenths:
        barProgress->SetDarkValue(Minimum + static_cast<int>(std::lround(Range * 3 / 10.0)));
        break;
    case TProgressStep::End:
        // Hidden before the values are reset, so the bar is not seen emptying.
        barProgress->hide();
        barProgress->SetLightValue(Minimum);
        barProgress->SetDarkValue(Minimum);
        break;
    }
    // Painted now: the utility runs next and nothing is painted while it does, and a
    // window system may deliver a mere update request only after that.
    if (barProgress->isVisible())
        barProgress->repaint();
    // Clicks and keys stay queued until later, while timers and paint events are still handled.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TfrmMain::Text(const char* Key) { return FTranslate->TranslateKey(QString::fromLatin1(Key)); }

} // namespace uninstaller
