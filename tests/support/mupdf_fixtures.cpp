/*
 * Calls MuPDF directly to embed fonts, read glyph metrics and turn pages or forms into pixels. Raw
 * pointers and sizes are taken from the C++ arguments before tk::call is entered, because a MuPDF
 * error leaves by longjmp and runs no destructors. Where a later step can fail, objects are
 * dropped in fz_always and the error is passed on with fz_rethrow. Images travel as RgbImage,
 * packed rows of three bytes per pixel, which renderPageRgb fills, drawForm paints on, and pixel
 * and writePng read.
 */
#include "support/mupdf_fixtures.h"

#include "toolkit/private/mupdf_call.h"

#include <cstring>
#include <ostream>

namespace kestrova::test {
namespace tk = qv::toolkit;

namespace {

// composite chooses a CID font, and otherwise the result is a simple font with one-byte Latin
// codes.
tk::Obj embedFont(const tk::Document& doc, const std::string& path, bool composite)
{
    const char* p = path.c_str();
    pdf_document* d = doc.raw();
    return tk::Obj::adopt(tk::call([&](fz_context* c) {
        fz_font* f = fz_new_font_from_file(c, nullptr, p, 0, 0);
        pdf_obj* ref = nullptr;
        fz_try(c) ref = composite ? pdf_add_cid_font(c, d, f) : pdf_add_simple_font(c, d, f, PDF_SIMPLE_ENCODING_LATIN);
        // The loaded font is released on success too; what is handed out is ref, the font object
        // in the document.
        fz_always(c) fz_drop_font(c, f);
        fz_catch(c) fz_rethrow(c);
        return ref;
    }));
}

} // namespace

tk::Obj embedSimpleFont(const tk::Document& doc, const std::string& path) { return embedFont(doc, path, false); }

tk::Obj embedCompositeFont(const tk::Document& doc, const std::string& path) { return embedFont(doc, path, true); }

std::string standardFontProgram(const char* baseFont)
{
    struct Program {
        const unsigned char* data;
        int size;
    };
    const Program p = tk::call([&](fz_context* c) {
        Program r{nullptr, 0};
        // The lookup gives a pointer to data built into the library, so there is nothing to free.
        // It is null for a name the library does not know, which ends as an empty string.
        r.data = fz_lookup_base14_font(c, baseFont, &r.size);
        return r;
    });
    return p.data ? std::string(reinterpret_cast<const char*>(p.data), static_cast<size_t>(p.size)) : std::string();
}

std::vector<GlyphMetrics> glyphMetrics(const std::string& path, const std::u32string& chars)
{
    // Sized up front, so the lambda fills existing elements and allocates no C++ memory.
    std::vector<GlyphMetrics> out(chars.size());
    GlyphMetrics* o = out.data();
    const char32_t* in = chars.data();
    const size_t n = chars.size();
    const char* p = path.c_str();
    tk::call([&](fz_context* c) {
        fz_font* font = fz_new_font_from_file(c, nullptr, p, 0, 0);
        fz_try(c)
        {
            for (size_t i = 0; i < n; ++i) {
                // Glyph 0 means the font has no glyph for the character; the advance is then that
                // of glyph 0.
                o[i].gid = fz_encode_character(c, font, static_cast<int>(in[i]));
                // The advance comes as a fraction of the em and is rounded to thousandths: 0.5562
                // becomes 556.2, plus 0.5 is 556.7, cut to 556.
                o[i].advance = static_cast<int>(fz_advance_glyph(c, font, o[i].gid, 0) * 1000 + 0.5f);
            }
        }
        fz_always(c) fz_drop_font(c, font);
        fz_catch(c) fz_rethrow(c);
    });
    return out;
}

// image.rgb must hold at least width * height * 3 bytes.
void writePng(const std::string& path, const RgbImage& image)
{
    const char* p = path.c_str();
    const int w = image.width, h = image.height;
    const uint8_t* in = image.rgb.data();
    tk::call([&](fz_context* c) {
        fz_pixmap* pix = fz_new_pixmap(c, fz_device_rgb(c), w, h, nullptr, 0);
        fz_try(c)
        {
            unsigned char* s = fz_pixmap_samples(c, pix);
            // The pixmap's stride sets where a row begins and need not equal w * 3, so rows are
            // copied one at a time.
            const int stride = static_cast<int>(fz_pixmap_stride(c, pix));
            for (int y = 0; y < h; ++y)
                std::memcpy(s + static_cast<size_t>(y) * stride, in + static_cast<size_t>(y) * w * 3,
                            static_cast<size_t>(w) * 3);
            fz_save_pixmap_as_png(c, pix, p);
        }
        fz_always(c) fz_drop_pixmap(c, pix);
        fz_catch(c) fz_rethrow(c);
    });
}

RgbImage renderPageRgb(const tk::Document& doc, int index, double dpi)
{
    pdf_document* d = doc.raw();
    // Page units are 1/72 inch: 144 dpi gives a scale of 2, so a 612 x 792 page becomes 1224 x
    // 1584 pixels.
    const float scale = static_cast<float>(dpi / 72.0);
    fz_pixmap* pix = tk::call([&](fz_context* c) {
        fz_page* page = fz_load_page(c, &d->super, index);
        fz_pixmap* p = nullptr;
        // The final 0 asks for no alpha channel, so the page is drawn on opaque white and a pixel
        // is three bytes.
        fz_try(c) p = fz_new_pixmap_from_page(c, page, fz_scale(scale, scale), fz_device_rgb(c), 0);
        fz_always(c) fz_drop_page(c, page);
        fz_catch(c) fz_rethrow(c);
        return p;
    });
    RgbImage r;
    tk::call([&](fz_context* c) {
        r.width = fz_pixmap_width(c, pix);
        r.height = fz_pixmap_height(c, pix);
    });
    // The resize stands between the calls because it needs the size from the one before and can
    // throw a C++ exception, which should not cross MuPDF's frames. pix stays alive until the last
    // call drops it.
    r.rgb.resize(static_cast<size_t>(r.width) * r.height * 3);
    unsigned char* out = r.rgb.data();
    tk::call([&](fz_context* c) {
        int stride = static_cast<int>(fz_pixmap_stride(c, pix));
        unsigned char* s = fz_pixmap_samples(c, pix);
        for (int y = 0; y < fz_pixmap_height(c, pix); ++y)
            std::memcpy(out + static_cast<size_t>(y) * fz_pixmap_width(c, pix) * 3, s + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(fz_pixmap_width(c, pix)) * 3);
        fz_drop_pixmap(c, pix);
    });
    return r;
}

void drawForm(const tk::Document& doc, const tk::Obj& form, double left, double bottom, double scale, RgbImage& image)
{
    tk::Obj resources = doc.newDict();
    tk::Obj xobjects = doc.newDict();
    xobjects.put("Fm", form);
    resources.put("XObject", xobjects);
    pdf_document* d = doc.raw();
    pdf_obj* res = resources.raw();
    // The matrix below moves (left, bottom) to the origin, scales and flips y, then shifts down by
    // h. With left and bottom 0, scale 2 and h 100, the form point (10, 20) lands on pixel (20,
    // 60).
    const int w = image.width, h = image.height;
    unsigned char* samples = image.rgb.data();
    // Form space: y up from the box bottom; pixels: y down.
    const fz_matrix ctm = fz_concat(fz_translate(static_cast<float>(-left), static_cast<float>(-bottom)),
                                    fz_concat(fz_scale(static_cast<float>(scale), static_cast<float>(-scale)),
                                              fz_translate(0, static_cast<float>(h))));
    tk::call([&](fz_context* c) {
        fz_pixmap* pix = nullptr;
        fz_device* dev = nullptr;
        fz_buffer* content = nullptr;
        fz_var(pix);
        fz_var(dev);
        fz_var(content);
        fz_try(c)
        {
            // The pixmap wraps the image's own bytes instead of copying them: the form is painted
            // over the pixels already there, and dropping the pixmap leaves them in place.
            pix = fz_new_pixmap_with_data(c, fz_device_rgb(c), w, h, nullptr, 0, w * 3, samples);
            dev = fz_new_draw_device(c, fz_identity, pix);
            // 6 is the length of "/Fm Do" without its terminating zero. The name must match the
            // key put into xobjects above.
            content = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>("/Fm Do"), 6);
            pdf_run_glyph(c, d, res, content, dev, ctm, nullptr, nullptr);
            // Closing completes the drawing and lets an error surface inside fz_try; the drop in
            // the cleanup does not do that.
            fz_close_device(c, dev);
        }
        fz_always(c)
        {
            fz_drop_device(c, dev);
            fz_drop_buffer(c, content);
            fz_drop_pixmap(c, pix);
        }
        fz_catch(c) fz_rethrow(c);
    });
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

// x and y must lie inside the image. In an image 10 pixels wide, (3, 2) is pixel 23 and starts at
// byte 69.
Rgb pixel(const RgbImage& image, int x, int y)
{
    const uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * image.width + x) * 3;
    return {p[0], p[1], p[2]};
}

} // namespace kestrova::test
