/*
 * Writes page elements as content stream operators and stores the result as a form, a plain stream
 * or a page's contents. An element carries its whole graphics state; the writer compares the parts
 * that matter with what the text has established so far, puts out operators for the differences,
 * then the element itself. Objects it refers to are brought into the target document and named in
 * a resource dictionary that grows with the text. Groups save and restore the tracked state along
 * with q and Q. A begin call must come before elements, and an end call adds the stream to the
 * document.
 */
#include "toolkit/content_writer.h"

#include "toolkit/content_syntax.h"
#include "toolkit/inline_image.h"
#include "toolkit/private/mupdf_call.h"

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace qv::toolkit {
namespace {

using content::appendMatrix;
using content::appendName;
using content::appendNumber;
using content::appendString;

// The values serve as indexes: ObjectKey and `taken` hold them as int, and adoptResources loops
// from 0 to Properties, which therefore must stay last.
enum class Category { Font, XObject, ExtGState, ColorSpace, Pattern, Shading, Properties };

const char* categoryKey(Category c)
{
    switch (c) {
    case Category::Font: return "Font";
    case Category::XObject: return "XObject";
    case Category::ExtGState: return "ExtGState";
    case Category::ColorSpace: return "ColorSpace";
    case Category::Pattern: return "Pattern";
    case Category::Shading: return "Shading";
    case Category::Properties: return "Properties";
    }
    return "";
}

// The prefix is followed by a counter that all categories share, so a font and then a graphics
// state may be named F0 and GS1.
const char* categoryPrefix(Category c)
{
    switch (c) {
    case Category::Font: return "F";
    case Category::XObject: return "X";
    case Category::ExtGState: return "GS";
    case Category::ColorSpace: return "CS";
    case Category::Pattern: return "P";
    case Category::Shading: return "Sh";
    case Category::Properties: return "MC";
    }
    return "R";
}

// Identity of an object for naming it once: its number when indirect, else the
// MuPDF object itself.
struct ObjectKey {
    int category;
    // Zero for a direct object, which `direct` then tells apart; for an indirect object `direct`
    // is null.
    int num;
    const void* direct;
    // The category comes first, so an object used in two categories gets an entry, and a name, in
    // each.
    bool operator<(const ObjectKey& o) const
    {
        if (category != o.category)
            return category < o.category;
        if (num != o.num)
            return num < o.num;
        return direct < o.direct;
    }
};

// Two empty objects count as equal and an empty one differs from any other, so setting and
// clearing a parameter both show up as changes.
bool sameObj(const Obj& a, const Obj& b)
{
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    return a.sameObject(b);
}

bool sameFont(const Font& a, const Font& b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // A font without an object has nothing to compare but its description, and it does not equal a
    // font that has an object.
    if (a->object().empty() || b->object().empty())
        return a->description() == b->description() && a->object().empty() && b->object().empty();
    return a->object().sameObject(b->object());
}

// What the written stream has established so far (PDF's initial state at the start).
struct Written {
    // The transformation a reader of the text would have at this point; setTransform moves it
    // along with the cm operators it writes.
    Matrix transform;
    // The cm operands written that gave `transform`, when it was reached that way.
    std::shared_ptr<const TransformStep> steps;
    // False once setTransform has written a computed matrix, which belongs to no step. A Q brings
    // back the saved value.
    bool stepsKnown = true;
    Paint fill;
    Paint stroke;
    double lineWidth = 1;
    int lineCap = 0;
    int lineJoin = 0;
    double miterLimit = 10;
    std::vector<double> dashArray;
    double dashPhase = 0;
    std::string renderingIntent = "RelativeColorimetric";
    double flatness = 1;
    // Has no value at the start, so the first one an element asks for is written.
    std::optional<double> smoothness;
    bool strokeAdjust = false;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    std::string blendMode = "Normal";
    Obj softMask;
    Matrix softMaskTransform;
    bool alphaIsShape = false;
    bool textKnockout = true;
    bool overprintFill = false;
    bool overprintStroke = false;
    int overprintMode = 0;
    Obj transfer;
    Obj blackGeneration;
    Obj undercolorRemoval;
    Obj halftone;
    Obj useBlackPointCompensation;
    Font font;
    // There is no initial font, so the first text that has one gets a Tf whatever its size.
    bool fontSet = false;
    double fontSize = 0;
    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScale = 100;
    double leading = 0;
    int renderMode = 0;
    double rise = 0;

    Written()
    {
        // The space is set first because the initial colour depends on it.
        fill.space = ColorSpaceResource::deviceGray();
        fill.resetToInitial();
        stroke = fill;
    }
};

// Spaces of one family without objects are equal. With objects on both sides their identity
// decides, and an object against none is a difference.
bool sameSpace(const ColorSpace& a, const ColorSpace& b)
{
    if (a == b)
        return true;
    if (!a || !b || a->family() != b->family())
        return false;
    if (a->object().empty() || b->object().empty())
        return a->object().empty() && b->object().empty();
    return a->object().sameObject(b->object());
}

// The three spellings mean the same, so moving between them writes nothing.
bool isNormalBlend(const std::string& mode) { return mode == "Normal" || mode == "Compatible" || mode.empty(); }

} // namespace

struct ContentWriter::State {
    // Borrowed: the destructor drops the graft map and leaves the document alone.
    pdf_document* doc = nullptr;
    std::string out;
    // Becomes the /Resources of the result; nameFor and emitExtGState add to it while elements are
    // written.
    Obj resources;
    // Names given so far; the object is kept so that its identity stays valid.
    std::map<ObjectKey, std::pair<std::string, Obj>> names;
    // Includes the names of the page's existing resources, put here by adoptResources, and the
    // names given to missing fonts, which have no entry in `resources`.
    std::map<int, std::set<std::string>> taken;    // names used per category
    std::map<std::string, std::string> extGStates; // ExtGState content -> name
    // Made by importable for the first object from another document, then kept, so that an object
    // reached through several imports is copied once.
    pdf_graft_map* graft = nullptr;
    int counter = 0;

    Written cur;
    // One entry for each q written for a group that has no Q yet. The text matrices are not part
    // of it.
    std::vector<Written> stack;
    bool inText = false;
    // The text and line matrices as a reader would have them after the text in `out`. writeText
    // and writeNewLine compare with them to tell whether a Tm is needed.
    Matrix tm;
    Matrix tlm;

    Obj page;
    Placement placement = Placement::Replace;
    // Set by reset and cleared by the three end calls; writeElement throws without it.
    bool active = false;

    ~State()
    {
        if (graft) {
            if (fz_context* c = ctxForRelease())
                pdf_drop_graft_map(c, graft);
        }
    }

    // Leaves `resources` and `placement` to the begin calls. The graft map and formCopies stay, as
    // the objects they lead to are still in the document and can be used again.
    void reset()
    {
        out.clear();
        names.clear();
        taken.clear();
        extGStates.clear();
        counter = 0;
        cur = Written();
        stack.clear();
        inText = false;
        tm = tlm = Matrix();
        page = Obj();
        active = true;
    }

    // --- output helpers
    void op(const char* text)
    {
        out += text;
        out += '\n';
    }
    void num(double v)
    {
        appendNumber(out, v);
        out += ' ';
    }

    // --- resources
    Obj newDict()
    {
        pdf_document* d = doc;
        return Obj::adopt(call([&](fz_context* c) { return pdf_new_dict(c, d, 8); }));
    }

    // The object as it can be put into this document's resources.
    Obj importable(const Obj& obj)
    {
        pdf_obj* o = obj.raw();
        pdf_document* d = doc;
        pdf_graft_map** map = &graft;
        // Each branch returns a reference that adopt takes over: grafting and copying yield one,
        // and an indirect object of this document gets one more.
        return Obj::adopt(call([&](fz_context* c) {
            pdf_document* owner = pdf_get_bound_document(c, o);
            // Plain values such as names and numbers are bound to no document and fall through to
            // the copy.
            if (owner && owner != d) {
                if (!*map)
                    *map = pdf_new_graft_map(c, d);
                return pdf_graft_mapped_object(c, *map, o);
            }
            if (pdf_is_indirect(c, o))
                return pdf_keep_obj(c, o);
            // A direct object belongs to its container: put a copy of it.
            return pdf_deep_copy_obj(c, o);
        }));
    }

    // A missing entry, or one that is no dictionary, is replaced and linked into `resources`
    // before it is returned, so that what callers put in it ends up in the result.
    Obj categoryDict(Category category)
    {
        Obj dict = resources.get(categoryKey(category));
        if (!dict.isDict()) {
            dict = newDict();
            resources.put(categoryKey(category), dict);
        }
        return dict;
    }

    // Does not record the name: callers add it to `taken` themselves. With F0 and F1 taken, the
    // counter at 0 and F1 preferred, the loop passes both and returns F2.
    std::string freshName(Category category, std::string_view preferred)
    {
        auto& used = taken[static_cast<int>(category)];
        if (!preferred.empty() && !used.count(std::string(preferred)))
            return std::string(preferred);
        for (;;) {
            std::string name = categoryPrefix(category) + std::to_string(counter++);
            if (!used.count(name))
                return name;
        }
    }

    // The key comes from the object as the element has it, not from the imported one, so a
    // repeated use is found before anything is copied again. The first use settles the name; a
    // different preference later on is ignored.
    std::string nameFor(Category category, const Obj& obj, std::string_view preferred)
    {
        ObjectKey key{static_cast<int>(category), obj.num(), obj.num() ? nullptr : obj.raw()};
        auto it = names.find(key);
        if (it != names.end())
            return it->second.first;
        std::string name = freshName(category, preferred);
        Obj dict = categoryDict(category);
        dict.put(name, importable(obj));
        taken[static_cast<int>(category)].insert(name);
        names[key] = {name, obj};
        return name;
    }

    // A name that no resource of the category has (for fonts that did not exist:
    // a reader then substitutes, as it did for the original).
    std::string missingName(Category category)
    {
        std::string name = freshName(category, "");
        // Reserved, so that a real font does not get this name later and stand in for the missing
        // one.
        taken[static_cast<int>(category)].insert(name);
        return name;
    }

    // Starts from the page's resources so that new names do not clash with them.
    void adoptResources(const Obj& existing)
    {
        resources = newDict();
        // Anything but a dictionary leaves the new resources empty.
        if (!existing.isDict())
            return;
        for (int i = 0, n = existing.dictSize(); i < n; ++i) {
            std::string key = existing.keyAt(i);
            Obj value = existing.valueAt(i);
            Obj resolved = value.resolve();
            if (resolved.isDict()) {
                // A copy of each category, so that shared resource dictionaries stay unchanged.
                Obj copy = newDict();
                for (int k = 0, m = resolved.dictSize(); k < m; ++k) {
                    // The category dictionary is new, but its entries go on pointing to the same
                    // objects.
                    copy.put(resolved.keyAt(k), resolved.valueAt(k));
                    for (int cat = 0; cat <= static_cast<int>(Category::Properties); ++cat)
                        if (key == categoryKey(static_cast<Category>(cat)))
                            taken[cat].insert(resolved.keyAt(k));
                }
                resources.put(key, copy);
            } else {
                // Entries that are no dictionaries, such as the ProcSet array, are taken over as
                // they are.
                resources.put(key, value);
            }
        }
    }

    // --- state establishment

    void setTransform(const Matrix& target, const std::shared_ptr<const TransformStep>& steps = nullptr)
    {
        // Steps are not compared here: an equal matrix needs no cm, however it was reached.
        if (cur.transform == target)
            return;
        // Repeat the content's own cm operands from where the written stream is.
        if (steps && cur.stepsKnown) {
            std::vector<const TransformStep*> path;
            const TransformStep* node = steps.get();
            bool reachesStart = true;
            // Walks from the wanted step back to the one written last. If the stream stands at A
            // and the steps go on to B and C, the path is C, B and is written in reverse. The
            // limit of 64 bounds the search; beyond it one computed matrix does the work.
            while (node && node != cur.steps.get() && path.size() < 64) {
                path.push_back(node);
                // A first step not marked fromStart does not begin at the initial state, so the
                // chain cannot be replayed from there.
                if (!node->previous && !node->fromStart)
                    reachesStart = false;
                node = node->previous.get();
            }
            // Both may be null: then the stream is still at its start, and the chain has to begin
            // there too.
            if (node == cur.steps.get() && (node || reachesStart)) {
                for (auto it = path.rbegin(); it != path.rend(); ++it) {
                    appendMatrix(out, (*it)->operand);
                    out += " cm\n";
                }
                cur.transform = target;
                cur.steps = steps;
                return;
            }
        }
        if (!cur.transform.invertible())
            return; // nothing drawn under a degenerate transformation can be reached again
        // cm puts its operand in front of the current matrix, so the operand is the target times
        // the inverse of what is written. Going from a scale of 2 to a scale of 6 takes a scale of
        // 3.
        Matrix step = target * cur.transform.inverse();
        appendMatrix(out, step);
        out += " cm\n";
        cur.transform = target;
        cur.steps = nullptr;
        // Without this the null `steps` would pass for the start of the stream, and the next
        // replay would begin from the wrong matrix.
        cur.stepsKnown = false;
    }

    void setPaint(bool stroke, const Paint& target)
    {
        Paint& p = stroke ? cur.stroke : cur.fill;
        if (p == target)
            return;
        const ColorSpace& space = target.space ? target.space : ColorSpaceResource::deviceGray();
        // Device spaces without an object, or given by name, take the short operators. These set
        // space and colour at once and need no resource: a red fill is "1 0 0 rg".
        bool shorthand = space->isDevice() && (space->object().empty() || space->object().isName());
        if (shorthand) {
            int n = space->family() == ColorSpaceFamily::DeviceGray  ? 1
                    : space->family() == ColorSpaceFamily::DeviceRGB ? 3
                                                                     : 4;
            // Missing components become 0, as the operator needs its full count of operands.
            for (int i = 0; i < n; ++i)
                num(i < target.n ? target.values[i] : 0);
            const char* ops[2][3] = {{"g", "rg", "k"}, {"G", "RG", "K"}};
            op(ops[stroke][n == 1 ? 0 : n == 3 ? 1 : 2]);
            p = target;
            return;
        }
        if (!sameSpace(p.space, space)) {
            if (space->object().empty()) {
                appendName(out, space->isPattern() ? "Pattern" : "DeviceGray");
            } else {
                appendName(out, nameFor(Category::ColorSpace, space->object(), space->resourceName()));
            }
            out += stroke ? " CS\n" : " cs\n";
            // CS and cs also select the initial colour of the new space, so the tracked paint gets
            // it too. When that is already the colour wanted, the check below returns before any
            // scn.
            p.space = space;
            p.pattern = Obj();
            p.patternName.clear();
            p.resetToInitial();
        }
        if (p == target)
            return;
        // Components come before the pattern name, because an uncoloured pattern takes both.
        for (int i = 0; i < target.n; ++i)
            num(target.values[i]);
        if (target.isPattern() || !target.pattern.empty()) {
            if (!target.pattern.empty()) {
                appendName(out, nameFor(Category::Pattern, target.pattern, target.patternName));
                out += ' ';
            }
        }
        op(stroke ? "SCN" : "scn");
        p = target;
    }

    void setLineState(const GState& g)
    {
        if (cur.lineWidth != g.lineWidth) {
            num(g.lineWidth);
            op("w");
            cur.lineWidth = g.lineWidth;
        }
        if (cur.lineCap != g.lineCap) {
            num(g.lineCap);
            op("J");
            cur.lineCap = g.lineCap;
        }
        if (cur.lineJoin != g.lineJoin) {
            num(g.lineJoin);
            op("j");
            cur.lineJoin = g.lineJoin;
        }
        if (cur.miterLimit != g.miterLimit) {
            num(g.miterLimit);
            op("M");
            cur.miterLimit = g.miterLimit;
        }
        // One operator sets both, so a change in either writes both. An empty array with phase 0
        // gives "[] 0 d", a solid line.
        if (cur.dashArray != g.dashArray || cur.dashPhase != g.dashPhase) {
            out += '[';
            for (size_t i = 0; i < g.dashArray.size(); ++i) {
                if (i)
                    out += ' ';
                appendNumber(out, g.dashArray[i]);
            }
            out += "] ";
            num(g.dashPhase);
            op("d");
            cur.dashArray = g.dashArray;
            cur.dashPhase = g.dashPhase;
        }
    }

    void setRenderingState(const GState& g)
    {
        // An empty intent writes nothing and leaves the last one in force.
        if (cur.renderingIntent != g.renderingIntent && !g.renderingIntent.empty()) {
            appendName(out, g.renderingIntent);
            op(" ri");
            cur.renderingIntent = g.renderingIntent;
        }
        if (cur.flatness != g.flatness) {
            num(g.flatness);
            op("i");
            cur.flatness = g.flatness;
        }
    }

    // ExtGState parameters: one new ExtGState holding every difference.
    struct GsWanted {
        // `fill` selects ca and op, `stroke` selects CA, OP and SA, and `all` selects both groups.
        // The other parameters go with any of the flags; with none set, as for invisible text,
        // nothing is written.
        bool fill = false;
        bool stroke = false;
        bool all = false;
    };

    // Must run before the element's own setTransform: a new soft mask can write a cm of its own,
    // and the element's transformation then has to be brought back. The other parameters go out in
    // one gs, the mask in another after it.
    void setExtGState(const GState& g, GsWanted want)
    {
        struct Entry {
            std::string key;
            Obj value;
            std::string text; // for recognising equal ExtGStates
        };
        std::vector<Entry> entries;
        auto add = [&](const char* key, Obj value, std::string text) {
            entries.push_back({key, std::move(value), std::move(text)});
        };
        auto real = [](double v) { return Obj::real(v); };
        // Identity as text: an object with number 12 reads "12R". A direct object is known by its
        // address, so two separate copies with equal content count as different.
        auto objText = [](const Obj& o) {
            std::string text;
            if (o.empty()) {
                text = "null";
            } else if (o.num()) {
                text = std::to_string(o.num());
                text += 'R';
            } else {
                text = std::to_string(reinterpret_cast<uintptr_t>(o.raw()));
                text += '@';
            }
            return text;
        };

        bool painting = want.fill || want.stroke || want.all;
        if ((want.fill || want.all) && cur.fillOpacity != g.fillOpacity) {
            add("ca", real(g.fillOpacity), content::number(g.fillOpacity));
            cur.fillOpacity = g.fillOpacity;
        }
        if ((want.stroke || want.all) && cur.strokeOpacity != g.strokeOpacity) {
            add("CA", real(g.strokeOpacity), content::number(g.strokeOpacity));
            cur.strokeOpacity = g.strokeOpacity;
        }
        if (painting && cur.blendMode != g.blendMode && !(isNormalBlend(cur.blendMode) && isNormalBlend(g.blendMode))) {
            add("BM", Obj::name(g.blendMode.empty() ? "Normal" : g.blendMode), g.blendMode);
            cur.blendMode = g.blendMode;
        }
        if (painting && cur.alphaIsShape != g.alphaIsShape) {
            add("AIS", Obj::boolean(g.alphaIsShape), g.alphaIsShape ? "t" : "f");
            cur.alphaIsShape = g.alphaIsShape;
        }
        if (painting && cur.textKnockout != g.textKnockout) {
            add("TK", Obj::boolean(g.textKnockout), g.textKnockout ? "t" : "f");
            cur.textKnockout = g.textKnockout;
        }
        if ((want.fill || want.all) && cur.overprintFill != g.overprintFill) {
            add("op", Obj::boolean(g.overprintFill), g.overprintFill ? "t" : "f");
            cur.overprintFill = g.overprintFill;
        }
        if ((want.stroke || want.all) && cur.overprintStroke != g.overprintStroke) {
            add("OP", Obj::boolean(g.overprintStroke), g.overprintStroke ? "t" : "f");
            cur.overprintStroke = g.overprintStroke;
        }
        if (painting && cur.overprintMode != g.overprintMode) {
            add("OPM", Obj::integer(g.overprintMode), std::to_string(g.overprintMode));
            cur.overprintMode = g.overprintMode;
        }
        if ((want.stroke || want.all) && cur.strokeAdjust != g.strokeAdjust) {
            add("SA", Obj::boolean(g.strokeAdjust), g.strokeAdjust ? "t" : "f");
            cur.strokeAdjust = g.strokeAdjust;
        }
        // Without a wanted value there is nothing to write, so the last one stays in force.
        if (painting && cur.smoothness != g.smoothness && g.smoothness) {
            add("SM", real(*g.smoothness), content::number(*g.smoothness));
            cur.smoothness = g.smoothness;
        }
        // Handles the parameters that are whole objects. An empty wanted object writes nothing and
        // leaves the tracked one as it was.
        auto device = [&](Obj& written, const Obj& wanted, const char* key, const char* key2) {
            if (!painting || sameObj(written, wanted) || wanted.empty())
                return;
            // The name Default is allowed under TR2, BG2 and UCR2 but not under TR, BG or UCR; the
            // last two parameters have one key for both cases.
            bool isDefault = wanted.isName("Default");
            add(isDefault ? key2 : key, importable(wanted), objText(wanted));
            written = wanted;
        };
        device(cur.transfer, g.transfer, "TR", "TR2");
        device(cur.blackGeneration, g.blackGeneration, "BG", "BG2");
        device(cur.undercolorRemoval, g.undercolorRemoval, "UCR", "UCR2");
        device(cur.halftone, g.halftone, "HT", "HT");
        device(cur.useBlackPointCompensation, g.useBlackPointCompensation, "UseBlackPtComp", "UseBlackPtComp");

        // The matrix matters when a mask is wanted; for no mask it is ignored.
        bool maskDiffers = painting && (!sameObj(cur.softMask, g.softMask) ||
                                        (!g.softMask.empty() && cur.softMaskTransform != g.softMaskTransform));
        if (!entries.empty())
            emitExtGState(entries);
        if (maskDiffers) {
            entries.clear();
            if (g.softMask.empty()) {
                add("SMask", Obj::name("None"), "None");
                emitExtGState(entries);
            } else {
                // A soft mask lies in the coordinates current when it is set.
                setTransform(g.softMaskTransform);
                add("SMask", importable(g.softMask), objText(g.softMask));
                emitExtGState(entries);
            }
            cur.softMask = g.softMask;
            cur.softMaskTransform = g.softMaskTransform;
        }
    }

    template <class E>
    void emitExtGState(const std::vector<E>& entries)
    {
        // The entries in the order they were added form the key: a change to half fill opacity
        // alone gives "ca=0.5;". A later element with the same differences finds the name and adds
        // no dictionary.
        std::string key;
        for (const auto& e : entries)
            key += e.key + "=" + e.text + ";";
        std::string name;
        auto it = extGStates.find(key);
        if (it != extGStates.end()) {
            name = it->second;
        } else {
            Obj dict = newDict();
            dict.put("Type", Obj::name("ExtGState"));
            for (const auto& e : entries)
                dict.put(e.key, e.value);
            // Named here and not through nameFor, as the new dictionary has no source object to be
            // known by.
            name = freshName(Category::ExtGState, "");
            categoryDict(Category::ExtGState).put(name, dict);
            taken[static_cast<int>(Category::ExtGState)].insert(name);
            extGStates[key] = name;
        }
        appendName(out, name);
        op(" gs");
    }

    void setTextState(const TextState& t)
    {
        // Tf sets font and size together, so a change in either writes both. Text without a font
        // writes no Tf, even for a new size.
        if (t.font && (!cur.fontSet || !sameFont(cur.font, t.font) || cur.fontSize != t.fontSize)) {
            // The font is tracked below in this case too, so further text in it does not use up
            // another name.
            if (t.font->object().empty())
                appendName(out, missingName(Category::Font));
            else
                appendName(out, nameFor(Category::Font, t.font->object(), t.font->resourceName()));
            out += ' ';
            num(t.fontSize);
            op("Tf");
            cur.font = t.font;
            cur.fontSet = true;
            cur.fontSize = t.fontSize;
        }
        // Each text-state operator is written only when its value changes.
        auto update = [&](auto& current, auto wanted, const char* name) {
            if (current == wanted)
                return;
            num(wanted);
            op(name);
            current = wanted;
        };
        update(cur.charSpacing, t.charSpacing, "Tc");
        update(cur.wordSpacing, t.wordSpacing, "Tw");
        update(cur.horizontalScale, t.horizontalScale, "Tz");
        update(cur.leading, t.leading, "TL");
        update(cur.renderMode, t.renderMode, "Tr");
        update(cur.rise, t.rise, "Ts");
    }

    // Everything a form's content may inherit.
    void setFullState(const GState& g)
    {
        // Goes first, because a soft mask may change the transformation that the next line sets.
        setExtGState(g, GsWanted{false, false, true});
        setTransform(g.transform, g.transformSteps);
        setPaint(false, g.fill);
        setPaint(true, g.stroke);
        setLineState(g);
        setRenderingState(g);
        setTextState(g.text);
    }

    // --- elements

    void writePath(const Element& e)
    {
        const PathData& p = e.path();
        const GState& g = e.gstate();
        // A path that is neither filled nor stroked paints nothing, so opacity and the like can
        // wait for an element that needs them.
        if (p.fill || p.stroke) {
            setExtGState(g, GsWanted{p.fill, p.stroke, false});
            setRenderingState(g);
        }
        setTransform(g.transform, g.transformSteps);
        if (p.fill)
            setPaint(false, g.fill);
        if (p.stroke) {
            setPaint(true, g.stroke);
            setLineState(g);
        }
        // Runs on across the operators: a move takes values 0 and 1, the line after it values 2
        // and 3. Where `points` is too short, zeros fill up the operand count.
        size_t k = 0;
        auto pts = [&](int count) {
            for (int i = 0; i < count; ++i)
                num(k < p.points.size() ? p.points[k++] : 0);
        };
        for (PathOp o : p.ops) {
            switch (o) {
            case PathOp::MoveTo:
                pts(2);
                op("m");
                break;
            case PathOp::LineTo:
                pts(2);
                op("l");
                break;
            case PathOp::CurveTo:
                pts(6);
                op("c");
                break;
            case PathOp::Rect:
                pts(4);
                op("re");
                break;
            case PathOp::ClosePath: op("h"); break;
            }
        }
        // W belongs between the path and its painting operator, and the clip takes effect after
        // the painting. A path that is clipped with but not painted still needs the n below to end
        // it. The clip is not tracked in `cur`.
        if (p.clip)
            op(p.clipEvenOdd ? "W*" : "W");
        if (p.fill && p.stroke)
            op(p.fillEvenOdd ? "B*" : "B");
        else if (p.fill)
            op(p.fillEvenOdd ? "f*" : "f");
        else if (p.stroke)
            op("S");
        else
            op("n");
    }

    void writeText(const Element& e)
    {
        const TextData& t = e.text();
        const GState& g = e.gstate();
        int mode = g.text.renderMode;
        // Modes 0 to 3 fill, stroke, do both or do neither; 4 to 7 do the same and add the text to
        // the clip.
        bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
        bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
        setExtGState(g, GsWanted{fills, strokes, false});
        setTransform(g.transform, g.transformSteps);
        // Type 3 glyphs may paint with the current colour whatever the mode.
        if (fills || (g.text.font && mode != 3 && mode != 7))
            setPaint(false, g.fill);
        if (strokes) {
            setPaint(true, g.stroke);
            setLineState(g);
        }
        setRenderingState(g);
        setTextState(g.text);
        // Text shown outside BT ... ET is written as it was read: a reader
        // keeps the text matrix of the last text object there.
        if (tm != t.textMatrix) {
            appendMatrix(out, t.textMatrix);
            op(" Tm");
            // Tm sets the line matrix as well. No Tm is written when the text goes on where the
            // last one ended.
            tm = tlm = t.textMatrix;
        }
        bool array = t.array;
        if (array) {
            out += '[';
            for (const TextPiece& piece : t.pieces) {
                if (piece.isAdjustment) {
                    appendNumber(out, piece.adjustment);
                    out += ' ';
                } else {
                    // Pieces are ranges of `bytes`; substr throws for an offset beyond its end.
                    appendString(out, std::string_view(t.bytes).substr(piece.offset, piece.length));
                }
            }
            op("] TJ");
        } else {
            appendString(out, t.bytes);
            op(" Tj");
        }
        // Showing text advances the text matrix and leaves the line matrix alone, so `tlm` keeps
        // its value for the next line move.
        tm = t.endMatrix;
    }

    void writeNewLine(const Element& e)
    {
        const NewLineData& n = e.newLine();
        // The line matrix may have been set by Tm, which is no element of its own.
        if (tlm != n.lineBefore) {
            appendMatrix(out, n.lineBefore);
            op(" Tm");
            tm = tlm = n.lineBefore;
        }
        {
            switch (n.op) {
            case NewLineOp::Td:
                num(n.dx);
                num(n.dy);
                op("Td");
                break;
            case NewLineOp::TD:
                num(n.dx);
                num(n.dy);
                op("TD");
                // TD sets the leading as a side effect: "0 -14 TD" makes it 14, and a T* after it
                // needs no TL.
                cur.leading = -n.dy;
                break;
            case NewLineOp::TStar:
                // T* moves by the current leading, so that has to match the recorded move first: a
                // dy of -14 needs "14 TL".
                if (cur.leading != -n.dy) {
                    num(-n.dy);
                    op("TL");
                    cur.leading = -n.dy;
                }
                op("T*");
                break;
            }
        }
        // A line move sets both matrices to the start of the new line, however far the text shown
        // before had advanced.
        tlm = tm = n.lineAfter;
    }

    void writeImage(const Element& e, bool inlineImage)
    {
        const ImageData& img = e.image();
        const GState& g = e.gstate();
        // Images are painted with the fill opacity, so the stroke parameters are left out.
        setExtGState(g, GsWanted{true, false, false});
        setRenderingState(g);
        setTransform(g.transform, g.transformSteps);
        // A mask is painted in the current fill colour; other images bring their own colours.
        if (img.imageMask)
            setPaint(false, g.fill);
        if (inlineImage) {
            std::string csName;
            // The space goes into the resources, as the text of an inline image can give a name
            // but no object reference.
            if (img.inlineColorSpace && !img.inlineColorSpace->object().empty())
                csName = nameFor(Category::ColorSpace, img.inlineColorSpace->object(), img.inlineColorSpaceName);
            if (auto ops = inlineImageOperators(img, csName)) {
                // Appended as returned, with no separator added here.
                out += *ops;
                return;
            }
            // Not expressible inline: the same image as an XObject.
            fz_image* image = img.image ? img.image->image() : nullptr;
            if (!image)
                return;
            pdf_document* d = doc;
            // The image becomes an object of this document, which nameFor can then name like any
            // other.
            Obj ref = Obj::adopt(call([&](fz_context* c) { return pdf_add_image(c, d, image); }));
            appendName(out, nameFor(Category::XObject, ref, ""));
            op(" Do");
            return;
        }
        // Nothing to draw. The state operators written above do no harm, as `cur` already records
        // them.
        if (img.xobject.empty())
            return;
        appendName(out, nameFor(Category::XObject, img.xobject, img.name));
        op(" Do");
    }

    void writeShading(const Element& e)
    {
        const ShadingData& s = e.shading();
        const GState& g = e.gstate();
        // sh paints with the fill opacity, but its colours come from the shading, so no fill
        // colour is written.
        setExtGState(g, GsWanted{true, false, false});
        setRenderingState(g);
        setTransform(g.transform, g.transformSteps);
        if (s.shading.empty())
            return;
        appendName(out, nameFor(Category::Shading, s.shading, s.name));
        op(" sh");
    }

    void writeForm(const Element& e)
    {
        const FormData& f = e.form();
        // The form's content is not examined, so all the state it could inherit is brought up to
        // date, not just the part a path or a text would need.
        setFullState(e.gstate());
        if (f.xobject.empty())
            return;
        Obj xobject = f.xobject;
        if (!f.resources.empty() && !xobject.resolve().has("Resources"))
            xobject = formWithResources(f);
        appendName(out, nameFor(Category::XObject, xobject, f.name));
        op(" Do");
    }

    // A form without /Resources draws with the resources of the content that
    // draws it, which the new content does not have: a copy of the form that
    // carries those resources draws the same anywhere.
    std::map<int, Obj> formCopies;
    Obj formWithResources(const FormData& f)
    {
        // Direct forms have number 0 and cannot be told apart by it, so an entry under 0 is not
        // reused.
        auto it = formCopies.find(f.xobject.num());
        if (it != formCopies.end() && f.xobject.num())
            return it->second;
        pdf_document* d = doc;
        pdf_obj* src = f.xobject.raw();
        Obj resources = importable(f.resources);
        pdf_obj* res = resources.raw();
        Obj copy = Obj::adopt(call([&](fz_context* c) {
            pdf_obj* dict = nullptr;
            fz_buffer* buf = nullptr;
            pdf_obj* ref = nullptr;
            // fz_try is built on longjmp: locals changed inside it and read afterwards need fz_var
            // to keep their values.
            fz_var(dict);
            fz_var(buf);
            fz_var(ref);
            fz_try(c)
            {
                // A deep copy, so that the Resources entry put in below does not end up in the
                // source form.
                dict = pdf_deep_copy_obj(c, pdf_resolve_indirect(c, src));
                pdf_dict_put(c, dict, PDF_NAME(Resources), res);
                // The bytes are taken still encoded, matching the Filter entry in the copied
                // dictionary; the 1 in the next call tells MuPDF so.
                buf = pdf_load_raw_stream(c, src);
                ref = pdf_add_stream(c, d, buf, dict, 1);
            }
            fz_always(c)
            {
                pdf_drop_obj(c, dict);
                fz_drop_buffer(c, buf);
            }
            fz_catch(c) fz_rethrow(c);
            return ref;
        }));
        formCopies[f.xobject.num()] = copy;
        return copy;
    }

    void writeMarked(const Element& e)
    {
        const MarkedContentData& m = e.markedContent();
        appendName(out, m.tag);
        bool withProperties = !m.properties.empty();
        if (withProperties) {
            out += ' ';
            if (m.properties.isIndirect()) {
                // Content cannot refer to objects: the dictionary goes into the resources.
                appendName(out, nameFor(Category::Properties, m.properties, ""));
            } else if (m.properties.isName()) {
                Obj target = m.resolved.empty() ? m.properties : m.resolved;
                if (m.resolved.empty())
                    appendName(out, m.properties.asName()); // names nothing: kept as it was
                else
                    appendName(out, nameFor(Category::Properties, target, m.properties.asName()));
            } else {
                pdf_obj* o = m.properties.raw();
                struct Printed {
                    char* text;
                    size_t length;
                };
                char small[256];
                char* buf = small;
                Printed p = call([&](fz_context* c) {
                    Printed r{nullptr, 0};
                    // MuPDF returns `small` when the text fits in it, otherwise a block it has
                    // allocated, which is freed after the text is appended.
                    r.text = pdf_sprint_obj(c, buf, sizeof small, &r.length, o, 1, 1);
                    return r;
                });
                out.append(p.text, p.length);
                if (p.text != small)
                    call([&](fz_context* c) { fz_free(c, p.text); });
            }
        }
        // A point stands alone, while a begin stays open until the EMC of a MarkedContentEnd
        // element.
        if (e.type() == ElementType::MarkedContentPoint)
            op(withProperties ? " DP" : " MP");
        else
            op(withProperties ? " BDC" : " BMC");
    }

    // A text object left open stays open (as in the content it was read from)
    // unless other content follows it on the page.
    void closeOpen(bool closeText)
    {
        if (inText && closeText) {
            op("ET");
            inText = false;
        }
        // Groups still open get their Q, which leaves `cur` at the outermost saved state.
        while (!stack.empty()) {
            op("Q");
            cur = std::move(stack.back());
            stack.pop_back();
        }
    }

    // Adds Filter to the dictionary it is given, so callers pass one made for this stream.
    Obj addStream(const std::string& bytes, const Obj& dict)
    {
        pdf_document* d = doc;
        const std::string_view data = bytes;
        pdf_obj* dictObj = dict.raw();
        return Obj::adopt(call([&](fz_context* c) {
            fz_buffer* buf = nullptr;
            pdf_obj* ref = nullptr;
            fz_var(buf);
            fz_var(ref);
            fz_try(c)
            {
                buf = newDeflatedBuffer(c, data);
                pdf_dict_put(c, dictObj, PDF_NAME(Filter), PDF_NAME(FlateDecode));
                // The final 1 marks the buffer as already encoded in the way Filter says.
                ref = pdf_add_stream(c, d, buf, dictObj, 1);
            }
            fz_always(c) fz_drop_buffer(c, buf);
            fz_catch(c) fz_rethrow(c);
            return ref;
        }));
    }
};

// ---------------------------------------------------------------------------

ContentWriter::ContentWriter(const Document& doc) : s_(std::make_unique<State>()) { s_->doc = doc.raw(); }

// Defined here because unique_ptr needs the complete State to delete it.
ContentWriter::~ContentWriter() = default;

// No page is set, so endOnPage throws after this start; endAsForm and endAsStream go with it.
void ContentWriter::begin()
{
    s_->reset();
    s_->resources = s_->newDict();
}

void ContentWriter::beginOnPage(const Obj& page, Placement placement)
{
    // Checked before reset, so a failing call leaves earlier content as it was.
    if (!page.isDict())
        throw ToolkitError(ErrorKind::Generic, "not a page dictionary");
    s_->reset();
    s_->page = page;
    s_->placement = placement;
    // The old content goes away in this case, so its names cannot clash and its resources are not
    // carried over.
    if (placement == Placement::Replace) {
        s_->resources = s_->newDict();
        return;
    }
    pdf_obj* p = page.raw();
    // A page may inherit its resources from a parent node of the page tree. MuPDF returns a
    // pointer that the caller does not own, hence borrow.
    Obj existing =
        Obj::borrow(call([&](fz_context* c) { return pdf_dict_get_inheritable(c, p, PDF_NAME(Resources)); }));
    s_->adoptResources(existing.resolve());
}

void ContentWriter::writeElement(const Element& e)
{
    State& s = *s_;
    if (!s.active)
        throw std::logic_error("ContentWriter: writeElement before begin");
    switch (e.type()) {
    case ElementType::Null: break;
    case ElementType::Path: s.writePath(e); break;
    case ElementType::TextBegin:
        s.op("BT");
        s.inText = true;
        // BT puts both matrices back to their initial value, so text that starts there needs no
        // Tm.
        s.tm = s.tlm = Matrix();
        break;
    case ElementType::Text: s.writeText(e); break;
    case ElementType::TextNewLine: s.writeNewLine(e); break;
    case ElementType::TextEnd:
        s.op("ET");
        s.inText = false;
        break;
    case ElementType::Image: s.writeImage(e, false); break;
    case ElementType::InlineImage: s.writeImage(e, true); break;
    case ElementType::Shading: s.writeShading(e); break;
    case ElementType::Form: s.writeForm(e); break;
    case ElementType::GroupBegin:
        s.op("q");
        // Saved before anything inside the group changes it: this is the state a reader returns to
        // at the matching Q.
        s.stack.push_back(s.cur);
        break;
    case ElementType::GroupEnd:
        // A group end without a begin is dropped, as a Q too many would undo a state saved outside
        // this content.
        if (!s.stack.empty()) {
            s.op("Q");
            s.cur = std::move(s.stack.back());
            s.stack.pop_back();
        }
        break;
    case ElementType::MarkedContentBegin:
    case ElementType::MarkedContentPoint: s.writeMarked(e); break;
    case ElementType::MarkedContentEnd: s.op("EMC"); break;
    }
}

// These operators bypass `cur`: if they change the graphics state and do not restore it, later
// differences are taken from the wrong state. With `exact` no line end is added, and the caller
// has to separate them from what follows.
void ContentWriter::writeRaw(std::string_view operators, bool exact)
{
    s_->out.append(operators);
    if (!exact && !operators.empty() && operators.back() != '\n')
        s_->out += '\n';
}

// Refers to the growing buffer itself, so it changes with the next write and is emptied by the
// next begin.
const std::string& ContentWriter::content() const { return s_->out; }

Obj ContentWriter::resources() const { return s_->resources; }

// Can still be true after endAsForm, endAsStream or a replacing endOnPage, which leave an open
// text object open.
bool ContentWriter::inTextObject() const { return s_->inText; }

Obj ContentWriter::endAsForm(const Rect& bbox, const Matrix& matrix)
{
    State& s = *s_;
    s.closeOpen(false);
    Obj dict = s.newDict();
    dict.put("Type", Obj::name("XObject"));
    dict.put("Subtype", Obj::name("Form"));
    dict.put("FormType", Obj::integer(1));
    pdf_document* d = s.doc;
    Obj box = Obj::adopt(call([&](fz_context* c) { return pdf_new_array(c, d, 4); }));
    Rect b = bbox.normalized();
    for (double v : {b.x0, b.y0, b.x1, b.y1})
        box.push(Obj::real(v));
    dict.put("BBox", box);
    Obj m = Obj::adopt(call([&](fz_context* c) { return pdf_new_array(c, d, 6); }));
    for (double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f})
        m.push(Obj::real(v));
    dict.put("Matrix", m);
    // The dictionary is complete by now, as names are given while elements are written.
    dict.put("Resources", s.resources);
    Obj form = s.addStream(s.out, dict);
    // Further elements throw until the next begin, while content() can still be read.
    s.active = false;
    return form;
}

ContentWriter::StreamResult ContentWriter::endAsStream()
{
    State& s = *s_;
    s.closeOpen(false);
    StreamResult r;
    r.stream = s.addStream(s.out, s.newDict());
    // The stream's own dictionary gets no Resources, so whoever places it needs these along with
    // it.
    r.resources = s.resources;
    s.active = false;
    return r;
}

void ContentWriter::endOnPage()
{
    State& s = *s_;
    if (s.page.empty())
        throw std::logic_error("ContentWriter: endOnPage without beginOnPage");
    // With an underlay the closing Q and the page's old content come after the new text, so a BT
    // must not stay open there.
    s.closeOpen(s.placement != Placement::Replace);
    pdf_document* d = s.doc;
    auto newArray = [&]() { return Obj::adopt(call([&](fz_context* c) { return pdf_new_array(c, d, 4); })); };
    Obj old = s.page.get("Contents");
    Obj contents;
    switch (s.placement) {
    case Placement::Replace: contents = s.addStream(s.out, s.newDict()); break;
    case Placement::Overlay: {
        contents = newArray();
        // The old content runs between q and Q, so its state changes are undone before the new
        // content starts from the initial state that `cur` assumes. The array reads "q", the old
        // streams, then "Q" and the new text.
        contents.push(s.addStream("q\n", s.newDict()));
        Obj resolved = old.resolve();
        // Contents is one stream or an array of streams. Arrays do not nest here, so the items are
        // taken over one by one.
        if (resolved.isArray()) {
            for (int i = 0, n = resolved.size(); i < n; ++i)
                contents.push(resolved.at(i));
        } else if (!old.empty()) {
            contents.push(old);
        }
        contents.push(s.addStream("Q\n" + s.out, s.newDict()));
        break;
    }
    case Placement::Underlay: {
        contents = newArray();
        // Here the new content is the part between q and Q, so the old content after it still
        // starts from the initial state.
        contents.push(s.addStream("q\n" + s.out + "Q\n", s.newDict()));
        Obj resolved = old.resolve();
        if (resolved.isArray()) {
            for (int i = 0, n = resolved.size(); i < n; ++i)
                contents.push(resolved.at(i));
        } else if (!old.empty()) {
            contents.push(old);
        }
        break;
    }
    }
    s.page.put("Contents", contents);
    // Set on the page itself, where it takes precedence over inherited resources; other pages
    // under the same parent keep theirs.
    s.page.put("Resources", s.resources);
    s.active = false;
}

} // namespace qv::toolkit
