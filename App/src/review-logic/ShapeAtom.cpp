/*
 * Supplies the atoms that name annotation types and shape kinds, and sorts a given atom into one
 * of three families. The family decides which selection class is built for a kind. The plain line
 * is both a type and a kind under one atom, so a test against either gives the same answer.
 */
#include "ShapeAtom.h"

#include "BaseReviewInputHandler.h"
#include "LineEnding.h"

// The function-local static looks the atom up on the first call and keeps it; C++ makes that
// initialisation thread-safe.
#define REVIEW_SHAPE_ATOM(scope, member, name)    \
  uint32_t ShapeAtom::scope::member() {           \
    static const uint32_t atom = review::AtomOf(name); \
    return atom;                                  \
  }

REVIEW_SHAPE_ATOM(Type, circle, "Circle")
REVIEW_SHAPE_ATOM(Type, square, "Square")
REVIEW_SHAPE_ATOM(Type, polyline, "PolyLine")
REVIEW_SHAPE_ATOM(SubType, isoscelesTriangle, "IsoscelesTriangle")
REVIEW_SHAPE_ATOM(SubType, blockArrow, "BlockArrow")
REVIEW_SHAPE_ATOM(SubType, brace, "Brace")
REVIEW_SHAPE_ATOM(SubType, multiply, "Multiply")
REVIEW_SHAPE_ATOM(SubType, explosion, "Explosion")
REVIEW_SHAPE_ATOM(SubType, star, "Star")

#undef REVIEW_SHAPE_ATOM

// The line kinds are the line endings' own atoms.
uint32_t ShapeAtom::Type::line() { return review::LineKinds::line(); }
uint32_t ShapeAtom::SubType::line() { return Type::line(); }
uint32_t ShapeAtom::SubType::arrow() { return review::LineKinds::arrow(); }
uint32_t ShapeAtom::SubType::doubleArrow() { return review::LineKinds::doubleArrow(); }

// These two atoms serve as kind and type alike, so a selection can store the picked kind directly
// as its type.
bool ShapeAtom::IsCircleOrSquare(uint32_t atom) { return atom == Type::square() || atom == Type::circle(); }

bool ShapeAtom::IsLine(uint32_t atom) {
  return atom == SubType::line() || atom == SubType::arrow() || atom == SubType::doubleArrow();
}

bool ShapeAtom::IsPolyline(uint32_t atom) {
  return atom == SubType::isoscelesTriangle() || atom == SubType::blockArrow() || atom == SubType::brace() ||
         atom == SubType::multiply() || atom == SubType::explosion() || atom == SubType::star();
}
