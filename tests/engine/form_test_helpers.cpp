#include "form_test_helpers.h"

#include "toolkit/context.h"

#include <cmath>
#include <cstdlib>

namespace kestrova::test {

namespace tk = qv::toolkit;

std::string streamText(const tk::Obj& stream)
{
    pdf_obj* o = stream.raw();
    fz_buffer* buf = tk::call([&](fz_context* c) { return pdf_load_stream(c, o); });
    unsigned char* data = nullptr;
    size_t size = tk::call([&](fz_context* c) { return fz_buffer_storage(c, buf, &data); });
    std::string text(reinterpret_cast<const char*>(data), size);
    tk::call([&](fz_context* c) { fz_drop_buffer(c, buf); });
    return text;
}

int Pixels::inked(int x0, int y0, int x1, int y1) const
{
    if (x1 < 0)
        x1 = width;
    if (y1 < 0)
        y1 = height;
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            if (p[0] < 200 || p[1] < 200 || p[2] < 200)
                ++count;
        }
    return count;
}

int Pixels::near(int r, int g, int b) const
{
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (std::abs(rgb[i] - r) < 40 && std::abs(rgb[i + 1] - g) < 40 && std::abs(rgb[i + 2] - b) < 40)
            ++count;
    return count;
}

Pixels drawAppearance(const tk::Document& doc, const tk::Obj& form, double scale)
{
    tk::Obj bbox = form.get("BBox");
    const double x0 = bbox.at(0).asReal(), y0 = bbox.at(1).asReal();
    const double x1 = bbox.at(2).asReal(), y1 = bbox.at(3).asReal();
    Pixels out;
    out.width = static_cast<int>(std::ceil(std::fabs(x1 - x0) * scale));
    out.height = static_cast<int>(std::ceil(std::fabs(y1 - y0) * scale));
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 255);
    if (out.width == 0 || out.height == 0)
        return out;

    tk::Obj resources = doc.newDict();
    tk::Obj xobjects = doc.newDict();
    xobjects.put("Fm", form);
    resources.put("XObject", xobjects);
    pdf_document* d = doc.raw();
    pdf_obj* res = resources.raw();
    const int w = out.width, h = out.height;
    unsigned char* samples = out.rgb.data();
    // Page space of the box: y up from the box bottom; pixels: y down.
    const fz_matrix ctm = fz_concat(fz_translate(static_cast<float>(-std::min(x0, x1)), static_cast<float>(-std::min(y0, y1))),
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
            pix = fz_new_pixmap_with_data(c, fz_device_rgb(c), w, h, nullptr, 0, w * 3, samples);
            dev = fz_new_draw_device(c, fz_identity, pix);
            content = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>("/Fm Do"), 6);
            pdf_run_glyph(c, d, res, content, dev, ctm, nullptr, nullptr);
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
    return out;
}

int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace kestrova::test
