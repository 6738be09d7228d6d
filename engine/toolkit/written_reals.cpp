#include "toolkit/written_reals.h"

#include "toolkit/private/mupdf_call.h"
#include "toolkit/tolerated_failure.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::toolkit {
namespace {

// Objects of more tokens than this, or nested deeper, are not read again.
constexpr size_t kMostTokens = size_t(1) << 20;
constexpr int kDeepest = 256;

// A token of an object's text: for a name its text, for an integer its
// value, for a real the value MuPDF read and the one written.
struct Token {
    pdf_token kind = PDF_TOK_EOF;
    std::string name;
    int64_t integer = 0;
    float read = 0;
    std::optional<double> written;
};

// A decimal as written ("-12.5", ".5", "+3."); none for text that is no plain
// decimal (broken numbers MuPDF repairs as it reads them).
std::optional<double> decimal(const char* text)
{
    if (*text == '+')
        ++text;
    const char* end = text + std::strlen(text);
    double value = 0;
    const auto [stop, error] = std::from_chars(text, end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// MuPDF's lexer over a stream it owns.
class Lexer {
public:
    explicit Lexer(fz_stream* stream) : stream_(stream)
    {
        pdf_lexbuf* b = &buf_;
        call([&](fz_context* c) { pdf_lexbuf_init(c, b, PDF_LEXBUF_SMALL); });
    }
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;
    ~Lexer()
    {
        if (fz_context* c = ctxForRelease()) {
            pdf_lexbuf_fin(c, &buf_);
            fz_drop_stream(c, stream_);
        }
    }

    fz_stream* stream() const { return stream_; }

    Token next()
    {
        pdf_lexbuf* b = &buf_;
        fz_stream* s = stream_;
        Token t;
        t.kind = call([&](fz_context* c) { return pdf_lex(c, s, b); });
        if (t.kind == PDF_TOK_NAME)
            t.name = buf_.scratch;
        else if (t.kind == PDF_TOK_INT)
            t.integer = buf_.i;
        else if (t.kind == PDF_TOK_REAL) {
            t.read = buf_.f;
            t.written = decimal(buf_.scratch);
        }
        return t;
    }

    // The tokens of one value: up to where its arrays and dictionaries close.
    // Empty when the text ends first or holds more than kMostTokens.
    std::vector<Token> value()
    {
        std::vector<Token> tokens;
        int depth = 0;
        do {
            tokens.push_back(next());
            switch (tokens.back().kind) {
            case PDF_TOK_OPEN_ARRAY:
            case PDF_TOK_OPEN_DICT: ++depth; break;
            case PDF_TOK_CLOSE_ARRAY:
            case PDF_TOK_CLOSE_DICT: --depth; break;
            case PDF_TOK_EOF:
            case PDF_TOK_ERROR:
            case PDF_TOK_ENDOBJ:
            case PDF_TOK_STREAM: return {};
            default: break;
            }
            if (tokens.size() > kMostTokens)
                return {};
        } while (depth > 0);
        return tokens;
    }

private:
    fz_stream* stream_;
    pdf_lexbuf buf_;
};

// What an object's text holds, as far as reals go: a real's token, or the
// entries of a dictionary or the elements of an array.
struct Written {
    const Token* real = nullptr;
    bool dict = false;
    bool array = false;
    std::vector<std::string> keys; // of the dictionary's entries, whose values are the elements
    std::vector<Written> elements;
};

class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : t_(tokens) {}

    Written value(int depth = 0)
    {
        Written w;
        if (at_ >= t_.size())
            return w;
        const Token& first = t_[at_++];
        if (first.kind == PDF_TOK_REAL) {
            w.real = &first;
        } else if (first.kind == PDF_TOK_INT) {
            // "12 0 R" is one value, a reference.
            if (at_ + 1 < t_.size() && t_[at_].kind == PDF_TOK_INT && t_[at_ + 1].kind == PDF_TOK_R)
                at_ += 2;
        } else if (first.kind == PDF_TOK_OPEN_ARRAY && depth < kDeepest) {
            w.array = true;
            while (at_ < t_.size() && t_[at_].kind != PDF_TOK_CLOSE_ARRAY)
                w.elements.push_back(value(depth + 1));
            ++at_;
        } else if (first.kind == PDF_TOK_OPEN_DICT && depth < kDeepest) {
            w.dict = true;
            while (at_ < t_.size() && t_[at_].kind != PDF_TOK_CLOSE_DICT) {
                if (t_[at_].kind != PDF_TOK_NAME) {
                    ++at_;
                    continue;
                }
                w.keys.push_back(t_[at_++].name);
                w.elements.push_back(value(depth + 1));
            }
            ++at_;
        }
        return w;
    }

private:
    const std::vector<Token>& t_;
    size_t at_ = 0;
};

// A stream of the object's text, positioned where its value starts; null
// when the object has no text to read (made in memory, or not found).
fz_stream* objectText(fz_context* c, pdf_document* doc, int num)
{
    pdf_xref_entry* entry = pdf_get_xref_entry_no_null(c, doc, num);
    if (entry->type == 'n' && entry->ofs > 0 && doc->file) {
        fz_seek(c, doc->file, entry->ofs, SEEK_SET);
        return fz_keep_stream(c, doc->file);
    }
    if (entry->type == 'o' && entry->ofs > 0)
        return pdf_open_stream_number(c, doc, static_cast<int>(entry->ofs));
    return nullptr;
}

// Positions an object stream's text where object `num` starts; false when it
// does not hold it.
bool findInObjectStream(Lexer& lexer, pdf_document* doc, int num, int streamNum)
{
    struct Header {
        int count;
        int first;
    };
    const Header header = call([&](fz_context* c) {
        pdf_obj* stream = pdf_load_object(c, doc, streamNum);
        const Header h{pdf_dict_get_int(c, stream, PDF_NAME(N)), pdf_dict_get_int(c, stream, PDF_NAME(First))};
        pdf_drop_obj(c, stream);
        return h;
    });
    for (int i = 0; i < header.count; ++i) {
        const Token number = lexer.next();
        const Token offset = lexer.next();
        if (number.kind != PDF_TOK_INT || offset.kind != PDF_TOK_INT)
            return false;
        if (number.integer != num)
            continue;
        const int64_t at = header.first + offset.integer;
        fz_stream* s = lexer.stream();
        call([&](fz_context* c) { fz_seek(c, s, at, SEEK_SET); });
        return true;
    }
    return false;
}

} // namespace

WrittenReals::WrittenReals(const Obj& value)
{
    if (!tolerate([&] { readWritten(value); }))
        written_.clear();
}

void WrittenReals::readWritten(const Obj& value)
{
    pdf_obj* o = value.raw();
    if (!o)
        return;
    struct Source {
        pdf_document* doc;
        int num;
        char type;
        int streamNum;
        fz_stream* text;
    };
    const Source source = call([&](fz_context* c) {
        Source s{pdf_get_bound_document(c, o), 0, 0, 0, nullptr};
        if (!s.doc)
            return s;
        s.num = pdf_is_indirect(c, o) ? pdf_to_num(c, o) : pdf_obj_parent_num(c, o);
        if (s.num <= 0 || s.num >= pdf_xref_len(c, s.doc))
            return s;
        const pdf_xref_entry* entry = pdf_get_xref_entry_no_null(c, s.doc, s.num);
        s.type = entry->type;
        s.streamNum = static_cast<int>(entry->ofs);
        s.text = objectText(c, s.doc, s.num);
        return s;
    });
    if (!source.text)
        return;
    Lexer lexer(source.text);
    if (source.type == 'o') {
        if (!findInObjectStream(lexer, source.doc, source.num, source.streamNum))
            return;
    } else {
        const Token number = lexer.next();
        const Token generation = lexer.next();
        const Token obj = lexer.next();
        if (number.kind != PDF_TOK_INT || number.integer != source.num || generation.kind != PDF_TOK_INT ||
            obj.kind != PDF_TOK_OBJ)
            return;
    }
    const std::vector<Token> tokens = lexer.value();
    Parser parser(tokens);
    const Written written = parser.value();

    // The object as MuPDF holds it beside its text: a real whose value is the
    // one MuPDF read from the text takes the written value; one changed in
    // memory since keeps its own.
    const Obj root = Obj::adopt(call([&](fz_context* c) { return pdf_load_object(c, source.doc, source.num); }));
    std::vector<std::pair<Obj, const Written*>> pending{{root, &written}};
    while (!pending.empty()) {
        auto [held, text] = std::move(pending.back());
        pending.pop_back();
        if (held.empty() || held.isIndirect())
            continue;
        if (text->real && held.isReal()) {
            if (text->real->written && static_cast<float>(held.asReal()) == text->real->read)
                written_[held.raw()] = *text->real->written;
        } else if (text->dict && held.isDict()) {
            for (int i = 0; i < held.dictSize(); ++i) {
                // The last of entries of one key is the one read.
                const auto key = std::find(text->keys.rbegin(), text->keys.rend(), held.keyAt(i));
                if (key != text->keys.rend())
                    pending.emplace_back(held.valueAt(i),
                                         &text->elements[static_cast<size_t>(text->keys.rend() - key - 1)]);
            }
        } else if (text->array && held.isArray() && static_cast<size_t>(held.size()) == text->elements.size()) {
            for (int i = 0; i < held.size(); ++i)
                pending.emplace_back(held.at(i), &text->elements[static_cast<size_t>(i)]);
        }
    }
}

double WrittenReals::valueOf(const Obj& number) const
{
    const auto it = written_.find(number.resolve().raw());
    return it != written_.end() ? it->second : number.asReal();
}

} // namespace qv::toolkit
