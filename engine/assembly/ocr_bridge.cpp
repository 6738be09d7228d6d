#include "assembly/ocr_bridge.h"

#include "assembly/ocr_module.h"
#include "assembly/ocr_xml_build.h"
#include "assembly/puma/packed_dib.h"
#include "core/export_guard.h"
#include "platform/global_memory.h"

#include <mutex>

namespace qv::assembly {
namespace {

// The results of the export.
enum : int32_t {
    kRecognised = 1,
    kNoEngine = 0,
    kRunFailed = -1,
    kNoBitmap = -20,
    kNotLocked = -21,
    kNotOpened = -22,
    kOpenRaised = -23,
    kNotRecognised = -24,
    kBuildUnclean = -25,
    kBuildRaised = -26,
    kRecognitionRaised = -27,
    kNotClosed = -28,
};

// One recognition at a time in the process: the engine module keeps its
// current page in global state.
std::mutex& recognitionLock()
{
    static std::mutex lock;
    return lock;
}

// Runs `f` on scope exit unless dismissed. It runs while a failure is on its
// way out, which the caller then learns of, so its own failures (a module
// that raises while it closes) are dropped.
template <class F>
class OnExit {
public:
    explicit OnExit(F f) : f_(std::move(f)) {}
    ~OnExit()
    {
        if (armed_) {
            try {
                f_();
            } catch (...) {
            }
        }
    }
    void dismiss() { armed_ = false; }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    F f_;
    bool armed_ = true;
};

// The settings in the order they are passed: id, value, the code of a refusal.
struct Setting {
    uint32_t id;
    int32_t value;
    int32_t refused;
};

int32_t run(const OcrModule& m, void* dib, const PdfOcrOptions& options, xmlDocPtr* xmlOut)
{
    const uint32_t flags = options.flags;
    auto bit = [&](int n) { return static_cast<int32_t>((flags >> n) & 1); };
    const Setting settings[] = {
        {9, options.setting9, -2}, {10, bit(0), -3},  {11, bit(1), -4},
        {12, bit(2), -5},          {13, bit(3), -6},  {25, (flags & 0x20000) ? options.setting25 : 0, -7},
        {22, bit(4), -8},          {23, bit(5), -9},  {15, bit(6), -10},
        {16, bit(7), -11},         {17, bit(8), -12},
    };
    for (const Setting& setting : settings) {
        int32_t value = setting.value;
        if (m.PUMA_SetImportData(setting.id, &value) != 1)
            return setting.refused;
    }

    if (!dib)
        return kNoBitmap;
    void* bits = platform::GlobalLock(dib);
    if (!bits)
        return kNotLocked;
    OnExit unlock([&] { platform::GlobalUnlock(dib); });
    puma::PackedDib layout;
    if (!puma::readPackedDib(bits, platform::GlobalSize(dib), &layout))
        return kNotOpened;

    // The module's entry points may raise anything: each ends the export with
    // its own result, and the failure is described (lastFailure).
    const int32_t opened = core::failingWith(kOpenRaised, [&] { return m.PUMA_XOpen(bits, nullptr); });
    if (opened != 1)
        return kNotOpened;
    OnExit close([&] { m.PUMA_XClose(); });

    const int32_t recognised = core::failingWith(kRecognitionRaised, [&] { return m.PUMA_XFinalRecognition(); });
    if (recognised != 1)
        return kNotRecognised;

    const uint32_t status =
        core::failingWith(kBuildRaised, [&] { return buildOcrXml(m, options.unknownChar, xmlOut); });
    if (!ocrBuildClean(status))
        return kBuildUnclean;

    close.dismiss();
    return m.PUMA_XClose() == 1 ? kRecognised : kNotClosed;
}

} // namespace

int32_t recognizeBitmapToXml(const std::string& modulePath, void* dib, const PdfOcrOptions* options,
                             xmlDocPtr* xmlOut) noexcept
{
    return core::guarded<int32_t>(kNoEngine, [&]() -> int32_t {
        if (!options || !xmlOut)
            return kRunFailed;
        std::lock_guard lock(recognitionLock());
        OcrModule module(modulePath);
        if (!module.bound())
            return kNoEngine;
        const int32_t started = module.PUMA_Init();
        OnExit done([&] { module.PUMA_Done(); });
        if (started != 1)
            return kNoEngine;
        return core::failingWith(kRunFailed, [&] { return run(module, dib, *options, xmlOut); });
    });
}

} // namespace qv::assembly

QV_API int32_t PdfOcrBmpToPumaXml(void* dib, const PdfOcrOptions* options, struct _xmlDoc** xmlOut) noexcept
{
    return qv::core::guarded<int32_t>(0, [&] {
        return qv::assembly::recognizeBitmapToXml(qv::assembly::defaultOcrModulePath(), dib, options, xmlOut);
    });
}
