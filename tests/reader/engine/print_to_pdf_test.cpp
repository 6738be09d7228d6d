// A print job from end to end without a print server: the print thread opens
// a copy of a document on the real engine, draws its sheets through the
// process's printer layer, and Qt writes them to a PDF file, whose pages are
// counted, measured and looked at.
#include "reader/document/engine_binding.h"
#include "reader/document/print_thread.h"
#include "reader/ui/print_device.h"

#include "foundation/ui/printer.h"

#include "../ui/qt_application.h"
#include "linked_engine.h"

#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/temp_folder.h"
#include "support/test_root.h"

#include <QPageLayout>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kstv;
using namespace kestrova::test;

// One printer that makes no copies by itself, so the thread repeats pages.
class OnePrinter final : public foundation::PrinterCapabilitySource {
public:
    QStringList PrinterNames() override { return {QStringLiteral("Desk")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Desk"); }
    std::optional<foundation::PrinterCapabilities> Capabilities(const QString&) override
    {
        return foundation::PrinterCapabilities{};
    }
};

TEST(PrintToPdfTest, SheetsArriveInTheFileWithTheirPagesDrawn)
{
    Application();
    TestRoot Root;
    TempFolder Folder;
    ASSERT_EQ(PdfInit(), 1);
    BindLinkedEngine();

    FixtureOptions Options;
    Options.pages = 3;
    const std::string Copy = Folder.file("pdp-copy.tmp");
    writeFile(Copy, buildFixturePdf(Options));
    const std::string Output = Folder.file("printed.pdf");
    foundation::PrintOutputFileName = QString::fromStdString(Output);

    {
        foundation::TPrinter Printer(std::make_unique<OnePrinter>());
        TPrintDocumentThread Thread(std::make_unique<TGlobalPrinterDevice>(&Printer, 72));
        Thread.TempFolder = u16Path(Folder.path());
        platform::Event Posted(platform::EventReset::Automatic);
        Thread.PostProgress = [&] { Posted.Set(); };
        TPrintDocInfo Job;
        Job.File = u16Path(Copy);
        Job.DocumentName = u"report.pdf";
        Job.FirstPage = Job.LowestPage = 1;
        Job.LastPage = Job.HighestPage = 3;
        Job.Copies = 2;
        Job.DeleteFileWhenDone = true;
        ASSERT_TRUE(Thread.PrintRequest(Job));
        Thread.Resume();
        while (Thread.GetJobCount() > 0 || Thread.IsBusy())
            ASSERT_EQ(Posted.Wait(60000), platform::WAIT_OBJECT_0);
        EXPECT_FALSE(fileExists(Copy)) << "the job's copy is deleted";
    }
    foundation::PrintOutputFileName.clear();

    // The sheet Qt's printer starts with, in points.
    QPrinter Reference(QPrinter::HighResolution);
    Reference.setOutputFormat(QPrinter::PdfFormat);
    const QRectF Sheet = Reference.pageLayout().fullRect(QPageLayout::Point);

    {
        // Closed before the engine terminates.
        qv::toolkit::Document Printed = qv::toolkit::Document::openFile(Output);
        ASSERT_EQ(Printed.pageCount(), 6) << "three pages, each twice in a row";
        for (int Index = 0; Index < Printed.pageCount(); ++Index) {
            SCOPED_TRACE(Index);
            const RgbImage Picture = renderPageRgb(Printed, Index, 36);
            EXPECT_NEAR(Picture.width, Sheet.width() / 2, 1.5);
            EXPECT_NEAR(Picture.height, Sheet.height() / 2, 1.5);
            int Ink = 0;
            for (std::size_t K = 0; K < Picture.rgb.size(); K += 3)
                Ink += Picture.rgb[K] < 128 && Picture.rgb[K + 1] < 128 && Picture.rgb[K + 2] < 128;
            EXPECT_GT(Ink, 10) << "the page's label is on the sheet";
        }
    }
    ClearEnginePointers();
    PdfTerminate();
}

} // namespace
