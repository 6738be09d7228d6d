// The build thread of an open document (TBuildDocumentThread). Its Open runs
// on the user-interface thread before the thread is resumed: it opens the
// file in the engine, reads the permissions, properties, page boxes and
// bookmarks into the document model. Resumed, the thread converts the pages
// one after another at the lowest priority, in the order the model chooses
// (onwards from the page the user looks at), and frees its engine document
// when every page is built.
//
// The thread owns its own engine document and page-model record; besides the
// thread, only the model's layout changes call the engine on them, as the
// model's engine port (TPageEngine), under the thread's engine lock, which a
// conversion holds from the engine call to the model taking the page: a page
// is built from the document only while it shows what the model's page of
// that number shows. A layout change the document cannot follow lets it go
// (the render thread builds the pages left when they are drawn). Every page
// record the engine produces is released after each conversion, whatever its
// outcome.
#pragma once

#include "reader/document/page_engine.h"
#include "reader/document/reader_thread.h"

#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace kstv {

class TDocumentFile;

class TBuildDocumentThread : public TThreadLite, public TPageEngine {
public:
    // The model is not owned and must outlive the thread.
    explicit TBuildDocumentThread(TDocumentFile* Model);
    ~TBuildDocumentThread() override;

    // UTF-16 path of the file and the password to try (empty: none).
    std::u16string Path;
    std::u16string Password;
    // The open sequence; false when the path names no file, the engine
    // refuses it (LastResult holds its code: -3 or -10 a password is needed,
    // -4 a wrong one), the document has no pages or its permissions cannot be
    // read. A second Open releases the engine document of the first; when
    // that fails the answer is false without trying the file.
    bool Open();
    std::int32_t LastResult() const;
    std::int32_t PageCount() const;

    // Converts pages First..Last into the model (marking each that fails).
    void BuildPages(std::int32_t First, std::int32_t Last);

    // Requests the event loop may take.
    void Pause();
    void ResumeBuilding();

    bool GetOpened() const;
    bool GetActive() const;
    bool GetPaused() const;
    bool GetCompleted() const;
    // The engine document the thread holds (null once it is freed).
    const PdfDocHandle& Handle() const { return Handle_; }

    // The model's engine port: moves and deletions (rotations do not change
    // what a conversion gives). A write the document refuses lets it go, and
    // the thread ends as if every page were built.
    void Exclusively(const std::function<void(const THeld&)>& Change) override;
    void WriteRotation(const THeld& Held, std::int32_t Page, std::int32_t Code) override;
    bool WriteMove(const THeld& Held, std::int32_t From, std::int32_t To) override;
    bool WriteDeletion(const THeld& Held, std::int32_t Page) override;

protected:
    void Execute() override;

private:
    void FreeEngineDocument();
    // Lets the document go when a layout write failed (Done false).
    void FollowedLocked(bool Done);
    void SetFlag(bool& Flag, bool Value);
    bool Flag(const bool& Flag) const;

    TDocumentFile* Model_;
    // Held by every call on the engine document once the thread runs.
    std::mutex EngineLock_;
    PdfDocHandle Handle_{};
    PowerDoc PowerDoc_{};
    platform::Event Pause_{platform::EventReset::Manual};
    platform::Event Paused_{platform::EventReset::Automatic};
    platform::Event Resume_{platform::EventReset::Manual};
    platform::Event BuildRequest_{platform::EventReset::Manual};
    platform::Event BuildPage_{platform::EventReset::Manual};
    std::int32_t LastResult_ = 0;
    std::int32_t PageCount_ = 0;
    bool Opened_ = false;
    bool Active_ = false;
    bool PausedFlag_ = false;
    bool Completed_ = false;
};

// Page-model record helpers shared by the two document threads.
// The page record the last conversion produced, or null.
const PowerDocPage* ConvertedPage(const PowerDoc& Doc);
// Converts one page into Doc; the result of Pdf2PowerDocPageRange, with
// PageResult the page's own result.
std::int32_t ConvertPage(PdfDocHandle& Handle, PowerDoc& Doc, std::int32_t Page, std::int32_t& PageResult);
// PowerDocCreate as both threads call it; false (the record zeroed again) on failure.
bool CreatePowerDoc(PowerDoc& Doc);
// Frees an initialised record and zeroes it.
void FreePowerDoc(PowerDoc& Doc);
// True once the engine has tagged the record (PowerDocCreate) until it is
// freed: the record then holds what the engine must release.
bool IsPowerDocInitialised(const PowerDoc& Doc);
// The file's existence as a regular file (not a folder).
bool IsExistingFile(const std::u16string& Path);

} // namespace kstv
