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
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/test_root.h"

#include <QPageLayout>
#include <QPrinter>

#include <gtest/gtest.h>

#include <array>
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
    ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
    BindLinkedEngine();

    FixtureOptions Options;
    Options.pages = 3;
    const std::string Copy = Folder.file("pdp-copy.tmp");
    writeFile(Copy, buildFixturePdf(Options));
    const std::string Output = Folder.file("printed.pdf");
    foundation::PrintOutputFileName = QString::fromStdString(Output);

    {
        // Declared before the thread, which may post until its destruction has joined it.
        platform::Event Posted(platform::EventReset::Automatic);
        foundation::TPrinter Printer(std::make_unique<OnePrinter>());
        TPrintDocumentThread Thread(std::make_unique<TGlobalPrinterDevice>(&Printer, 72));
        Thread.TempFolder = u16Path(Folder.path());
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

// Letter pages, each filled with a colour of its own (page 1 red, 2 green, 3
// blue, 4 yellow, 5 magenta, ...) under a black band along its top.
constexpr std::array<std::array<int, 3>, 6> PageColours{
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}}};

std::string ColouredPages(int Count)
{
    RawPdf Pdf;
    const int Catalog = Pdf.reserve();
    const int Tree = Pdf.reserve();
    std::string Kids;
    for (int K = 0; K < Count; ++K) {
        const auto& C = PageColours[std::size_t(K)];
        const std::string Content = std::to_string(C[0] / 255) + " " + std::to_string(C[1] / 255) + " " +
                                    std::to_string(C[2] / 255) + " rg 0 0 612 792 re f 0 g 0 712 612 80 re f";
        const int Stream = Pdf.addStream("<< >>", Content);
        Kids += RawPdf::ref(Pdf.add("<< /Type /Page /Parent " + RawPdf::ref(Tree) +
                                    " /MediaBox [0 0 612 792] /Contents " + RawPdf::ref(Stream) + " >>")) +
                " ";
    }
    Pdf.set(Tree, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Count) + " >>");
    Pdf.set(Catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(Tree) + " >>");
    return Pdf.bytes(Catalog);
}

// The page (1-based) whose colour the picture shows at (X, Y), given as
// fractions of its size; 0 for white paper or the black band, -1 for
// anything else.
int PageAt(const RgbImage& Picture, double X, double Y)
{
    const std::size_t At =
        (std::size_t(Y * Picture.height) * std::size_t(Picture.width) + std::size_t(X * Picture.width)) * 3;
    const std::array<int, 3> Seen{Picture.rgb[At], Picture.rgb[At + 1], Picture.rgb[At + 2]};
    const auto Near = [&](const std::array<int, 3>& C) {
        return std::abs(Seen[0] - C[0]) < 60 && std::abs(Seen[1] - C[1]) < 60 && std::abs(Seen[2] - C[2]) < 60;
    };
    if (Near({255, 255, 255}) || Near({0, 0, 0}))
        return 0;
    for (std::size_t K = 0; K < PageColours.size(); ++K)
        if (Near(PageColours[K]))
            return int(K) + 1;
    return -1;
}

bool BlackAt(const RgbImage& Picture, double X, double Y)
{
    const std::size_t At =
        (std::size_t(Y * Picture.height) * std::size_t(Picture.width) + std::size_t(X * Picture.width)) * 3;
    return Picture.rgb[At] < 60 && Picture.rgb[At + 1] < 60 && Picture.rgb[At + 2] < 60;
}

// Several pages on a sheet: the cells of each sheet take consecutive pages
// of the range in reading order, row by row (from the right for a reader
// of a right-to-left language), a new sheet every across x down pages, the
// last sheet's empty cells left blank; copies count sheets.
TEST(PrintToPdfTest, EachSheetOfAGridTakesTheNextPagesInReadingOrder)
{
    Application();
    TestRoot Root;
    TempFolder Folder;
    ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
    BindLinkedEngine();

    struct Case {
        const char* Name;
        int Pages, First, Last, Across, Down;
        bool Rotate, RightToLeft;
        int Copies;
        bool Collate;
        // Per sheet, the page seen in each probe (fractions of the sheet).
        std::vector<std::pair<double, double>> Probes;
        std::vector<std::vector<int>> Sheets;
    };
    // The quarters of a sheet, in reading order from the left.
    const std::vector<std::pair<double, double>> Quarters{{0.3, 0.3}, {0.7, 0.3}, {0.3, 0.7}, {0.7, 0.7}};
    // The halves of a sheet one above the other.
    const std::vector<std::pair<double, double>> Halves{{0.5, 0.3}, {0.5, 0.7}};
    const Case Cases[] = {
        {"2 x 2, five pages", 5, 1, 5, 2, 2, false, false, 1, false, Quarters, {{1, 2, 3, 4}, {5, 0, 0, 0}}},
        {"2 x 2 read from the right", 5, 1, 5, 2, 2, false, true, 1, false, Quarters, {{2, 1, 4, 3}, {0, 5, 0, 0}}},
        {"2 x 1 of a range from page 2", 5, 2, 4, 1, 2, false, false, 1, false, Halves, {{2, 3}, {4, 0}}},
        {"copies of each sheet in a row",
         3,
         1,
         3,
         1,
         2,
         false,
         false,
         2,
         false,
         Halves,
         {{1, 2}, {1, 2}, {3, 0}, {3, 0}}},
        {"collated copies", 3, 1, 3, 1, 2, false, false, 2, true, Halves, {{1, 2}, {3, 0}, {1, 2}, {3, 0}}},
        // Portrait pages two across on a portrait sheet are turned and
        // stacked: the sheet turned to read them shows the first on the left.
        {"2 x 1 turned to fit", 3, 1, 3, 2, 1, true, false, 1, false, Halves, {{2, 1}, {0, 3}}},
        {"2 x 1 turned, read from the right", 3, 1, 3, 2, 1, true, true, 1, false, Halves, {{1, 2}, {3, 0}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Copy = Folder.file("pdp-grid.tmp");
        writeFile(Copy, ColouredPages(C.Pages));
        const std::string Output = Folder.file("grid.pdf");
        std::filesystem::remove(Output);
        foundation::PrintOutputFileName = QString::fromStdString(Output);
        std::vector<std::int32_t> Totals;
        {
            // Declared before the thread, which may post until its destruction has joined it.
            platform::Event Posted(platform::EventReset::Automatic);
            foundation::TPrinter Printer(std::make_unique<OnePrinter>());
            TPrintDocumentThread Thread(std::make_unique<TGlobalPrinterDevice>(&Printer, 72));
            Thread.TempFolder = u16Path(Folder.path());
            Thread.RightToLeft = C.RightToLeft;
            Thread.PostProgress = [&] {
                std::int32_t Printed = 0, Total = 0;
                TPrintDocProgress::Clock::time_point Start;
                double Percent = 0;
                Thread.Progress().GetProgress(Printed, Total, Start, Percent);
                if (Total > 0)
                    Totals.push_back(Total);
                Posted.Set();
            };
            TPrintDocInfo Job;
            Job.File = u16Path(Copy);
            Job.DocumentName = u"grid.pdf";
            Job.FirstPage = C.First;
            Job.LastPage = C.Last;
            Job.LowestPage = 1;
            Job.HighestPage = C.Pages;
            Job.PagesAcross = C.Across;
            Job.PagesDown = C.Down;
            Job.RotatePagesToFit = C.Rotate;
            Job.PageScaling = 1; // fit to page
            Job.Copies = C.Copies;
            Job.Collate = C.Collate;
            Job.DeleteFileWhenDone = true;
            ASSERT_TRUE(Thread.PrintRequest(Job));
            Thread.Resume();
            while (Thread.GetJobCount() > 0 || Thread.IsBusy())
                ASSERT_EQ(Posted.Wait(60000), platform::WAIT_OBJECT_0);
        }
        foundation::PrintOutputFileName.clear();
        // Progress counts the sheets of every copy.
        ASSERT_FALSE(Totals.empty());
        EXPECT_EQ(Totals.back(), std::int32_t(C.Sheets.size()));

        qv::toolkit::Document Printed = qv::toolkit::Document::openFile(Output);
        ASSERT_EQ(Printed.pageCount(), int(C.Sheets.size()));
        for (int Sheet = 0; Sheet < Printed.pageCount(); ++Sheet) {
            const RgbImage Picture = renderPageRgb(Printed, Sheet, 36);
            std::vector<int> Seen;
            for (const auto& [X, Y] : C.Probes)
                Seen.push_back(PageAt(Picture, X, Y));
            EXPECT_EQ(Seen, C.Sheets[std::size_t(Sheet)]) << "sheet " << Sheet + 1;
            if (C.Rotate && Sheet == 0) {
                // A turned page's top (its black band) lies towards the sheet's left edge.
                EXPECT_TRUE(BlackAt(Picture, 0.12, 0.3));
                EXPECT_FALSE(BlackAt(Picture, 0.88, 0.3));
            }
        }
    }
    ClearEnginePointers();
    PdfTerminate();
}

} // namespace
