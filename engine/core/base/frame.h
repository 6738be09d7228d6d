// The engine frame: PdfInit, PdfTerminate and PdfGetVersion (quorvel/handle.h)
// and what they share with tests.
#pragma once

#include <optional>
#include <string_view>

namespace qv::core {

// "1.21.1" -> 1.21: the major and minor parts as one decimal number; nothing
// when the text does not start with a number.
std::optional<double> versionNumberFromText(std::string_view text);

// Faults the frame's tests switch on to reach failure results that the real
// toolkit never produces: MuPDF cannot refuse a handler registration or a
// termination. Each stays set until switched off.
namespace frame_testing {
struct Faults {
    bool initialise = false;      // the toolkit cannot be initialised
    bool registerHandler = false; // the security handler registration is refused
    bool terminate = false;       // terminating the toolkit reports a failure (and leaves it running)
    bool version = false;         // the toolkit cannot report its version
};
void setFaults(const Faults& faults);
} // namespace frame_testing

} // namespace qv::core
