// Pages, a stand-in renderer and engine records for the document-page tests.
//
// The stand-in renderer paints every pixel with a value that names its place
// on the page (PixelAt), so a test can tell from any pixel of a tile or draw
// request whether it landed where it belongs. Annotation areas are painted
// with the annotation mark added, so patched pixels can be told apart.
#pragma once

#include "reader/document/annotation.h"
#include "reader/document/document_page.h"

#include <QImage>

#include <cstdint>
#include <mutex>
#include <vector>

namespace kestrova::test {

// The page pixel (X, Y)'s value as the stand-in renderer paints it.
inline std::uint32_t PixelAt(std::int32_t X, std::int32_t Y)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(X & 0xFFF) << 12) | static_cast<std::uint32_t>(Y & 0xFFF);
}
constexpr std::uint32_t AnnotationMark = 0x00800000u;

// A page of Width x Height points (crop box the whole page unless given),
// built and at rotation Rotation.
inline void SetUpPage(kstv::TDocumentPage& Page, std::int32_t Width, std::int32_t Height, std::int32_t Rotation = 0,
                      kstv::TCropBox Crop = {}, bool UseMediaBox = false)
{
    if (Crop.Right == 0 && Crop.Top == 0)
        Crop = {0, 0, Width, Height};
    PowerDocPageInfo Info{};
    Info.mediaBox = {0, 0, double(Width), double(Height)};
    Info.cropBox = {double(Crop.Left), double(Crop.Bottom), double(Crop.Right), double(Crop.Top)};
    Page.SetPageInfoNoCS(UseMediaBox, Width, Height, Info, Rotation, Crop.Right - Crop.Left, Crop.Top - Crop.Bottom,
                         Crop);
    Page.SetBuilt(true);
}

// Renders each region as the engine would into a fresh image.
inline void RenderRegions(kstv::TPageRegionList& Regions)
{
    for (kstv::TPageRegion& Region : Regions) {
        QImage Image(Region.Right - Region.Left, Region.Bottom - Region.Top, QImage::Format_ARGB32_Premultiplied);
        for (std::int32_t Y = 0; Y < Image.height(); ++Y) {
            auto* Row = reinterpret_cast<std::uint32_t*>(Image.scanLine(Y));
            for (std::int32_t X = 0; X < Image.width(); ++X)
                Row[X] = PixelAt(Region.Left + X, Region.Top + Y) | (Region.AnnotationArea ? AnnotationMark : 0);
        }
        Region.Bitmap = std::move(Image);
    }
}

// A draw request for the visible rectangle of a page Width x Height pixels at Zoom.
inline kstv::TDrawPage DrawRequest(const kstv::ViewRect& Visible, std::int64_t Width, std::int64_t Height, double Zoom,
                                   std::int32_t ClientWidth = 800, std::int32_t ClientHeight = 600)
{
    kstv::TDrawPage Request;
    Request.VisibleRect = Visible;
    Request.PageWidth = Width;
    Request.PageHeight = Height;
    Request.Zoom = Zoom;
    Request.PageNumber = 1;
    Request.ClientWidth = ClientWidth;
    Request.ClientHeight = ClientHeight;
    return Request;
}

// Asks the page what to render for the request, renders it and stores it, as
// the render thread does. The answer of the page's question.
inline bool RenderFor(kstv::TDocumentPage& Page, const kstv::TDrawPage& Request,
                      kstv::TViewKind Kind = kstv::DocumentViewKind)
{
    kstv::TAnnotationList Annotations;
    kstv::TPageRegionList Regions;
    if (!Page.GetPageRegionsToRender(Request.VisibleRect, Request.ClientWidth, &Annotations, &Regions, Kind,
                                     Request.PageHeight, Request.PageWidth, Request.ClientHeight, Request.Zoom))
        return false;
    Page.MarkWidgetsRendered(Annotations);
    RenderRegions(Regions);
    Page.UpdatePageRegionsAfterRender(Regions, Kind);
    return true;
}

// True when every region of the request shows the page pixels it stands for.
inline bool RegionsShowTheirPlace(const kstv::TDrawPage& Request, std::uint32_t Mark = 0)
{
    for (const kstv::TDrawPageRegion& Region : Request.Regions) {
        const QRect& S = Region.SourceRect;
        for (std::int32_t Y = S.top(); Y <= S.bottom(); ++Y) {
            const auto* Row = reinterpret_cast<const std::uint32_t*>(Region.Source.constScanLine(Y));
            for (std::int32_t X = S.left(); X <= S.right(); ++X) {
                const std::int32_t PageX = Request.VisibleRect.Left + Region.DestPoint.x() + (X - S.left());
                const std::int32_t PageY = Request.VisibleRect.Top + Region.DestPoint.y() + (Y - S.top());
                if ((Row[X] & ~Mark) != PixelAt(PageX, PageY))
                    return false;
            }
        }
    }
    return true;
}

// The page pixel Request shows at (X, Y), or 0 when no region covers it.
inline std::uint32_t ShownPixel(const kstv::TDrawPage& Request, std::int32_t X, std::int32_t Y)
{
    for (const kstv::TDrawPageRegion& Region : Request.Regions) {
        const std::int32_t SX = X - Request.VisibleRect.Left - Region.DestPoint.x() + Region.SourceRect.left();
        const std::int32_t SY = Y - Request.VisibleRect.Top - Region.DestPoint.y() + Region.SourceRect.top();
        if (Region.SourceRect.contains(SX, SY))
            return reinterpret_cast<const std::uint32_t*>(Region.Source.constScanLine(SY))[SX];
    }
    return 0;
}

// An engine annotation record with a rectangle in page units (y downward).
inline PowerDocAnnot AnnotRecord(std::int32_t ObjNum, std::int32_t Kind, kstv::ViewRect Rect,
                                 std::int32_t FieldObjNum = 0)
{
    PowerDocAnnot Record{};
    Record.objNum = ObjNum;
    Record.kind = Kind;
    Record.devLeft = Rect.Left;
    Record.devTop = Rect.Top;
    Record.devRight = Rect.Right;
    Record.devBottom = Rect.Bottom;
    Record.fieldObjNum = FieldObjNum;
    return Record;
}

// Links records into an engine list in the order given.
inline const PowerDocAnnot* Chain(std::vector<PowerDocAnnot>& Records)
{
    for (std::size_t K = 0; K + 1 < Records.size(); ++K)
        Records[K].next = &Records[K + 1];
    if (!Records.empty())
        Records.back().next = nullptr;
    return Records.empty() ? nullptr : &Records.front();
}

} // namespace kestrova::test
