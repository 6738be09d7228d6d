#include "toolkit/document_save.h"

#include "toolkit/private/mupdf_call.h"
#include "toolkit/private/write_options.h"
#include "toolkit/text_encoding.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::toolkit {
namespace {

// A file name next to the target that no other save is using.
std::string temporaryNameFor(const std::string& target, int attempt)
{
    static std::atomic<unsigned> counter{0};
    std::filesystem::path p(target);
    std::string name(".");
    name += p.filename().string();
    name += ".save-";
    name += std::to_string(getpid());
    name += '-';
    name += std::to_string(counter.fetch_add(1));
    name += '-';
    name += std::to_string(attempt);
    name += '-';
    name += std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFF);
    return (p.parent_path() / name).string();
}

// Creates the temporary file with the mode a normal new file would get (0666
// less the umask).
int createTemporary(const std::string& target, std::string& tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = temporaryNameFor(target, attempt);
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    throw ToolkitError(ErrorKind::Generic,
                       std::string("cannot create a temporary file next to the target: ") + std::strerror(errno));
}

bool writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The document's original file bytes, or an empty buffer when the document
// has none it can be appended to.
fz_buffer* originalBytes(fz_context* c, pdf_document* doc)
{
    if (!doc->file || !pdf_can_be_saved_incrementally(c, doc))
        return nullptr;
    fz_seek(c, doc->file, 0, SEEK_SET);
    return fz_read_all(c, doc->file, 0);
}

// A stream whose "Length" refers to an object that is no number (itself, or
// another stream) gets the length of its data. MuPDF's writer puts the
// referred object in place of the reference when it removes unused objects:
// a stream would contain itself, and marking what it uses would never end.
void mendStreamLength(fz_context* c, pdf_document* doc, int num)
{
    if (!pdf_obj_num_is_stream(c, doc, num))
        return;
    pdf_obj* stream = pdf_load_object(c, doc, num);
    fz_buffer* data = nullptr;
    fz_var(data);
    fz_try(c)
    {
        pdf_obj* length = pdf_dict_get(c, stream, PDF_NAME(Length));
        if (pdf_is_indirect(c, length) && !pdf_is_number(c, pdf_resolve_indirect_chain(c, length))) {
            size_t size = 0;
            fz_var(size);
            fz_try(c)
            {
                data = pdf_load_raw_stream_number(c, doc, num);
                size = data->len;
            }
            fz_catch(c)
            {
                if (fz_caught(c) == FZ_ERROR_MEMORY)
                    fz_rethrow(c);
            }
            pdf_dict_put_int(c, stream, PDF_NAME(Length), static_cast<int64_t>(size));
        }
    }
    fz_always(c)
    {
        fz_drop_buffer(c, data);
        pdf_drop_obj(c, stream);
    }
    fz_catch(c)
    {
        // Left as it is when it cannot be mended; only running out of memory ends the save.
        if (fz_caught(c) == FZ_ERROR_MEMORY)
            fz_rethrow(c);
    }
}

// An object that cannot be read at all (its bytes do not parse) reads as null
// everywhere in the document; a full write would stop at it. It is written as
// null, as every reader of the document sees it already. Objects read before
// are cached, so this costs little once the document was read whole.
//
// Object 0 heads the list of free objects and is never an object: a damaged
// cross-reference stream that places it in an object stream would stop the
// writer, which loads every object it finds there, so it is made free again.
void nullUnreadableObjects(fz_context* c, pdf_document* doc)
{
    pdf_xref_entry* head = pdf_get_xref_entry_no_null(c, doc, 0);
    if (head->type != 'f' && head->type != 0) {
        pdf_drop_obj(c, head->obj);
        head->obj = nullptr;
        fz_drop_buffer(c, head->stm_buf);
        head->stm_buf = nullptr;
        head->type = 'f';
        head->gen = 65535;
        head->ofs = 0;
        head->stm_ofs = 0;
    }
    int count = pdf_xref_len(c, doc);
    for (int num = 1; num < count; ++num) {
        if (!loadObject(c, doc, num))
            pdf_update_object(c, doc, num, PDF_NULL);
        else
            mendStreamLength(c, doc, num);
    }
}

// MuPDF writes some damaged or encrypted documents into files that do not
// open again, or not with the document's password: a written file counts
// only when it opens with that password and shows the document's pages.
void checkWritten(const std::string& path, std::string_view password, int pages)
{
    Document written = Document::openFile(path, Reading::asNeeded);
    if (!written.authenticate(password))
        throw ToolkitError(ErrorKind::Generic, "the saved file does not open with the document's password");
    if (written.pageCount() != pages)
        throw ToolkitError(ErrorKind::Generic, "the saved file does not show the document's pages");
}

std::atomic<bool> spoilWritten{false};

// The test hook's damage: the written file loses its second half.
void spoil(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && ::truncate(path.c_str(), st.st_size / 2) != 0)
        throw ToolkitError(ErrorKind::Generic, "cannot spoil the written file");
}

// Where MuPDF's next incremental update continues from. Writing an update
// moves it to the update's end, as if the update were part of the document's
// file; a save that is not kept puts it back, so the next update follows on
// from the file the document still reads.
class UpdateBase {
public:
    explicit UpdateBase(pdf_document* doc)
        : doc_(doc), startxref_(doc->startxref), endOfs_(doc->num_xref_sections > 0 ? doc->xref_sections[0].end_ofs : 0)
    {}
    UpdateBase(const UpdateBase&) = delete;
    UpdateBase& operator=(const UpdateBase&) = delete;
    ~UpdateBase()
    {
        if (kept_)
            return;
        doc_->startxref = startxref_;
        if (doc_->num_xref_sections > 0)
            doc_->xref_sections[0].end_ofs = endOfs_;
    }
    void keep() { kept_ = true; }

private:
    pdf_document* doc_;
    int64_t startxref_;
    int64_t endOfs_;
    bool kept_ = false;
};

struct TemporaryFile {
    std::string path;
    bool keep = false;
    ~TemporaryFile()
    {
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

// The flags a save of `doc` runs with: a document that must drop unused
// objects is written whole without them.
int flagsFor(const Document& doc, int flags)
{
    if (doc.dropsUnusedObjectsOnSave())
        flags = (flags | SaveFlag::removeUnused) & ~SaveFlag::incremental;
    return flags;
}

// The write options of a save of `doc` with `flags` (already through flagsFor).
pdf_write_options writeOptionsFor(const Document& doc, int flags)
{
    pdf_write_options opts = writeOptionsForFlags(flags);
    if (doc.compressesStreamsOnSave()) {
        // Only streams without a filter are compressed; none is decoded.
        opts.do_compress = 1;
        opts.do_compress_images = 1;
        opts.do_compress_fonts = 1;
    }
    return opts;
}

} // namespace

pdf_write_options writeOptionsForFlags(int flags)
{
    pdf_write_options opts = pdf_default_write_options;
    flags &= SaveFlag::mask;
    opts.do_incremental = (flags & SaveFlag::incremental) ? 1 : 0;
    // 1 = drop unreferenced objects; 2 and above would renumber them. An
    // update appended to a file cannot drop anything.
    opts.do_garbage = (flags & SaveFlag::removeUnused) && !opts.do_incremental ? 1 : 0;
    // MuPDF's linearisation renumbers objects, which callers identify by
    // number, cannot write an encrypted file that opens again, and leaks: the
    // flag writes an ordinary file.
    opts.do_linear = 0;
    return opts;
}

void saveDocument(const Document& doc, std::u16string_view path, int flags)
{
    bool ok = true;
    std::string utf8 = utf8FromUtf16(path, &ok);
    if (!ok)
        throw ToolkitError(ErrorKind::Generic, "the path is not valid UTF-16");
    saveDocument(doc, utf8, flags);
}

void saveDocument(const Document& doc, const std::string& utf8Path, int flags)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    // MuPDF would write the undecryptable objects as empty ones: a damaged file.
    if (doc.needsPassword())
        throw ToolkitError(ErrorKind::Generic, "the document is locked by a password");
    if (utf8Path.empty())
        throw ToolkitError(ErrorKind::Generic, "no path");
    pdf_document* d = doc.raw();
    flags = flagsFor(doc, flags);
    pdf_write_options opts = writeOptionsFor(doc, flags);
    const unsigned long refusedBefore = refusedAllocations();

    TemporaryFile temp;
    int fd = createTemporary(utf8Path, temp.path);
    bool written = true;
    if (opts.do_incremental) {
        // MuPDF appends an incremental update to the file it is given, so the
        // temporary file starts as a copy of the original bytes.
        fz_buffer* original = nullptr;
        try {
            original = call([&](fz_context* c) { return originalBytes(c, d); });
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (!original) {
            opts = writeOptionsFor(doc, flags & ~SaveFlag::incremental);
        } else {
            unsigned char* data = nullptr;
            size_t size = call([&](fz_context* c) { return fz_buffer_storage(c, original, &data); });
            written = writeAll(fd, data, size);
            call([&](fz_context* c) { fz_drop_buffer(c, original); });
        }
    }
    ::close(fd);
    if (!written)
        throw ToolkitError(ErrorKind::Generic, "cannot write the temporary file");

    const char* tp = temp.path.c_str();
    int pages = doc.pageCount();
    UpdateBase updateBase(d);
    call([&](fz_context* c) {
        if (!opts.do_incremental)
            nullUnreadableObjects(c, d);
        pdf_save_document(c, d, tp, &opts);
    });
    if (spoilWritten.load())
        spoil(temp.path);
    checkWritten(temp.path, doc.password(), pages);
    // MuPDF passes over some refused allocations as missing objects: what it
    // wrote meanwhile does not replace the target.
    if (refusedAllocations() != refusedBefore)
        throw ToolkitError(ErrorKind::Memory, "out of memory while saving");

    // A replaced file keeps its permissions. MuPDF recreates the file it
    // writes, so the mode is set afterwards.
    struct stat st;
    if (::stat(utf8Path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(temp.path.c_str(), st.st_mode & 07777);

    // The data must be on disk before the rename makes it the target.
    int sync = ::open(temp.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (sync < 0 || ::fsync(sync) != 0) {
        if (sync >= 0)
            ::close(sync);
        throw ToolkitError(ErrorKind::Generic, "cannot flush the saved file");
    }
    ::close(sync);
    // After an incremental save MuPDF counts the update as part of the
    // document's file: the next update's "Prev" and offsets follow on from
    // it. The written file (the original bytes and the update) becomes the
    // file the document reads from and appends to.
    fz_stream* writtenFile = nullptr;
    if (opts.do_incremental)
        writtenFile = call([&](fz_context* c) { return fz_open_file(c, tp); });
    if (::rename(temp.path.c_str(), utf8Path.c_str()) != 0) {
        int error = errno;
        if (writtenFile)
            call([&](fz_context* c) { fz_drop_stream(c, writtenFile); });
        throw ToolkitError(ErrorKind::Generic, std::string("cannot replace the target: ") + std::strerror(error));
    }
    temp.keep = true;
    updateBase.keep();
    if (writtenFile) {
        call([&](fz_context* c) {
            fz_seek(c, writtenFile, 0, SEEK_END);
            d->file_size = fz_tell(c, writtenFile);
            fz_drop_stream(c, d->file);
            d->file = writtenFile;
        });
    }
}

std::string saveToMemory(const Document& doc, int flags)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    if (doc.needsPassword())
        throw ToolkitError(ErrorKind::Generic, "the document is locked by a password");
    pdf_document* d = doc.raw();
    pdf_write_options opts = writeOptionsFor(doc, flagsFor(doc, flags));
    opts.do_incremental = 0;
    fz_buffer* buf = call([&](fz_context* c) {
        fz_buffer* b = fz_new_buffer(c, 8192);
        fz_output* out = nullptr;
        fz_var(out);
        fz_try(c)
        {
            nullUnreadableObjects(c, d);
            out = fz_new_output_with_buffer(c, b);
            pdf_write_document(c, d, out, &opts);
            fz_close_output(c, out);
        }
        fz_always(c) { fz_drop_output(c, out); }
        fz_catch(c)
        {
            fz_drop_buffer(c, b);
            fz_rethrow(c);
        }
        return b;
    });
    unsigned char* data = nullptr;
    size_t size = call([&](fz_context* c) { return fz_buffer_storage(c, buf, &data); });
    std::string result(reinterpret_cast<const char*>(data), size);
    call([&](fz_context* c) { fz_drop_buffer(c, buf); });
    return result;
}

namespace testing {
void spoilWrittenFiles(bool spoil) { spoilWritten.store(spoil); }
} // namespace testing

} // namespace qv::toolkit
