// Everything the reader keeps about one page of an open document
// (TDocumentPage): its size, crop and rotation, the geometry of the document
// and thumbnail views, the rendered page cut into tiles and the thumbnail,
// the offsets of its text in the text index, its annotations, and the
// overlays the page view paints (annotation, highlight, character and
// selection rectangles).
//
// Threads. Every operation takes the page's lock, except SetPageInfoNoCS
// (the model calls it under its own lock while it creates the pages) and the
// free rectangle tests. The page's lock is held across several calls only by
// the model, through LockUnder, which takes the proof that the model's lock
// is held; a page never calls the model. So the order is always model, then
// page, by construction. Operations on form fields take the model's field
// list, which only the model has.
// Pixels and overlays cross threads only as immutable snapshots: a tile's
// image is never written once it is stored (an annotation area is patched
// into a copy that replaces the tile's image), the view holds references to
// the images and rectangle lists it was given, and dropping a tile only drops
// the page's reference. Annotations leave the page as copies taken under its
// lock (TAnnotationSnapshot), except those handed to the render thread to
// draw, which it marks drawn under the page's lock again.
//
// Units. Page units are points with y growing downward from the top of the
// media box (the engine's text and annotation coordinates); page pixels are
// pixels of a view at its zoom, from the top-left corner of the shown part.
#pragma once

#include "reader/document/rotate_info.h"
#include "reader/document/draw_page.h"
#include "reader/document/gx_page.h"
#include "reader/document/search_result.h"
#include "reader/document/text_index.h"
#include "reader/document/view_kind.h"

#include "quorvel/annots.h"
#include "quorvel/powerdoc.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kstv {

class TAnnotation;
class TFormField;

// Proof that the model's lock is held: only the model makes one, and only
// inside its own guard.
class TModelGuard {
    friend class TDocumentFile;
    TModelGuard() = default;
};

// Regions for annotation areas carry the annotation's id; ids of annotations
// start above this.
constexpr std::int32_t FirstAnnotationId = 1000000;

// One tile of the document view, or one region the render thread is asked to
// render (and hands back with its pixels).
struct TPageRegion {
    QImage Bitmap; // null while not rendered
    // Page pixels at Zoom; right and bottom exclusive.
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::int32_t Id = 0; // tile number, or the annotation's id for an annotation's area
    // What the region was cut for: a result for another zoom or view kind, or
    // an annotation area taken for a tile, is never stored.
    double Zoom = 0;
    TViewKind Kind = DocumentViewKind;
    bool AnnotationArea = false;
};

using TPageRegionList = std::vector<TPageRegion>;
using TAnnotationList = std::vector<std::shared_ptr<TAnnotation>>;
// An annotation as its page held it at one moment, copied under the page's
// lock: what views are handed.
using TAnnotationSnapshot = std::shared_ptr<const TAnnotation>;
using TFormFieldList = std::vector<std::unique_ptr<TFormField>>;

// The crop box in points, PDF orientation (y upward).
struct TCropBox {
    std::int32_t Left = 0;
    std::int32_t Bottom = 0;
    std::int32_t Right = 0;
    std::int32_t Top = 0;
};

struct TAdjustedPageSize {
    std::int32_t OrientedWidth = 0; // page size after rotation
    std::int32_t OrientedHeight = 0;
    std::int32_t DisplayWidth = 0; // the shown part after rotation
    std::int32_t DisplayHeight = 0;
    std::int32_t DisplayX = 0; // offset of the shown part in the rotated page
    std::int32_t DisplayY = 0;
};

// Where a page's text lies in the two index files; Indexed is false until
// the page's text has been written (a page may lie at offset 0).
struct TPageTextIndex {
    bool Indexed = false;
    std::int64_t TextOffset = 0;
    std::int64_t TextBytes = 0;
    std::int64_t BoxOffset = 0;
    std::int64_t BoxBytes = 0;
    std::int32_t TextLength = 0; // code units
};

// True unless the rectangles lie apart; touching edges count.
bool RectsTouch(const ViewRect& A, const ViewRect& B);
// Where B's edges lie against A.
enum TRectEdges : std::int32_t {
    // Apart, or B reaches past A on both sides of either axis.
    EdgesOutside = 0,
    // B overlaps A partly.
    EdgesPartlyInside = 1,
    // B lies in A.
    EdgesInside = 2,
};
TRectEdges ClassifyRectEdges(const ViewRect& A, const ViewRect& B);
// Rotation code after a turn: a quarter back counterclockwise, a half turn,
// a quarter forward for any other direction; a code outside 0..3 stays.
std::int32_t NextRotation(std::int32_t Rotation, TRotateDirection Direction);

// Whether a page could be converted.
enum TPageStatus : std::int32_t {
    PageConverted = 0,
    PageFailed = 1,
};

class TDocumentPage {
public:
    explicit TDocumentPage(std::int32_t PageNumber);
    ~TDocumentPage();
    TDocumentPage(const TDocumentPage&) = delete;
    TDocumentPage& operator=(const TDocumentPage&) = delete;

    // The page's lock across several calls, for the model while it holds its own.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> LockUnder(const TModelGuard& Model) const;

    // ---- Page facts
    void SetPageInfoNoCS(bool UseMediaBox, std::int32_t Width, std::int32_t Height, const PowerDocPageInfo& Info,
                         std::int32_t Rotation, std::int32_t CropWidth, std::int32_t CropHeight, const TCropBox& Crop);
    TAdjustedPageSize GetAdjustedPageSize() const;
    // Turns the page (NextRotation of Direction). The portrait filter refuses
    // a page shown wider than high, the landscape filter one shown higher than
    // wide. False, with rotation 4 and the current displayed size, when the
    // page stays as it is.
    bool SetRotate(TRotateDirection Direction, TRotateOrientation Filter, std::int32_t& NewRotation,
                   std::int32_t& NewHeight, std::int32_t& NewWidth);
    void SetPageNumber(std::int32_t Number);
    // After a layout of the view: takes the record's zoom and page size for
    // that view (dropping tiles or thumbnail of another zoom) and publishes
    // the overlays into the record; PageChanged := Changed.
    void UpdateCoords(TDocPageInfo& Record, TViewKind Kind, bool Changed);
    bool GetChanged() const;
    void SetChanged(bool Changed);
    bool GetAnnotationsCleared() const;
    void SetAnnotationsCleared(bool Cleared);
    bool GetSearchTextCleared() const;
    void SetSearchTextCleared(bool Cleared);

    std::int32_t PageNumber() const;
    bool Built() const;
    void SetBuilt(bool Built);
    TPageStatus Status() const;
    void SetStatus(TPageStatus Status);
    std::int32_t Rotation() const;
    std::int32_t Width() const;
    std::int32_t Height() const;
    double DocZoom() const;
    double ThumbZoom() const;
    // The geometry of a view (Kind), as a snapshot the caller may keep.
    std::shared_ptr<const TGxPage> GetGeometry(TViewKind Kind) const;

    // ---- Caches
    bool GetCachedDocAvailable() const;
    std::uint32_t GetCachedDocLastUse() const;
    std::uint32_t GetCachedThumbLastUse() const;
    std::int64_t GetCachedDocSize() const;
    std::int64_t GetCachedThumbSize() const;
    // Now: a tick of platform::GetTickCount (0 is taken as 1: 0 means never).
    void MarkCachedDocLastUse(std::uint32_t Now);
    void MarkCachedDocLastUse();
    void MarkCachedThumbLastUse(std::uint32_t Now);
    void MarkCachedThumbLastUse();
    void ClearCachedDoc();
    void ClearCachedThumb();
    void ClearAllCachedPageRegions();
    // Drops the pixels of the tiles that touch Rect (page pixels); true when any had pixels.
    bool ClearCachedPageRegions(const ViewRect& Rect);
    // Keeps one page's own tiles within Budget bytes: drops the pixels of the
    // tiles farthest from Keep (page pixels) first, never those touching it.
    // The cache's trims never evict the page being looked at, so at a high
    // zoom its tiles would otherwise grow with every screen scrolled over.
    // Returns the bytes freed.
    std::int64_t TrimCachedPageRegions(const ViewRect& Keep, std::int64_t Budget);

    // ---- Tiles and drawing
    // Cuts the page into tiles of the view's client size (one tile when a
    // tile would cover at least half of the page); nothing when the page has
    // tiles, or a size is below 1.
    void BuildPageRegions(std::int32_t TileWidth, std::int32_t TileHeight, std::int64_t PageWidth,
                          std::int64_t PageHeight);
    bool PageRegionsAvailable(const ViewRect& Visible, double Zoom) const;
    // Fills the request with the tiles (or the thumbnail) and the overlays;
    // false, with no regions, when pixels are missing.
    bool GetDrawPageRegions(TDrawPage& Request, TViewKind Kind);
    // The render thread's question: the regions to render for the visible
    // rectangle and the annotations to render with them. False when there is
    // nothing to render, an output list is missing, or the request is for a
    // zoom the page's view has left (a stale request).
    bool GetPageRegionsToRender(const ViewRect& Visible, std::int32_t TileWidth, TAnnotationList* Annotations,
                                TPageRegionList* Regions, TViewKind Kind, std::int64_t PageHeight,
                                std::int64_t PageWidth, std::int32_t TileHeight, double Zoom);
    // Stores rendered regions: tiles take their images, annotation areas are
    // patched into copies of the tiles they cross, a first thumbnail is kept.
    // The list is emptied in every case; true when every region was used.
    bool UpdatePageRegionsAfterRender(TPageRegionList& Regions, TViewKind Kind);

    // ---- Coordinates (the document view's geometry unless Thumbnail)
    // Page units (y downward) to page pixels, normalised.
    void PageRectToDevice(ViewRect& Rect, bool Thumbnail) const;
    // Page pixels to page units (y downward).
    void DeviceRectToPage(ViewRect& Rect, bool Thumbnail) const;
    // A point of PDF user space (y upward) to page pixels at the view's zoom.
    void PageToDevicePoint(std::int64_t& X, std::int64_t& Y, bool Thumbnail) const;
    // A point in page units (y downward) to page pixels at the view's zoom.
    void TopDownToDevicePoint(std::int64_t& X, std::int64_t& Y, bool Thumbnail) const;
    // A field's rectangle (PDF units: x1, y1, x2, y2, plus Offset when given)
    // in page pixels of the document view, at least 1 x 1.
    ViewRect FieldRectToDevice(const PdfRect& Rect, const PdfRect* Offset) const;

    // ---- Text index, search and selection
    TPageTextIndex TextIndex() const;
    void SetTextIndex(const TPageTextIndex& Index);
    std::int32_t SearchStart() const;
    void SetSearchStart(std::int32_t Start);
    // Drops the page's text index (the render thread indexes it again).
    void ClearSearchText();
    // One highlight per object of the chain on this page; Replace first drops
    // the page's highlights.
    void AddHighlights(const TSearchResult* First, bool Replace);
    void ClearHighlights();
    bool HasHighlights() const;
    // Loads the page's character records from the box file and publishes
    // their pixel boxes into the request.
    bool LoadCharBoxes(TDrawPage* Request, const TIndexFile& BoxFile);
    // Takes the request's range of selected characters (indexes into the
    // page's character boxes), builds the selection and publishes its
    // rectangles; false only without a request.
    bool SelectChars(TDrawPage* Request);
    // Appends the selected lines.
    void GetSelectedText(std::vector<std::u16string>& Lines);
    void ClearSelection();
    std::int32_t SelectionCount() const;

    // ---- Annotations (Form fields are guarded by the model's lock: the
    // operations that touch them take the model's field list.)
    void AddAnnotations(const PowerDocAnnot* First, std::uint32_t Permissions);
    // Unlinks the widgets from their fields, then drops every annotation and
    // the pixels of every tile; AnnotationsCleared := true.
    void ClearAnnotations(const TFormFieldList& Fields);
    // Marks the annotation at Index to be drawn again; false when there is none.
    bool SetAnnotationChanged(std::int32_t Index);
    // After the render thread drew them (TAnnotation::MarkRendered).
    void MarkWidgetsRendered(const TAnnotationList& Widgets);
    // Snapshots of the annotations: every one, the one at Index, the one of
    // an id (null when there is none).
    std::vector<TAnnotationSnapshot> GetAnnotations() const;
    TAnnotationSnapshot GetAnnotation(std::int32_t Index) const;
    TAnnotationSnapshot FindAnnotation(std::int32_t Id) const;
    std::int32_t AnnotationCount() const;
    // The snapshot of the annotation after (before) the one of Annotation's
    // id; nil gives the first (last), an id the page lacks gives nil.
    TAnnotationSnapshot GetNextAnnotation(const TAnnotation* Annotation) const;
    TAnnotationSnapshot GetPrevAnnotation(const TAnnotation* Annotation) const;
    // True when a widget of the page belongs to one of the fields.
    bool HasWidgetOf(const std::vector<std::int32_t>& FieldObjNums) const;
    // Links the widgets not linked yet to their fields of the list.
    void LinkFormFields(const TFormFieldList& Fields);
    // Links the widget of an id to Field unless it is linked already.
    void LinkFormField(std::int32_t Id, TFormField& Field);
    // The widgets forget their fields, and the fields of the list forget the widgets.
    void UnlinkFormFields(const TFormFieldList& Fields);
    // The widgets forget their fields; no field hears of it.
    void UnlinkFormFields();
    bool FieldLinkPending() const;
    // The widgets wait to be linked again (a new form-field list).
    void SetFieldLinkPending();

private:
    void SetDisplayedSizeLocked();
    void ClearCachedDocLocked();
    void ClearCachedThumbLocked();
    void ClearAllCachedPageRegionsLocked();
    bool ClearCachedPageRegionsLocked(const ViewRect& Rect);
    void TakeDocZoomLocked(double Zoom, std::int64_t PageWidth, std::int64_t PageHeight);
    void TakeThumbZoomLocked(double Zoom, std::int64_t PageWidth, std::int64_t PageHeight);
    bool AnnotationsWaitLocked(const ViewRect& Visible) const;
    bool TilesAvailableLocked(const ViewRect& Visible) const;
    void RecomputeOverlaysLocked();
    void PublishOverlaysLocked(ViewRectList& Links, ViewRectList& Marks, ViewRectList& Chars,
                               ViewRectList& Selection) const;
    ViewRect PageRectToDeviceLocked(ViewRect Rect, bool Thumbnail) const;
    ViewRect DeviceRectToPageLocked(ViewRect Rect, bool Thumbnail) const;
    void PointToDeviceLocked(double X, double PdfY, std::int64_t& OutX, std::int64_t& OutY, bool Thumbnail) const;
    void ClearSelectionLocked();
    void ClearSearchTextLocked();
    std::int32_t BuildSelectionLocked(bool TextMode);
    void UnlinkFormFieldsLocked(const TFormFieldList& Fields);
    // A copy of the annotation at Index (null outside the list), which
    // nothing writes once it is made.
    TAnnotationSnapshot SnapshotAtLocked(std::size_t Index) const;
    // The position of the annotation of an id in the list; none without it.
    std::optional<std::size_t> AnnotationIndexLocked(std::int32_t Id) const;
    void RecomputeHighlightRectsLocked();

    mutable std::recursive_mutex Lock_;
    bool Built_ = false;
    std::int32_t PageNumber_ = 0;
    TPageStatus Status_ = PageConverted;
    std::int32_t Width_ = 0; // points
    std::int32_t Height_ = 0;
    TCropBox Crop_;
    std::int32_t CropWidth_ = 0;
    std::int32_t CropHeight_ = 0;
    std::int32_t Rotation_ = 0;
    QImage Thumbnail_;
    // Replaced, never changed in place, so that handed-out snapshots stay as they were.
    std::shared_ptr<TGxPage> DocGeometry_;
    std::shared_ptr<TGxPage> ThumbGeometry_;
    double DocZoom_ = 0;
    double ThumbZoom_ = 0;
    bool DocRendered_ = false;
    bool ThumbRendered_ = false;
    std::uint32_t DocLastUse_ = 0;
    std::uint32_t ThumbLastUse_ = 0;
    std::int64_t DocCacheSize_ = 0;
    std::int64_t ThumbCacheSize_ = 0;
    TPageTextIndex TextIndex_;
    std::int32_t SearchStart_ = 0;
    std::unique_ptr<TAnnotationList> Annotations_; // null until annotations are first added
    ViewRectList AnnotationRects_;
    std::vector<TSearchHighlight> Highlights_;
    ViewRectList HighlightRects_;
    std::vector<TCharRecord> CharBoxes_;
    ViewRectList CharBoxRects_;
    std::vector<ViewRect> SelectionBoxes_; // page units
    ViewRectList SelectionRects_;
    // The selected characters, indexes into CharBoxes_; none when First is
    // negative or above Last.
    std::int32_t SelectionFirst_ = -1;
    std::int32_t SelectionLast_ = -1;
    std::vector<std::u16string> SelectedText_;
    TPageRegionList Tiles_;        // rows from top to bottom, each from left to right
    std::int32_t TileCounter_ = 0; // never reset: an old tile's image never matches a new tile
    std::int32_t AnnotationCounter_ = FirstAnnotationId;
    std::int64_t DocPixelWidth_ = 0;
    std::int64_t DocPixelHeight_ = 0;
    std::int64_t ThumbPixelWidth_ = 0;
    std::int64_t ThumbPixelHeight_ = 0;
    TAdjustedPageSize Size_;
    bool UseMediaBox_ = false;
    bool OverlaysDirty_ = false;
    bool FieldLinkPending_ = true;
    bool PageChanged_ = false;
    bool AnnotationsCleared_ = false;
    bool SearchTextCleared_ = false;
};

} // namespace kstv
