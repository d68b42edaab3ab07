// The graphics state every drawn element carries, and the stack that records,
// while one content stream is written, the state the written operators have
// set and the states saved by open "q" levels.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "fonts/resources/TextFont.h"
#include "resources/GraphicsState.h"
#include "resources/IccProfile.h"
#include "util/Geometry.h"

namespace Core {

class CClipping;
class Color;
class OutputBuffer;
class PageRepository;
class ParamsStack;
class PDFFile;
class PDFObjectDict;
class SoftMask;

// The parameters a content stream can leave as it finds them where it is
// drawn (a form at its Do, a Type 3 glyph in its text), as bits of
// GraphicsParams::inherited.
enum InheritedParam : uint32_t {
  kInheritsFillColor = 1u << 0,
  kInheritsStrokeColor = 1u << 1,
  kInheritsLineWidth = 1u << 2,
  kInheritsMiterLimit = 1u << 3,
  kInheritsLineCap = 1u << 4,
  kInheritsLineJoin = 1u << 5,
  kInheritsDash = 1u << 6,
  kInheritsFillAlpha = 1u << 7,
  kInheritsStrokeAlpha = 1u << 8,
  kInheritsBlendMode = 1u << 9,
};
constexpr uint32_t kInheritsColours = kInheritsFillColor | kInheritsStrokeColor;
constexpr uint32_t kInheritsAlphas = kInheritsFillAlpha | kInheritsStrokeAlpha;
constexpr uint32_t kInheritsLineState =
    kInheritsLineWidth | kInheritsMiterLimit | kInheritsLineCap | kInheritsLineJoin | kInheritsDash;
// What a form's content finds at its Do until it sets its own.
constexpr uint32_t kInheritsForFormContent = kInheritsColours | kInheritsLineState | kInheritsAlphas | kInheritsBlendMode;

class GraphicsParams {
 public:
  GraphicsParams();

  // Writes the operators that bring the output from the stack's top state to
  // this one, then records this state there.
  void Save_Differences(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                        PDFFile& file) const;

  Math::Matrix ctm;
  std::shared_ptr<CClipping> clipping;
  std::shared_ptr<Color> fillColor;
  std::shared_ptr<Color> strokeColor;
  float lineWidth = 1;
  float miterLimit = 10;
  LineCap lineCap = LineCap_Butt;
  LineJoin lineJoin = LineJoin_Miter;
  std::vector<float> dashPattern;
  float dashPhase = 0;
  RenderingIntent renderingIntent = RenderingIntent_RelativeColorimetric;
  bool strokeAdjustment = false;
  BlendMode blendMode = BlendMode_Normal;
  std::shared_ptr<SoftMask> softMask;
  float alphaConstantStroking = 1;
  float alphaConstantNonStroking = 1;
  bool alphaSource = false;
  bool overPrintStroking = false;
  bool overPrintNonStroking = false;
  int overPrintMode = 0;
  float flatness = 1;
  float smoothness = 0.01f;
  // The entries of the applied graphics states that no field above holds
  // (transfer functions, halftones, newer keys), merged in the order the
  // states were applied; shared by the elements drawn under them, and
  // written back with them. Null without any.
  std::shared_ptr<const PDFObjectDict> carried;
  // The parameters above that the content has not set (InheritedParam bits):
  // their fields hold the defaults, and the drawing takes the values in
  // force where the content is drawn. Zero for a page's content.
  uint32_t inherited = 0;
};

// True when a and b hold the same parameters: the same shared objects (by
// identity, not by value), the same numbers bit for bit, the same dash and
// inherited bits; the matrices too unless `withMatrix` is false. False
// answers are always safe; a true one lets a reader keep what it read of one
// for the other.
bool SameGraphicsParams(const GraphicsParams& a, const GraphicsParams& b, bool withMatrix = true);

class ParamsStack {
 public:
  // The graphics and the text state in force at one level; either part is
  // null until something of it was written.
  struct Item {
    Item() = default;
    Item(const Item& other) { *this = other; }
    Item(Item&&) = default;
    Item& operator=(Item&&) = default;
    Item& operator=(const Item& other) {
      if (this != &other) {
        graphics = other.graphics ? std::make_unique<GraphicsParams>(*other.graphics) : nullptr;
        text = other.text ? std::make_unique<TextParams>(*other.text) : nullptr;
      }
      return *this;
    }
    std::unique_ptr<GraphicsParams> graphics;
    std::unique_ptr<TextParams> text;
  };

  void Push(const Item& item) { items_.push_front(item); }
  void Push(Item&& item) { items_.push_front(std::move(item)); }
  // The stack must not be empty.
  Item Pop() {
    Item top = std::move(items_.front());
    items_.pop_front();
    return top;
  }
  bool Empty() const { return items_.empty(); }
  size_t Size() const { return items_.size(); }
  // The top item, or null.
  const Item* Top() const { return items_.empty() ? nullptr : &items_.front(); }

 private:
  std::deque<Item> items_;
};

}  // namespace Core
