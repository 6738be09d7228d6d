// FDF files: form data and annotations in PDF syntax. An FDF document is a
// Document whose catalogue holds only the dictionary "FDF" ("Fields",
// "Annots", "F" ...) and whose file begins with "%FDF-1.2".
//
// Use:
//   Document fdf = extractFdf(pdf);         // or createFdf(), openFdf(path)
//   Obj root = fdfRoot(fdf);                // the "FDF" dictionary
//   saveFdf(fdf, u"/home/me/form.fdf");     // unused objects dropped
#pragma once

#include "toolkit/document.h"

#include <string>
#include <string_view>

namespace qv::toolkit {

// A new FDF document with an empty "FDF" dictionary.
Document createFdf();
// Opens an FDF file (a PDF file is read as well). Throws ToolkitError for a
// file that cannot be read.
Document openFdf(std::u16string_view path);
// The "FDF" dictionary of the catalogue; empty when there is none.
Obj fdfRoot(const Document& fdf);
// The file's bytes: written in full without unused objects, with the FDF
// header.
std::string fdfBytes(const Document& fdf);
// Writes the file beside `path` and renames it over `path`; a failed save
// leaves `path` as it was.
void saveFdf(const Document& fdf, std::u16string_view path);

// The form data and annotations of `pdf` as a new FDF document:
//   "Fields": the field tree of the interactive form, each field with its
//     "T", and "Kids" for fields whose kids are fields, else its "V" when it
//     has one;
//   "Annots": copies of the annotations of every page but widgets, links and
//     the kinds that carry no comment (3D, Movie, PrinterMark, Screen,
//     TrapNet, Watermark), each with "Page" = the 0-based index of its page.
// Copies never follow links to pages (see ObjectImporter): the FDF carries no
// page, content or page tree of the document.
Document extractFdf(const Document& pdf);

// True for the annotation kinds that FDF files do not carry.
bool annotationLeftOutOfFdf(std::string_view subtype);

} // namespace qv::toolkit
