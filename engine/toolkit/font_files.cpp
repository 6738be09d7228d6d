/*
 * Turns a font file, or the code of a standard font, into a font dictionary of the document. For a
 * file, MuPDF loads the program, FreeType's name for its format is checked against the kind asked
 * for, and one of three routes builds the dictionary: a CID font, a simple font with its program,
 * or a simple font stripped of its program in a scratch document. A standard font goes by its name
 * to ElementBuilder.
 */
#include "toolkit/font_files.h"

#include "toolkit/element_builder.h"
#include "toolkit/fonts.h"
#include "toolkit/private/mupdf_call.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <cstring>

namespace qv::toolkit {
namespace {

// Whether the program FreeType read is one `kind` can be made of.
bool programFits(fz_context* c, fz_font* font, FontFileKind kind)
{
    auto* face = static_cast<FT_Face>(fz_font_ft_face(c, font));
    // No face or no format name counts as a misfit, so the strcmp calls below never see null.
    const char* format = face ? FT_Get_Font_Format(face) : nullptr;
    if (!format)
        return false;
    if (kind == FontFileKind::Type1)
        return std::strcmp(format, "Type 1") == 0 || std::strcmp(format, "CFF") == 0;
    return std::strcmp(format, "TrueType") == 0;
}

// A simple font of `font` without its program, made in a scratch document
// and copied into `d`: MuPDF hands out one font object per program and
// document, which the embedded font of the same file may already be.
pdf_obj* addWithoutProgram(fz_context* c, pdf_document* d, fz_font* font)
{
    pdf_document* scratch = pdf_create_document(c);
    pdf_obj* made = nullptr;
    pdf_obj* copied = nullptr;
    // Assigned inside fz_try and read in fz_always, so the value must survive the longjmp of an
    // error.
    fz_var(made);
    fz_try(c)
    {
        made = pdf_add_simple_font(c, scratch, font, PDF_SIMPLE_ENCODING_LATIN);
        pdf_obj* descriptor = pdf_dict_get(c, made, PDF_NAME(FontDescriptor));
        // The program has to go before the graft, which copies everything the dictionary still
        // refers to. Its key depends on the program's format; deleting an absent key does nothing.
        pdf_dict_del(c, descriptor, PDF_NAME(FontFile));
        pdf_dict_del(c, descriptor, PDF_NAME(FontFile2));
        pdf_dict_del(c, descriptor, PDF_NAME(FontFile3));
        copied = pdf_graft_object(c, d, made);
    }
    fz_always(c)
    {
        pdf_drop_obj(c, made);
        pdf_drop_document(c, scratch);
    }
    fz_catch(c) fz_rethrow(c);
    return copied;
}

} // namespace

Obj addFontFromFile(const Document& doc, const std::string& utf8Path, FontFileKind kind, bool embed)
{
    pdf_document* d = doc.raw();
    const char* path = utf8Path.c_str();
    struct Made {
        pdf_obj* font;
        bool fits;
    };
    const Made made = call([&](fz_context* c) {
        Made r{nullptr, false};
        fz_font* font = fz_new_font_from_file(c, nullptr, path, 0, 0);
        fz_try(c)
        {
            r.fits = programFits(c, font, kind);
            if (r.fits && kind == FontFileKind::CidTrueType)
                r.font = pdf_add_cid_font(c, d, font);
            else if (r.fits && embed)
                r.font = pdf_add_simple_font(c, d, font, PDF_SIMPLE_ENCODING_LATIN);
            else if (r.fits)
                r.font = addWithoutProgram(c, d, font);
        }
        fz_always(c) fz_drop_font(c, font);
        fz_catch(c) fz_rethrow(c);
        return r;
    });
    // A misfit leaves the font null, so this test must come before the reference is adopted.
    if (!made.fits)
        throw ToolkitError(ErrorKind::Generic, "the font file holds another kind of font");
    return Obj::adopt(made.font);
}

Obj addStandardFont(const Document& doc, int code)
{
    const std::string name = standardFontName(code);
    if (name.empty())
        throw ToolkitError(ErrorKind::Generic, "no such standard font");
    return ElementBuilder::standardFont(doc, name)->object();
}

} // namespace qv::toolkit
