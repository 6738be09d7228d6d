// Which font of the PowerDoc's font table a text element's font is: an
// embedded font by the object number of its program (registered once per
// model), everything else through the system font that stands in for the
// standard font it is, or for Helvetica.
#pragma once

#include "quorvel/powerdoc.h"
#include "toolkit/element.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace qv::core {

// The system font file, face name and style that stand in for standard font
// `code` (0..13 in the order of the standard fonts; any other code for a font
// that is none of them).
struct StandardFontFile {
    const char* file;
    const char* faceName;
    int32_t style;
};
const StandardFontFile& standardFontFile(int code) noexcept;

// What the conversion needs of one font, found once per conversion call.
struct FontUse {
    int32_t fontId = -1;
    bool vertical = false;
    bool fixedPitch = false;
    // The font box in glyph space (thousandths of the em): bottom and top.
    double boxBottom = -200;
    double boxTop = 800;
    // The page bits the font's registration raised, for every page it is used on.
    uint32_t raised = 0;
};

// The fonts met during one conversion call, with their ids in the model.
class ConversionFonts {
public:
    // The use of `font` in `doc`, registering it first when needed; raises
    // its bits in *flags. Null when no font can be had (no font selected, or
    // an empty font table after every registration failed).
    const FontUse* identify(PowerDoc* doc, const toolkit::Font& font, uint32_t* flags);

private:
    FontUse find(PowerDoc* doc, const toolkit::FontResource& font);
    int32_t registerEmbedded(PowerDoc* doc, const toolkit::FontResource& font, uint32_t& raised);
    int32_t registerStandard(PowerDoc* doc, const toolkit::FontResource& font, uint32_t& raised);
    const std::string& fontFolder(const PowerDoc* doc);

    struct Known {
        toolkit::Font font; // keeps the key alive
        FontUse use;
    };
    std::unordered_map<const toolkit::FontResource*, Known> known_;
    std::string systemFonts_;
    bool systemFontsFound_ = false;
    std::string folder_;
};

} // namespace qv::core
