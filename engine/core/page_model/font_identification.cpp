/*
 * Finds the font table entry of a PowerDoc for a font met in page content, and adds the entry when
 * needed. identify() answers from its cache or calls find(), which tries registerEmbedded() first
 * and falls back to registerStandard() when that gives no id. Bits raised on the way are stored
 * with the cached result, so they can be reported again later. The cache does not record the
 * model, so one ConversionFonts object must serve a single PowerDoc.
 */
#include "core/page_model/font_identification.h"

#include "core/base/tolerated_failure.h"
#include "quorvel/conversion.h"
#include "platform/known_folders.h"
#include "toolkit/fonts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qv::core {
namespace {

using toolkit::FontType;
using toolkit::Obj;

// The Liberation fonts are metric-compatible with the fonts the standard
// fonts are usually drawn with; the face names stay those of the fonts they
// stand in for. Symbol and ZapfDingbats have no Liberation counterpart: the
// serif and the sans face stand in.
constexpr StandardFontFile kStandardFiles[] = {
    {"LiberationSerif-Regular.ttf", "TimesNewRomanPSMT", 3},
    {"LiberationSerif-Bold.ttf", "TimesNewRomanPS-BoldMT", 3},
    {"LiberationSerif-Italic.ttf", "TimesNewRomanPS-ItalicMT", 3},
    {"LiberationSerif-BoldItalic.ttf", "TimesNewRomanPS-BoldItalicMT", 3},
    {"LiberationSans-Regular.ttf", "ArialMT", 3},
    {"LiberationSans-Bold.ttf", "Arial-BoldMT", 3},
    {"LiberationSans-Italic.ttf", "Arial-ItalicMT", 3},
    {"LiberationSans-BoldItalic.ttf", "Arial-BoldItalicMT", 3},
    {"LiberationMono-Regular.ttf", "CourierNewPSMT", 3},
    {"LiberationMono-Bold.ttf", "CourierNewPS-BoldMT", 3},
    {"LiberationMono-Italic.ttf", "CourierNewPS-ItalicMT", 3},
    {"LiberationMono-BoldItalic.ttf", "CourierNewPS-BoldItalicMT", 3},
    {"LiberationSerif-Regular.ttf", "DODHHO+SymbolMT", 1},
    {"LiberationSans-Regular.ttf", "ArialMT", 3},
    {"LiberationSans-Regular.ttf", "ArialMT", 3},
};
// Index of the extra last entry in kStandardFiles, behind the fourteen standard fonts 0..13; it
// serves as the fallback for any other code.
constexpr int kNotStandard = 14;
constexpr size_t kFolderField = 260;

// The kind, flag, style and option arguments of the two registrations.
constexpr int32_t kEmbeddedKind = 13;
constexpr int32_t kEmbeddedFlag = 1;
constexpr int32_t kEmbeddedStyle = 12;
constexpr int32_t kStandardKind = 14;

// The object number is only carried in pointer form and compared, never dereferenced here.
// Standard fonts are added with a null key and program number 0 is turned away earlier, so the two
// kinds do not match each other.
void* keyOf(int objNum) { return reinterpret_cast<void*>(static_cast<uintptr_t>(objNum)); }

FontType typeOf(const Obj& dict)
{
    const std::string subtype = dict.get("Subtype").asName();
    if (subtype == "Type1")
        return FontType::Type1;
    if (subtype == "TrueType")
        return FontType::TrueType;
    if (subtype == "Type0")
        return FontType::Type0;
    if (subtype == "Type3")
        return FontType::Type3;
    if (subtype == "MMType1")
        return FontType::MMType1;
    return FontType::Unknown;
}

// The object number of the embedded font program (for a Type 0 font, its
// descendant's); 0 when there is none.
int programObject(const Obj& dict, FontType type)
{
    // A Type 0 font has no descriptor of its own; it is taken from the first descendant font.
    Obj descriptor = type == FontType::Type0
                         ? dict.get("DescendantFonts").resolve().at(0).resolve().get("FontDescriptor")
                         : dict.get("FontDescriptor");
    descriptor = descriptor.resolve();
    if (!descriptor.isDict())
        return 0;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        const Obj program = descriptor.get(key);
        if (program.isStream())
            return program.num();
    }
    return 0;
}

// strnlen stops at the field size, so a field filled to its last character without a terminator is
// not read past its end.
std::string fieldText(const char* field) { return std::string(field, strnlen(field, kFolderField)); }

std::string joined(const std::string& folder, const char* file)
{
    if (folder.empty() || folder.back() == '/')
        return folder + file;
    return folder + "/" + file;
}

int32_t addFont(PowerDoc* doc, const std::string& path, const char* faceName, int32_t kind, int32_t flag, int32_t style,
                void* key)
{
    int32_t found = 0;
    int32_t index = -1;
    return PowerDocAddFontFromFile(doc, path.c_str(), faceName, kind, flag, style, 0, key, &found, &index);
}

} // namespace

const StandardFontFile& standardFontFile(int code) noexcept
{
    return kStandardFiles[code >= 0 && code < kNotStandard ? code : kNotStandard];
}

// Returns a reference to a member, and the next call may overwrite it. The model's folder is read
// anew on each call and wins when it is not empty; the system folder is looked up once, even if
// that yields nothing.
const std::string& ConversionFonts::fontFolder(const PowerDoc* doc)
{
    folder_ = fieldText(doc->fontFolder);
    if (!folder_.empty())
        return folder_;
    if (!systemFontsFound_) {
        systemFontsFound_ = true;
        systemFonts_ = platform::KnownFolderPath(platform::KnownFolder::Fonts).string();
    }
    return systemFonts_;
}

int32_t ConversionFonts::registerEmbedded(PowerDoc* doc, const toolkit::FontResource& font, uint32_t& raised)
{
    const Obj& dict = font.object();
    const FontType type = typeOf(dict);
    const char* extension = nullptr;
    uint32_t failure = 0;
    switch (type) {
    case FontType::Type1:
        extension = ".t31";
        failure = POWERDOC_CONVERT_TYPE1_FONT_FAILED;
        break;
    case FontType::TrueType:
        extension = ".t3t";
        failure = POWERDOC_CONVERT_TRUETYPE_FONT_FAILED;
        break;
    case FontType::Type0:
        extension = ".t30";
        failure = POWERDOC_CONVERT_TYPE0_FONT_FAILED;
        break;
    default: return -1;
    }
    const int program = valueOr(0, [&] { return programObject(dict, type); });
    if (program == 0)
        return -1;
    void* key = keyOf(program);
    // The search covers the model's table, not the cache, so a program registered by an earlier
    // conversion call, or shared by two font dictionaries, gets its existing id.
    for (int32_t i = doc->fontCount - 1; i >= 0; --i)
        if (doc->fonts[i].key == key)
            return doc->fonts[i].id;

    // Sixteen hex digits and the terminator. With 10 fonts in the table the name is
    // 000000000000000a, and a TrueType font gets the file name 000000000000000a.t3t.
    char name[17];
    std::snprintf(name, sizeof name, "%016" PRIx64, static_cast<uint64_t>(static_cast<uint32_t>(doc->fontCount)));
    const std::string fileName = std::string(name) + extension;
    if (type == FontType::Type1) {
        // The template copy goes only into a folder the caller named; its
        // outcome does not matter to the font record.
        const std::string templates = fieldText(doc->templateFolder);
        // The folder is used as a plain prefix: unlike joined(), nothing here adds a separator.
        if (!templates.empty()) {
            std::error_code ignored;
            std::filesystem::copy_file(templates + "t3tpl.fnt", templates + fileName,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }
    const int32_t id = addFont(doc, fileName, name, kEmbeddedKind, kEmbeddedFlag, kEmbeddedStyle, key);
    if (id < 0)
        raised |= failure;
    return id;
}

int32_t ConversionFonts::registerStandard(PowerDoc* doc, const toolkit::FontResource& font, uint32_t& raised)
{
    // A base font that cannot be read gives -1, which standardFontFile() maps to the fallback
    // entry like any code outside 0..13.
    const int code =
        valueOr(-1, [&] { return toolkit::standardFontAliasCode(font.object().get("BaseFont").asName()); });
    const StandardFontFile& file = standardFontFile(code);
    const std::string& folder = fontFolder(doc);
    int32_t id = addFont(doc, joined(folder, file.file), file.faceName, kStandardKind, 0, file.style, nullptr);
    if (id >= 0)
        return id;
    raised |= POWERDOC_CONVERT_FONT_SUBSTITUTED;
    const StandardFontFile& fallback = standardFontFile(kNotStandard);
    id = addFont(doc, joined(folder, fallback.file), fallback.faceName, kStandardKind, 0, fallback.style, nullptr);
    if (id >= 0)
        return id;
    // Last resort: the newest font already in the table. Only an empty table gives -1, and
    // identify() then returns null.
    return doc->fontCount > 0 ? doc->fonts[doc->fontCount - 1].id : -1;
}

FontUse ConversionFonts::find(PowerDoc* doc, const toolkit::FontResource& font)
{
    FontUse use;
    const Obj& dict = font.object();
    const FontType type = valueOr(FontType::Unknown, [&] { return typeOf(dict); });
    // Type 3 counts as embedded although registerEmbedded() refuses it with -1. That way it raises
    // the substitution bit below, while a font without a program goes straight to
    // registerStandard() and raises the bit only if its own file fails.
    const bool embedded = type == FontType::Type3 || valueOr(0, [&] { return programObject(dict, type); }) != 0;
    if (embedded) {
        use.fontId = registerEmbedded(doc, font, use.raised);
        if (use.fontId < 0)
            use.raised |= POWERDOC_CONVERT_FONT_SUBSTITUTED;
    }
    if (use.fontId < 0)
        use.fontId = registerStandard(doc, font, use.raised);

    use.vertical = font.writingMode() == 1;
    // Ascender and descender are fractions of the em: 0.75 becomes 750. The description's box
    // replaces them only if its top lies above its bottom, so an all-zero box changes nothing. The
    // two reads are guarded separately, so one failing does not cost the other.
    use.boxBottom = font.descender() * 1000;
    use.boxTop = font.ascender() * 1000;
    if (font.description()) {
        const toolkit::FontDescription description = toolkit::FontDescription::of(font);
        tolerate([&] { use.fixedPitch = description.isFixedWidth(); });
        tolerate([&] {
            const auto box = description.bbox();
            if (box[3] > box[1]) {
                use.boxBottom = box[1];
                use.boxTop = box[3];
            }
        });
    }
    return use;
}

const FontUse* ConversionFonts::identify(PowerDoc* doc, const toolkit::Font& font, uint32_t* flags)
{
    if (!font)
        return nullptr;
    auto it = known_.find(font.get());
    // A failed search is cached too and not repeated. The bits are raised on every call, so a
    // later page using a cached font reports them as well. The returned pointer stays valid while
    // the map grows, since unordered_map does not move its elements.
    if (it == known_.end())
        it = known_.emplace(font.get(), Known{font, find(doc, *font)}).first;
    *flags |= it->second.use.raised;
    return it->second.use.fontId < 0 ? nullptr : &it->second.use;
}

} // namespace qv::core
