// Real numbers as a document's text writes them. MuPDF 1.21 reads a real
// whose whole part has ten characters or more the way Acrobat does, with the
// whole part wrapped to 32 bits (2147483648.5 as -2147483648, 5000000000.0
// as 705032704), and keeps every real as a float. Reading the object's text
// again gives each real its written value:
//
//   WrittenReals reals(dict);                 // the numbered object dict belongs to
//   double v = reals.valueOf(dict.get("W"));  // as written; an integer as read
#pragma once

#include "toolkit/object.h"

#include <unordered_map>

struct pdf_obj;

namespace qv::toolkit {

class WrittenReals {
public:
    // The reals of the numbered object that `value` is or belongs to, read
    // from its text in the file or in its object stream. An object made or
    // changed in memory, one of no numbered object and one whose text cannot
    // be read give none; a memory failure is thrown.
    explicit WrittenReals(const Obj& value);

    // A real of that object as its text writes it; any other number as read.
    double valueOf(const Obj& number) const;

private:
    void readWritten(const Obj& value);

    std::unordered_map<const pdf_obj*, double> written_;
};

} // namespace qv::toolkit
