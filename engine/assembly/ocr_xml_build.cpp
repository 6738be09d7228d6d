/*
 * Turns the OCR module's current page into a libxml2 tree: a root with page measures and fonts,
 * holding paragraphs, lines, words and characters. buildOcrXml hands the new document to the
 * caller, then walks the module's lines cell by cell. Words, lines and paragraphs stay loose until
 * they have content, and are attached from the inside out, since each level's bounds are merged
 * from the level below. An exception in the walk becomes status bits, which ocrBuildClean judges.
 * ocrCharsetCharacter decodes single-byte readings through tables built once per process.
 */
#include "assembly/ocr_xml_build.h"

#include "assembly/xml_functions.h"
#include "core/base/export_guard.h"
#include "platform/unicode_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace qv::assembly {
namespace {

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// A node not (yet) in the document, freed unless it is handed over.
class LooseNode {
public:
    // xmlNewNode gives null when memory runs out. Throwing here means get() has a node from
    // construction until appendTo().
    explicit LooseNode(const char* name) : node_(xmlFunctions().xmlNewNode(nullptr, xml(name)))
    {
        if (!node_)
            throw std::bad_alloc();
    }
    ~LooseNode()
    {
        if (node_)
            xmlFunctions().xmlFreeNode(node_);
    }
    LooseNode(LooseNode&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    LooseNode(const LooseNode&) = delete;
    LooseNode& operator=(const LooseNode&) = delete;

    xmlNodePtr get() const { return node_; }
    // Appends the node to `parent`, which owns it from then on.
    void appendTo(xmlNodePtr parent)
    {
        // On failure node_ is still held, so the destructor frees the node.
        if (!xmlFunctions().xmlAddChild(parent, node_))
            throw std::bad_alloc();
        // The tree frees the node now; keeping the pointer would free it twice.
        node_ = nullptr;
    }

private:
    xmlNodePtr node_;
};

void setText(xmlNodePtr node, const char* name, std::string_view value)
{
    // A view need not end in a zero byte, which xmlSetProp relies on to find the end of the value.
    const std::string copy(value);
    if (!xmlFunctions().xmlSetProp(node, xml(name), xml(copy.c_str())))
        throw std::bad_alloc();
}

template <class Integer>
void setNumber(xmlNodePtr node, const char* name, Integer value)
{
    // Room for every 64-bit value: the longest takes 20 characters with its sign, so the
    // conversion cannot run out of space.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    setText(node, name, std::string_view(text, static_cast<size_t>(end - text)));
}

xmlNodePtr addChild(xmlNodePtr parent, const char* name)
{
    // Held loosely until the parent has it, so a failed append frees it. The pointer returned is
    // borrowed from the parent.
    LooseNode child(name);
    xmlNodePtr node = child.get();
    child.appendTo(parent);
    return node;
}

// Bounds of an element from its children's.
struct Bounds {
    // Starts inverted, left above right, so that the first child's values replace all four, given
    // coordinates from 0 to 100000. The owners' hasChildren flags keep these start values from
    // being written for an empty element.
    int32_t left = 100000;
    int32_t top = 100000;
    int32_t right = 0;
    int32_t bottom = 0;

    void add(const Bounds& child)
    {
        left = std::min(left, child.left);
        top = std::min(top, child.top);
        right = std::max(right, child.right);
        bottom = std::max(bottom, child.bottom);
    }
    void writeTo(xmlNodePtr node) const
    {
        setNumber(node, "left", left);
        setNumber(node, "top", top);
        setNumber(node, "right", right);
        setNumber(node, "bottom", bottom);
    }
};

// A word being gathered. confSum and chars give its average confidence, value its UTF-8 text; the
// node is freed with the word unless finishWord attached it.
struct Word {
    LooseNode node{"word"};
    Bounds bounds;
    bool hasChildren = false;
    int64_t confSum = 0;
    int64_t chars = 0;
    std::string value;
};

struct Line {
    LooseNode node{"line"};
    Bounds bounds;
    bool hasChildren = false;
};

struct Paragraph {
    LooseNode node{"paragraph"};
    Bounds bounds;
    bool hasChildren = false;
};

char32_t characterOf(const PumaAlternative& alternative)
{
    if (alternative.charset != PUMA_CHARSET_UTF8)
        return ocrCharsetCharacter(alternative.charset, alternative.code[0]);
    // Four code bytes need no closing zero: the search stops after the fourth. E2 82 AC 00 gives a
    // view of three bytes.
    const std::string_view bytes(reinterpret_cast<const char*>(alternative.code),
                                 std::find(alternative.code, alternative.code + 4, 0) - alternative.code);
    char32_t code = platform::ReplacementCharacter;
    // A result of 0 counts as a failed decoding, and code is set again in case the call changed
    // it.
    if (platform::DecodeUtf8(bytes, 0, code) == 0)
        code = platform::ReplacementCharacter;
    return code;
}

// The table of one code page, read through iconv once.
std::array<char32_t, 256> codePageTable(const char* name)
{
    std::array<char32_t, 256> table{};
    // If the converter cannot be opened, the loop still runs and every byte maps to itself.
    iconv_t converter = iconv_open("UTF-32LE", name);
    for (unsigned byte = 0; byte < 256; ++byte) {
        table[byte] = byte; // what the code page leaves undefined keeps its byte value
        if (converter == reinterpret_cast<iconv_t>(-1))
            continue;
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* inPointer = &in;
        size_t inLeft = 1;
        char* outPointer = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        // Puts the converter back into its initial state, so a byte that failed cannot affect the
        // next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // Only a conversion that fills all four bytes is taken. Byte 0x80 of CP1252 gives AC 20 00
        // 00, put together low byte first as 0x20AC.
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
            table[byte] = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
    }
    if (converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(converter);
    return table;
}

} // namespace

bool ocrBuildClean(uint32_t status)
{
    // A page without lines is not clean either, although its walk finished: 0x1 with 0x4 gives
    // false.
    return (status & kOcrBuildFinished) &&
           !(status & (kOcrBuildFailed | kOcrBuildNoLines | kOcrBuildBoundsFailed | kOcrBuildWordFailed));
}

char32_t ocrCharsetCharacter(uint8_t charset, uint8_t code)
{
    // The first call builds all five tables, whatever its charset; later calls only look up.
    static const std::array<char32_t, 256> turkish = codePageTable("CP1254");
    static const std::array<char32_t, 256> baltic = codePageTable("CP1257");
    static const std::array<char32_t, 256> cyrillic = codePageTable("CP1251");
    static const std::array<char32_t, 256> centralEuropean = codePageTable("CP1250");
    static const std::array<char32_t, 256> western = codePageTable("CP1252");
    switch (charset) {
    case 162: return turkish[code];
    case 186: return baltic[code];
    case 204: return cyrillic[code];
    case 238: return centralEuropean[code];
    default: return western[code];
    }
}

uint32_t buildOcrXml(const OcrModule& m, char16_t unknownChar, xmlDocPtr* out)
{
    void* page = m.PUMA_GetCurPage();
    // Zeroed first, so a field the module does not fill is written as 0.
    PumaPageInfo info{};
    char typeName[] = PUMA_PAGE_INFO_TYPE_NAME;
    m.CPAGE_GetPageData(page, m.CPAGE_GetInternalType(typeName), &info, sizeof info);

    const XmlFunctions& x = xmlFunctions();
    xmlDocPtr doc = x.xmlNewDoc(xml("1.0"));
    if (!doc)
        throw std::bad_alloc();
    // The document frees this string with itself, so it has to be a libxml2 allocation and not the
    // literal.
    doc->encoding = x.xmlStrdup(xml("UTF-8"));
    if (*out)
        x.xmlFreeDoc(*out);
    *out = doc;

    uint32_t status = 0;
    try {
        int32_t nextId = 0;
        xmlNodePtr root = x.xmlNewDocNode(doc, nullptr, xml("ocr"), nullptr);
        if (!root)
            throw std::bad_alloc();
        x.xmlDocSetRootElement(doc, root);
        setNumber(root, "DPI_X", info.dpiX);
        setNumber(root, "DPI_Y", info.dpiY);
        setNumber(root, "X", info.x);
        setNumber(root, "Y", info.y);
        setNumber(root, "Width", info.width);
        setNumber(root, "Height", info.height);
        setNumber(root, "Incline2048", info.incline2048);
        setNumber(root, "Angle", info.angle);
        setNumber(root, "SkewLocVerLin2048", info.skewLocVerLin2048);
        {
            std::string unknown;
            // Zero stands for no character: the attribute is still written, but empty.
            if (unknownChar != 0)
                unknown = platform::Utf8FromUtf16(std::u16string_view(&unknownChar, 1));
            setText(root, "UnknownChar", unknown);
        }
        xmlNodePtr fonts = addChild(root, "fonts");
        struct Face {
            const char* name;
            const char* pitch;
            const char* number;
        };
        // A word's fontNum refers to these number attributes, so this list and the choice of
        // fontNum below have to change together.
        for (const Face& face : {Face{"Arial", "32", "0"}, Face{"Times New Roman", "16", "1"},
                                 Face{"Courier New", "48", "2"}, Face{"Arial Narrow", "32", "3"}}) {
            xmlNodePtr font = addChild(fonts, "font");
            setText(font, "name", face.name);
            setText(font, "pitch", face.pitch);
            setText(font, "charset", "0");
            setText(font, "number", face.number);
        }

        const int32_t lineCount = m.CSTR_GetMaxNumber();
        // Not an exception: the loop is skipped, and the document keeps its root and fonts with
        // status 0x5.
        if (lineCount < 1)
            status |= kOcrBuildNoLines;

        // By block number, made on a block's first line and emitted in order.
        std::map<uint32_t, Paragraph> paragraphs;
        for (int32_t number = 1; number <= lineCount; ++number) {
            const int32_t handle = m.CSTR_GetLineHandle(number, 1);
            PumaLineAttr lineAttr{};
            m.CSTR_GetLineAttr(handle, &lineAttr);
            PumaCell* first = m.CSTR_GetFirstRaster(handle);
            PumaCell* last = m.CSTR_GetLastRaster(handle);
            // These are the line's two ends, not characters: the cell loop starts behind first and
            // stops at last. A line lacking either is left out.
            if (!first || !last)
                continue;

            const auto fragment = static_cast<uint32_t>(lineAttr.fragment);
            auto paragraph = paragraphs.find(fragment);
            if (paragraph == paragraphs.end()) {
                // A line is kept only if the page has a block of its number. Later lines of that
                // block find the paragraph in the map, even when lines of other blocks came
                // between.
                bool blockFound = false;
                for (void* block = m.CPAGE_GetBlockFirst(page, 0); block && !blockFound;
                     block = m.CPAGE_GetBlockNext(page, block, 0))
                    blockFound = m.CPAGE_GetBlockInterNum(page, block) == fragment;
                if (!blockFound)
                    continue;
                paragraph = paragraphs.try_emplace(fragment).first;
                setNumber(paragraph->second.node.get(), "id", nextId++);
            }

            Line line;
            setNumber(line.node.get(), "id", nextId++);
            setNumber(line.node.get(), "incline", lineAttr.incline);
            // Words live on the heap so that the current one can be replaced by assignment, which
            // LooseNode does not allow.
            auto newWord = [&] {
                auto word = std::make_unique<Word>();
                setNumber(word->node.get(), "id", nextId++);
                return word;
            };
            // Completes a word and attaches it to the line. The status bit tells which step
            // failed; the exception goes on to the outer handler, which adds kOcrBuildFailed.
            auto finishWord = [&](Word& word) {
                try {
                    word.bounds.writeTo(word.node.get());
                } catch (...) {
                    status |= kOcrBuildBoundsFailed;
                    throw;
                }
                try {
                    // The average is rounded down: confidences 100 and 51 give 151 / 2 = 75.
                    setNumber(word.node.get(), "conf", word.chars ? word.confSum / word.chars : 0);
                    setText(word.node.get(), "value", word.value);
                } catch (...) {
                    status |= kOcrBuildWordFailed;
                    throw;
                }
                line.bounds.add(word.bounds);
                line.hasChildren = true;
                word.node.appendTo(line.node.get());
            };
            std::unique_ptr<Word> word = newWord();

            for (PumaCell* cell = m.CSTR_GetNextRaster(first, 127); cell && cell != last;
                 cell = m.CSTR_GetNextRaster(cell, 127)) {
                PumaCellAttr a{};
                m.CSTR_GetAttr(cell, &a);
                // Cells of other kinds are passed over without ending the word.
                if (!(a.kind &
                      (PUMA_CELL_LETTER | PUMA_CELL_BAD | PUMA_CELL_PUNCT | PUMA_CELL_SPACE | PUMA_CELL_SOLID)))
                    continue;
                PumaAlternatives alternatives{};
                const bool read = m.CSTR_GetCollectionUni(cell, &alternatives) == 1;
                int32_t fontHeight = 0, fontAttribs = 0, fontLang = 0, fontNum = 0;
                if (read) {
                    fontHeight = a.fontSize * 20;
                    fontAttribs = a.fontAttribs;
                    fontLang = a.language;
                    // The order of the tests matters: 0x80 wins over the lower bits, so 0x81 gives
                    // 3, not 1. Font kinds other than 0 and 1 keep 0.
                    if (a.fontKind == 0)
                        fontNum = (a.fontAttribs & 0x80)   ? 3
                                  : (a.fontAttribs & 0x01) ? 1
                                  : (a.fontAttribs & 0x02) ? 0
                                                           : 2;
                    else if (a.fontKind == 1)
                        fontNum = 2;
                }
                // The first character decides the font of the whole word.
                if (!word->hasChildren) {
                    xmlNodePtr node = word->node.get();
                    setNumber(node, "fontHeight", fontHeight);
                    setNumber(node, "fontAttribs", fontAttribs);
                    setNumber(node, "fontLang", fontLang);
                    setNumber(node, "fontNum", fontNum);
                }
                const bool known = read && alternatives.count > 0;
                // A space ends the word and leaves no char element. Leading or repeated spaces
                // merely replace one empty word with another.
                if (known && (alternatives.alt[0].code[0] == 0 || alternatives.alt[0].code[0] == ' ')) {
                    if (word->hasChildren)
                        finishWord(*word);
                    word = newWord();
                    continue;
                }
                const char32_t character = known ? characterOf(alternatives.alt[0]) : U'~';
                // Scales 255 to 100, rounding down: 128 gives 12800 / 255 = 50. A cell without a
                // reading becomes a tilde with confidence 0, which lowers the word's average.
                const int32_t conf = known ? alternatives.alt[0].prob * 100 / 255 : 0;
                xmlNodePtr ch = addChild(word->node.get(), "char");
                setNumber(ch, "id", nextId++);
                // The bottom is derived from the height: row 100 and h 30 give 130.
                Bounds box{a.left, a.row, a.right, static_cast<int32_t>(a.row + a.h)};
                box.writeTo(ch);
                setNumber(ch, "row", a.row);
                setNumber(ch, "col", a.col);
                setNumber(ch, "r_row", a.r_row);
                setNumber(ch, "r_col", a.r_col);
                setNumber(ch, "w", a.w);
                setNumber(ch, "h", a.h);
                std::string value;
                platform::AppendUtf8(value, character);
                setText(ch, "value", value);
                setNumber(ch, "conf", conf);
                word->hasChildren = true;
                word->bounds.add(box);
                word->confSum += conf;
                ++word->chars;
                word->value += value;
            }
            // The line's last word has no space behind it that would have finished it.
            if (word->hasChildren)
                finishWord(*word);
            if (line.hasChildren) {
                line.bounds.writeTo(line.node.get());
                paragraph->second.bounds.add(line.bounds);
                paragraph->second.hasChildren = true;
                line.node.appendTo(paragraph->second.node.get());
            }
        }
        // Paragraphs join the document only here, in ascending block number, so a walk that fails
        // earlier leaves a root without them.
        for (auto& [fragment, paragraph] : paragraphs) {
            if (!paragraph.hasChildren)
                continue;
            paragraph.bounds.writeTo(paragraph.node.get());
            paragraph.node.appendTo(root);
        }
        status |= kOcrBuildFinished;
    } catch (...) {
        // The module's calls may raise anything, and the walk's own steps run
        // out of memory: either ends the walk with what it built so far, and
        // the status tells the caller.
        core::noteCaughtFailure();
        // Added to what finishWord may have set; kOcrBuildFinished is absent, as the walk did not
        // reach it.
        status |= kOcrBuildFailed;
    }
    return status;
}

} // namespace qv::assembly
