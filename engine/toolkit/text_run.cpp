#include "toolkit/private/text_run.h"

#include <algorithm>
#include <cmath>

namespace qv::toolkit {

Font FontLoader::wrap(pdf_font_desc* desc, Obj object, std::string resourceName)
{
    auto font = std::shared_ptr<FontResource>(new FontResource());
    if (!desc) {
        font->object_ = std::move(object);
        font->resourceName_ = std::move(resourceName);
        return font;
    }
    struct Metrics {
        float ascender;
        float descender;
    };
    Metrics m = call([&](fz_context* c) {
        pdf_keep_font(c, desc);
        Metrics r{0.8f, -0.2f};
        if (desc->font) {
            r.ascender = fz_font_ascender(c, desc->font);
            r.descender = fz_font_descender(c, desc->font);
        }
        return r;
    });
    font->desc_ = desc;
    font->wmode_ = desc->wmode;
    // Some fonts carry no usable vertical metrics; text boxes then use the usual proportions.
    if (std::isfinite(m.ascender) && std::isfinite(m.descender) && m.ascender > m.descender &&
        m.ascender - m.descender < 10) {
        font->ascender_ = m.ascender;
        font->descender_ = m.descender;
    }
    font->object_ = std::move(object);
    font->resourceName_ = std::move(resourceName);
    return font;
}

Font FontLoader::load(pdf_document* doc, const Obj& fontObject)
{
    pdf_obj* obj = fontObject.raw();
    pdf_font_desc* desc = call([&](fz_context* c) { return pdf_load_font(c, doc, nullptr, obj); });
    // wrap takes its own reference.
    Font font;
    try {
        font = wrap(desc, fontObject, "");
    } catch (...) {
        call([&](fz_context* c) { pdf_drop_font(c, desc); });
        throw;
    }
    call([&](fz_context* c) { pdf_drop_font(c, desc); });
    return font;
}

Font FontLoader::standard(pdf_document* doc, const std::string& baseFontName, bool addToDocument)
{
    const char* base = baseFontName.c_str();
    bool symbolic = baseFontName == "Symbol" || baseFontName == "ZapfDingbats";
    pdf_obj* ref = call([&](fz_context* c) {
        pdf_obj* dict = pdf_new_dict(c, doc, 4);
        pdf_obj* added = nullptr;
        fz_try(c)
        {
            pdf_dict_put(c, dict, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(c, dict, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(c, dict, PDF_NAME(BaseFont), base);
            if (!symbolic)
                pdf_dict_put(c, dict, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
            added = addToDocument ? pdf_add_object(c, doc, dict) : pdf_keep_obj(c, dict);
        }
        fz_always(c) pdf_drop_obj(c, dict);
        fz_catch(c) fz_rethrow(c);
        return added;
    });
    return load(doc, Obj::adopt(ref));
}

namespace {

struct RunCounts {
    size_t bytes; // of the piece, laid out so far
    size_t chars;
    size_t unicode;
    double ax;
    double ay;
};

// The most Unicode values one character gives.
constexpr size_t kMaxUnicodePerChar = 8;

} // namespace

void layoutText(const TextState& ts, TextData& data)
{
    data.chars.clear();
    data.unicode.clear();
    const Matrix& tm = data.textMatrix;
    if (!ts.font || !ts.font->description()) {
        data.endMatrix = tm;
        return;
    }
    pdf_font_desc* desc = fontDescription(*ts.font);
    const double size = ts.fontSize;
    const double tc = ts.charSpacing;
    const double tw = ts.wordSpacing;
    const double th = ts.horizontalScale / 100.0;
    const double rise = ts.rise;
    const bool vertical = desc->wmode == 1;

    double ax = 0;
    double ay = 0;
    // One character per byte at most, each made here from a fresh record; one
    // Unicode value per character is the rule, and room for more is made when
    // a character needs it.
    size_t shown = 0;
    for (const TextPiece& piece : data.pieces)
        shown += piece.isAdjustment ? 0 : piece.length;
    data.chars.resize(shown);
    data.unicode.resize(shown + kMaxUnicodePerChar);
    size_t charCount = 0;
    size_t unicodeCount = 0;
    for (const TextPiece& piece : data.pieces) {
        if (piece.isAdjustment) {
            double adj = -piece.adjustment * size * 0.001;
            if (vertical)
                ay += adj;
            else
                ax += adj * th;
            continue;
        }
        const auto* bytes = reinterpret_cast<unsigned char*>(data.bytes.data()) + piece.offset;
        for (size_t done = 0; done < piece.length;) {
            // Room for a Unicode value per byte left and the most one character gives.
            const size_t room = unicodeCount + (piece.length - done) + kMaxUnicodePerChar;
            if (data.unicode.size() < room)
                data.unicode.resize(std::max(room, data.unicode.size() * 2));
            CharInfo* outChars = data.chars.data();
            char32_t* outUni = data.unicode.data();
            const size_t uniLimit = data.unicode.size();
            const RunCounts start{done, charCount, unicodeCount, ax, ay};
            const RunCounts counts = call([&](fz_context* c) {
                RunCounts r = start;
                unsigned char* p = const_cast<unsigned char*>(bytes) + r.bytes;
                unsigned char* end = const_cast<unsigned char*>(bytes) + piece.length;
                while (p < end && r.unicode + kMaxUnicodePerChar <= uniLimit) {
                    unsigned int cpt = 0;
                    int w = pdf_decode_cmap(desc->encoding, p, end, &cpt);
                    if (w < 1)
                        w = 1;
                    p += w;
                    r.bytes += static_cast<size_t>(w);
                    CharInfo& ch = outChars[r.chars++];
                    ch.code = cpt;
                    ch.byteCount = static_cast<uint8_t>(w);
                    ch.x = r.ax;
                    ch.y = r.ay + rise;
                    int cid = pdf_lookup_cmap(desc->encoding, cpt);
                    bool space = cpt == 32 && w == 1;
                    if (cid < 0) {
                        ch.mapped = false;
                    } else {
                        ch.cid = cid;
                        ch.gid = pdf_font_cid_to_gid(c, desc, cid);
                        if (vertical) {
                            pdf_vmtx v = pdf_lookup_vmtx(c, desc, cid);
                            ch.glyphWidth = v.w * 0.001 * size;
                            ch.advance = ch.glyphWidth + tc;
                        } else {
                            pdf_hmtx h = pdf_lookup_hmtx(c, desc, cid);
                            ch.glyphWidth = h.w * 0.001 * size * th;
                            ch.advance = (h.w * 0.001 * size + tc) * th;
                        }
                        int ucs[kMaxUnicodePerChar];
                        int n = 0;
                        if (desc->to_unicode)
                            n = pdf_lookup_cmap_full(desc->to_unicode, cid, ucs);
                        if (n == 0 && static_cast<size_t>(cid) < desc->cid_to_ucs_len) {
                            ucs[0] = desc->cid_to_ucs[cid];
                            n = 1;
                        }
                        if (n == 1 && ucs[0] == 0)
                            n = 0;
                        n = std::min(n, static_cast<int>(kMaxUnicodePerChar));
                        ch.unicodeStart = static_cast<uint32_t>(r.unicode);
                        ch.unicodeCount = static_cast<uint32_t>(n);
                        for (int i = 0; i < n; ++i)
                            outUni[r.unicode++] = static_cast<char32_t>(ucs[i]);
                    }
                    if (space)
                        ch.advance += vertical ? tw : tw * th;
                    if (vertical)
                        r.ay += ch.advance;
                    else
                        r.ax += ch.advance;
                }
                return r;
            });
            done = counts.bytes;
            charCount = counts.chars;
            unicodeCount = counts.unicode;
            ax = counts.ax;
            ay = counts.ay;
        }
    }
    data.chars.resize(charCount);
    data.unicode.resize(unicodeCount);
    data.endMatrix = Matrix::translation(ax, ay) * tm;
}

std::string encodeCodes(const FontResource& font, const uint32_t* codes, size_t count)
{
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        int n = font.codeLength(codes[i]);
        for (int k = n - 1; k >= 0; --k)
            out.push_back(static_cast<char>((codes[i] >> (8 * k)) & 0xFF));
    }
    return out;
}

} // namespace qv::toolkit
