/*
 * Turns a shape selection into the record that the document model's creation call reads, built
 * inside the object's own word buffer. The selection's type picks the record layout, and the same
 * branch sets the type reported beside it, so the two agree. Rectangle, colour and author are
 * filled in for each layout.
 */
#include "ShapeAnnotationCreateParams.h"

#include <new>
#include <utility>

ShapeAnnotationCreateParams::ShapeAnnotationCreateParams(std::shared_ptr<ShapeAnnotationSelection> selection)
    : selection_(std::move(selection)) {
  // The buffer stays zeroed and type_ stays 0 here, as they do for a type that matches no branch.
  if (!selection_) return;
  const uint32_t type = selection_->GetType();
  if (ShapeAtom::IsCircleOrSquare(type)) {
    auto* record = new (core_.words) __PDSquareOrCircleAnnotCreationParamsRec{};
    ConstructSquareOrCircle(record);
    type_ = type;
  } else if (type == ShapeAtom::Type::line()) {
    auto* record = new (core_.words) __PDLineAnnotCreationParamsRec{};
    const auto& line = static_cast<const LineAnnotationSelection&>(*selection_);
    // The plain line and the arrows share one type, so the kind reaches the model only through
    // these two atoms.
    const auto [startEnding, endEnding] = line.GetLineEnding();
    record->rect = line.GetRect();
    record->start = line.GetStartPoint();
    record->end = line.GetEndPoint();
    record->startEndingAtom = startEnding;
    record->endEndingAtom = endEnding;
    record->color = line.GetColor();
    record->author = review::AuthorName();
    type_ = ShapeAtom::Type::line();
  } else if (type == ShapeAtom::Type::polyline()) {
    auto* record = new (core_.words) __PDPolyLineAnnotCreationParamsRec{};
    // Not const, because GetPoints may compute the vertices on demand. The record keeps only a
    // pointer to them, so the selection must not be reset or redrawn while the record is in use.
    auto& outline = static_cast<PolyLineAnnotationSelection&>(*selection_);
    const auto& points = outline.GetPoints();
    record->rect = outline.GetRect();
    record->vertices = points.data();
    record->vertexCount = static_cast<uint32_t>(points.size());
    record->color = outline.GetColor();
    record->author = review::AuthorName();
    // The document model draws a block arrow as a polygon of its own kind.
    type_ = outline.GetSubType() == ShapeAtom::SubType::blockArrow() ? ShapeAtom::SubType::blockArrow()
                                                                       : ShapeAtom::Type::polyline();
  }
}

void ShapeAnnotationCreateParams::ConstructSquareOrCircle(__PDSquareOrCircleAnnotCreationParamsRec* record) const {
  if (!record || !selection_) return;
  record->rect = selection_->GetRect();
  record->color = selection_->GetColor();
  record->author = review::AuthorName();
}
