// The version of the PDF toolkit the engine is built on. Needs no initialised
// toolkit.
#pragma once

#include <string>

namespace qv::toolkit {

// As the toolkit writes it ("1.21.1").
std::string toolkitVersionText();

// As numbers, from the toolkit's headers.
struct ToolkitVersion {
    int major;
    int minor;
    int patch;
};
ToolkitVersion toolkitVersion();

} // namespace qv::toolkit
