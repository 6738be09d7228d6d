// The actions of bookmarks and link annotations: go to a page of this
// document, open another file at a page, open a web or mail address. The
// parts here hold the rules and the checks; the viewed document carries
// them out on its views.
//
// Targets come from the document, so they are outside input: an address is
// opened only for the schemes http, https and mailto, without control
// characters, handed to the desktop as one URL (never through a shell), and
// a mail link loses any "attach"/"attachment" parameter, through which a
// document could make a mail program attach local files. Another file is
// taken only when it is a regular file with a PDF header; a relative
// name is found beside the linking document.
#pragma once

#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kstv {

enum TLinkActionKind : std::int32_t { LinkActionGoTo = 1, LinkActionGoToFile = 2, LinkActionOpenAddress = 6 };

// One action, from a bookmark (TBookmarkData) or a link (TAnnotation).
struct TLinkAction {
    std::int32_t Kind = 0;
    std::int32_t DestPage = 0; // 1-based
    std::int32_t FitType = 0;  // the destination kind: 0 XYZ, 1 Fit, 2 FitH, 3 FitV, 4 FitR, 5 FitB, 6 FitBH, 7 FitBV
    std::int32_t Left = 0;     // page units, y upwards from the bottom; used when either is above 0
    std::int32_t Top = 0;
    std::u16string Target; // the other file (kind 2) or the address (kind 6)
};

// How a go-to action treats the view.
enum class TFitZoom { Keep, FitPage, FitWidth, FitHeight };
struct TGoToPlan {
    TFitZoom Zoom = TFitZoom::Keep; // a zoom to apply; Keep when the mode is already that fit
    bool Scroll = false;            // fit types 0 to 7 scroll the page into view
    bool UsePoint = false;          // scroll to (Left, Top) rather than the page's top-left edge
};
// CurrentZoomMode: 0 fixed, 1 fit width, 2 fit height, 3 fit page.
TGoToPlan PlanGoTo(const TLinkAction& Action, std::uint8_t CurrentZoomMode);

// The address to open for a kind-6 target, or nothing when it may not be
// opened: a scheme other than http, https or mailto (any case), control
// characters, or no valid URL.
std::optional<QUrl> OpenableAddress(std::u16string_view Target);

// The file a kind-2 target names, or nothing: a relative name is taken
// beside LinkingDocument; only a regular file with "%PDF-" in its first
// 1024 bytes is given.
std::optional<std::filesystem::path> LinkedDocument(std::u16string_view Target,
                                                    const std::filesystem::path& LinkingDocument);

// Hands an address to the desktop (xdg-open's way, through Qt). Tests
// replace it; the default opens with QDesktopServices.
using TAddressOpener = std::function<bool(const QUrl&)>;
void SetAddressOpener(TAddressOpener Opener);
bool OpenAddress(const QUrl& Address);

} // namespace kstv
