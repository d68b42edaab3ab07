/*
 * Cuts the filled area into triangles during the sweep and passes them to a sink. ProcessJunction
 * classifies the chains leaving a junction as left boundary (side -1), right boundary (1) or
 * neither (0). Each filled stretch between two boundaries is a band: a list of vertices still
 * waiting for triangles, linked left to right, whose end refs are held by its two boundary chains.
 * Every new vertex joins the list at its chain's end and cuts off the triangles it can form there.
 * Junctions start, continue, split or merge bands.
 */
#include <Graphics/Tessellator.h>

#include <vector>

namespace Graphics {

namespace {

using VertexRef = Scanner::VertexRef;

VertexRef* Band(const Scanner::Chain* c) { return static_cast<VertexRef*>(c->band); }

bool Filled(int winding, FillRule::Enum rule) { return rule == FillRule::EvenOdd ? (winding & 1) != 0 : winding != 0; }

// Side of c against the line from a to b.
int Orient(const Scanner::Vertex* a, const Scanner::Vertex* b, const Scanner::Vertex* c) {
    return Robust::OrientPositions(a->GetPosition(), b->GetPosition(), c->GetPosition());
}

}  // namespace

TriangleSink::~TriangleSink() = default;

Tessellator::Tessellator(float unit, std::shared_ptr<TriangleSink> sink) : Scanner(unit), m_sink(std::move(sink)) {}

Scanner::VertexRef* Tessellator::NewRef(Vertex* v) {
    VertexRef* r = m_refPool.construct();
    r->vertex = v;
    return r;
}

void Tessellator::Emit(const Vertex* a, const Vertex* b, const Vertex* c) {
    if (!m_sink)
        return;
    // Crossings closer together than float resolution may round onto one
    // line; such a triangle covers nothing.
    const Point<float> pa = ToUser(*a), pb = ToUser(*b), pc = ToUser(*c);
    // Callers test orientation on the sweep's own positions, so flatness has to be tested again on
    // the converted floats.
    if (Robust::LocatePointByLine(Robust::LineSegment{pa.x, pa.y, pb.x, pb.y}, Point<double>(pc.x, pc.y)) == 0)
        return;
    m_sink->AddTriangle(pa, pb, pc);
}

void Tessellator::ClassifyChain(const Chain* previous, Chain* c) {
    const int w = previous ? previous->winding : 0;
    // Under NonZero, going from winding 1 to 2 is filled on both sides and gives side 0; under
    // EvenOdd the same step leaves the fill and gives 1.
    c->winding = w + c->delta[0] + c->delta[1];
    const bool left = Filled(w, c->fillRule);
    const bool right = Filled(c->winding, c->fillRule);
    c->side = right && !left ? -1 : (left && !right ? 1 : 0);
}

void Tessellator::ClassifyJunction(Junction& j) {
    const Chain* previous = j.left;
    for (Chain* h = j.firstHead; h; h = h->right) {
        ClassifyChain(previous, h);
        previous = h;
        if (h == j.lastHead)
            break;
    }
}

void Tessellator::ProcessAsRight(Chain* c, VertexRef* r) {
    VertexRef* old = Band(c);
    r->left = old;
    if (old)
        old->right = r;
    c->band = r;
    const Vertex* v = r->vertex;
    // With A, B waiting and C new, a result of -1 emits C, A, B and unlinks B, leaving A, C. A
    // straight or opposite turn stops the loop, and its vertices wait.
    while (VertexRef* o = r->left) {
        VertexRef* p = o->left;
        if (!p || Orient(v, p->vertex, o->vertex) != -1)
            break;
        Emit(v, p->vertex, o->vertex);
        r->left = p;
        p->right = r;
    }
}

void Tessellator::ProcessAsLeft(Chain* c, VertexRef* r) {
    VertexRef* old = Band(c);
    r->right = old;
    if (old)
        old->left = r;
    c->band = r;
    const Vertex* v = r->vertex;
    // Both loops pass the two older vertices in left-to-right order, so -1 means the same turn on
    // either side.
    while (VertexRef* o = r->right) {
        VertexRef* q = o->right;
        if (!q || Orient(v, o->vertex, q->vertex) != -1)
            break;
        Emit(v, o->vertex, q->vertex);
        r->right = q;
        q->left = r;
    }
}

void Tessellator::ProcessVertex(Chain* c, Vertex* v) {
    // A chain whose band was never started (boundaries that did not pair
    // up) adds nothing.
    if (!c->band)
        return;
    if (c->side > 0)
        ProcessAsRight(c, NewRef(v));
    else if (c->side < 0)
        ProcessAsLeft(c, NewRef(v));
}

void Tessellator::ProcessCurrentVertex(Chain& c) {
    if (c.side != 0)
        ProcessVertex(&c, c.current);
}

void Tessellator::StartBand(Chain* a, Chain* b) {
    // A single ref serves as both left and right end until the next vertex arrives.
    VertexRef* r = NewRef(a->head);
    a->band = r;
    b->band = r;
}

void Tessellator::ContinueBand(Chain* from, Chain* to) {
    to->band = from->band;
    from->band = nullptr;
}

void Tessellator::MergeBands(Chain* a, Chain* b) {
    VertexRef* end = Band(a);
    VertexRef* other = Band(b);
    if (!end || !other)
        return;
    // ProcessJunction has just added the tail vertex to both ends, so one of the two refs is
    // dropped.
    VertexRef* next = other->right;
    end->right = next;
    if (next)
        next->left = end;
    a->band = nullptr;
    b->band = nullptr;
}

void Tessellator::SplitBands(Chain* a, Chain* b, Chain* c, Chain* d) {
    VertexRef* x = Band(a);
    // The walk stops where the vertices cease to rise in sweep order. That vertex ends the left
    // half and, through a second ref, begins the right one.
    while (x->right && x->vertex->CompareWith(*x->right->vertex) < 0)
        x = x->right;
    VertexRef* n = NewRef(x->vertex);
    n->right = x->right;
    if (n->right)
        n->right->left = n;
    else if (d)
        d->band = n;
    // If n has no right neighbour, it is also the right half's far end, so d must hold it.
    x->right = nullptr;
    b->band = x;
    c->band = n;
}

void Tessellator::ProcessJunction(Junction& j) {
    ClassifyJunction(j);
    std::vector<Chain*> tails, heads;
    CollectChains(j, [](const Chain& c) { return c.side != 0; }, tails, heads);
    if (tails.empty() && heads.empty())
        return;
    // Tails come first, so that a band already contains this junction when it is handed to a head
    // or merged.
    for (Chain* t : tails)
        ProcessVertex(t, t->tail);
    if (heads.empty()) {
        // Two bands meet from both sides.
        if (!tails.empty() && tails.front()->side > 0 && tails.size() > 1)
            MergeBands(tails.front(), tails.back());
        return;
    }
    size_t first = 0, end = heads.size();
    if (heads.front()->side > 0) {
        if (!tails.empty()) {
            ContinueBand(tails.front(), heads.front());
            // Erased so that the check after the pairing loop sees only tails whose band is still
            // unclaimed.
            tails.erase(tails.begin());
            first = 1;
        } else {
            // The heads start inside one band, which they split in two.
            Chain* a = j.left;
            while (a && a->side == 0)
                a = a->left;
            Chain* d = j.right;
            while (d && d->side == 0)
                d = d->right;
            if (!a || !a->band || heads.size() < 2 || heads.back()->side > 0)
                return;
            Chain* h1 = heads.front();
            Chain* h2 = heads.back();
            SplitBands(a, h1, h2, d);
            ProcessAsRight(h1, NewRef(h1->head));
            ProcessAsLeft(h2, NewRef(h2->head));
            first = 1;
            end = heads.size() - 1;
        }
    }
    for (; first + 1 < end; first += 2)
        StartBand(heads[first], heads[first + 1]);
    // An unpaired head is a left boundary that takes over the band of the last tail.
    if (first < end && !tails.empty())
        ContinueBand(tails.back(), heads[first]);
}

}  // namespace Graphics
