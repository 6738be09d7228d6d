// Attached files: embedding a file into the open document, and counting,
// naming and extracting the attachments.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "quorvel/assembly.h"
#include "toolkit/file_specs.h"
#include "toolkit/name_tree.h"
#include "toolkit/text_encoding.h"

#include "platform/file_replace.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv::assembly {
namespace {

using qv::toolkit::Obj;

// The whole file, or a failure for one that cannot be read.
std::string readWholeFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        core::failWith(PDF_ATTACH_FAILED, "the file cannot be opened");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        core::failWith(PDF_ATTACH_FAILED, "the file cannot be read");
    return bytes;
}

// One usable entry of the tree: its key as text, the path its file specification gives, and the
// specification itself, from which the data is read later.
struct Attachment {
    std::u16string key;
    std::u16string fileName;
    Obj fileSpec;
};

// The entries of the tree that count as attachments, in the tree's order.
std::vector<Attachment> attachmentsOf(const Obj& tree)
{
    std::vector<Attachment> out;
    for (const toolkit::NameTreeEntry& e : toolkit::nameTreeEntries(tree)) {
        // Entries dropped here or below take no index, so an index counts usable attachments and
        // not raw tree entries.
        if (!e.keyObject.isString())
            continue;
        Attachment a{toolkit::utf16FromPdfText(e.key), toolkit::fileSpecPath(e.value), e.value};
        if (!a.key.empty() && !a.fileName.empty())
            out.push_back(std::move(a));
    }
    return out;
}

// Copies the name with its terminator. The capacity counts char16_t units including the
// terminator: a name of 4 units needs a capacity of 5, and with 4 the call fails.
void copyName(const std::u16string& name, char16_t* out, int32_t capacity)
{
    if (capacity < 1)
        core::failWith(PDF_ATTACHMENT_FAILED, "no room for the name");
    if (name.size() >= static_cast<size_t>(capacity)) {
        // Leaves the caller an empty string and not an unterminated buffer; this is possible
        // because the capacity is at least 1 here.
        out[0] = 0;
        core::failWith(PDF_ATTACHMENT_FAILED, "the name does not fit");
    }
    name.copy(out, name.size());
    out[name.size()] = 0;
}

// PdfDocGetAttachedFile on the document of its handle.
int32_t serveAttachment(const toolkit::Document& document, int32_t index, char16_t* nameOut, int32_t nameCapacity,
                        int32_t useFilePath, const char* savePath)
{
    Obj tree = qv::toolkit::embeddedFilesTree(document);
    if (tree.empty())
        return PDF_ATTACHMENT_NO_TREE;
    std::vector<Attachment> all = attachmentsOf(tree);
    int32_t count = static_cast<int32_t>(all.size());
    // Exactly one of the two outputs selects the work. With both or neither given, the call only
    // counts.
    bool naming = nameOut && !savePath;
    bool saving = !nameOut && savePath;
    // With 3 attachments the indexes 0 to 2 are served, while -1 or 3 returns 3. A successful
    // request returns its own index, so a result equal to the count tells the caller that nothing
    // was served.
    if ((!naming && !saving) || index < 0 || index >= count)
        return count;
    const Attachment& a = all[static_cast<size_t>(index)];
    if (naming) {
        copyName(useFilePath ? a.fileName : a.key, nameOut, nameCapacity);
        return index;
    }
    std::optional<std::string> data = qv::toolkit::embeddedFileData(a.fileSpec);
    // The entry is listed although its specification yields no data, so this has a code apart from
    // a failed write.
    if (!data)
        return PDF_ATTACHMENT_NO_DATA;
    if (!*savePath || !platform::ReplaceFileContents(savePath, *data))
        return PDF_ATTACHMENT_FAILED;
    return index;
}

} // namespace
} // namespace qv::assembly

using qv::core::EngineDocument;

extern "C" {

// The second parameter is unnamed and has no effect. The path does double duty: it opens the file,
// and its UTF-16 form, directories included, becomes the name of the attachment.
QV_API int32_t PdfDocAttachFile(PdfDocHandle* handle, int32_t, const char* path) noexcept
{
    using namespace qv::assembly;
    if (!handle)
        return PDF_ATTACH_FAILED;
    return qv::core::withChangedDocument(handle, PDF_ATTACH_FAILED, PDF_ATTACH_FAILED, [&](EngineDocument& d) {
        if (!path || !*path)
            return PDF_ATTACH_FAILED;
        bool ok = true;
        std::u16string name = qv::toolkit::utf16FromUtf8(path, &ok);
        if (!ok)
            qv::core::failWith(PDF_ATTACH_FAILED, "the path is not valid UTF-8");
        // Read before the document is touched, so that an unreadable file leaves no half-made
        // attachment behind.
        std::string bytes = readWholeFile(path);
        Obj spec = qv::toolkit::newEmbeddedFileSpec(d.document, name, bytes);
        qv::toolkit::addFileAttachment(d.document, name, spec);
        return PDF_ATTACH_DONE;
    });
}

QV_API int32_t PdfDocGetAttachedFile(PdfDocHandle* handle, int32_t index, char16_t* nameOut, int32_t nameCapacity,
                                     int32_t useFilePath, const char* savePath) noexcept
{
    using namespace qv::assembly;
    return qv::core::withDocument(handle, PDF_ATTACHMENT_FAILED, PDF_ATTACHMENT_FAILED, [&](EngineDocument& d) {
        return serveAttachment(d.document, index, nameOut, nameCapacity, useFilePath, savePath);
    });
}

} // extern "C"
