/*
 * Decides what a link or bookmark action may do before anything is carried out. PlanGoTo turns a
 * destination into zoom and scroll choices, while OpenableAddress and LinkedDocument check a
 * target string and return nothing when it is refused. OpenAddress then passes a URL to the
 * replaceable opener, or to the desktop when none is set.
 */
#include "reader/ui/link_actions.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include <array>
#include <fstream>
#include <system_error>

namespace kstv {

namespace {

// A function-local static is built on first use, so setting an opener during start-up does not
// depend on initialisation order.
TAddressOpener& Opener()
{
    static TAddressOpener Instance;
    return Instance;
}

bool HasControlCharacter(std::u16string_view Text)
{
    for (char16_t C : Text) {
        if (C < 0x20 || C == 0x7F || (C >= 0x80 && C < 0xA0)) {
            return true;
        }
    }
    return false;
}

} // namespace

TGoToPlan PlanGoTo(const TLinkAction& Action, std::uint8_t CurrentZoomMode)
{
    TGoToPlan Plan;
    switch (Action.FitType) {
    // Fit types 0, 4 and 5 match no case and keep the zoom. Type 2 in mode 3 gives FitWidth, but
    // in mode 1 it gives Keep because that fit is already active.
    case 1: Plan.Zoom = CurrentZoomMode == 3 ? TFitZoom::Keep : TFitZoom::FitPage; break;
    case 2:
    case 6: Plan.Zoom = CurrentZoomMode == 1 ? TFitZoom::Keep : TFitZoom::FitWidth; break;
    case 3:
    case 7: Plan.Zoom = CurrentZoomMode == 2 ? TFitZoom::Keep : TFitZoom::FitHeight; break;
    default: break;
    }
    Plan.Scroll = Action.FitType >= 0 && Action.FitType <= 7;
    // One positive coordinate is enough: Left 0 with Top 700 scrolls to the point, while 0 and 0
    // scroll to the page's edge.
    Plan.UsePoint = Plan.Scroll && (Action.Left > 0 || Action.Top > 0);
    return Plan;
}

std::optional<QUrl> OpenableAddress(std::u16string_view Target)
{
    // Checked before trimming, so a line break at either end refuses the target instead of being
    // trimmed off.
    if (Target.empty() || HasControlCharacter(Target)) {
        return std::nullopt;
    }
    const QString Text = QString::fromStdU16String(std::u16string(Target)).trimmed();
    const qsizetype Colon = Text.indexOf(QLatin1Char(':'));
    if (Colon <= 0) {
        return std::nullopt;
    }
    const QString Scheme = Text.left(Colon).toLower();
    if (Scheme != QLatin1String("http") && Scheme != QLatin1String("https") && Scheme != QLatin1String("mailto")) {
        return std::nullopt;
    }
    QUrl Url(Text, QUrl::StrictMode);
    // The scheme found by hand must be the one QUrl parsed, so that the check above applies to the
    // URL actually returned.
    if (!Url.isValid() || Url.scheme().toLower() != Scheme) {
        return std::nullopt;
    }
    // A web address names a host, a mail address a recipient.
    if (Scheme == QLatin1String("mailto") ? Url.path().isEmpty() : Url.host().isEmpty()) {
        return std::nullopt;
    }
    if (Scheme == QLatin1String("mailto") && Url.hasQuery()) {
        QUrlQuery Query(Url);
        // queryItems returns a separate list, so removing from Query does not disturb the loop.
        // Names are compared decoded, trimmed and in lower case.
        for (const auto& [Key, Value] : Query.queryItems(QUrl::FullyDecoded)) {
            const QString Name = Key.trimmed().toLower();
            if (Name == QLatin1String("attach") || Name == QLatin1String("attachment")) {
                Query.removeAllQueryItems(Key);
            }
        }
        Url.setQuery(Query);
        if (Url.query().isEmpty()) {
            // A null string removes the query altogether, whereas an empty one would leave a bare
            // "?".
            Url.setQuery(QString());
        }
    }
    return Url;
}

std::optional<std::filesystem::path> LinkedDocument(std::u16string_view Target,
                                                    const std::filesystem::path& LinkingDocument)
{
    if (Target.empty() || HasControlCharacter(Target)) {
        return std::nullopt;
    }
    std::filesystem::path Path(std::u16string{Target});
    // An absolute target is used as it stands.
    if (Path.is_relative()) {
        Path = LinkingDocument.parent_path() / Path;
    }
    std::error_code Error;
    // The overload with an error code reports failure as false instead of throwing.
    if (!std::filesystem::is_regular_file(Path, Error)) {
        return std::nullopt;
    }
    // The header may follow a little leading junk, as readers allow.
    std::ifstream File(Path, std::ios::binary);
    std::array<char, 1024> Head{};
    File.read(Head.data(), Head.size());
    // Only the bytes really read are searched, so short files work, and a file that cannot be
    // opened reads 0 bytes and is refused.
    if (std::string_view(Head.data(), static_cast<std::size_t>(File.gcount())).find("%PDF-") ==
        std::string_view::npos) {
        return std::nullopt;
    }
    // For a document in /docs/a, the target ../b/x.pdf comes back as /docs/b/x.pdf.
    return Path.lexically_normal();
}

// Passing an empty function brings back the desktop default.
void SetAddressOpener(TAddressOpener Opener_) { Opener() = std::move(Opener_); }

// Makes no check of its own, so Address should be a result of OpenableAddress.
bool OpenAddress(const QUrl& Address)
{
    if (Opener()) {
        return Opener()(Address);
    }
    return QDesktopServices::openUrl(Address);
}

} // namespace kstv
