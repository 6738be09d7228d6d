#include "core/forms/dictionary_merge.h"

#include "toolkit/object_copy.h"

namespace qv::core {

using qv::toolkit::Obj;

namespace {

bool mergeable(const Obj& value, bool streamsToo) { return value.isDict() || (streamsToo && value.isStream()); }

// An object that stands for something (a font, its descriptor, an XObject)
// rather than being a plain map of names.
bool hasIdentity(const Obj& value) { return value.has("Type") || value.has("Subtype"); }

} // namespace

void PdfDictDeepCopy(const Obj& target, const Obj& source, int32_t* budget, bool streamsToo)
{
    int32_t unlimited = -1;
    if (!budget)
        budget = &unlimited;
    if (*budget > 0)
        --*budget;

    const int count = source.dictSize();
    for (int i = 0; i < count; ++i) {
        const std::string key = source.keyAt(i);
        if (key.empty())
            continue;
        const Obj sourceValue = source.valueAt(i);
        Obj targetValue = target.get(key);
        if (targetValue.empty()) {
            target.put(key, qv::toolkit::deepCopyDirect(sourceValue));
            continue;
        }
        if (!mergeable(targetValue, streamsToo) || *budget == 0)
            continue;
        if (!mergeable(sourceValue, streamsToo))
            continue;
        if (targetValue.isIndirect()) {
            // A stream cannot be copied without writing a new object.
            if (targetValue.sameObject(sourceValue) || targetValue.isStream() || hasIdentity(targetValue))
                continue;
            targetValue = qv::toolkit::deepCopyDirect(targetValue.resolve());
            target.put(key, targetValue);
        }
        PdfDictDeepCopy(targetValue, sourceValue, budget, streamsToo);
    }
}

} // namespace qv::core
