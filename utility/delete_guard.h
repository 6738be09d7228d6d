#pragma once
// The one guard every destructive walk of a folder passes. A folder may be emptied
// only when it is an absolute path that names itself (no link anywhere in it) and
// lies in one of the product's areas: the install folder (which must then hold one of
// the product's programs), the add-in folder, an update folder or a product data
// folder. The root, the system root, a home folder and the temporary folders
// themselves never pass.

#include <string>
#include <vector>

namespace utility {

// The product's areas as the machine names them now: the install folder, the add-in
// folder, the update folders and the product data folders that exist.
struct ProductAreas {
    std::string InstallFolder;
    std::vector<std::string> Others;
};
ProductAreas CurrentProductAreas();

bool RecursiveDeleteAllowed(const std::string& Folder);
bool RecursiveDeleteAllowed(const std::string& Folder, const ProductAreas& Areas);

} // namespace utility
