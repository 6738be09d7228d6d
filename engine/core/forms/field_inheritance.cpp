/*
 * Walks from a field up its "Parent" chain and looks an entry up along the dictionaries found, the
 * nearest one first.
 */
#include "core/forms/field_inheritance.h"

#include <set>

namespace qv::core {

using qv::toolkit::Obj;

std::vector<Obj> fieldLineage(const Obj& field, int maxParents)
{
    std::vector<Obj> lineage;
    std::set<int> visited;
    Obj at = field;
    // Depth 0 is the field itself, so maxParents 1 gives at most two levels.
    for (int depth = 0; depth <= maxParents && at.isDict(); ++depth) {
        const int num = at.num();
        // Direct dictionaries all have number 0 and cannot be told apart here; for them only the
        // depth limit ends a loop.
        if (num != 0 && !visited.insert(num).second)
            break;
        lineage.push_back(at);
        at = at.get("Parent");
    }
    return lineage;
}

Obj inheritedFieldValue(const Obj& field, const char* key, int maxParents)
{
    for (const Obj& level : fieldLineage(field, maxParents)) {
        Obj value = level.get(key);
        if (!value.empty())
            return value;
    }
    return Obj();
}

} // namespace qv::core
