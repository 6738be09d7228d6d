// The dialogs that fit themselves to the screen: each stands centred in the
// primary monitor's work area when it is shown, and fits itself into the new
// work area when the screens change.
#include "reader/ui/annotation_dialog.h"
#include "reader/ui/print_dialog.h"
#include "reader/ui/small_dialogs.h"

#include "qt_application.h"

#include "foundation/ui/printer.h"
#include "foundation/ui/translate_obj.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <functional>
#include <memory>

namespace {

using namespace kstv;
using kestrova::test::Application;

class OnePrinter final : public foundation::PrinterCapabilitySource {
public:
    QStringList PrinterNames() override { return {QStringLiteral("Office")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Office"); }
    std::optional<foundation::PrinterCapabilities> Capabilities(const QString&) override
    {
        return foundation::PrinterCapabilities{};
    }
};

// Centred in Area, within the few pixels a window frame takes.
void ExpectCentredIn(const QWidget& Dialog, const QRect& Area)
{
    const QRect Frame = Dialog.frameGeometry();
    EXPECT_TRUE(Area.adjusted(-4, -4, 4, 4).contains(Frame)) << Frame.x() << "," << Frame.y();
    EXPECT_LE(std::abs(Frame.center().x() - Area.center().x()), 3);
    EXPECT_LE(std::abs(Frame.center().y() - Area.center().y()), 3);
}

TEST(FittedDialogTest, EachDialogFitsWhenShownAndAgainWhenTheScreensChange)
{
    Application();
    foundation::Printer().SetCapabilitySource(std::make_unique<OnePrinter>());
    // Shown without a translator, a dialog would say so in a message box.
    foundation::TTranslateObjElPack Translator;
    ASSERT_TRUE(Translator.LoadTranslations());
    const auto Translated = [&Translator](auto Dialog) {
        Dialog->SetTranslator(&Translator);
        return std::unique_ptr<TFittedDialog>(std::move(Dialog));
    };
    const TScreenInfo First{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96};
    // Another arrangement of monitors: the desktop and its work area elsewhere.
    const TScreenInfo Second{QRect(400, 300, 1600, 900), QRect(400, 300, 1600, 860), 96};
    TScreenInfo Now = First;
    const std::function<TScreenInfo()> Screens = [&Now] { return Now; };
    const struct {
        const char* Name;
        std::function<std::unique_ptr<TFittedDialog>()> Make;
    } Dialogs[] = {
        {"annotations", [&] { return std::make_unique<TAnnotationDlg>(nullptr, Screens); }},
        {"print",
         [&] {
             auto Dialog = std::make_unique<TfrmPrintDialog>(
                 nullptr, [](const QString&) { return std::nullopt; }, Screens);
             TPrintDocInfo Job;
             Job.File = u"/tmp/copy.pdf";
             Job.FirstPage = Job.LowestPage = Job.LastPage = Job.HighestPage = 1;
             Dialog->LoadJob(&Job);
             return Translated(std::move(Dialog));
         }},
        {"print options", [&] { return Translated(std::make_unique<TfrmPrintOptions>(nullptr, Screens)); }},
        {"document properties", [&] { return Translated(std::make_unique<TfrmDocProp>(nullptr, Screens)); }},
        {"rotate", [&] { return Translated(std::make_unique<TfrmRotate>(nullptr, Screens)); }},
    };
    for (const auto& Kind : Dialogs) {
        SCOPED_TRACE(Kind.Name);
        Now = First;
        const std::unique_ptr<TFittedDialog> Dialog = Kind.Make();
        Dialog->show();
        QCoreApplication::processEvents();
        ExpectCentredIn(*Dialog, First.WorkArea);

        Now = Second;
        QEvent Changed(QEvent::ScreenChangeInternal);
        QCoreApplication::sendEvent(Dialog.get(), &Changed);
        ExpectCentredIn(*Dialog, Second.WorkArea);
        Dialog->reject();
    }
    foundation::Printer().SetCapabilitySource(nullptr);
}

} // namespace
