// Boxed values and dictionaries as objects of the object model, for
// notifications, defaults and arguments of performed selectors.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Geometry.h"

namespace pk {

// A number, a point, a size, a rectangle, a range, or null.
class PK_API Value : public ui::Object {
 public:
  using Content = std::variant<std::monostate, double, Point, Size, Rect, Range>;

  static const ui::Class* ValueClass();
  static ui::Ref<Value> Null();
  static ui::Ref<Value> WithNumber(double n);
  static ui::Ref<Value> WithPoint(Point p);
  static ui::Ref<Value> WithSize(Size s);
  static ui::Ref<Value> WithRect(Rect r);
  static ui::Ref<Value> WithRange(Range r);

  const Content& Get() const { return content_; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(content_); }
  // The stored value when it is of that kind, else the kind's zero
  // (a range's zero is {kNotFound, 0}).
  double NumberValue() const;
  Point PointValue() const;
  Size SizeValue() const;
  Rect RectValue() const;
  Range RangeValue() const;
  // A short text for formatting with %@.
  std::string Description() const;

 private:
  explicit Value(Content c);
  Content content_;
};

class Dictionary;

// One entry of a dictionary.
using Entry = std::variant<std::string, double, long long, bool, Point, Size, Rect, Range, ui::Ref<Dictionary>>;

// Keys are UTF-8 texts; entries keep their kind. Not locked: a dictionary is
// built by one thread and then handed on.
class PK_API Dictionary : public ui::Object {
 public:
  static const ui::Class* DictionaryClass();
  static ui::Ref<Dictionary> Create();

  void Set(const std::string& key, Entry value);
  void Remove(const std::string& key);
  const Entry* Find(const std::string& key) const;
  std::size_t Count() const { return entries_.size(); }
  const std::map<std::string, Entry>& Entries() const { return entries_; }

  // The entry when it is of that kind; numbers convert between double and
  // integer.
  std::optional<std::string> Text(const std::string& key) const;
  std::optional<double> Number(const std::string& key) const;
  std::optional<long long> Integer(const std::string& key) const;
  std::optional<bool> Bool(const std::string& key) const;
  std::optional<Point> PointAt(const std::string& key) const;
  std::optional<Size> SizeAt(const std::string& key) const;
  std::optional<Rect> RectAt(const std::string& key) const;
  std::optional<Range> RangeAt(const std::string& key) const;
  Dictionary* DictionaryAt(const std::string& key) const;

  // Same keys with equal entries, nested dictionaries compared by content.
  bool IsEqual(const Dictionary& other) const;
  std::string Description() const;

 private:
  Dictionary();
  std::map<std::string, Entry> entries_;
};

}  // namespace pk
