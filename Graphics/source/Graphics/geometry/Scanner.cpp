/*
 * Figures made of points, lines and curves are cut into chains whose vertices run one way in sweep
 * order, by y and then by x. Sweep takes these chains, cuts their segments wherever they meet and
 * merges the pieces into edges that carry a winding change per slot. It then visits the nodes in
 * order, keeps a left-to-right list of active chains, and reports to ProcessCurrentVertex or
 * ProcessJunction. Order and side are decided by the exact predicates in Robust, so rounded
 * crossing coordinates do not steer the sweep. A chain records the fill rule and geometry index
 * current when it starts.
 */
#include <Graphics/Flattening.h>
#include <Graphics/Scanner.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Graphics {

// ---------------------------------------------------------------- Vertex

Robust::Position Scanner::Vertex::GetPosition() const {
    // For a crossing both fields are filled, but the predicates then use the record and ignore the
    // point, which is only its rounding.
    Robust::Position p;
    p.point = Point<double>(x, y);
    p.intersection = intersection;
    return p;
}

// Node numbers follow sweep order, so once both vertices have one, comparing integers replaces the
// exact arithmetic. Two plain points both lack a record, hence the null test before records are
// compared.
int Scanner::Vertex::CompareWith(const Vertex& v) const {
    if (node >= 0 && v.node >= 0)
        return node < v.node ? -1 : (node > v.node ? 1 : 0);
    if (intersection && intersection == v.intersection)
        return 0;
    return Robust::ComparePositions(GetPosition(), v.GetPosition());
}

// For a line running in sweep order the result is positive on the side of larger x, negative on
// the other and 0 exactly on the line. With the line (0,0)-(0,2), the point (1,1) gives 1.
int Scanner::Vertex::LocateBy(const Robust::LineSegment& line) const {
    return Robust::LocatePositionByLine(line, GetPosition());
}

// ----------------------------------------------------------------- Chain

void Scanner::Chain::StartAt(Vertex* v) {
    head = tail = current = v;
    direction = 0;
}

// A chain drawn against sweep order grows at its head, so following next from head to tail runs
// forward in either case. exactLink likewise points from the earlier vertex to the later one, and
// current stays at the head.
void Scanner::Chain::InsertVertex(Vertex* v) {
    if (direction >= 0) {
        tail->next = v;
        v->prev = tail;
        tail->exactLink = v;
        tail = v;
    } else {
        v->next = head;
        head->prev = v;
        v->exactLink = head;
        head = v;
        current = v;
    }
}

// --------------------------------------------------------------- Scanner

Scanner::Scanner(float unit) : m_unit(unit) {
    // Zero, negative and NaN units, and units so small that the reciprocal overflows, leave the
    // scanner unusable. Figures are still accepted then, but EndFigure discards them.
    const float s = 1.0f / unit;
    m_usable = unit > 0 && std::isfinite(unit) && std::isfinite(s) && s > 0;
    m_scale = double(s);
}

Scanner::~Scanner() = default;

Scanner::Vertex* Scanner::AllocateVertex() { return m_vertexPool.construct(); }
Scanner::Chain* Scanner::AllocateChain() { return m_chainPool.construct(); }

Point<float> Scanner::ToUser(const Vertex& v) const {
    return Point<float>(float((v.x - 0.5) * double(m_unit)), float((v.y - 0.5) * double(m_unit)));
}

// Any value other than EvenOdd counts as NonZero. The slot takes the new rule at once, while
// chains already started keep the one they recorded.
void Scanner::SetFillRule(FillRule::Enum rule) {
    m_fillRule = rule == FillRule::EvenOdd ? FillRule::EvenOdd : FillRule::NonZero;
    m_slotRule[SlotOf(m_geometryIndex)] = m_fillRule;
}

// The open figure is closed and kept, not discarded.
void Scanner::DropOpenFigure() {
    if (!m_inFigure)
        return;
    EndFigure();
}

void Scanner::BeginFigure(const Point<float>& p) {
    // An open figure is closed, as every figure is for the sweep; dropping
    // half of it would leave an outline with loose ends.
    DropOpenFigure();
    m_inFigure = true;
    m_figureValid = true;
    // Taken after the previous figure was closed, since closing it adds chains. EndFigure cuts the
    // list back to this size if the new figure proves invalid.
    m_figureFirstChain = m_inputChains.size();
    m_startPoint = m_lastPoint = p;
    Vertex* v = AllocateVertex();
    v->x = m_scale * double(p.x) + 0.5;
    v->y = m_scale * double(p.y) + 0.5;
    v->exact = true;
    if (!std::isfinite(v->x) || !std::isfinite(v->y))
        m_figureValid = false;
    Chain* c = AllocateChain();
    c->StartAt(v);
    c->fillRule = m_fillRule;
    c->geometryIndex = m_geometryIndex;
    m_currentChain = c;
    m_lastVertex = v;
}

void Scanner::AddPoint(const Point<float>& p) {
    Vertex* v = AllocateVertex();
    v->x = m_scale * double(p.x) + 0.5;
    v->y = m_scale * double(p.y) + 0.5;
    // One unmappable point condemns the whole figure, but the figure stays open so that later
    // calls still find a current chain and last vertex.
    if (!std::isfinite(v->x) || !std::isfinite(v->y)) {
        m_figureValid = false;
        return;
    }
    ProcessVertex(v);
    m_lastPoint = p;
}

void Scanner::LineTo(const Point<float>& p) {
    if (!m_inFigure) {
        BeginFigure(p);
        return;
    }
    AddPoint(p);
}

// The curve starts at m_lastPoint, which is kept in user units for this purpose. Without an open
// figure there is no start, so the control points are ignored and a figure begins at p.
void Scanner::CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    if (!m_inFigure) {
        BeginFigure(p);
        return;
    }
    BezierFlattener flattener(m_unit);
    flattener.SetPoints(m_lastPoint, c1, c2, p);
    Point<float> q;
    while (flattener.NextPoint(&q))
        AddPoint(q);
    // The end point is added exactly as given. If the flattener already delivered it,
    // ProcessVertex drops the repeat.
    AddPoint(p);
}

void Scanner::EndFigure() {
    if (!m_inFigure)
        return;
    // Closing must come before the current chain is stored, because the closing line may turn and
    // replace m_currentChain.
    AddPoint(m_startPoint);
    m_inputChains.push_back(m_currentChain);
    m_currentChain = nullptr;
    m_lastVertex = nullptr;
    m_inFigure = false;
    // A figure through a point that cannot be mapped adds nothing.
    if (!m_figureValid || !m_usable)
        m_inputChains.resize(m_figureFirstChain);
}

// Splits the outline wherever it reverses in sweep order. For (0,0), (0,2), (0,1) the first chain
// has direction 1 and ends at (0,2); the second has direction -1, with head (0,1) and tail a copy
// of (0,2).
void Scanner::ProcessVertex(Vertex* v) {
    const int order = Robust::ComparePoints(Point<double>(v->x, v->y), Point<double>(m_lastVertex->x, m_lastVertex->y));
    if (order == 0)
        return;  // repeated points vanish
    const int dir = order;
    Chain* c = m_currentChain;
    if (c->direction == 0) {
        c->direction = dir;
    } else if (c->direction != dir) {
        // Turning point: the next chain starts at its own copy of the vertex.
        m_inputChains.push_back(c);
        // A vertex has one next and one prev link, so two chains cannot share it.
        Vertex* w = AllocateVertex();
        w->x = m_lastVertex->x;
        w->y = m_lastVertex->y;
        w->exact = true;
        c = AllocateChain();
        c->StartAt(w);
        c->direction = dir;
        c->fillRule = m_fillRule;
        c->geometryIndex = m_geometryIndex;
        m_currentChain = c;
    }
    v->exact = true;
    c->InsertVertex(v);
    m_lastVertex = v;
}

// ------------------------------------------------------------------ Sweep

namespace {

// One straight input piece, with a before b whatever way it was drawn; dir keeps the drawn
// direction as +1 or -1 for the winding.
struct Segment {
    Scanner::Vertex* a;  // first in sweep order
    Scanner::Vertex* b;
    Robust::LineSegment line;
    double xmin, xmax, ymin, ymax;
    int32_t slot;
    int32_t dir;
    FillRule::Enum rule;
};

// A piece between two nodes that no other edge cuts, with top < bottom. line is that of the whole
// source segment, which may reach beyond both nodes. delta sums the directions of all merged
// pieces per slot, and pieces counts them.
struct Edge {
    int32_t top, bottom;
    Robust::LineSegment line;
    int32_t delta[Scanner::kSlots];
    int32_t pieces;
    FillRule::Enum rule;
};

// Tests only sweep order, so p must already be known to lie on the line of s. The ends themselves
// compare equal and do not count as inside.
bool StrictlyInside(const Segment& s, const Scanner::Vertex& p) {
    return Robust::ComparePositions(s.a->GetPosition(), p.GetPosition()) < 0 &&
           Robust::ComparePositions(p.GetPosition(), s.b->GetPosition()) < 0;
}

}  // namespace

void Scanner::Sweep() {
    DropOpenFigure();
    std::vector<Chain*> chains;
    // The swap empties the input list even when the sweep returns early, so chains are not swept
    // twice.
    chains.swap(m_inputChains);
    if (!m_usable)
        return;

    // Input segments, oriented in sweep order.
    std::vector<Segment> segments;
    for (Chain* c : chains) {
        // A figure whose points all coincide leaves a chain of one vertex and no direction.
        if (c->direction == 0)
            continue;
        for (Vertex* v = c->head; v && v != c->tail; v = v->next) {
            Vertex* w = v->next;
            Segment s;
            s.a = v;
            s.b = w;
            s.line = Robust::LineSegment{v->x, v->y, w->x, w->y};
            s.xmin = std::min(v->x, w->x);
            s.xmax = std::max(v->x, w->x);
            s.ymin = v->y;
            s.ymax = w->y;
            s.slot = SlotOf(c->geometryIndex);
            s.dir = c->direction;
            s.rule = c->fillRule;
            segments.push_back(s);
        }
    }
    if (segments.empty())
        return;

    // Every crossing and every vertex lying inside another segment cuts it.
    std::vector<std::pair<int32_t, Vertex*>> splits;
    auto splitAtPoint = [&](int32_t seg, const Vertex* p) {
        Vertex* v = AllocateVertex();
        v->x = p->x;
        v->y = p->y;
        splits.emplace_back(seg, v);
    };
    std::vector<int32_t> order(segments.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    // Sorting indices leaves the segments in place, as splits refer to them by position. Ascending
    // xmin lets the inner loop stop at the first segment that starts right of s.
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return segments[size_t(a)].xmin < segments[size_t(b)].xmin; });
    for (size_t ii = 0; ii < order.size(); ++ii) {
        const int32_t i = order[ii];
        const Segment& s = segments[size_t(i)];
        for (size_t jj = ii + 1; jj < order.size(); ++jj) {
            const int32_t j = order[jj];
            const Segment& t = segments[size_t(j)];
            if (t.xmin > s.xmax)
                break;
            if (t.ymin > s.ymax || s.ymin > t.ymax)
                continue;
            const int o1 = t.a->LocateBy(s.line), o2 = t.b->LocateBy(s.line);
            // Vertical segments from y 0 to 4 and from 2 to 6 on one line are cut at 2 and at 4.
            // The two pieces from 2 to 4 later merge into one edge.
            if (o1 == 0 && o2 == 0) {
                // Collinear: each is cut at the other's ends inside it.
                if (StrictlyInside(s, *t.a))
                    splitAtPoint(i, t.a);
                if (StrictlyInside(s, *t.b))
                    splitAtPoint(i, t.b);
                if (StrictlyInside(t, *s.a))
                    splitAtPoint(j, s.a);
                if (StrictlyInside(t, *s.b))
                    splitAtPoint(j, s.b);
                continue;
            }
            const int o3 = s.a->LocateBy(t.line), o4 = s.b->LocateBy(t.line);
            // Strictly opposite sides both ways mean a proper crossing. A zero means an end
            // touches the other line, which the tests further down handle with the input's exact
            // coordinates.
            if (o1 * o2 < 0 && o3 * o4 < 0) {
                Robust::Intersection* record = m_intersectionPool.construct();
                // Called for the record it fills; the signs above already prove that the segments
                // cross.
                Robust::Intersect(s.line, t.line, record);
                Vertex* v = AllocateVertex();
                v->intersection = record;
                Point<double> p = Robust::IntersectionPoint(*record);
                // The approximation stays inside both segments' boxes.
                v->x = std::clamp(p.x, std::max(s.xmin, t.xmin), std::min(s.xmax, t.xmax));
                // std::clamp needs its lower bound not above its upper one, which holds because
                // the box tests above let only overlapping boxes through.
                v->y = std::clamp(p.y, std::max(s.ymin, t.ymin), std::min(s.ymax, t.ymax));
                splits.emplace_back(i, v);
                splits.emplace_back(j, v);
                continue;
            }
            if (o1 == 0 && StrictlyInside(s, *t.a))
                splitAtPoint(i, t.a);
            if (o2 == 0 && StrictlyInside(s, *t.b))
                splitAtPoint(i, t.b);
            if (o3 == 0 && StrictlyInside(t, *s.a))
                splitAtPoint(j, s.a);
            if (o4 == 0 && StrictlyInside(t, *s.b))
                splitAtPoint(j, s.b);
        }
    }

    // One node per distinct position, numbered in sweep order.
    std::vector<Vertex*> all;
    all.reserve(segments.size() * 2 + splits.size());
    for (const Segment& s : segments) {
        all.push_back(s.a);
        all.push_back(s.b);
    }
    for (const auto& sp : splits)
        all.push_back(sp.second);
    // Neighbouring segments share end vertices and a crossing is listed once for each of its two
    // segments, so repeated pointers are removed before the costly exact sort.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::sort(all.begin(), all.end(), [](const Vertex* a, const Vertex* b) {
        if (a->intersection && a->intersection == b->intersection)
            return false;
        return Robust::ComparePositions(a->GetPosition(), b->GetPosition()) < 0;
    });
    std::vector<Vertex*> nodes;
    for (size_t k = 0; k < all.size();) {
        size_t end = k + 1;
        // Three segments through one point yield three crossing records with possibly different
        // roundings. The exact comparison still finds them equal, so they become one node.
        while (end < all.size() && all[end]->CompareWith(*all[k]) == 0)
            ++end;
        // A plain point keeps its exact coordinates for the output.
        Vertex* canonical = all[k];
        for (size_t m = k; m < end; ++m)
            if (!all[m]->intersection) {
                canonical = all[m];
                break;
            }
        const int32_t id = int32_t(nodes.size());
        for (size_t m = k; m < end; ++m)
            all[m]->node = id;
        nodes.push_back(canonical);
        k = end;
    }
    std::vector<Vertex*>().swap(all);

    // Edges between neighbouring nodes of each segment; pieces along the
    // same line between the same nodes become one edge.
    std::sort(splits.begin(), splits.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Edge> edges;
    std::unordered_map<uint64_t, int32_t> edgeIndex;
    std::vector<int32_t> ids;
    size_t sp = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        ids.clear();
        ids.push_back(s.a->node);
        ids.push_back(s.b->node);
        for (; sp < splits.size() && splits[sp].first == int32_t(i); ++sp)
            ids.push_back(splits[sp].second->node);
        // Ids rise in sweep order, so sorting them puts the cuts in order along the segment.
        // Repeats arise when several segments cut this one at the same place.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (size_t k = 0; k + 1 < ids.size(); ++k) {
            // Two straight pieces with the same end nodes must coincide, so the node pair
            // identifies the edge. The top goes in the upper 32 bits: nodes 3 and 7 give 3 * 2^32
            // + 7.
            const uint64_t key = (uint64_t(uint32_t(ids[k])) << 32) | uint32_t(ids[k + 1]);
            auto found = edgeIndex.find(key);
            int32_t e;
            if (found == edgeIndex.end()) {
                e = int32_t(edges.size());
                edgeIndex.emplace(key, e);
                Edge edge{};
                edge.top = ids[k];
                edge.bottom = ids[k + 1];
                edge.line = s.line;
                edge.rule = s.rule;
                edges.push_back(edge);
            } else {
                e = found->second;
            }
            // Opposite pieces in one slot sum to 0 and the edge is dropped below. In different
            // slots they give 1 and -1, and the edge stays.
            edges[size_t(e)].delta[s.slot] += s.dir;
            edges[size_t(e)].pieces += 1;
        }
    }
    // Its indices would no longer match once cancelled edges are erased.
    std::unordered_map<uint64_t, int32_t>().swap(edgeIndex);
    std::vector<std::pair<int32_t, Vertex*>>().swap(splits);
    // Pieces that cancel out leave the winding unchanged: no edge at all.
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [](const Edge& e) { return e.delta[0] == 0 && e.delta[1] == 0; }),
                edges.end());

    // Edges by top node (heads) and by bottom node (tails).
    const size_t nodeCount = nodes.size();
    // Counts are stored one place up, so the running sum turns them into ranges: 2, 0 and 1 heads
    // give 0, 2, 2, 3, and the heads of node n lie from headStart[n] up to headStart[n + 1].
    std::vector<int32_t> headStart(nodeCount + 1, 0), tailStart(nodeCount + 1, 0);
    for (const Edge& e : edges) {
        ++headStart[size_t(e.top) + 1];
        ++tailStart[size_t(e.bottom) + 1];
    }
    for (size_t n = 0; n < nodeCount; ++n) {
        headStart[n + 1] += headStart[n];
        tailStart[n + 1] += tailStart[n];
    }
    std::vector<int32_t> headList(edges.size()), tailList(edges.size());
    {
        std::vector<int32_t> hf(headStart.begin(), headStart.end() - 1), tf(tailStart.begin(), tailStart.end() - 1);
        for (size_t e = 0; e < edges.size(); ++e) {
            headList[size_t(hf[size_t(edges[e].top)]++)] = int32_t(e);
            tailList[size_t(tf[size_t(edges[e].bottom)]++)] = int32_t(e);
        }
    }

    // Filled when an edge's top node is visited and read at its bottom node, which always comes
    // later.
    std::vector<Chain*> edgeChain(edges.size(), nullptr);
    Chain* active = nullptr;
    std::vector<int32_t> heads;
    for (size_t n = 0; n < nodeCount; ++n) {
        Vertex* v = nodes[n];
        const int32_t tailCount = tailStart[n + 1] - tailStart[n];
        heads.assign(headList.begin() + headStart[n], headList.begin() + headStart[n + 1]);
        if (tailCount == 0 && heads.empty())
            continue;
        // Heads left to right by where they go.
        std::sort(heads.begin(), heads.end(), [&](int32_t e, int32_t f) {
            // For heads from (0,0) to (-1,1) and (1,1), the second bottom lies on the positive
            // side of the first line, so the first sorts earlier. Distinct heads do not tie, since
            // overlapping pieces were cut and merged.
            return nodes[size_t(edges[size_t(f)].bottom)]->LocateBy(edges[size_t(e)].line) > 0;
        });

        Junction j;
        j.point = v;
        if (tailCount > 0) {
            Chain* any = nullptr;
            for (int32_t k = tailStart[n]; k < tailStart[n + 1]; ++k) {
                Chain* c = edgeChain[size_t(tailList[size_t(k)])];
                // Stamping with the node index marks the chains that end here without any clearing
                // between nodes. They stand side by side in the active list, so walking outwards
                // from one of them finds both ends of the run.
                c->stamp = int32_t(n);
                any = c;
            }
            Chain* first = any;
            while (first->left && first->left->stamp == int32_t(n))
                first = first->left;
            Chain* last = any;
            while (last->right && last->right->stamp == int32_t(n))
                last = last->right;
            j.firstTail = first;
            j.lastTail = last;
            j.left = first->left;
            j.right = last->right;
        } else {
            // With no chain ending here, the place is found by walking the active list from the
            // left. The node is not on an active chain, as that chain would have been cut here.
            Chain* left = nullptr;
            Chain* c = active;
            while (c && v->LocateBy(c->line) > 0) {
                left = c;
                c = c->right;
            }
            j.left = left;
            j.right = c;
        }

        if (tailCount == 1 && heads.size() == 1) {
            Chain* c = j.firstTail;
            const Edge& e = edges[size_t(heads[0])];
            if (c->delta[0] == e.delta[0] && c->delta[1] == e.delta[1] && c->fillRule == e.rule) {
                // The chain only passes a vertex.
                c->current = v;
                c->tail = nodes[size_t(e.bottom)];
                c->line = e.line;
                c->edge = heads[0];
                c->coincident = e.pieces > 1;
                // The chain now carries the next edge, whose bottom node must find it here.
                edgeChain[size_t(heads[0])] = c;
                ProcessCurrentVertex(*c);
                continue;
            }
        }

        // The ending chains leave the active list as a run of their own, closed by null links, and
        // their outer neighbours are joined.
        if (j.firstTail) {
            if (j.left)
                j.left->right = j.right;
            else
                active = j.right;
            if (j.right)
                j.right->left = j.left;
            j.firstTail->left = nullptr;
            j.lastTail->right = nullptr;
        }
        Chain* previous = nullptr;
        for (int32_t e : heads) {
            const Edge& edge = edges[size_t(e)];
            Chain* c = AllocateChain();
            c->head = c->current = v;
            c->tail = nodes[size_t(edge.bottom)];
            c->delta[0] = edge.delta[0];
            c->delta[1] = edge.delta[1];
            const int total = edge.delta[0] + edge.delta[1];
            // The total is 0 when the two slots cancel each other, so a live chain can have
            // direction 0.
            c->direction = total > 0 ? 1 : (total < 0 ? -1 : 0);
            c->fillRule = edge.rule;
            c->geometryIndex = edge.delta[0] != 0 ? 1 : 2;
            c->coincident = edge.pieces > 1;
            c->line = edge.line;
            c->edge = e;
            c->left = previous;
            if (previous)
                previous->right = c;
            else
                j.firstHead = c;
            previous = c;
            edgeChain[size_t(e)] = c;
        }
        j.lastHead = previous;

        // At this point the new heads are linked to one another but not yet to their neighbours.
        ProcessJunction(j);

        // If no head starts here, the neighbours stay joined as they are.
        if (j.firstHead) {
            j.firstHead->left = j.left;
            if (j.left)
                j.left->right = j.firstHead;
            else
                active = j.firstHead;
            j.lastHead->right = j.right;
            if (j.right)
                j.right->left = j.lastHead;
        }
    }
}

}  // namespace Graphics
