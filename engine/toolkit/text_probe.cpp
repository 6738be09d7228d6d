#include "toolkit/text_probe.h"

#include "toolkit/private/mupdf_call.h"
#include "toolkit/tolerated_failure.h"

#include <cstring>
#include <memory>

namespace qv::toolkit {
namespace {

struct Matrix {
    double a, b, c, d, e, f;
};

constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};
// q/Q nesting deeper than this is not tracked; a default appearance string
// never comes near it.
constexpr int kMaxSaved = 32;
constexpr size_t kNameSize = 256;

struct TextState {
    char font[kNameSize];
    double size;
    double leading;
};

struct Shown {
    char font[kNameSize];
    double size;
    Matrix tm;
};

// Plain C data only: MuPDF allocates and frees it, and its callbacks run
// inside MuPDF's frames.
struct ProbeProcessor {
    pdf_processor super;
    TextState state;
    TextState saved[kMaxSaved];
    int depth;
    Matrix tm;
    Matrix tlm;
    bool haveElement;
    Shown element;
    bool haveResult;
    Shown result;
};

ProbeProcessor* self(pdf_processor* p) { return reinterpret_cast<ProbeProcessor*>(p); }

void moveLine(ProbeProcessor* p, double tx, double ty)
{
    Matrix& m = p->tlm;
    m.e += tx * m.a + ty * m.c;
    m.f += tx * m.b + ty * m.d;
    p->tm = m;
}

void show(ProbeProcessor* p)
{
    p->haveElement = true;
    std::memcpy(p->element.font, p->state.font, kNameSize);
    p->element.size = p->state.size;
    p->element.tm = p->tm;
}

void op_q(fz_context*, pdf_processor* proc)
{
    ProbeProcessor* p = self(proc);
    if (p->depth < kMaxSaved)
        p->saved[p->depth] = p->state;
    ++p->depth;
}

void op_Q(fz_context*, pdf_processor* proc)
{
    ProbeProcessor* p = self(proc);
    if (p->depth == 0)
        return;
    --p->depth;
    if (p->depth < kMaxSaved)
        p->state = p->saved[p->depth];
}

void op_BT(fz_context*, pdf_processor* proc)
{
    ProbeProcessor* p = self(proc);
    p->tm = p->tlm = kIdentity;
}

void op_ET(fz_context*, pdf_processor* proc)
{
    ProbeProcessor* p = self(proc);
    if (p->haveElement) {
        p->haveResult = true;
        p->result = p->element;
    }
}

void op_Tf(fz_context*, pdf_processor* proc, const char* name, pdf_font_desc*, float size)
{
    ProbeProcessor* p = self(proc);
    fz_strlcpy(p->state.font, name ? name : "", kNameSize);
    p->state.size = size;
}

void op_TL(fz_context*, pdf_processor* proc, float leading) { self(proc)->state.leading = leading; }
void op_Td(fz_context*, pdf_processor* proc, float tx, float ty) { moveLine(self(proc), tx, ty); }

void op_TD(fz_context*, pdf_processor* proc, float tx, float ty)
{
    self(proc)->state.leading = -ty;
    moveLine(self(proc), tx, ty);
}

void op_Tm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f)
{
    ProbeProcessor* p = self(proc);
    p->tm = p->tlm = Matrix{a, b, c, d, e, f};
}

void op_Tstar(fz_context*, pdf_processor* proc) { moveLine(self(proc), 0, -self(proc)->state.leading); }
void op_TJ(fz_context*, pdf_processor* proc, pdf_obj*) { show(self(proc)); }
void op_Tj(fz_context*, pdf_processor* proc, char*, size_t) { show(self(proc)); }

void op_squote(fz_context* c, pdf_processor* proc, char*, size_t)
{
    op_Tstar(c, proc);
    show(self(proc));
}

void op_dquote(fz_context* c, pdf_processor* proc, float, float, char*, size_t)
{
    op_Tstar(c, proc);
    show(self(proc));
}

} // namespace

TextProbe probeLastText(const Obj& resources, std::string_view content)
{
    pdf_obj* rdb = resources.raw();
    const char* bytes = content.data();
    const size_t length = content.size();

    ProbeProcessor* proc = call([&](fz_context* c) {
        ProbeProcessor* p = static_cast<ProbeProcessor*>(pdf_new_processor(c, sizeof(ProbeProcessor)));
        p->tm = p->tlm = kIdentity;
        p->super.op_q = op_q;
        p->super.op_Q = op_Q;
        p->super.op_BT = op_BT;
        p->super.op_ET = op_ET;
        p->super.op_Tf = op_Tf;
        p->super.op_TL = op_TL;
        p->super.op_Td = op_Td;
        p->super.op_TD = op_TD;
        p->super.op_Tm = op_Tm;
        p->super.op_Tstar = op_Tstar;
        p->super.op_TJ = op_TJ;
        p->super.op_Tj = op_Tj;
        p->super.op_squote = op_squote;
        p->super.op_dquote = op_dquote;
        return p;
    });
    // Dropped on every way out, running out of memory in the probe included.
    const auto drop = [](ProbeProcessor* p) {
        if (fz_context* c = ctxForRelease())
            pdf_drop_processor(c, &p->super);
    };
    const std::unique_ptr<ProbeProcessor, decltype(drop)> held(proc, drop);

    TextProbe probe;
    probe.failed = !tolerate([&] {
        call([&](fz_context* c) {
            fz_buffer* buf = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(bytes), length);
            fz_try(c)
            {
                pdf_document* doc = rdb ? pdf_get_bound_document(c, rdb) : nullptr;
                pdf_process_glyph(c, &proc->super, doc, rdb, buf);
                pdf_close_processor(c, &proc->super);
            }
            fz_always(c) fz_drop_buffer(c, buf);
            fz_catch(c) fz_rethrow(c);
        });
    });

    if (proc->haveResult) {
        probe.found = true;
        probe.fontResource = proc->result.font;
        probe.fontSize = proc->result.size;
        const Matrix& m = proc->result.tm;
        const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
        std::memcpy(probe.textMatrix, values, sizeof values);
    }
    return probe;
}

} // namespace qv::toolkit
