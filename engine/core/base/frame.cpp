/*
 * Starts and stops the toolkit and reports its version through C exports whose work runs inside
 * guarded, so a failure becomes a result code or 0.0. PdfInit resets the encryption level,
 * initialises the toolkit and then registers the security handler, undoing the initialisation if
 * that is refused. The atomic flags let tests force each failure.
 */
#include "core/base/frame.h"

#include "core/base/engine_lock.h"
#include "core/base/export_guard.h"
#include "core/document/std_security_handler.h"
#include "quorvel/handle.h"
#include "toolkit/context.h"
#include "toolkit/library_version.h"
#include "toolkit/numbers.h"
#include "toolkit/security_handlers.h"

#include <atomic>

namespace qv::core {
namespace {

std::atomic<bool> failInitialise{false};
std::atomic<bool> failTerminate{false};
std::atomic<bool> failVersion{false};

// Terminates the toolkit: registered handlers go with it. False when the
// toolkit reports a failure, in which case it is left as it is.
bool terminateToolkit()
{
    // Tested before anything is undone, so a forced failure leaves the handlers registered too.
    if (failTerminate.load())
        return false;
    toolkit::unregisterSecurityHandlers();
    toolkit::terminate();
    return true;
}

} // namespace

std::optional<double> versionNumberFromText(std::string_view text)
{
    auto first = text.find('.');
    // For "1.21.1" the dots are at 1 and 4, and the first four characters, "1.21", remain. Without
    // a second dot, npos keeps the whole text.
    auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    std::string_view majorMinor = text.substr(0, second);
    std::size_t used = 0;
    double v = toolkit::parseLeadingNumber(majorMinor, &used);
    // The number must fill the whole part, so "1.2b" yields nothing. Empty text needs the zero
    // test, as its used count equals its size.
    if (used == 0 || used != majorMinor.size())
        return std::nullopt;
    return v;
}

namespace frame_testing {
void setFaults(const Faults& faults)
{
    // Stores the whole set, so a default Faults switches every fault off.
    failInitialise.store(faults.initialise);
    toolkit::testing::refuseRegistrations(faults.registerHandler);
    failTerminate.store(faults.terminate);
    failVersion.store(faults.version);
}
} // namespace frame_testing

} // namespace qv::core

using qv::core::guarded;

extern "C" {

QV_API int32_t PdfInit(void) noexcept
{
    return guarded<int32_t>(PDF_INIT_TOOLKIT_FAILED, [] {
        qv::core::setEncryptionLevel(0);
        if (qv::core::failInitialise.load() || !qv::toolkit::initialise())
            return PDF_INIT_TOOLKIT_FAILED;
        // A refused registration leaves the toolkit terminated again.
        if (guarded(false, [] {
                // The inner guarded turns a throw from here into false, so control goes on to the
                // termination below instead of leaving PdfInit with the toolkit running.
                qv::core::registerStdSecurityHandler();
                return true;
            }))
            return PDF_INIT_DONE;
        // The two codes tell the caller whether the toolkit was shut down again.
        return qv::core::terminateToolkit() ? PDF_INIT_HANDLER_REFUSED : PDF_INIT_HANDLER_REFUSED_TERMINATE_FAILED;
    });
}

QV_API int32_t PdfTerminate(void) noexcept
{
    return guarded<int32_t>(PDF_INIT_TOOLKIT_FAILED,
                            [] { return qv::core::terminateToolkit() ? PDF_INIT_DONE : PDF_INIT_TOOLKIT_FAILED; });
}

QV_API void PdfGetVersion(double* version) noexcept
{
    if (!version)
        return;
    *version = guarded(0.0, [] {
        if (qv::core::failVersion.load())
            return 0.0;
        // Text without a usable number reads as 0.0, the same as a failure.
        return qv::core::versionNumberFromText(qv::toolkit::toolkitVersionText()).value_or(0.0);
    });
}

} // extern "C"
