// The shape kinds the shape tool draws, named by atoms. The type atoms are
// the annotation subtypes the document model creates; the kinds are what a
// user picks.
#pragma once

#include <cstdint>

struct ShapeAtom {
  struct Type {
    static uint32_t circle();
    static uint32_t square();
    static uint32_t line();
    static uint32_t polyline();
  };
  struct SubType {
    static uint32_t line();
    static uint32_t arrow();
    static uint32_t doubleArrow();
    static uint32_t isoscelesTriangle();
    static uint32_t blockArrow();
    static uint32_t brace();
    static uint32_t multiply();
    static uint32_t explosion();
    static uint32_t star();
  };

  static bool IsCircleOrSquare(uint32_t atom);
  static bool IsLine(uint32_t atom);
  // The six outline kinds; "PolyLine" itself is a type, never a kind.
  static bool IsPolyline(uint32_t atom);
};
