// Form PDFs built object by object (RawPdf), for the form-field tests.
//
//   FormPdf form;                                       // one 400 x 400 page
//   form.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";       // besides /Fields and /DR
//   int helv = form.helvetica();                        // a Helvetica font object, in /DR as /Helv
//   int name = form.addField("/FT /Tx /T (name) /V (Alice) " + FormPdf::widget(10, 10, 110, 30));
//   std::string bytes = form.bytes();
//
// addField puts the object into the AcroForm's /Fields and, when it is a
// widget, into the page's /Annots. Kids are added with addKid.
#pragma once

#include "support/raw_pdf.h"

#include <string>
#include <vector>

namespace kestrova::test {

class FormPdf {
public:
    FormPdf();

    // Entries of the AcroForm besides /Fields and /DR ("/DA (...)" ...).
    std::string acroFormEntries;
    // Further entries of the page ("/Rotate 90").
    std::string pageEntries;
    // Further elements of the page's "Annots", after the widgets added.
    std::string pageAnnots;
    // Leave out /DR; by default it holds the fonts made with helvetica()/font().
    bool withoutDefaultResources = false;

    // A standard font object (WinAnsi, not embedded), listed in /DR under `resourceName`.
    int font(const std::string& baseFont, const std::string& resourceName);
    int helvetica() { return font("Helvetica", "Helv"); }

    // A top-level field (listed in /Fields; on the page when it is a widget).
    int addField(const std::string& entries);
    // A kid of `parent` (its /Parent is set; the parent lists it in /Kids when
    // the parent is built with kidsOf()).
    int addKid(int parent, const std::string& entries);
    // A widget on the page that "Fields" does not list.
    int addPageWidget(const std::string& entries);
    // "/Kids [..]" of everything added with addKid(parent).
    std::string kidsOf(int parent) const;
    // A reserved object, set later with set().
    int reserve() { return pdf_.reserve(); }
    void set(int num, const std::string& body) { pdf_.set(num, body); }
    int add(const std::string& body) { return pdf_.add(body); }
    int addStream(const std::string& dictionary, const std::string& data) { return pdf_.addStream(dictionary, data); }
    // A form XObject for appearance dictionaries.
    int addAppearance(double width, double height, const std::string& content, const std::string& resources = "<< >>");

    // "/Type /Annot /Subtype /Widget /Rect [x0 y0 x1 y1] /P <page>".
    std::string widget(double x0, double y0, double x1, double y1) const;

    std::string bytes();

    int pageNum() const { return page_; }

private:
    RawPdf pdf_;
    int catalog_ = 0;
    int pages_ = 0;
    int page_ = 0;
    int acroForm_ = 0;
    std::vector<int> fields_;
    std::vector<int> annots_;
    std::vector<std::pair<int, int>> kids_; // parent, kid
    std::vector<std::pair<std::string, int>> fonts_;
};

// A PDF text string literal "<FEFF...>" holding UTF-8 text as UTF-16BE.
std::string utf16HexString(const std::string& utf8);

// A form with one field of every type: the text fields "name" (single line,
// with an appearance), "notes" (multi-line), "code" (comb, MaxLen 5),
// "secret" (password) and "greeting" (a Cyrillic value); the check box
// "agree"; the radio group "size" of three kids; the editable combo box
// "colour"; the multi-select list box "fruits"; the push button "reset"; the
// signature "sign"; and the field tree "address" with the kids "street" and
// "city". PageEntries go into the page's dictionary.
std::string everyFieldTypePdf(const std::string& pageEntries = {});

// A radio group as hyperref writes it: three fields named "choice", each its
// own widget with the on states a, b and c, the value /b in each and b on;
// "Fields" lists only the first, the others are only in the page's "Annots".
std::string hyperrefRadioGroupPdf();

// A form with one field "f" made of `entries` on a widget of width x height
// at (10, 10), with Helvetica in the form's resources as Helv and
// `acroForm` as the form's own entries.
std::string oneFieldPdf(const std::string& entries, double width = 100, double height = 20,
                        const std::string& acroForm = "/DA (/Helv 0 Tf 0 g)");

} // namespace kestrova::test
