// The document of a tab as the form sees it, over the viewed document.
#include "reader/ui/tab_document.h"

namespace kstv {

std::unique_ptr<TabDocument> MakeViewedDocument(const TabDocumentParts&)
{
    // No viewed document is built into this reader: every open fails.
    return nullptr;
}

} // namespace kstv
