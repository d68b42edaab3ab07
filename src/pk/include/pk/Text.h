// Fonts by name (through fontconfig, with the platform's stand-ins for
// names Debian lacks), the system font, traits, and attributed strings
// drawn into and measured for the current context.
#pragma once

#include <memory>
#include <string>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Geometry.h"
#include "pk/Graphics.h"

namespace pk {

inline constexpr double kSystemFontSize = 13;
inline constexpr double kSmallSystemFontSize = 11;

inline constexpr unsigned kBoldFontMask = 0x2;
inline constexpr unsigned kItalicFontMask = 0x1;

class PK_API Font : public ui::Object {
 public:
  // Null when no installed family answers the name (after the stand-ins).
  static ui::Ref<Font> WithName(const std::string& name, double size);
  static ui::Ref<Font> SystemFont(double size);
  static ui::Ref<Font> BoldSystemFont(double size);
  // The same family with the traits added (bold, italic).
  ui::Ref<Font> WithTraits(unsigned traits) const;
  // The family fontconfig matched.
  std::string FamilyName() const;
  double PointSize() const;
  unsigned Traits() const;
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  ~Font() override;

 private:
  friend struct FontMaker;
  Font();
  std::unique_ptr<Impl> impl_;
};

// The family a platform font name stands for here ("Helvetica" → Liberation
// Sans, ...); other names unchanged.
PK_API std::string StandInFamily(const std::string& name);

enum class TextAlignment { Left, Right, Center, Justified };

struct PK_API TextAttributes {
  const Font* font = nullptr;  // the system font when null
  Color color = Color::Black();
  TextAlignment alignment = TextAlignment::Left;
  bool underline = false;
  bool wrap = true;
  // A shadow offset in points; none when both are 0.
  Size shadowOffset;
  Color shadowColor{0, 0, 0, 1.0 / 3};
};

// The size the text takes, wrapped within width (unbounded when width <= 0).
PK_API Size MeasureText(const std::u16string& text, const TextAttributes& attributes, double width = 0);
// Draws the text into the current context, in rect (top line at the
// rectangle's top in flipped and unflipped views alike).
PK_API void DrawText(const std::u16string& text, const TextAttributes& attributes, Rect rect);

}  // namespace pk
