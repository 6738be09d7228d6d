// The version of the PDF toolkit the engine is built on, as MuPDF writes it
// ("1.21.1"). Needs no initialised toolkit.
#pragma once

#include <string>

namespace qv::toolkit {

std::string toolkitVersionText();

} // namespace qv::toolkit
