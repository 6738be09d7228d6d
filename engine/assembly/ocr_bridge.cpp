#include "assembly/ocr_bridge.h"

#include "assembly/ocr_module.h"
#include "assembly/ocr_xml_build.h"
#include "assembly/puma/packed_dib.h"
#include "core/base/export_guard.h"
#include "platform/global_memory.h"

#include <mutex>

namespace qv::assembly {
namespace {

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

// The settings in the order they are passed; the k-th refused ends the run
// with PDF_OCR_SETTING_REFUSED - k.
struct Setting {
    uint32_t id;
    int32_t value;
};

int32_t run(const OcrModule& m, void* dib, const PdfOcrOptions& options, xmlDocPtr* xmlOut)
{
    const uint32_t flags = options.flags;
    auto bit = [&](int n) { return static_cast<int32_t>((flags >> n) & 1); };
    const Setting settings[] = {
        {9, options.setting9}, {10, bit(0)}, {11, bit(1)},
        {12, bit(2)},          {13, bit(3)}, {25, (flags & 0x20000) ? options.setting25 : 0},
        {22, bit(4)},          {23, bit(5)}, {15, bit(6)},
        {16, bit(7)},          {17, bit(8)},
    };
    int32_t refused = PDF_OCR_SETTING_REFUSED;
    for (const Setting& setting : settings) {
        int32_t value = setting.value;
        if (m.PUMA_SetImportData(setting.id, &value) != 1)
            return refused;
        --refused;
    }

    if (!dib)
        return PDF_OCR_NO_BITMAP;
    void* bits = platform::GlobalLock(dib);
    if (!bits)
        return PDF_OCR_NOT_LOCKED;
    OnExit unlock([&] { platform::GlobalUnlock(dib); });
    puma::PackedDib layout;
    if (!puma::readPackedDib(bits, platform::GlobalSize(dib), &layout))
        return PDF_OCR_NOT_OPENED;

    // The module's entry points may raise anything: each ends the export with
    // its own result, and the failure is described (lastFailure).
    const int32_t opened = core::failingWith(PDF_OCR_OPEN_RAISED, [&] { return m.PUMA_XOpen(bits, nullptr); });
    if (opened != 1)
        return PDF_OCR_NOT_OPENED;
    OnExit close([&] { m.PUMA_XClose(); });

    const int32_t recognised =
        core::failingWith(PDF_OCR_RECOGNITION_RAISED, [&] { return m.PUMA_XFinalRecognition(); });
    if (recognised != 1)
        return PDF_OCR_NOT_RECOGNISED;

    const uint32_t status =
        core::failingWith(PDF_OCR_BUILD_RAISED, [&] { return buildOcrXml(m, options.unknownChar, xmlOut); });
    if (!ocrBuildClean(status))
        return PDF_OCR_BUILD_UNCLEAN;

    close.dismiss();
    return m.PUMA_XClose() == 1 ? PDF_OCR_DONE : PDF_OCR_NOT_CLOSED;
}

} // namespace

int32_t recognizeBitmapToXml(const std::string& modulePath, void* dib, const PdfOcrOptions* options,
                             xmlDocPtr* xmlOut) noexcept
{
    return core::guarded<int32_t>(PDF_OCR_NO_ENGINE, [&]() -> int32_t {
        if (!options || !xmlOut)
            return PDF_OCR_RUN_FAILED;
        std::lock_guard lock(recognitionLock());
        OcrModule module(modulePath);
        if (!module.bound())
            return PDF_OCR_NO_ENGINE;
        const int32_t started = module.PUMA_Init();
        OnExit done([&] { module.PUMA_Done(); });
        if (started != 1)
            return PDF_OCR_NO_ENGINE;
        return core::failingWith(PDF_OCR_RUN_FAILED, [&] { return run(module, dib, *options, xmlOut); });
    });
}

} // namespace qv::assembly

QV_API int32_t PdfOcrBmpToPumaXml(void* dib, const PdfOcrOptions* options, struct _xmlDoc** xmlOut) noexcept
{
    return qv::core::guarded<int32_t>(0, [&] {
        return qv::assembly::recognizeBitmapToXml(qv::assembly::defaultOcrModulePath(), dib, options, xmlOut);
    });
}
