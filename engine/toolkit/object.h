// PDF objects as small value handles.
//
// An Obj keeps one reference to a MuPDF object and drops it when it goes out
// of scope, so objects taken from a document and objects the engine makes are
// handled alike: copy an Obj freely, never drop anything by hand. An empty Obj
// (default-constructed, or what a missing dictionary entry gives) answers every
// query like the PDF null object.
//
// Use:
//   Obj page = doc.pageObject(1);
//   Obj box = page.get("MediaBox");                 // indirect references are followed by the type tests
//   if (box.isArray()) double right = box.at(2).asReal();
//   page.put("Rotate", Obj::integer(90));
//   Obj font = doc.newDict();
//   font.put("Type", Obj::name("Font"));
//   Obj ref = doc.addObject(font);                  // indirect: ref.num() is its object number
//
// Identity across the engine's boundary is the object number (num()); fetch an
// object again with Document::fetch(num). Every call may throw ToolkitError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct pdf_obj;

namespace qv::toolkit {

class Obj {
public:
    Obj() = default;
    // Takes a new reference to `o` (the caller keeps its own).
    static Obj borrow(pdf_obj* o);
    // Takes over the caller's reference to `o`.
    static Obj adopt(pdf_obj* o);

    Obj(const Obj& other);
    Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
    Obj& operator=(Obj other) noexcept
    {
        std::swap(obj_, other.obj_);
        return *this;
    }
    ~Obj();

    // Toolkit only: the MuPDF object.
    pdf_obj* raw() const { return obj_; }
    bool empty() const { return obj_ == nullptr; }

    // Direct values that need no document.
    static Obj null();
    static Obj name(std::string_view name);
    static Obj integer(int64_t value);
    static Obj real(double value);
    static Obj boolean(bool value);
    // A string object holding these bytes as they are.
    static Obj string(std::string_view bytes);
    // A text string: PDFDocEncoding when every character fits, else UTF-16BE with its mark.
    static Obj textString(std::string_view utf8);
    static Obj textString(std::u16string_view utf16);

    // Type tests follow indirect references.
    bool isNull() const;
    bool isBool() const;
    bool isInt() const;
    bool isReal() const;
    bool isNumber() const;
    bool isName() const;
    bool isString() const;
    bool isArray() const;
    bool isDict() const;
    bool isStream() const;
    bool isIndirect() const;
    bool isName(std::string_view name) const;

    // Object and generation number of an indirect reference; 0 for a direct object.
    int num() const;
    int gen() const;
    // The object an indirect reference points to (itself when direct).
    Obj resolve() const;

    // Values; a value of another type gives 0, false or "".
    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    double asReal() const;
    std::string asName() const;
    // The raw bytes of a string object.
    std::string asBytes() const;
    // The data of a stream object: decoded (its filters undone), or as stored.
    // Throws ToolkitError when the object is not a stream or cannot be decoded.
    std::string streamBytes() const;
    std::string rawStreamBytes() const;
    // A text string decoded to UTF-8 / UTF-16.
    std::string asText() const;
    std::u16string asTextUtf16() const;

    // Dictionaries (the receiver may be an indirect reference to one).
    Obj get(std::string_view key) const;
    // The entry of a page (or page-tree node) with page-tree inheritance: the
    // nearest value up the "Parent" chain (Resources, MediaBox, CropBox, Rotate).
    Obj getInheritable(std::string_view key) const;
    bool has(std::string_view key) const;
    void put(std::string_view key, const Obj& value) const;
    void remove(std::string_view key) const;
    int dictSize() const;
    std::string keyAt(int index) const;
    Obj valueAt(int index) const;

    // Arrays.
    int size() const;
    Obj at(int index) const;
    void push(const Obj& value) const;
    void insert(int index, const Obj& value) const;
    void set(int index, const Obj& value) const;
    void erase(int index) const;

    // Same MuPDF object (or the same indirect object number).
    bool sameObject(const Obj& other) const;
    // The very same handle: the same direct object, or the same reference
    // object (two references to one object number are different handles).
    bool sameHandle(const Obj& other) const noexcept { return obj_ == other.obj_; }

    // A new empty direct dictionary of the document this object belongs to,
    // for putting into it when no Document is at hand.
    Obj newDictBeside(int capacity = 8) const;
    Obj newArrayBeside(int capacity = 8) const;

private:
    explicit Obj(pdf_obj* o) : obj_(o) {}
    pdf_obj* obj_ = nullptr;
};

} // namespace qv::toolkit
