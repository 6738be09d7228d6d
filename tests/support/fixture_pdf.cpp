/*
 * Builds small PDFs in memory through MuPDF and returns their bytes. buildFixturePdf turns the
 * options into a Plain of numbers and pointers, build makes and writes the document within one
 * fz_try, and the resulting buffer is copied out and dropped. MuPDF reports errors with longjmp,
 * which runs no C++ destructors, so buildFixturePdf owns the strings and build just borrows them.
 * numberedPagesPdf and encryptedPdf are presets over the same path.
 */
#include "support/fixture_pdf.h"

#include "toolkit/private/mupdf_call.h"

#include <string>

namespace kestrova::test {
namespace tk = qv::toolkit;

std::string pageLabel(int pageNumber) { return "Page " + std::to_string(pageNumber); }

std::string liberationFontPath(const char* fileName)
{
    return std::string("/usr/share/fonts/truetype/liberation/") + fileName;
}

namespace {

int encryptionMethod(FixtureEncryption e)
{
    switch (e) {
    case FixtureEncryption::None: return PDF_ENCRYPT_NONE;
    case FixtureEncryption::Rc4_40: return PDF_ENCRYPT_RC4_40;
    case FixtureEncryption::Rc4_128: return PDF_ENCRYPT_RC4_128;
    case FixtureEncryption::Aes128: return PDF_ENCRYPT_AES_128;
    case FixtureEncryption::Aes256: return PDF_ENCRYPT_AES_256;
    }
    return PDF_ENCRYPT_NONE;
}

// The pointers are borrowed: the font path, write options and info list must outlive the call to
// build.
struct Plain {
    int pages;
    float width, height;
    int embedded, image;
    const char* fontPath;
    const pdf_write_options* opts;
    const std::vector<std::pair<std::string, std::string>>* info;
};

// Builds the whole document inside one fz_try; only plain data crosses it.
fz_buffer* build(fz_context* c, const Plain& p)
{
    pdf_document* doc = nullptr;
    fz_font* font = nullptr;
    fz_pixmap* pix = nullptr;
    fz_image* img = nullptr;
    fz_buffer* contents = nullptr;
    fz_buffer* out = nullptr;
    fz_output* os = nullptr;
    pdf_obj* helv = nullptr;
    pdf_obj* liberation = nullptr;
    pdf_obj* imageRef = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* page = nullptr;
    // A variable changed inside fz_try has an indeterminate value after a longjmp unless marked
    // with fz_var. The cleanup below reads these, and the drop functions accept null for whatever
    // was not reached.
    fz_var(doc);
    fz_var(font);
    fz_var(pix);
    fz_var(img);
    fz_var(contents);
    fz_var(out);
    fz_var(os);
    fz_var(helv);
    fz_var(liberation);
    fz_var(imageRef);
    fz_var(resources);
    fz_var(page);
    fz_try(c)
    {
        doc = pdf_create_document(c);
        helv = pdf_new_dict(c, doc, 4);
        pdf_dict_put(c, helv, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(c, helv, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(c, helv, PDF_NAME(BaseFont), "Helvetica");
        pdf_dict_put(c, helv, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
        // pdf_add_object_drop consumes the dictionary's reference and returns an indirect one, so
        // helv is reassigned to the reference the cleanup has to drop.
        pdf_obj* helvRef = pdf_add_object_drop(c, doc, helv);
        helv = helvRef;
        if (p.embedded) {
            font = fz_new_font_from_file(c, nullptr, p.fontPath, 0, 0);
            liberation = pdf_add_simple_font(c, doc, font, PDF_SIMPLE_ENCODING_LATIN);
        }
        if (p.image) {
            pix = fz_new_pixmap(c, fz_device_rgb(c), 16, 8, nullptr, 0);
            unsigned char* s = fz_pixmap_samples(c, pix);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x) {
                    unsigned char* px = s + y * fz_pixmap_stride(c, pix) + x * 3;
                    // Red runs from 0 to 240 across (15 * 16) and green from 0 to 224 down (7 *
                    // 32), so both fit a byte and a flipped or mirrored image differs from the
                    // right one.
                    px[0] = static_cast<unsigned char>(x * 16);
                    px[1] = static_cast<unsigned char>(y * 32);
                    px[2] = 128;
                }
            img = fz_new_image_from_pixmap(c, pix, nullptr);
            imageRef = pdf_add_image(c, doc, img);
        }
        for (int n = 1; n <= p.pages; ++n) {
            resources = pdf_new_dict(c, doc, 2);
            pdf_obj* fonts = pdf_dict_put_dict(c, resources, PDF_NAME(Font), 2);
            pdf_dict_puts(c, fonts, "F1", helv);
            if (liberation)
                pdf_dict_puts(c, fonts, "F2", liberation);
            contents = fz_new_buffer(c, 256);
            // The text starts 72 points from the left and from the top: on a page 792 high the
            // baseline is at 720, and that of the embedded line at 682. The wording matches
            // pageLabel, so the two must change together.
            fz_append_printf(c, contents, "BT /F1 24 Tf 72 %g Td (Page %d) Tj ET\n", p.height - 72, n);
            if (liberation)
                fz_append_printf(c, contents, "BT /F2 12 Tf 72 %g Td (Embedded text %d) Tj ET\n", p.height - 110, n);
            if (imageRef && n == 1) {
                pdf_obj* xobjects = pdf_dict_put_dict(c, resources, PDF_NAME(XObject), 1);
                pdf_dict_puts(c, xobjects, "Im1", imageRef);
                // The matrix maps the image's unit square to 160 x 80 points with its lower left
                // corner at (72, 400), keeping the 2:1 shape of the 16 x 8 pixels. q and Q confine
                // it to the image.
                fz_append_string(c, contents, "q 160 0 0 80 72 400 cm /Im1 Do Q\n");
            }
            page = pdf_add_page(c, doc, fz_make_rect(0, 0, p.width, p.height), 0, resources, contents);
            // -1 inserts at the end, so the labels follow the page order.
            pdf_insert_page(c, doc, -1, page);
            pdf_drop_obj(c, page);
            // Nulling a handle once it is dropped keeps the cleanup from dropping it a second time
            // when a later step fails.
            page = nullptr;
            pdf_drop_obj(c, resources);
            resources = nullptr;
            fz_drop_buffer(c, contents);
            contents = nullptr;
        }
        if (!p.info->empty()) {
            pdf_obj* info = pdf_add_new_dict(c, doc, 8);
            // The trailer takes over the new dictionary's reference; info stays usable below
            // because the trailer holds it.
            pdf_dict_put_drop(c, pdf_trailer(c, doc), PDF_NAME(Info), info);
            for (const auto& [key, text] : *p.info)
                pdf_dict_puts_drop(c, info, key.c_str(), pdf_new_text_string(c, text.c_str()));
        }
        out = fz_new_buffer(c, 4096);
        os = fz_new_output_with_buffer(c, out);
        pdf_write_document(c, doc, os, p.opts);
        // Closing flushes what the output still holds into the buffer; dropping it alone does not.
        fz_close_output(c, os);
    }
    fz_always(c)
    {
        fz_drop_output(c, os);
        pdf_drop_obj(c, page);
        pdf_drop_obj(c, resources);
        fz_drop_buffer(c, contents);
        pdf_drop_obj(c, imageRef);
        pdf_drop_obj(c, liberation);
        pdf_drop_obj(c, helv);
        fz_drop_image(c, img);
        fz_drop_pixmap(c, pix);
        fz_drop_font(c, font);
        pdf_drop_document(c, doc);
    }
    fz_catch(c)
    {
        // The finished buffer is freed here on failure; on success its ownership passes to the
        // caller.
        fz_drop_buffer(c, out);
        fz_rethrow(c);
    }
    return out;
}

} // namespace

std::string buildFixturePdf(const FixtureOptions& options)
{
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = encryptionMethod(options.encryption);
    if (options.encryption != FixtureEncryption::None) {
        opts.permissions = options.permissions;
        // copy writes no terminator and stops one byte short of the array, so the zero bytes of
        // the default options end the string. A longer password is cut.
        options.userPassword.copy(opts.upwd_utf8, sizeof opts.upwd_utf8 - 1);
        options.ownerPassword.copy(opts.opwd_utf8, sizeof opts.opwd_utf8 - 1);
    }
    std::string fontPath = liberationFontPath();
    Plain p{options.pages,
            static_cast<float>(options.width),
            static_cast<float>(options.height),
            options.embeddedFont ? 1 : 0,
            options.image ? 1 : 0,
            fontPath.c_str(),
            &opts,
            &options.info};
    fz_buffer* buf = tk::call([&](fz_context* c) { return build(c, p); });
    unsigned char* data = nullptr;
    // data points into the storage of buf, so the bytes must be copied before the buffer is
    // dropped.
    size_t size = tk::call([&](fz_context* c) { return fz_buffer_storage(c, buf, &data); });
    std::string bytes(reinterpret_cast<const char*>(data), size);
    tk::call([&](fz_context* c) { fz_drop_buffer(c, buf); });
    return bytes;
}

std::string numberedPagesPdf(int pages)
{
    FixtureOptions o;
    o.pages = pages;
    return buildFixturePdf(o);
}

std::string encryptedPdf(FixtureEncryption encryption)
{
    FixtureOptions o;
    o.pages = 2;
    o.encryption = encryption;
    o.userPassword = "user";
    o.ownerPassword = "owner";
    return buildFixturePdf(o);
}

} // namespace kestrova::test
