/*
 * Reads typed values out of field and appearance dictionaries for the record builders. The entry
 * readers give null for an entry of the wrong type and let toolkit failures through, so their
 * callers must tolerate them. The geometry readers tolerate failures themselves and leave the
 * caller's values alone when the array is missing or too short.
 */
#include "core/base/engine_heap.h"
#include "core/forms/field_info_build.h"
#include "core/forms/field_records.h"
#include "core/base/tolerated_failure.h"

#include <cmath>

namespace qv::core {

using qv::toolkit::Obj;

// The cast keeps the low 32 bits, so flags written as a negative number keep their bits: -1
// becomes 0xFFFFFFFF.
uint32_t flagsOf(const Obj& number) { return static_cast<uint32_t>(number.asInt64()); }

// A string entry as the records keep it: its text in UTF-8, null when empty.
char* textEntry(const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    return value.isString() ? newBytes(value.asText()) : nullptr;
}

char* nameEntry(const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    return value.isName() ? newName(value.asName()) : nullptr;
}

char16_t* wideEntry(const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    return value.isString() ? newWide(value.asTextUtf16()) : nullptr;
}

void boxFromRect(const Obj& field, double box[4])
{
    tolerate([&] {
        Obj rect = field.get("Rect");
        if (!rect.isArray() || rect.size() <= 3)
            return;
        // All four numbers are read before the first store, so a failing read leaves `box`
        // untouched.
        const double x0 = rect.at(0).asReal(), y0 = rect.at(1).asReal();
        const double x1 = rect.at(2).asReal(), y1 = rect.at(3).asReal();
        // The corners may come in any order: [100 700 300 720] and [300 720 100 700] both give
        // left 0, top 20, right 200, bottom 0.
        box[0] = 0;
        box[1] = std::fabs(y1 - y0);
        box[2] = std::fabs(x1 - x0);
        box[3] = 0;
    });
}

void boxFromBBox(const Obj& normal, double box[4])
{
    tolerate([&] {
        Obj bbox = normal.get("BBox");
        if (!bbox.isArray() || bbox.size() <= 3)
            return;
        // The array runs left, bottom, right, top but `box` runs left, top, right, bottom, so
        // entries 1 and 3 change places.
        box[0] = bbox.at(0).asReal();
        box[3] = bbox.at(1).asReal();
        box[2] = bbox.at(2).asReal();
        box[1] = bbox.at(3).asReal();
    });
}

void matrixFrom(const Obj& normal, double matrix[6])
{
    tolerate([&] {
        Obj m = normal.get("Matrix");
        // A longer array is accepted and its surplus entries are ignored.
        if (!m.isArray() || m.size() <= 5)
            return;
        for (int i = 0; i < 6; ++i)
            matrix[i] = m.at(i).asReal();
    });
}

} // namespace qv::core
