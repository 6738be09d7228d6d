// The reader's model of one open document (TDocumentFile): the page list,
// the document's properties and permission word, the text index with search
// and selection, and the annotations and form fields of its pages.
//
// Threads: every public operation takes the model's lock for its whole run,
// including the calls it makes into pages (model first, page second).
#pragma once

#include "reader/document/document_page.h"
#include "reader/document/form_field.h"
#include "reader/document/search_result.h"
#include "reader/document/text_index.h"

#include "quorvel/annots.h"
#include "quorvel/fields.h"
#include "quorvel/powerdoc.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kstv {

class TAnnotation;

struct TDocProperties {
    std::u16string Author;
    std::u16string Creator;
    std::u16string Producer;
    std::u16string Title;
    std::u16string Subject;
    std::u16string Keywords;
    std::int32_t PdfVersion = 0;
    std::u16string FileName;
    std::u16string Location;
    std::int32_t FileSize = 0;
    std::u16string PageSizeText;
    std::int32_t PageCount = 0;
    bool Linearized = false;
    bool Tagged = false;
    PowerDocDate CreationDate{};
    PowerDocDate ModDate{};
    std::int32_t IsAES = 0;
    std::int32_t KeyBits = 0;
    std::int32_t Revision = 0;
    bool OwnerPasswordRequired = false;
    bool UserPasswordRequired = false;
    std::uint32_t Permissions = 0;
    std::int32_t PageMode = 0;
};

// Bit 128 of the permission word: the document's form fields may be filled.
constexpr std::uint32_t PermissionFillForms = 0x80;

class TDocumentFile {
public:
    TDocumentFile();
    ~TDocumentFile();
    TDocumentFile(const TDocumentFile&) = delete;
    TDocumentFile& operator=(const TDocumentFile&) = delete;

    // Folder of the index files (a private one of the user's); set before Open.
    std::filesystem::path TempFolder;
    // Show whole media boxes instead of crop boxes; set before Open.
    bool UseMediaBox = false;
    TDocProperties Properties;

    void Lock() { Lock_.lock(); }
    void Unlock() { Lock_.unlock(); }
    std::recursive_mutex& Mutex() { return Lock_; }

    // Creates the page objects 1..PageCount; false when PageCount is 0, no
    // TempFolder is set or the model is open already.
    bool Open(std::int32_t PageCount);
    bool IsOpened() const;
    std::int32_t GetPageCount() const;
    // Page object Number (1-based), built or not; null outside the document.
    TDocumentPage* PageAt(std::int32_t Number) const;

    // ---- Text index, search and selection
    // Indexes a built page's text runs (after dropping its old text with
    // ClearFirst). A page is indexed once; false when writing the index
    // failed, which leaves the page unindexed and the files as they were.
    bool AddSearchText(std::int32_t Page, bool ClearFirst, const PowerDocTextRun* Runs);
    // Searches the text of every built page; Partial tells that some page was
    // not built yet. True when Results holds a hit. A failed read of the text
    // file ends the search with no results.
    bool SearchText(const std::u16string& Pattern, TSearchResultList* Results, bool& Partial,
                    std::int32_t ContextLength, bool Exact, bool CaseSensitive);
    void AddHighlights(std::int32_t Page, const TSearchResult* First, bool Replace);
    void ClearHighlights();
    bool SelectLoad(TDrawPage* Request);
    bool SelectChars(TDrawPage* Request);
    void ClearSelection();
    // The selected text of every page with a selection, in the order the
    // pages were selected, one line per selection line.
    std::u16string SelectedText();
    // Puts SelectedText on the clipboard (when the program has a GUI
    // application); false when there was none or nothing selected.
    bool CopySelectedText();

    // The index files and the search's chunk size, for tests.
    TIndexFile& TextFile() { return TextFile_; }
    TIndexFile& BoxFile() { return BoxFile_; }
    std::int64_t SearchChunkBytes = 5000000;

    // ---- Annotations and form fields
    std::shared_ptr<TAnnotation> GetAnnotation(std::int32_t Page, std::int32_t Index) const;
    // Document order over the built pages; null starts at the first (last).
    std::shared_ptr<TAnnotation> GetNextAnnotation(const TAnnotation* Annotation) const;
    std::shared_ptr<TAnnotation> GetPrevAnnotation(const TAnnotation* Annotation) const;
    void GetPageAnnotations(std::int32_t Page, std::vector<std::unique_ptr<TAnnotation>>& Copies) const;
    void ClearPageAnnotations(std::int32_t Page);
    // The render thread's reload of a page's annotations (a null list is a
    // page without annotations); the page's widgets are linked again.
    void SetPageAnnotations(std::int32_t Page, bool ClearFirst, const PowerDocAnnot* First);
    // Builds the form-field list from the engine's (replacing one built
    // before); null frees it. Only a document that may be filled has fields.
    void SetFormFields(PdfFieldNode* First);
    bool IsAcroForm() const;
    std::int32_t FormFieldCount() const;
    TFormField* FormFieldAt(std::int32_t Index) const;
    TFormField* GetFormField(TAnnotation* Annotation);
    // The next (previous) widget in document order whose field may be edited
    // (or any, with IncludeReadOnly); Annotation moves to it.
    TFormField* GetFormFieldNext(std::shared_ptr<TAnnotation>& Annotation, bool IncludeReadOnly);
    TFormField* GetFormFieldPrev(std::shared_ptr<TAnnotation>& Annotation, bool IncludeReadOnly);
    void LinkFormFieldWidgets();

private:
    TDocumentPage* PageLocked(std::int32_t Number) const;
    bool CreateIndexFilesLocked();
    TFormField* FormFieldOfLocked(TAnnotation* Annotation);
    void FreeFormFieldsLocked();

    mutable std::recursive_mutex Lock_;
    TIndexFile TextFile_;
    TIndexFile BoxFile_;
    bool Opened_ = false;
    // Before the pages: pages unlink their widgets from the fields when freed.
    TFormFieldList FormFields_;
    // Item 0 is a placeholder that is never built; item n is page n.
    std::vector<std::unique_ptr<TDocumentPage>> Pages_;
    std::vector<std::int32_t> HighlightPages_;
    std::vector<std::int32_t> SelectionPages_;
    bool FieldLinkPending_ = true;
};

} // namespace kstv
