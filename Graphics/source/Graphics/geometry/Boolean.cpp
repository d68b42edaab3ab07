/*
 * Combines two geometries into one outline by sweeping over their edges. Nothing is swept until
 * both have ended; each junction then classifies its chains by whether the result lies to their
 * left or right. A region under construction is a linked list of vertices whose left end belongs
 * to its left boundary chain and whose right end belongs to its right one. Vertices extend the
 * list at either end, junctions start, cut, join or hand over lists, and a finished region goes to
 * the sink as a closed figure.
 */
#include <Graphics/Boolean.h>

#include <vector>

namespace Graphics {

namespace {

using VertexRef = Scanner::VertexRef;

VertexRef* Band(const Scanner::Chain* c) { return static_cast<VertexRef*>(c->band); }

// The bit test also holds for negative windings: -3 & 1 is 1, so -3 counts as odd.
bool Filled(int winding, FillRule::Enum rule) { return rule == FillRule::EvenOdd ? (winding & 1) != 0 : winding != 0; }

}  // namespace

Boolean::Boolean(float tolerance, CombineMode::Enum mode, std::shared_ptr<GeometrySink> sink)
    : Scanner(tolerance), m_mode(mode), m_sink(std::move(sink)) {}

void Boolean::EndGeometry() {
    // Classification needs the windings of both geometries, so the first call only counts.
    if (++m_geometriesEnded == 2)
        Sweep();
}

Scanner::VertexRef* Boolean::NewRef(Vertex* v) {
    VertexRef* r = m_refPool.construct();
    r->vertex = v;
    return r;
}

bool Boolean::Inside(const int32_t* w) const {
    const bool a = Filled(w[0], SlotFillRule(0));
    const bool b = Filled(w[1], SlotFillRule(1));
    switch (m_mode) {
        case CombineMode::Intersect:
            return a && b;
        case CombineMode::Union:
            return a || b;
        case CombineMode::Difference:
            // Covered by exactly one of the two. Exclude below is the first minus the second,
            // Complement the reverse.
            return a != b;
        case CombineMode::Exclude:
            return a && !b;
        case CombineMode::Complement:
            return b && !a;
    }
    return false;
}

// The winding of both geometries right of the chain, whether each one's
// area lies on one side only (side), and whether the result does (output).
void Boolean::ClassifyChain(const Chain* left, Chain* c) {
    int32_t before[kSlots] = {0, 0};
    if (left) {
        before[0] = left->windings[0];
        before[1] = left->windings[1];
    }
    for (int s = 0; s < kSlots; ++s)
        c->windings[s] = before[s] + c->delta[s];
    // A chain that changes both windings is attributed to the first geometry.
    const int own = c->delta[0] != 0 ? 0 : 1;
    c->winding = c->windings[own];
    const bool ownLeft = Filled(before[own], SlotFillRule(own));
    const bool ownRight = Filled(c->windings[own], SlotFillRule(own));
    c->side = ownRight && !ownLeft ? -1 : (ownLeft && !ownRight ? 1 : 0);
    const bool inLeft = Inside(before);
    const bool inRight = Inside(c->windings);
    // With Exclude, going from windings {0, 0} to {1, 0} enters the result and gives -1; going on
    // to {1, 1} leaves it and gives 1.
    c->output = inRight && !inLeft ? -1 : (inLeft && !inRight ? 1 : 0);
}

void Boolean::ClassifyJunction(Junction& j) {
    const Chain* previous = j.left;
    for (Chain* h = j.firstHead; h; h = h->right) {
        // Each chain builds on the windings of its left neighbour, so the order must be left to
        // right.
        ClassifyChain(previous, h);
        previous = h;
        if (h == j.lastHead)
            break;
    }
}

void Boolean::Append(Chain* c, Vertex* v) {
    VertexRef* end = Band(c);
    if (!end)
        return;
    VertexRef* r = NewRef(v);
    r->left = end;
    r->right = end->right;
    if (r->right)
        r->right->left = r;
    end->right = r;
    c->band = r;
}

void Boolean::Prepend(Chain* c, Vertex* v) {
    VertexRef* end = Band(c);
    if (!end)
        return;
    VertexRef* r = NewRef(v);
    r->right = end;
    r->left = end->left;
    if (r->left)
        r->left->right = r;
    end->left = r;
    c->band = r;
}

void Boolean::AddVertex(Chain* c, Vertex* v) {
    if (c->output > 0)
        Append(c, v);
    else if (c->output < 0)
        Prepend(c, v);
}

void Boolean::ProcessCurrentVertex(Chain& c) { AddVertex(&c, c.current); }

void Boolean::Close(Chain* c) {
    VertexRef* start = Band(c);
    c->band = nullptr;
    // Both boundary chains of a region come through here, but only the left one emits it.
    if (c->output >= 0 || !start || !m_sink)
        return;
    // The left end repeats the closing point, which the right end carries.
    VertexRef* r = start->right;
    if (!r || !r->right)
        return;
    m_sink->BeginFigure(ToUser(*r->vertex));
    for (r = r->right; r; r = r->right)
        m_sink->LineTo(ToUser(*r->vertex));
    m_sink->EndFigureClose();
}

void Boolean::ProcessJunction(Junction& j) {
    ClassifyJunction(j);
    std::vector<Chain*> in, out;
    CollectChains(j, [](const Chain& c) { return c.output != 0; }, in, out);
    if (in.empty() && out.empty())
        return;
    // Lists that meet here each receive the point, so a join has to drop one copy.
    for (Chain* c : in)
        AddVertex(c, j.point);

    auto closeRange = [&](size_t from, size_t to) {  // [from, to)
        for (size_t k = from; k < to; ++k)
            Close(in[k]);
    };

    if (out.empty()) {
        if (in.front()->output > 0 && in.size() > 1) {
            // Merge: the region ending on the first chain's right joins the
            // one beginning at the last chain's left; the second copy of the
            // point drops out.
            VertexRef* a = Band(in.front());
            VertexRef* b = Band(in.back());
            if (a && b && a != b) {
                // Skips b, the second copy, and links a to what followed it.
                VertexRef* next = b->right;
                a->right = next;
                if (next)
                    next->left = a;
            }
            in.front()->band = nullptr;
            in.back()->band = nullptr;
            closeRange(1, in.size() - 1);
        } else {
            closeRange(0, in.size());
        }
        return;
    }

    size_t inFirst = 0;
    size_t o = 0, oEnd = out.size();
    if (out.front()->output > 0) {
        if (in.empty()) {
            // The point starts a hole inside a region: cut the region's list
            // where it stops going down the sweep from its left end.
            Chain* l = j.left;
            while (l && l->output == 0)
                l = l->left;
            Chain* r = j.right;
            while (r && r->output == 0)
                r = r->right;
            if (!l || !l->band || out.size() < 2 || out.back()->output > 0)
                return;
            VertexRef* p = Band(l);
            while (p->right && p->vertex->CompareWith(*p->right->vertex) < 0)
                p = p->right;
            // The cut vertex goes into both halves. If a list holds just V, shared by both
            // boundaries, the left half becomes V, J and the right half J, V, where J is this
            // junction; the right boundary must then move to the new copy.
            VertexRef* p2 = NewRef(p->vertex);
            p2->right = p->right;
            if (p2->right)
                p2->right->left = p2;
            else if (r)
                r->band = p2;
            p->right = nullptr;
            Chain* of = out.front();
            Chain* ol = out.back();
            of->band = p;
            ol->band = p2;
            Append(of, j.point);
            Prepend(ol, j.point);
            o = 1;
            oEnd = out.size() - 1;
        } else {
            // The region left of the junction continues, so its right end passes to the first
            // outgoing chain.
            out.front()->band = in.front()->band;
            in.front()->band = nullptr;
            inFirst = 1;
            o = 1;
            if (out.size() == 1) {
                closeRange(inFirst, in.size());
                return;
            }
        }
    }
    for (; o + 1 < oEnd; o += 2) {
        // A new region starts as one entry serving as both ends; the chains then extend it in
        // opposite directions.
        VertexRef* r = NewRef(j.point);
        out[o]->band = r;
        out[o + 1]->band = r;
    }
    if (o < oEnd) {
        // One left over: the region of the last incoming chain goes on.
        if (in.size() > inFirst) {
            out[o]->band = in.back()->band;
            in.back()->band = nullptr;
            closeRange(inFirst, in.size() - 1);
        }
    } else {
        closeRange(inFirst, in.size());
    }
}

}  // namespace Graphics
