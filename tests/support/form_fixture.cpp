/*
 * Writes form PDFs as literal object text through RawPdf. FormPdf collects object numbers while
 * fields, kids, widgets and fonts are added; bytes() then writes the page, page tree, AcroForm and
 * catalog that refer to them. The constructor reserves those four objects first, so a widget can
 * name its page before the page's content is known. A parent with kids takes three steps: add the
 * parent, add its kids, then set the parent again with kidsOf. The functions at the end build
 * complete sample forms this way.
 */
#include "support/form_fixture.h"

#include <cstdio>

namespace kestrova::test {

namespace {

// %g drops trailing zeros: 110.0 gives "110" and 0.5 gives "0.5".
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

FormPdf::FormPdf()
{
    catalog_ = pdf_.reserve();
    pages_ = pdf_.reserve();
    page_ = pdf_.reserve();
    acroForm_ = pdf_.reserve();
}

int FormPdf::font(const std::string& baseFont, const std::string& resourceName)
{
    int f = pdf_.add("<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " /Encoding /WinAnsiEncoding >>");
    fonts_.emplace_back(resourceName, f);
    return f;
}

int FormPdf::addField(const std::string& entries)
{
    int f = pdf_.add("<< " + entries + " >>");
    fields_.push_back(f);
    // The text itself decides: entries containing "/Widget", as widget() produces, also put the
    // object on the page, while a bare parent such as "/T (address)" stays off it.
    if (entries.find("/Widget") != std::string::npos)
        annots_.push_back(f);
    return f;
}

int FormPdf::addKid(int parent, const std::string& entries)
{
    int k = pdf_.add("<< /Parent " + RawPdf::ref(parent) + " " + entries + " >>");
    // This records the link on the kid's side; the parent object is not touched, so its /Kids has
    // to be written with set().
    kids_.emplace_back(parent, k);
    if (entries.find("/Widget") != std::string::npos)
        annots_.push_back(k);
    return k;
}

int FormPdf::addPageWidget(const std::string& entries)
{
    int w = pdf_.add("<< " + entries + " >>");
    annots_.push_back(w);
    return w;
}

std::string FormPdf::kidsOf(int parent) const
{
    std::string s = "/Kids [";
    for (const auto& [p, k] : kids_)
        if (p == parent)
            s += RawPdf::ref(k) + " ";
    return s + "]";
}

int FormPdf::addAppearance(double width, double height, const std::string& content, const std::string& resources)
{
    return pdf_.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 " + num(width) + " " + num(height) +
                              "] /Resources " + resources + " >>",
                          content);
}

std::string FormPdf::widget(double x0, double y0, double x1, double y1) const
{
    return "/Type /Annot /Subtype /Widget /Rect [" + num(x0) + " " + num(y0) + " " + num(x1) + " " + num(y1) + "] /P " +
           RawPdf::ref(page_);
}

// Call it last: the collected numbers and the public entry strings are read here, so later changes
// are not in the returned bytes.
std::string FormPdf::bytes()
{
    std::string annots;
    for (int a : annots_)
        annots += RawPdf::ref(a) + " ";
    pdf_.set(page_, "<< /Type /Page /Parent " + RawPdf::ref(pages_) + " /MediaBox [0 0 400 400] /Annots [" + annots +
                        pageAnnots + "] " + pageEntries + " >>");
    pdf_.set(pages_, "<< /Type /Pages /Kids [" + RawPdf::ref(page_) + "] /Count 1 >>");
    std::string fields;
    for (int f : fields_)
        fields += RawPdf::ref(f) + " ";
    std::string form = "<< /Fields [" + fields + "] ";
    if (!withoutDefaultResources) {
        form += "/DR << /Font << ";
        for (const auto& [name, f] : fonts_)
            form += "/" + name + " " + RawPdf::ref(f) + " ";
        form += ">> >> ";
    }
    pdf_.set(acroForm_, form + acroFormEntries + " >>");
    pdf_.set(catalog_,
             "<< /Type /Catalog /Pages " + RawPdf::ref(pages_) + " /AcroForm " + RawPdf::ref(acroForm_) + " >>");
    return pdf_.bytes(catalog_);
}

std::string utf16HexString(const std::string& utf8)
{
    std::u32string cps;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            // The lead byte carries 5 bits and the next one 6: D0 9F gives (0x10 << 6) | 0x1F =
            // 0x041F, the letter П.
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // The bounds test stops at a sequence cut off by the end of the string; the step of n
        // below then passes the end and finishes the loop.
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        cps.push_back(cp);
    }
    std::string hex = "<FEFF";
    char buf[8];
    for (char32_t cp : cps) {
        if (cp >= 0x10000) {
            // UTF-16 needs a surrogate pair here: U+1F600 less 0x10000 is 0xF600, whose upper bits
            // give D83D and whose lower ten bits give DE00.
            cp -= 0x10000;
            std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(0xD800 + (cp >> 10)));
            hex += buf;
            cp = 0xDC00 + (cp & 0x3FF);
        }
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
        hex += buf;
    }
    return hex + ">";
}

std::string everyFieldTypePdf(const std::string& pageEntries)
{
    FormPdf form;
    form.pageEntries = pageEntries;
    const int helv = form.helvetica();
    form.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";

    // The stream draws "Old" while the field's value is Alice, so this appearance can be told from
    // one regenerated from the value.
    const int nameAp =
        form.addAppearance(100, 20, "0 0 1 rg 0.5 0.5 99 19 re S /Tx BMC BT /Helv 12 Tf 2 5 Td (Old) Tj ET EMC",
                           "<< /Font << /Helv " + RawPdf::ref(helv) + " >> >>");
    form.addField("/FT /Tx /T (name) /V (Alice) /DA (/Helv 12 Tf 0 g) /AP << /N " + RawPdf::ref(nameAp) + " >> " +
                  form.widget(10, 360, 110, 380));
    // The doubled backslash leaves the escape \r in the PDF string, which a reader takes as a
    // carriage return between the two lines.
    form.addField("/FT /Tx /T (notes) /Ff 4096 /V (first\\rsecond) " + form.widget(10, 300, 210, 350));
    form.addField("/FT /Tx /T (code) /Ff 16777216 /MaxLen 5 /V (12345) " + form.widget(10, 270, 110, 290));
    form.addField("/FT /Tx /T (secret) /Ff 8192 " + form.widget(10, 240, 110, 260));
    form.addField("/FT /Tx /T (greeting) /V " + utf16HexString("Привет") + " " + form.widget(10, 210, 110, 230));

    // One filled square is the on state of the check box and of the three radio kids, and an empty
    // stream is their off state.
    const int yes = form.addAppearance(12, 12, "0 0 0 rg 2 2 8 8 re f");
    const int off = form.addAppearance(12, 12, "");
    const std::string checkAp = "/AP << /N << /Yes " + RawPdf::ref(yes) + " /Off " + RawPdf::ref(off) +
                                " >> /D << /Yes " + RawPdf::ref(yes) + " /Off " + RawPdf::ref(off) + " >> >>";
    form.addField("/FT /Btn /T (agree) /V /Off /AS /Off " + checkAp + " " + form.widget(10, 180, 22, 192));

    // A placeholder: the kids need its object number for their /Parent, and its /Kids can be
    // written once they exist. The full body is set near the end.
    const int size = form.addField("/FT /Btn");
    for (int i = 0; i < 3; ++i) {
        const std::string state = std::string(1, static_cast<char>('S' + i)); // S, T, U
        // The middle kid is the one switched on: its state T matches the /V /T given to the parent
        // below, and its widget spans x 50 to 62.
        form.addKid(size, "/AS " + std::string(i == 1 ? "/" + state : "/Off") + " /AP << /N << /" + state + " " +
                              RawPdf::ref(yes) + " /Off " + RawPdf::ref(off) + " >> /D << /" + state + " " +
                              RawPdf::ref(yes) + " /Off " + RawPdf::ref(off) + " >> >> " +
                              form.widget(30 + 20 * i, 150, 42 + 20 * i, 162));
    }

    // 393216 is 131072 + 262144, the combo and edit flags.
    form.addField("/FT /Ch /T (colour) /Ff 393216 /Opt [(Red) (Green) (Blue)] /V (Green) /DA (/Helv 0 Tf 0 g) " +
                  form.widget(10, 110, 110, 130));
    // A pair in /Opt is an export value and the text shown for it; Cherry serves as both. /V names
    // export values, so Apple and Cherry are selected.
    form.addField("/FT /Ch /T (fruits) /Ff 2097152 /Opt [[(a) (Apple)] [(b) (Banana)] (Cherry)] /V [(a) (Cherry)] "
                  "/TI 0 /DA (/Helv 10 Tf 0 g) " +
                  form.widget(120, 60, 220, 130));
    form.addField("/FT /Btn /T (reset) /Ff 65536 /NM (button-1) " + form.widget(10, 80, 60, 100));
    form.addField("/FT /Sig /T (sign) /V << /Type /Sig /Name (Signer) >> " + form.widget(10, 40, 110, 60));

    const int address = form.addField("/T (address)");
    form.addKid(address, "/FT /Tx /T (street) /V (Main St) " + form.widget(230, 360, 330, 380));
    form.addKid(address, "/FT /Tx /T (city) " + form.widget(230, 330, 330, 350));
    // The parent is an ordinary dictionary with kids: rewrite it with them.
    form.set(address, "<< /T (address) " + form.kidsOf(address) + " >>");
    // 49152 is 32768 + 16384, the radio flag and the flag that keeps a click from switching the
    // selected button off.
    form.set(size, "<< /FT /Btn /T (size) /Ff 49152 /V /T " + form.kidsOf(size) + " >>");
    return form.bytes();
}

std::string hyperrefRadioGroupPdf()
{
    FormPdf form;
    const int dot = form.addAppearance(12, 12, "0 g 3 3 6 6 re f");
    const int off = form.addAppearance(12, 12, "");
    for (int i = 0; i < 3; ++i) {
        const std::string state(1, static_cast<char>('a' + i));
        // No /Parent ties the three widgets together; they share just the name and the value. The
        // second has the state b and /AS /b, in step with /V /b.
        const std::string entries = "/FT /Btn /Ff 49152 /T (choice) /V /b /DV /b /AS /" +
                                    std::string(i == 1 ? state : "Off") + " /AP << /N << /" + state + " " +
                                    RawPdf::ref(dot) + " /Off " + RawPdf::ref(off) + " >> >> /F 4 " +
                                    form.widget(20 + 20 * i, 300, 32 + 20 * i, 312);
        if (i == 0)
            form.addField(entries);
        else
            form.addPageWidget(entries);
    }
    return form.bytes();
}

std::string oneFieldPdf(const std::string& entries, double width, double height, const std::string& acroForm)
{
    FormPdf form;
    // The returned number is not needed: the call registers the font, which bytes() lists in /DR
    // under Helv, the name the default /DA uses.
    form.helvetica();
    form.acroFormEntries = acroForm;
    // With the default size the rectangle is 10 10 110 30.
    form.addField("/T (f) " + entries + " " + form.widget(10, 10, 10 + width, 10 + height));
    return form.bytes();
}

} // namespace kestrova::test
