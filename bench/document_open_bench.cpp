// The reader's document model and its threads on generated report documents
// of 1, 100 and 1,000 pages: the time from the open until the first screen
// of the first page is drawn (the view's draw request served with tiles),
// and the resident memory after paging through the 1,000-page document from
// its first page to its last as the document view asks for them.
//
//   document_open_bench [runs [pages...]]   runs per size, 5 by default (the median is
//                                           shown); the sizes, 1 100 1000 by default
//
// Goals: the first page in under 200 ms, flat in the page count; under
// 300 MB resident after paging through the long document.
#include "reader/document/build_thread.h"
#include "reader/document/document_file.h"
#include "reader/document/render_thread.h"
#include "tests/reader/engine/linked_engine.h"
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kstv;
namespace bench = kestrova::bench;
using bench::Clock;

// The document view of a 1280 x 1024 window at fit width, a little above 150 %.
constexpr std::int32_t ClientWidth = 1240;
constexpr std::int32_t ClientHeight = 980;
constexpr double Zoom = 1220.0 / 612;

double Milliseconds(Clock::time_point Since) { return bench::secondsSince(Since) * 1000; }

// VmRSS and VmHWM of the process, in MB.
std::pair<double, double> ResidentMegabytes()
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    double Rss = 0, Peak = 0;
    while (std::getline(Status, Line)) {
        if (Line.rfind("VmRSS:", 0) == 0)
            Rss = std::atof(Line.c_str() + 6) / 1024;
        else if (Line.rfind("VmHWM:", 0) == 0)
            Peak = std::atof(Line.c_str() + 6) / 1024;
    }
    return {Rss, Peak};
}

struct OpenDocument {
    std::unique_ptr<TDocumentFile> Model;
    std::unique_ptr<TBuildDocumentThread> Build;
    std::unique_ptr<TRenderDocumentThread> Render;

    ~OpenDocument()
    {
        Render.reset();
        Build.reset();
        Model.reset();
    }
};

bool Open(OpenDocument& Doc, const std::string& Path, const std::filesystem::path& Temp)
{
    Doc.Model = std::make_unique<TDocumentFile>();
    Doc.Model->SetTempFolder(Temp);
    Doc.Build = std::make_unique<TBuildDocumentThread>(Doc.Model.get());
    Doc.Render = std::make_unique<TRenderDocumentThread>(Doc.Model.get());
    const std::u16string U16(Path.begin(), Path.end());
    Doc.Build->Path = Doc.Render->Path = U16;
    Doc.Build->SetPriority(1);
    if (!Doc.Build->Open() || !Doc.Render->Open())
        return false;
    Doc.Build->Resume();
    Doc.Render->Resume();
    return true;
}

// The view's question for the first screen of a page: from the cache, else
// through the render thread. True when the request was filled with tiles.
bool DrawFirstScreen(OpenDocument& Doc, std::int32_t Page)
{
    std::int32_t W = 0, H = 0;
    if (!Doc.Model->GetAdjustedPageSize(Page, W, H))
        return false;
    TDrawPage Request;
    Request.PageNumber = Page;
    Request.PageWidth = std::llround(W * Zoom);
    Request.PageHeight = std::llround(H * Zoom);
    Request.Zoom = Zoom;
    Request.ClientWidth = ClientWidth;
    Request.ClientHeight = ClientHeight;
    Request.VisibleRect = {0, 0, std::int32_t(Request.PageWidth),
                           std::int32_t(std::min<std::int64_t>(Request.PageHeight, ClientHeight))};
    if (Doc.Model->GetRenderedPage(Request, DocumentViewKind))
        return true;
    const std::uint64_t Ticket = Doc.Render->RenderRequest(Page, Request.VisibleRect, Zoom, ClientWidth, ClientHeight,
                                                           Request.PageWidth, Request.PageHeight, DocumentViewKind);
    Doc.Render->WaitForRequest(Ticket, 5000);
    return Doc.Model->GetRenderedPage(Request, DocumentViewKind) && !Request.Regions.empty();
}

} // namespace

int main(int argc, char** argv)
{
    const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> Sizes;
    for (int K = 2; K < argc; ++K)
        Sizes.push_back(std::max(1, std::atoi(argv[K])));
    if (Sizes.empty())
        Sizes = {1, 100, 1000};
    if (PdfInit() != PDF_INIT_DONE) {
        std::fprintf(stderr, "the engine could not be initialised\n");
        return 1;
    }
    kestrova::test::BindLinkedEngine();
    const std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("kestrova-open-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    std::filesystem::permissions(Folder, std::filesystem::perms::owner_all);

    std::printf("first screen of page 1 drawn after the open (%d x %d at %.0f %%), median of %d runs\n", ClientWidth,
                ClientHeight, Zoom * 100 / (96.0 / 72), Runs);
    std::string Longest;
    for (const int Pages : Sizes) {
        const std::string Path = (Folder / ("report-" + std::to_string(Pages) + ".pdf")).string();
        bench::writeTextDocument(Path, bench::pagesOf(Pages, bench::reportPage), {.picture = true});
        Longest = Path;
        std::vector<double> Times;
        for (int Run = 0; Run < Runs; ++Run) {
            const Clock::time_point Start = Clock::now();
            OpenDocument Doc;
            if (!Open(Doc, Path, Folder) || !DrawFirstScreen(Doc, 1)) {
                std::fprintf(stderr, "%d pages: the first page was not drawn\n", Pages);
                return 1;
            }
            Times.push_back(Milliseconds(Start));
        }
        std::sort(Times.begin(), Times.end());
        std::printf("  %5d pages: %7.1f ms (fastest %.1f, slowest %.1f)\n", Pages, Times[Times.size() / 2],
                    Times.front(), Times.back());
    }

    if (Sizes.back() >= 1000) {
        const auto [Before, PeakBefore] = ResidentMegabytes();
        OpenDocument Doc;
        if (!Open(Doc, Longest, Folder))
            return 1;
        const Clock::time_point Start = Clock::now();
        int Drawn = 0;
        for (std::int32_t Page = 1; Page <= Doc.Model->GetPageCount(); ++Page)
            Drawn += DrawFirstScreen(Doc, Page);
        const double Elapsed = Milliseconds(Start);
        const auto [After, Peak] = ResidentMegabytes();
        std::printf("paging through %d pages: %d drawn in %.1f s (%.1f ms a page); resident %.0f MB before, "
                    "%.0f MB after, peak %.0f MB; tiles held %.1f MB (budget %.1f MB)\n",
                    Doc.Model->GetPageCount(), Drawn, Elapsed / 1000, Elapsed / Doc.Model->GetPageCount(), Before,
                    After, Peak, Doc.Model->CachedBytes(DocumentViewKind) / 1e6, Doc.Model->DocCacheBudget() / 1e6);
        (void)PeakBefore;
    }
    std::filesystem::remove_all(Folder);
    kstv::ClearEnginePointers();
    PdfTerminate();
    return 0;
}
