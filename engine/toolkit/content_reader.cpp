#include "toolkit/content_reader.h"

#include "toolkit/private/element_resources.h"
#include "toolkit/private/mupdf_call.h"
#include "toolkit/private/text_run.h"
#include "toolkit/tolerated_failure.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <utility>

namespace qv::toolkit {

// Fonts met while reading, so that every Tf of one font gives the same Font.
struct ContentReader::FontCache {
    std::map<std::pair<pdf_font_desc*, std::string>, Font> fonts;
};

namespace {

// A content's elements, kept in blocks of a fixed number: adding one never
// moves the others (an element is large, a page holds thousands), and a block
// is small enough for the allocator to serve from memory it already has.
class ElementBlocks {
public:
    Element& emplace_back(ElementType type, std::shared_ptr<const GState> gstate)
    {
        if (blocks_.empty() || blocks_.back().size() == kBlockSize) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlockSize);
        }
        ++size_;
        return blocks_.back().emplace_back(type, std::move(gstate));
    }
    Element& back() { return blocks_.back().back(); }
    size_t size() const { return size_; }
    Element& operator[](size_t i) { return blocks_[i / kBlockSize][i % kBlockSize]; }
    const Element& operator[](size_t i) const { return blocks_[i / kBlockSize][i % kBlockSize]; }
    void clear()
    {
        blocks_.clear();
        size_ = 0;
    }

private:
    static constexpr size_t kBlockSize = 64;
    std::vector<std::vector<Element>> blocks_;
    size_t size_ = 0;
};

} // namespace

struct ContentReader::Level {
    ElementBlocks elements;
    size_t position = 0;
    Obj form;
    int failures = 0;
};

namespace {

Matrix fromFz(const fz_matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

bool isDeviceName(const char* name, ColorSpace* out)
{
    if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) {
        *out = ColorSpaceResource::deviceGray();
        return true;
    }
    if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) {
        *out = ColorSpaceResource::deviceRGB();
        return true;
    }
    if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) {
        *out = ColorSpaceResource::deviceCMYK();
        return true;
    }
    return false;
}

// The state of interpreting one content stream, and the elements it gives.
// MuPDF's interpreter calls the operator functions below; each runs the C++
// work inside `asMupdfCallback`, which turns a C++ exception into a MuPDF
// error after every C++ object of the work is gone.
class StreamInterpreter {
public:
    StreamInterpreter(pdf_document* doc, const Obj& resources, const GState& initial, ContentReader* owner,
                      std::map<std::pair<pdf_font_desc*, std::string>, Font>& fonts, ElementBlocks& out)
        : doc_(doc), resources_(resources), gs_(initial), fonts_(fonts), out_(out)
    {
        (void)owner;
    }

    void run(const Obj& contents);
    // The same for content held in memory rather than in a stream object.
    void runContent(std::string_view content);

    std::exception_ptr error;

    // --- state changes
    void changed() { snapshot_.reset(); }
    GState& gs() { return gs_; }

    void emit(ElementType type) { out_.emplace_back(type, snapshot()); }
    template <class T>
    void emit(ElementType type, T&& payload)
    {
        out_.emplace_back(type, snapshot()).setPayload(std::forward<T>(payload));
    }

    void save()
    {
        emit(ElementType::GroupBegin);
        stack_.push_back(gs_);
    }
    void restore()
    {
        if (stack_.empty())
            return;
        gs_ = std::move(stack_.back());
        stack_.pop_back();
        changed();
        emit(ElementType::GroupEnd);
    }
    void concat(const Matrix& m)
    {
        gs_.transform = m * gs_.transform;
        gs_.ctm = m * gs_.ctm;
        // The chain is kept short enough to be dropped without deep recursion;
        // a writer that cannot follow it writes one combined matrix instead.
        constexpr int kMaxSteps = 256;
        auto step = std::make_shared<TransformStep>();
        step->operand = m;
        if (gs_.transformSteps && gs_.transformSteps->length < kMaxSteps) {
            step->previous = gs_.transformSteps;
            step->length = gs_.transformSteps->length + 1;
            step->fromStart = gs_.transformSteps->fromStart;
        } else if (gs_.transformSteps) {
            step->fromStart = false;
        }
        gs_.transformSteps = std::move(step);
        changed();
    }

    // --- paths
    void moveTo(double x, double y)
    {
        path_.ops.push_back(PathOp::MoveTo);
        path_.points.insert(path_.points.end(), {x, y});
        current_ = start_ = {x, y};
    }
    void lineTo(double x, double y)
    {
        path_.ops.push_back(PathOp::LineTo);
        path_.points.insert(path_.points.end(), {x, y});
        current_ = {x, y};
    }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        path_.ops.push_back(PathOp::CurveTo);
        path_.points.insert(path_.points.end(), {x1, y1, x2, y2, x3, y3});
        current_ = {x3, y3};
    }
    void closePath()
    {
        path_.ops.push_back(PathOp::ClosePath);
        current_ = start_;
    }
    void rect(double x, double y, double w, double h)
    {
        path_.ops.push_back(PathOp::Rect);
        path_.points.insert(path_.points.end(), {x, y, w, h});
        current_ = start_ = {x, y};
    }
    Point current() const { return current_; }
    void clip(bool evenOdd)
    {
        pendingClip_ = true;
        pendingClipEvenOdd_ = evenOdd;
    }
    void paint(bool close, bool fill, bool evenOdd, bool stroke)
    {
        if (close)
            closePath();
        PathData data = std::move(path_);
        path_ = PathData();
        data.fill = fill;
        data.fillEvenOdd = fill && evenOdd;
        data.stroke = stroke;
        data.clip = pendingClip_;
        data.clipEvenOdd = pendingClip_ && pendingClipEvenOdd_;
        bool clips = pendingClip_;
        pendingClip_ = false;
        emit(ElementType::Path, std::move(data));
        if (clips) {
            // The clip applies to what follows.
            if (auto box = out_.back().bbox())
                gs_.clipBox = gs_.clipBox.intersected(*box);
            else
                gs_.clipBox = Rect::empty();
            changed();
        }
    }

    // --- text
    void beginText()
    {
        tm_ = tlm_ = Matrix();
        emit(ElementType::TextBegin);
    }
    void endText() { emit(ElementType::TextEnd); }
    void setTextMatrix(const Matrix& m) { tm_ = tlm_ = m; }
    void newLine(NewLineOp op, double dx, double dy)
    {
        NewLineData n;
        n.op = op;
        n.dx = dx;
        n.dy = dy;
        n.lineBefore = tlm_;
        tlm_ = Matrix::translation(dx, dy) * tlm_;
        tm_ = tlm_;
        n.lineAfter = tlm_;
        emit(ElementType::TextNewLine, std::move(n));
    }
    void showText(TextData&& data)
    {
        data.textMatrix = tm_;
        layoutText(gs_.text, data);
        tm_ = data.endMatrix;
        emit(ElementType::Text, std::move(data));
    }
    void showString(const char* bytes, size_t length)
    {
        TextData data;
        data.bytes.assign(bytes, length);
        TextPiece piece;
        piece.length = static_cast<uint32_t>(length);
        data.pieces.push_back(piece);
        showText(std::move(data));
    }
    void showArray(pdf_obj* array);
    void setFont(const char* name, pdf_font_desc* desc, double size);

    // --- ExtGState
    void beginExtGState(pdf_obj* dict) { extGState_ = dict; }
    void endExtGState();

    // --- colour
    void setColorSpace(bool stroke, const char* name, fz_colorspace* cs);
    void setColor(bool stroke, int n, const float* values)
    {
        Paint& p = stroke ? gs_.stroke : gs_.fill;
        p.n = std::clamp(n, 0, Paint::kMaxComponents);
        for (int i = 0; i < p.n; ++i)
            p.values[i] = values[i];
        changed();
    }
    void setDeviceColor(bool stroke, const ColorSpace& space, std::initializer_list<double> values)
    {
        Paint& p = stroke ? gs_.stroke : gs_.fill;
        p.space = space;
        p.pattern = Obj();
        p.patternName.clear();
        p.resetToInitial();
        int i = 0;
        for (double v : values)
            p.values[i++] = v;
        p.n = i;
        changed();
    }
    void setPattern(bool stroke, const char* name, int n, const float* values)
    {
        Paint& p = stroke ? gs_.stroke : gs_.fill;
        if (!p.space || !p.space->isPattern())
            p.space = ColorSpaceResource::pattern();
        p.pattern = lookup(PDF_NAME(Pattern), name);
        p.patternName = name;
        if (values) {
            p.n = std::clamp(n, 0, Paint::kMaxComponents);
            for (int i = 0; i < p.n; ++i)
                p.values[i] = values[i];
        } else {
            p.n = 0;
        }
        changed();
    }

    // --- images, shadings, forms, marked content
    void inlineImage(fz_image* image, const char* colorspaceName);
    void xobjectImage(const char* name, fz_image* image);
    void shading(const char* name, fz_shade* shade);
    void form(const char* name, pdf_obj* xobj, pdf_obj* enclosingResources);
    void marked(ElementType type, const char* tag, pdf_obj* raw, pdf_obj* cooked)
    {
        MarkedContentData m;
        m.tag = tag ? tag : "";
        m.properties = Obj::borrow(raw);
        m.resolved = Obj::borrow(cooked);
        emit(type, std::move(m));
    }

    Obj lookup(pdf_obj* category, const char* name) const
    {
        pdf_obj* res = resources_.raw();
        pdf_obj* found = call([&](fz_context* c) { return pdf_dict_gets(c, pdf_dict_get(c, res, category), name); });
        return Obj::borrow(found);
    }

private:
    std::shared_ptr<const GState> snapshot()
    {
        if (!snapshot_)
            snapshot_ = std::make_shared<const GState>(gs_);
        return snapshot_;
    }
    void readImageInfo(fz_image* image, ImageData& data);

    pdf_document* doc_;
    Obj resources_;
    GState gs_;
    std::vector<GState> stack_;
    std::shared_ptr<const GState> snapshot_;
    std::map<std::pair<pdf_font_desc*, std::string>, Font>& fonts_;
    std::map<std::string, ColorSpace> colorSpaces_;
    ElementBlocks& out_;

    PathData path_;
    Point current_;
    Point start_;
    bool pendingClip_ = false;
    bool pendingClipEvenOdd_ = false;

    Matrix tm_;
    Matrix tlm_;
    pdf_obj* extGState_ = nullptr;
};

// --------------------------------------------------------------------------

void StreamInterpreter::showArray(pdf_obj* array)
{
    int n = call([&](fz_context* c) { return pdf_array_len(c, array); });
    TextData data;
    data.array = true;
    data.pieces.reserve(n);
    for (int i = 0; i < n; ++i) {
        struct Item {
            const char* bytes;
            size_t length;
            bool isString;
            bool isNumber;
            double value;
        };
        Item item = call([&](fz_context* c) {
            pdf_obj* o = pdf_array_get(c, array, i);
            Item it{nullptr, 0, false, false, 0};
            if (pdf_is_string(c, o)) {
                it.isString = true;
                it.bytes = pdf_to_str_buf(c, o);
                it.length = pdf_to_str_len(c, o);
            } else if (pdf_is_number(c, o)) {
                it.isNumber = true;
                it.value = pdf_to_real(c, o);
            }
            return it;
        });
        TextPiece piece;
        if (item.isString) {
            piece.offset = static_cast<uint32_t>(data.bytes.size());
            piece.length = static_cast<uint32_t>(item.length);
            data.bytes.append(item.bytes, item.length);
        } else if (item.isNumber) {
            piece.isAdjustment = true;
            piece.adjustment = item.value;
        } else {
            continue;
        }
        data.pieces.push_back(piece);
    }
    showText(std::move(data));
}

void StreamInterpreter::setFont(const char* name, pdf_font_desc* desc, double size)
{
    std::string resourceName = name ? name : "";
    Obj object;
    if (extGState_) {
        pdf_obj* gsDict = extGState_;
        object = Obj::borrow(
            call([&](fz_context* c) { return pdf_array_get(c, pdf_dict_get(c, gsDict, PDF_NAME(Font)), 0); }));
        resourceName.clear();
    } else {
        object = lookup(PDF_NAME(Font), resourceName.c_str());
    }
    auto key = std::make_pair(desc, resourceName);
    auto it = fonts_.find(key);
    Font font;
    if (it != fonts_.end() && it->second->object().sameObject(object)) {
        font = it->second;
    } else {
        font = FontLoader::wrap(desc, object, resourceName);
        fonts_[key] = font;
    }
    gs_.text.font = std::move(font);
    gs_.text.fontSize = size;
    changed();
}

void StreamInterpreter::endExtGState()
{
    pdf_obj* dict = extGState_;
    extGState_ = nullptr;
    if (!dict)
        return;
    struct Flags {
        int ais; // -1 absent
        int tk;
        int sa;
        int hasSm;
        float sm;
        int smaskNone;
        pdf_obj* smask;
        pdf_obj* tr;
        pdf_obj* bg;
        pdf_obj* ucr;
        pdf_obj* ht;
    };
    Flags f = call([&](fz_context* c) {
        Flags r{-1, -1, -1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
        pdf_obj* o = pdf_dict_gets(c, dict, "AIS");
        if (pdf_is_bool(c, o))
            r.ais = pdf_to_bool(c, o);
        o = pdf_dict_gets(c, dict, "TK");
        if (pdf_is_bool(c, o))
            r.tk = pdf_to_bool(c, o);
        o = pdf_dict_gets(c, dict, "SA");
        if (pdf_is_bool(c, o))
            r.sa = pdf_to_bool(c, o);
        o = pdf_dict_gets(c, dict, "SM");
        if (pdf_is_number(c, o)) {
            r.hasSm = 1;
            r.sm = pdf_to_real(c, o);
        }
        o = pdf_dict_get(c, dict, PDF_NAME(SMask));
        if (pdf_is_dict(c, o))
            r.smask = o;
        else if (pdf_name_eq(c, o, PDF_NAME(None)))
            r.smaskNone = 1;
        r.tr = pdf_dict_get(c, dict, PDF_NAME(TR2));
        if (!r.tr)
            r.tr = pdf_dict_get(c, dict, PDF_NAME(TR));
        r.bg = pdf_dict_gets(c, dict, "BG2");
        if (!r.bg)
            r.bg = pdf_dict_get(c, dict, PDF_NAME(BG));
        r.ucr = pdf_dict_gets(c, dict, "UCR2");
        if (!r.ucr)
            r.ucr = pdf_dict_gets(c, dict, "UCR");
        r.ht = pdf_dict_gets(c, dict, "HT");
        return r;
    });
    if (f.ais >= 0)
        gs_.alphaIsShape = f.ais;
    if (f.tk >= 0)
        gs_.textKnockout = f.tk;
    if (f.sa >= 0)
        gs_.strokeAdjust = f.sa;
    if (f.hasSm)
        gs_.smoothness = f.sm;
    if (f.smask) {
        gs_.softMask = Obj::borrow(f.smask);
        gs_.softMaskTransform = gs_.transform;
    } else if (f.smaskNone) {
        gs_.softMask = Obj();
    }
    if (f.tr)
        gs_.transfer = Obj::borrow(f.tr);
    if (f.bg)
        gs_.blackGeneration = Obj::borrow(f.bg);
    if (f.ucr)
        gs_.undercolorRemoval = Obj::borrow(f.ucr);
    if (f.ht)
        gs_.halftone = Obj::borrow(f.ht);
    changed();
}

void StreamInterpreter::setColorSpace(bool stroke, const char* name, fz_colorspace* cs)
{
    Paint& p = stroke ? gs_.stroke : gs_.fill;
    ColorSpace space;
    if (!std::strcmp(name, "Pattern") && !cs) {
        space = ColorSpaceResource::pattern();
    } else if (!isDeviceName(name, &space)) {
        auto it = colorSpaces_.find(name);
        if (it != colorSpaces_.end()) {
            space = it->second;
        } else {
            space = ColorSpaceLoader::fromResource(cs, lookup(PDF_NAME(ColorSpace), name), name);
            colorSpaces_[name] = space;
        }
    }
    p.space = std::move(space);
    p.pattern = Obj();
    p.patternName.clear();
    p.resetToInitial();
    changed();
}

void StreamInterpreter::readImageInfo(fz_image* image, ImageData& data)
{
    struct Info {
        int w, h, bpc, n, mask, interpolate;
        float decode[FZ_MAX_COLORS * 2];
    };
    Info info = call([&](fz_context* c) {
        Info r{};
        fz_keep_image(c, image);
        r.w = image->w;
        r.h = image->h;
        r.bpc = image->bpc;
        r.n = image->n;
        r.mask = image->imagemask;
        r.interpolate = image->interpolate;
        for (int i = 0; i < image->n * 2 && i < FZ_MAX_COLORS * 2; ++i)
            r.decode[i] = image->decode[i];
        return r;
    });
    data.image = std::make_shared<const ImageResource>(image);
    data.width = info.w;
    data.height = info.h;
    data.bitsPerComponent = info.bpc;
    data.components = info.n;
    data.imageMask = info.mask;
    data.interpolate = info.interpolate;
    data.decode.assign(info.decode, info.decode + std::min(info.n * 2, FZ_MAX_COLORS * 2));
}

void StreamInterpreter::inlineImage(fz_image* image, const char* colorspaceName)
{
    ImageData data;
    readImageInfo(image, data);
    if (colorspaceName) {
        data.inlineColorSpaceName = colorspaceName;
        ColorSpace device;
        if (!isDeviceName(colorspaceName, &device)) {
            Obj object = lookup(PDF_NAME(ColorSpace), colorspaceName);
            if (!object.empty()) {
                fz_colorspace* cs = image->colorspace;
                data.inlineColorSpace = ColorSpaceLoader::fromResource(cs, object, colorspaceName);
            }
        }
    }
    emit(ElementType::InlineImage, std::move(data));
}

void StreamInterpreter::xobjectImage(const char* name, fz_image* image)
{
    ImageData data;
    readImageInfo(image, data);
    data.name = name ? name : "";
    data.xobject = lookup(PDF_NAME(XObject), data.name.c_str());
    emit(ElementType::Image, std::move(data));
}

void StreamInterpreter::shading(const char* name, fz_shade* shade)
{
    ShadingData data;
    data.name = name ? name : "";
    data.shading = lookup(PDF_NAME(Shading), data.name.c_str());
    const Matrix& m = gs_.ctm;
    fz_rect r = call([&](fz_context* c) {
        fz_matrix fm{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                     static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
        return fz_bound_shade(c, shade, fm);
    });
    Rect bounds{r.x0, r.y0, r.x1, r.y1};
    if (r.x0 <= FZ_MIN_INF_RECT || r.x1 >= FZ_MAX_INF_RECT)
        bounds = Rect::infinite();
    data.bounds = bounds.intersected(gs_.clipBox);
    if (data.bounds.isInfinite())
        data.bounds = Rect::empty();
    emit(ElementType::Shading, std::move(data));
}

void StreamInterpreter::form(const char* name, pdf_obj* xobj, pdf_obj* enclosingResources)
{
    FormData data;
    data.name = name ? name : "";
    data.xobject = Obj::borrow(xobj);
    struct Geometry {
        fz_matrix matrix;
        fz_rect bbox;
        pdf_obj* resources;
    };
    Geometry g = call([&](fz_context* c) {
        Geometry r;
        r.matrix = pdf_xobject_matrix(c, xobj);
        r.bbox = pdf_xobject_bbox(c, xobj);
        r.resources = pdf_xobject_resources(c, xobj);
        if (!r.resources)
            r.resources = enclosingResources;
        return r;
    });
    data.matrix = fromFz(g.matrix);
    data.bbox = Rect{g.bbox.x0, g.bbox.y0, g.bbox.x1, g.bbox.y1}.normalized();
    data.resources = Obj::borrow(g.resources);
    emit(ElementType::Form, std::move(data));
}

// --------------------------------------------------------------------------
// MuPDF's side: the processor and its operator functions.

struct Processor {
    pdf_processor super;
    StreamInterpreter* self;
};

StreamInterpreter& interpreterOf(pdf_processor* p) { return *reinterpret_cast<Processor*>(p)->self; }

// Runs `work` and reports a C++ exception to MuPDF as an error, thrown only
// after the exception and every object of `work` are gone.
template <class F>
void asMupdfCallback(fz_context* c, pdf_processor* p, F&& work)
{
    StreamInterpreter& self = interpreterOf(p);
    bool failed = false;
    try {
        work(self);
    } catch (...) {
        self.error = std::current_exception();
        failed = true;
    }
    if (failed)
        fz_throw(c, FZ_ERROR_GENERIC, "content reading stopped");
}

#define QV_OP(name, params, body)                                                                                      \
    void name params { asMupdfCallback(c, p, [&](StreamInterpreter & s) body); }

QV_OP(opW, (fz_context * c, pdf_processor* p, float w), {
    s.gs().lineWidth = w;
    s.changed();
})
QV_OP(opj, (fz_context * c, pdf_processor* p, int j), {
    s.gs().lineJoin = j;
    s.changed();
})
QV_OP(opJ, (fz_context * c, pdf_processor* p, int j), {
    s.gs().lineCap = j;
    s.changed();
})
QV_OP(opM, (fz_context * c, pdf_processor* p, float m), {
    s.gs().miterLimit = m;
    s.changed();
})
QV_OP(opd, (fz_context * c, pdf_processor* p, pdf_obj* array, float phase), {
    int n = call([&](fz_context* cc) { return pdf_array_len(cc, array); });
    std::vector<double> dash(static_cast<size_t>(std::max(n, 0)));
    double* out = dash.data();
    call([&](fz_context* cc) {
        for (int i = 0; i < n; ++i)
            out[i] = pdf_array_get_real(cc, array, i);
    });
    s.gs().dashArray = std::move(dash);
    s.gs().dashPhase = phase;
    s.changed();
})
QV_OP(opri, (fz_context * c, pdf_processor* p, const char* intent), {
    s.gs().renderingIntent = intent ? intent : "";
    s.changed();
})
QV_OP(opi, (fz_context * c, pdf_processor* p, float flatness), {
    s.gs().flatness = flatness;
    s.changed();
})
QV_OP(opGsBegin, (fz_context * c, pdf_processor* p, const char*, pdf_obj* extgstate), { s.beginExtGState(extgstate); })
QV_OP(opGsBM, (fz_context * c, pdf_processor* p, const char* mode), {
    s.gs().blendMode = mode ? mode : "Normal";
    s.changed();
})
QV_OP(opGsca, (fz_context * c, pdf_processor* p, float alpha), {
    s.gs().fillOpacity = alpha;
    s.changed();
})
QV_OP(opGsCA, (fz_context * c, pdf_processor* p, float alpha), {
    s.gs().strokeOpacity = alpha;
    s.changed();
})
QV_OP(opGsEnd, (fz_context * c, pdf_processor* p), { s.endExtGState(); })
QV_OP(opGsOP, (fz_context * c, pdf_processor* p, int b), {
    s.gs().overprintStroke = b;
    s.changed();
})
QV_OP(opGsop, (fz_context * c, pdf_processor* p, int b), {
    s.gs().overprintFill = b;
    s.changed();
})
QV_OP(opGsOPM, (fz_context * c, pdf_processor* p, int i), {
    s.gs().overprintMode = i;
    s.changed();
})
QV_OP(opGsBPC, (fz_context * c, pdf_processor* p, pdf_obj* name), {
    s.gs().useBlackPointCompensation = Obj::borrow(name);
    s.changed();
})

QV_OP(opq, (fz_context * c, pdf_processor* p), { s.save(); })
QV_OP(opQ, (fz_context * c, pdf_processor* p), { s.restore(); })
QV_OP(opcm, (fz_context * c, pdf_processor* p, float a, float b, float cc, float d, float e, float f), {
    s.concat(Matrix{a, b, cc, d, e, f});
})

QV_OP(opm, (fz_context * c, pdf_processor* p, float x, float y), { s.moveTo(x, y); })
QV_OP(opl, (fz_context * c, pdf_processor* p, float x, float y), { s.lineTo(x, y); })
QV_OP(opc, (fz_context * c, pdf_processor* p, float x1, float y1, float x2, float y2, float x3, float y3),
      { s.curveTo(x1, y1, x2, y2, x3, y3); })
QV_OP(opv, (fz_context * c, pdf_processor* p, float x2, float y2, float x3, float y3), {
    Point cur = s.current();
    s.curveTo(cur.x, cur.y, x2, y2, x3, y3);
})
QV_OP(opy, (fz_context * c, pdf_processor* p, float x1, float y1, float x3, float y3),
      { s.curveTo(x1, y1, x3, y3, x3, y3); })
QV_OP(oph, (fz_context * c, pdf_processor* p), { s.closePath(); })
QV_OP(opre, (fz_context * c, pdf_processor* p, float x, float y, float w, float h), { s.rect(x, y, w, h); })

QV_OP(opS, (fz_context * c, pdf_processor* p), { s.paint(false, false, false, true); })
QV_OP(ops, (fz_context * c, pdf_processor* p), { s.paint(true, false, false, true); })
QV_OP(opf, (fz_context * c, pdf_processor* p), { s.paint(false, true, false, false); })
QV_OP(opfstar, (fz_context * c, pdf_processor* p), { s.paint(false, true, true, false); })
QV_OP(opB, (fz_context * c, pdf_processor* p), { s.paint(false, true, false, true); })
QV_OP(opBstar, (fz_context * c, pdf_processor* p), { s.paint(false, true, true, true); })
QV_OP(opb, (fz_context * c, pdf_processor* p), { s.paint(true, true, false, true); })
QV_OP(opbstar, (fz_context * c, pdf_processor* p), { s.paint(true, true, true, true); })
QV_OP(opn, (fz_context * c, pdf_processor* p), { s.paint(false, false, false, false); })
QV_OP(opW_clip, (fz_context * c, pdf_processor* p), { s.clip(false); })
QV_OP(opWstar, (fz_context * c, pdf_processor* p), { s.clip(true); })

QV_OP(opBT, (fz_context * c, pdf_processor* p), { s.beginText(); })
QV_OP(opET, (fz_context * c, pdf_processor* p), { s.endText(); })
QV_OP(opTc, (fz_context * c, pdf_processor* p, float v), {
    s.gs().text.charSpacing = v;
    s.changed();
})
QV_OP(opTw, (fz_context * c, pdf_processor* p, float v), {
    s.gs().text.wordSpacing = v;
    s.changed();
})
QV_OP(opTz, (fz_context * c, pdf_processor* p, float v), {
    s.gs().text.horizontalScale = v;
    s.changed();
})
QV_OP(opTL, (fz_context * c, pdf_processor* p, float v), {
    s.gs().text.leading = v;
    s.changed();
})
QV_OP(opTf, (fz_context * c, pdf_processor* p, const char* name, pdf_font_desc* font, float size),
      { s.setFont(name, font, size); })
QV_OP(opTr, (fz_context * c, pdf_processor* p, int mode), {
    s.gs().text.renderMode = mode;
    s.changed();
})
QV_OP(opTs, (fz_context * c, pdf_processor* p, float v), {
    s.gs().text.rise = v;
    s.changed();
})
QV_OP(opTd, (fz_context * c, pdf_processor* p, float tx, float ty), { s.newLine(NewLineOp::Td, tx, ty); })
QV_OP(opTD, (fz_context * c, pdf_processor* p, float tx, float ty), {
    s.gs().text.leading = -static_cast<double>(ty);
    s.changed();
    s.newLine(NewLineOp::TD, tx, ty);
})
QV_OP(opTm, (fz_context * c, pdf_processor* p, float a, float b, float cc, float d, float e, float f), {
    s.setTextMatrix(Matrix{a, b, cc, d, e, f});
})
QV_OP(opTstar, (fz_context * c, pdf_processor* p), { s.newLine(NewLineOp::TStar, 0, -s.gs().text.leading); })
QV_OP(opTJ, (fz_context * c, pdf_processor* p, pdf_obj* array), { s.showArray(array); })
QV_OP(opTj, (fz_context * c, pdf_processor* p, char* str, size_t len), { s.showString(str, len); })
QV_OP(opSquote, (fz_context * c, pdf_processor* p, char* str, size_t len), {
    s.newLine(NewLineOp::TStar, 0, -s.gs().text.leading);
    s.showString(str, len);
})
QV_OP(opDquote, (fz_context * c, pdf_processor* p, float aw, float ac, char* str, size_t len), {
    s.gs().text.wordSpacing = aw;
    s.gs().text.charSpacing = ac;
    s.changed();
    s.newLine(NewLineOp::TStar, 0, -s.gs().text.leading);
    s.showString(str, len);
})

QV_OP(opCS, (fz_context * c, pdf_processor* p, const char* name, fz_colorspace* cs),
      { s.setColorSpace(true, name, cs); })
QV_OP(opcs, (fz_context * c, pdf_processor* p, const char* name, fz_colorspace* cs),
      { s.setColorSpace(false, name, cs); })
QV_OP(opSCpattern, (fz_context * c, pdf_processor* p, const char* name, pdf_pattern*, int n, float* color),
      { s.setPattern(true, name, n, color); })
QV_OP(opscpattern, (fz_context * c, pdf_processor* p, const char* name, pdf_pattern*, int n, float* color),
      { s.setPattern(false, name, n, color); })
QV_OP(opSCshade, (fz_context * c, pdf_processor* p, const char* name, fz_shade*),
      { s.setPattern(true, name, 0, nullptr); })
QV_OP(opscshade, (fz_context * c, pdf_processor* p, const char* name, fz_shade*),
      { s.setPattern(false, name, 0, nullptr); })
QV_OP(opSCcolor, (fz_context * c, pdf_processor* p, int n, float* color), { s.setColor(true, n, color); })
QV_OP(opsccolor, (fz_context * c, pdf_processor* p, int n, float* color), { s.setColor(false, n, color); })
QV_OP(opG, (fz_context * c, pdf_processor* p, float g),
      { s.setDeviceColor(true, ColorSpaceResource::deviceGray(), {g}); })
QV_OP(opg, (fz_context * c, pdf_processor* p, float g),
      { s.setDeviceColor(false, ColorSpaceResource::deviceGray(), {g}); })
QV_OP(opRG, (fz_context * c, pdf_processor* p, float r, float g, float b), {
    s.setDeviceColor(true, ColorSpaceResource::deviceRGB(), {r, g, b});
})
QV_OP(oprg, (fz_context * c, pdf_processor* p, float r, float g, float b), {
    s.setDeviceColor(false, ColorSpaceResource::deviceRGB(), {r, g, b});
})
QV_OP(opK, (fz_context * c, pdf_processor* p, float cy, float m, float y, float k), {
    s.setDeviceColor(true, ColorSpaceResource::deviceCMYK(), {cy, m, y, k});
})
QV_OP(opk, (fz_context * c, pdf_processor* p, float cy, float m, float y, float k), {
    s.setDeviceColor(false, ColorSpaceResource::deviceCMYK(), {cy, m, y, k});
})

QV_OP(opBI, (fz_context * c, pdf_processor* p, fz_image* image, const char* csname), { s.inlineImage(image, csname); })
QV_OP(opsh, (fz_context * c, pdf_processor* p, const char* name, fz_shade* shade), { s.shading(name, shade); })
QV_OP(opDoImage, (fz_context * c, pdf_processor* p, const char* name, fz_image* image),
      { s.xobjectImage(name, image); })
QV_OP(opDoForm, (fz_context * c, pdf_processor* p, const char* name, pdf_obj* xobj, pdf_obj* res),
      { s.form(name, xobj, res); })

QV_OP(opMP, (fz_context * c, pdf_processor* p, const char* tag),
      { s.marked(ElementType::MarkedContentPoint, tag, nullptr, nullptr); })
QV_OP(opDP, (fz_context * c, pdf_processor* p, const char* tag, pdf_obj* raw, pdf_obj* cooked),
      { s.marked(ElementType::MarkedContentPoint, tag, raw, cooked); })
QV_OP(opBMC, (fz_context * c, pdf_processor* p, const char* tag),
      { s.marked(ElementType::MarkedContentBegin, tag, nullptr, nullptr); })
QV_OP(opBDC, (fz_context * c, pdf_processor* p, const char* tag, pdf_obj* raw, pdf_obj* cooked),
      { s.marked(ElementType::MarkedContentBegin, tag, raw, cooked); })
QV_OP(opEMC, (fz_context * c, pdf_processor* p), { s.emit(ElementType::MarkedContentEnd); })

#undef QV_OP

void installOperators(pdf_processor* p)
{
    p->op_w = opW;
    p->op_j = opj;
    p->op_J = opJ;
    p->op_M = opM;
    p->op_d = opd;
    p->op_ri = opri;
    p->op_i = opi;
    p->op_gs_begin = opGsBegin;
    p->op_gs_BM = opGsBM;
    p->op_gs_ca = opGsca;
    p->op_gs_CA = opGsCA;
    p->op_gs_SMask = nullptr; // read from the ExtGState dictionary at its end
    p->op_gs_end = opGsEnd;
    p->op_gs_OP = opGsOP;
    p->op_gs_op = opGsop;
    p->op_gs_OPM = opGsOPM;
    p->op_gs_UseBlackPtComp = opGsBPC;
    p->op_q = opq;
    p->op_Q = opQ;
    p->op_cm = opcm;
    p->op_m = opm;
    p->op_l = opl;
    p->op_c = opc;
    p->op_v = opv;
    p->op_y = opy;
    p->op_h = oph;
    p->op_re = opre;
    p->op_S = opS;
    p->op_s = ops;
    p->op_F = opf;
    p->op_f = opf;
    p->op_fstar = opfstar;
    p->op_B = opB;
    p->op_Bstar = opBstar;
    p->op_b = opb;
    p->op_bstar = opbstar;
    p->op_n = opn;
    p->op_W = opW_clip;
    p->op_Wstar = opWstar;
    p->op_BT = opBT;
    p->op_ET = opET;
    p->op_Tc = opTc;
    p->op_Tw = opTw;
    p->op_Tz = opTz;
    p->op_TL = opTL;
    p->op_Tf = opTf;
    p->op_Tr = opTr;
    p->op_Ts = opTs;
    p->op_Td = opTd;
    p->op_TD = opTD;
    p->op_Tm = opTm;
    p->op_Tstar = opTstar;
    p->op_TJ = opTJ;
    p->op_Tj = opTj;
    p->op_squote = opSquote;
    p->op_dquote = opDquote;
    p->op_CS = opCS;
    p->op_cs = opcs;
    p->op_SC_pattern = opSCpattern;
    p->op_sc_pattern = opscpattern;
    p->op_SC_shade = opSCshade;
    p->op_sc_shade = opscshade;
    p->op_SC_color = opSCcolor;
    p->op_sc_color = opsccolor;
    p->op_G = opG;
    p->op_g = opg;
    p->op_RG = opRG;
    p->op_rg = oprg;
    p->op_K = opK;
    p->op_k = opk;
    p->op_BI = opBI;
    p->op_sh = opsh;
    p->op_Do_image = opDoImage;
    p->op_Do_form = opDoForm;
    p->op_MP = opMP;
    p->op_DP = opDP;
    p->op_BMC = opBMC;
    p->op_BDC = opBDC;
    p->op_EMC = opEMC;
}

void StreamInterpreter::run(const Obj& contents)
{
    if (contents.empty())
        return;
    Processor* proc =
        call([&](fz_context* c) { return static_cast<Processor*>(pdf_new_processor(c, sizeof(Processor))); });
    proc->self = this;
    installOperators(&proc->super);
    pdf_document* doc = doc_;
    pdf_obj* rdb = resources_.raw();
    pdf_obj* stm = contents.raw();
    try {
        call([&](fz_context* c) {
            fz_try(c) pdf_process_contents(c, &proc->super, doc, rdb, stm, nullptr);
            fz_always(c) pdf_drop_processor(c, &proc->super);
            fz_catch(c) fz_rethrow(c);
        });
    } catch (const ToolkitError&) {
        if (error)
            std::rethrow_exception(error);
        throw;
    }
}

void StreamInterpreter::runContent(std::string_view content)
{
    Processor* proc =
        call([&](fz_context* c) { return static_cast<Processor*>(pdf_new_processor(c, sizeof(Processor))); });
    proc->self = this;
    installOperators(&proc->super);
    pdf_document* doc = doc_;
    pdf_obj* rdb = resources_.raw();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(content.data());
    size_t size = content.size();
    try {
        call([&](fz_context* c) {
            fz_buffer* buf = nullptr;
            fz_var(buf);
            fz_try(c)
            {
                buf = fz_new_buffer_from_copied_data(c, data, size);
                pdf_process_glyph(c, &proc->super, doc, rdb, buf);
            }
            fz_always(c)
            {
                fz_drop_buffer(c, buf);
                pdf_drop_processor(c, &proc->super);
            }
            fz_catch(c) fz_rethrow(c);
        });
    } catch (const ToolkitError&) {
        if (error)
            std::rethrow_exception(error);
        throw;
    }
}

// Names of the image XObjects of `resources` that MuPDF cannot load (MuPDF
// loads an image before the processor sees it, and a failure there stops the
// whole content stream).
std::vector<std::string> unloadableImages(pdf_document* doc, const Obj& resources)
{
    std::vector<std::string> names;
    pdf_obj* res = resources.raw();
    const int count = call([&](fz_context* c) { return pdf_dict_len(c, pdf_dict_get(c, res, PDF_NAME(XObject))); });
    for (int i = 0; i < count; ++i) {
        struct Probe {
            const char* name;
            int failed;
        };
        Probe probe = call([&](fz_context* c) {
            Probe r{nullptr, 0};
            pdf_obj* xobjects = pdf_dict_get(c, res, PDF_NAME(XObject));
            pdf_obj* key = pdf_dict_get_key(c, xobjects, i);
            pdf_obj* value = pdf_dict_get_val(c, xobjects, i);
            if (!pdf_is_name(c, key) || !pdf_name_eq(c, pdf_dict_get(c, value, PDF_NAME(Subtype)), PDF_NAME(Image)))
                return r;
            r.name = pdf_to_name(c, key);
            fz_image* image = nullptr;
            fz_var(image);
            fz_try(c) image = pdf_load_image(c, doc, value);
            fz_catch(c) r.failed = 1;
            fz_drop_image(c, image);
            return r;
        });
        if (probe.failed && probe.name)
            names.emplace_back(probe.name);
    }
    return names;
}

// A stand-in for `resources` whose XObject dictionary lacks `names`. Both
// dictionaries are new and belong to no object of the document (a copy of a
// dictionary would keep its place in the document, and changing it would
// change the document); the values are the resources' own.
Obj resourcesWithout(const Obj& resources, const std::vector<std::string>& names)
{
    pdf_obj* res = resources.raw();
    pdf_obj* reduced = call([&](fz_context* c) {
        pdf_document* doc = pdf_get_bound_document(c, res);
        pdf_obj* out = nullptr;
        pdf_obj* xobjects = nullptr;
        fz_var(out);
        fz_var(xobjects);
        fz_try(c)
        {
            out = pdf_new_dict(c, doc, pdf_dict_len(c, res));
            for (int i = 0, n = pdf_dict_len(c, res); i < n; ++i) {
                pdf_obj* key = pdf_dict_get_key(c, res, i);
                if (!pdf_name_eq(c, key, PDF_NAME(XObject)))
                    pdf_dict_put(c, out, key, pdf_dict_get_val(c, res, i));
            }
            pdf_obj* original = pdf_dict_get(c, res, PDF_NAME(XObject));
            xobjects = pdf_new_dict(c, doc, pdf_dict_len(c, original));
            for (int i = 0, n = pdf_dict_len(c, original); i < n; ++i)
                pdf_dict_put(c, xobjects, pdf_dict_get_key(c, original, i), pdf_dict_get_val(c, original, i));
            pdf_dict_put(c, out, PDF_NAME(XObject), xobjects);
        }
        fz_always(c) pdf_drop_obj(c, xobjects);
        fz_catch(c)
        {
            pdf_drop_obj(c, out);
            fz_rethrow(c);
        }
        return out;
    });
    Obj out = Obj::adopt(reduced);
    for (const std::string& name : names) {
        const char* n = name.c_str();
        call([&](fz_context* c) { pdf_dict_dels(c, pdf_dict_get(c, reduced, PDF_NAME(XObject)), n); });
    }
    return out;
}

} // namespace

// --------------------------------------------------------------------------

ContentReader::ContentReader() : fonts_(std::make_unique<FontCache>()) {}
ContentReader::~ContentReader() = default;

void ContentReader::run(pdf_document* doc, const Obj& contents, const Obj& resources, const GState& initial, Obj form)
{
    auto level = std::make_unique<Level>();
    level->form = std::move(form);
    if (tolerant_) {
        runTolerant(doc, contents, resources, initial, *level);
    } else {
        StreamInterpreter interpreter(doc, resources, initial, this, fonts_->fonts, level->elements);
        interpreter.run(contents);
    }
    levels_.push_back(std::move(level));
}

void ContentReader::runTolerant(pdf_document* doc, const Obj& contents, const Obj& resources, const GState& initial,
                                Level& level)
{
    if (tolerate([&] {
            StreamInterpreter interpreter(doc, resources, initial, this, fonts_->fonts, level.elements);
            interpreter.run(contents);
        }))
        return;
    std::vector<std::string> broken;
    Obj reduced;
    if (!tolerate([&] {
            broken = unloadableImages(doc, resources);
            if (!broken.empty())
                reduced = resourcesWithout(resources, broken);
        }))
        broken.clear();
    if (broken.empty()) {
        level.failures = 1; // what was read before the failure stays
        return;
    }
    level.elements.clear();
    level.failures = static_cast<int>(broken.size());
    if (!tolerate([&] {
            StreamInterpreter interpreter(doc, reduced, initial, this, fonts_->fonts, level.elements);
            interpreter.run(contents);
        }))
        ++level.failures;
}

void ContentReader::beginPage(const Document& document, const Obj& page)
{
    pdf_document* doc = document.raw();
    levels_.clear();
    doc_ = doc;
    pdf_obj* pageObj = page.raw();
    struct PageParts {
        pdf_obj* contents;
        pdf_obj* resources;
    };
    PageParts parts = call([&](fz_context* c) {
        PageParts r;
        r.contents = pdf_dict_get(c, pageObj, PDF_NAME(Contents));
        r.resources = pdf_dict_get_inheritable(c, pageObj, PDF_NAME(Resources));
        return r;
    });
    run(doc, Obj::borrow(parts.contents), Obj::borrow(parts.resources), GState(), Obj());
}

void ContentReader::beginStream(const Document& document, const Obj& stream, const Obj& resources,
                                const GState& initial)
{
    pdf_document* doc = document.raw();
    levels_.clear();
    doc_ = doc;
    run(doc, stream, resources, initial, Obj());
}

void ContentReader::beginContent(const Document& document, std::string_view content, const Obj& resources,
                                 const GState& initial)
{
    pdf_document* doc = document.raw();
    levels_.clear();
    doc_ = doc;
    auto level = std::make_unique<Level>();
    StreamInterpreter interpreter(doc, resources, initial, this, fonts_->fonts, level->elements);
    interpreter.runContent(content);
    levels_.push_back(std::move(level));
}

const Element* ContentReader::next()
{
    if (levels_.empty())
        return nullptr;
    Level& level = *levels_.back();
    if (level.position >= level.elements.size()) {
        level.position = level.elements.size() + 1;
        return nullptr;
    }
    return &level.elements[level.position++];
}

const Element* ContentReader::current() const
{
    if (levels_.empty())
        return nullptr;
    const Level& level = *levels_.back();
    if (level.position == 0 || level.position > level.elements.size())
        return nullptr;
    return &level.elements[level.position - 1];
}

bool ContentReader::formBegin()
{
    const Element* e = current();
    if (!e || e->type() != ElementType::Form)
        return false;
    const FormData& form = e->form();
    if (form.xobject.empty() || static_cast<int>(levels_.size()) >= kMaxFormDepth)
        return false;
    for (const auto& level : levels_)
        if (!level->form.empty() && level->form.sameObject(form.xobject))
            return false;

    GState initial = e->gstate();
    initial.transform = Matrix();
    initial.transformSteps = nullptr;
    initial.ctm = form.matrix * e->ctm();
    initial.clipBox = initial.clipBox.intersected(form.bbox.transformed(initial.ctm));
    pdf_obj* xobj = form.xobject.raw();
    bool group = call([&](fz_context* c) { return pdf_xobject_transparency(c, xobj); });
    if (group) {
        // A transparency group is composited as a whole with the outer opacity and blend mode.
        initial.fillOpacity = 1;
        initial.strokeOpacity = 1;
        initial.blendMode = "Normal";
        initial.softMask = Obj();
    }
    run(doc_, form.xobject, form.resources, initial, form.xobject);
    return true;
}

void ContentReader::end()
{
    if (!levels_.empty())
        levels_.pop_back();
}

int ContentReader::depth() const { return static_cast<int>(levels_.size()); }

int ContentReader::failures() const { return levels_.empty() ? 0 : levels_.back()->failures; }

Obj ContentReader::currentForm() const
{
    if (levels_.empty())
        return Obj();
    return levels_.back()->form;
}

} // namespace qv::toolkit
