#include <Graphics/CGContextSink.h>

namespace Graphics {

CGContextSink::~CGContextSink() = default;

void CGContextSink::BeginFigure(const Point<float>& p) { context->MoveToPoint(p.x, p.y); }

// Open figures are filled as if closed; the path closes them.
void CGContextSink::EndFigure() { EndFigureClose(); }

void CGContextSink::EndFigureClose() { context->ClosePath(); }

void CGContextSink::LineTo(const Point<float>& p) { context->AddLineToPoint(p.x, p.y); }

void CGContextSink::CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    context->AddCurveToPoint(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
}

}  // namespace Graphics
