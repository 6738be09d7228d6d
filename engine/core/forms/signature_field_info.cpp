// The record of a signature field.
#include "core/base/engine_heap.h"
#include "core/forms/field_info_build.h"
#include "core/forms/field_records.h"
#include "core/base/tolerated_failure.h"

#include <string>

namespace qv::core {

using qv::toolkit::Obj;

// Without a "V" dictionary or a non-empty "Name" string in it, the three names stay as they came
// in.
void buildSignature(const Obj& field, PdfFieldNode& node, PdfSignatureFieldInfo& info)
{
    tolerate([&] {
        Obj v = field.get("V");
        if (!v.isDict())
            return;
        Obj name = v.get("Name");
        if (!name.isString())
            return;
        const std::u16string text = name.asTextUtf16();
        if (text.empty())
            return;
        // Separate copies, so that one can be replaced without touching the others.
        info.name = newWide(text);
        info.previousName = newWide(text);
        info.nameAtOpen = newWide(text);
    });
    // Outside the tolerated block, so the flags are reset even when reading fails.
    node.changedSinceOpen = 0;
    node.changedByLastCall = 0;
}

} // namespace qv::core
