#include "pk/Foundation.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "pk/Geometry.h"
#include "pk/Value.h"

namespace pk {

namespace {

// FNV-1a over 32-bit characters.
constexpr uint32_t kHashBasis = 2166136261u;
constexpr uint32_t kHashPrime = 16777619u;
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr std::size_t kMaxConversionSpec = 32;
constexpr std::size_t kNumberBuffer = 512;

uint32_t HashStep(uint32_t h, uint32_t c) {
  for (int i = 0; i < 4; ++i) {
    h ^= (c >> (8 * i)) & 0xFF;
    h *= kHashPrime;
  }
  return h;
}

std::string NumberText(double d) {
  char buf[kNumberBuffer];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

}  // namespace

// ---- geometry ----

bool IsNullRect(const Rect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

bool EqualRects(const Rect& a, const Rect& b) { return a.origin == b.origin && a.size == b.size; }

bool PointInRect(const Point& p, const Rect& r) {
  if (IsNullRect(r) || !(r.size.width > 0) || !(r.size.height > 0)) return false;
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y < r.origin.y + r.size.height;
}

// ---- values ----

const ui::Class* Value::ValueClass() {
  static const ui::Class cls("Value", ui::Object::RootClass(), {});
  return &cls;
}

Value::Value(Content c) : ui::Object(ValueClass()), content_(std::move(c)) {}

ui::Ref<Value> Value::Null() { return ui::Ref<Value>::Adopt(new Value(std::monostate{})); }
ui::Ref<Value> Value::WithNumber(double n) { return ui::Ref<Value>::Adopt(new Value(n)); }
ui::Ref<Value> Value::WithPoint(Point p) { return ui::Ref<Value>::Adopt(new Value(p)); }
ui::Ref<Value> Value::WithSize(Size s) { return ui::Ref<Value>::Adopt(new Value(s)); }
ui::Ref<Value> Value::WithRect(Rect r) { return ui::Ref<Value>::Adopt(new Value(r)); }
ui::Ref<Value> Value::WithRange(Range r) { return ui::Ref<Value>::Adopt(new Value(r)); }

double Value::NumberValue() const {
  const double* d = std::get_if<double>(&content_);
  return d ? *d : 0;
}
Point Value::PointValue() const {
  const Point* p = std::get_if<Point>(&content_);
  return p ? *p : Point{};
}
Size Value::SizeValue() const {
  const Size* s = std::get_if<Size>(&content_);
  return s ? *s : Size{};
}
Rect Value::RectValue() const {
  const Rect* r = std::get_if<Rect>(&content_);
  return r ? *r : Rect{};
}
Range Value::RangeValue() const {
  const Range* r = std::get_if<Range>(&content_);
  return r ? *r : Range{kNotFound, 0};
}

namespace {

std::string PointText(Point p) { return "{" + NumberText(p.x) + ", " + NumberText(p.y) + "}"; }
std::string SizeText(Size s) { return "{" + NumberText(s.width) + ", " + NumberText(s.height) + "}"; }
std::string RectText(const Rect& r) { return "{" + PointText(r.origin) + ", " + SizeText(r.size) + "}"; }
std::string RangeText(Range r) { return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}"; }

std::string EntryText(const Entry& e) {
  struct V {
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(double d) const { return NumberText(d); }
    std::string operator()(long long i) const { return std::to_string(i); }
    std::string operator()(bool b) const { return b ? "1" : "0"; }
    std::string operator()(Point p) const { return PointText(p); }
    std::string operator()(Size s) const { return SizeText(s); }
    std::string operator()(const Rect& r) const { return RectText(r); }
    std::string operator()(Range r) const { return RangeText(r); }
    std::string operator()(const ui::Ref<Dictionary>& d) const { return d ? d->Description() : "(null)"; }
  };
  return std::visit(V{}, e);
}

}  // namespace

std::string Value::Description() const {
  struct V {
    std::string operator()(std::monostate) const { return "(null)"; }
    std::string operator()(double d) const { return NumberText(d); }
    std::string operator()(Point p) const { return PointText(p); }
    std::string operator()(Size s) const { return SizeText(s); }
    std::string operator()(const Rect& r) const { return RectText(r); }
    std::string operator()(Range r) const { return RangeText(r); }
  };
  return std::visit(V{}, content_);
}

const ui::Class* Dictionary::DictionaryClass() {
  static const ui::Class cls("Dictionary", ui::Object::RootClass(), {});
  return &cls;
}

Dictionary::Dictionary() : ui::Object(DictionaryClass()) {}

ui::Ref<Dictionary> Dictionary::Create() { return ui::Ref<Dictionary>::Adopt(new Dictionary()); }

void Dictionary::Set(const std::string& key, Entry value) { entries_[key] = std::move(value); }
void Dictionary::Remove(const std::string& key) { entries_.erase(key); }

const Entry* Dictionary::Find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

template <class T>
static std::optional<T> Typed(const Dictionary& d, const std::string& key) {
  const Entry* e = d.Find(key);
  if (e == nullptr) return std::nullopt;
  if (const T* v = std::get_if<T>(e)) return *v;
  return std::nullopt;
}

std::optional<std::string> Dictionary::Text(const std::string& key) const { return Typed<std::string>(*this, key); }
std::optional<double> Dictionary::Number(const std::string& key) const {
  const Entry* e = Find(key);
  if (e == nullptr) return std::nullopt;
  if (const double* d = std::get_if<double>(e)) return *d;
  if (const long long* i = std::get_if<long long>(e)) return static_cast<double>(*i);
  return std::nullopt;
}
std::optional<long long> Dictionary::Integer(const std::string& key) const {
  const Entry* e = Find(key);
  if (e == nullptr) return std::nullopt;
  if (const long long* i = std::get_if<long long>(e)) return *i;
  if (const double* d = std::get_if<double>(e)) {
    if (std::isfinite(*d) && *d >= static_cast<double>(LLONG_MIN) && *d < static_cast<double>(LLONG_MAX))
      return static_cast<long long>(*d);
  }
  return std::nullopt;
}
std::optional<bool> Dictionary::Bool(const std::string& key) const { return Typed<bool>(*this, key); }
std::optional<Point> Dictionary::PointAt(const std::string& key) const { return Typed<Point>(*this, key); }
std::optional<Size> Dictionary::SizeAt(const std::string& key) const { return Typed<Size>(*this, key); }
std::optional<Rect> Dictionary::RectAt(const std::string& key) const { return Typed<Rect>(*this, key); }
std::optional<Range> Dictionary::RangeAt(const std::string& key) const { return Typed<Range>(*this, key); }
Dictionary* Dictionary::DictionaryAt(const std::string& key) const {
  const Entry* e = Find(key);
  if (e == nullptr) return nullptr;
  const auto* d = std::get_if<ui::Ref<Dictionary>>(e);
  return d ? d->get() : nullptr;
}

bool Dictionary::IsEqual(const Dictionary& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (const auto& [key, value] : entries_) {
    const Entry* o = other.Find(key);
    if (o == nullptr || o->index() != value.index()) return false;
    if (const auto* d = std::get_if<ui::Ref<Dictionary>>(&value)) {
      const auto& od = std::get<ui::Ref<Dictionary>>(*o);
      if (!*d || !od) {
        if (d->get() != od.get()) return false;
      } else if (!(*d)->IsEqual(*od)) {
        return false;
      }
    } else {
      const bool same = std::visit(
          [](const auto& a, const auto& b) {
            using A = std::decay_t<decltype(a)>;
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<A, B> && !std::is_same_v<A, ui::Ref<Dictionary>>) {
              return a == b;
            } else {
              return false;
            }
          },
          value, *o);
      if (!same) return false;
    }
  }
  return true;
}

std::string Dictionary::Description() const {
  std::string out = "{";
  for (const auto& [key, value] : entries_) {
    out += "\n    " + key + " = " + EntryText(value) + ";";
  }
  out += entries_.empty() ? "}" : "\n}";
  return out;
}

// ---- exceptions and errors ----

Exception::Exception(std::string name, std::string reason)
    : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}

const ui::Class* Error::ErrorClass() {
  static const ui::Class cls("Error", ui::Object::RootClass(), {});
  return &cls;
}

Error::Error(std::string domain, long code, std::string description)
    : ui::Object(ErrorClass()), domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

ui::Ref<Error> Error::Create(std::string domain, long code, std::string description) {
  return ui::Ref<Error>::Adopt(new Error(std::move(domain), code, std::move(description)));
}

// ---- formatting ----

namespace {

std::string ObjectDescription(const ui::Object* o) {
  if (o == nullptr) return "(null)";
  const ui::Class* cls = o->GetClass();
  if (cls == Value::ValueClass()) return static_cast<const Value*>(o)->Description();
  if (cls == Dictionary::DictionaryClass()) return static_cast<const Dictionary*>(o)->Description();
  if (cls == Error::ErrorClass()) {
    const auto* e = static_cast<const Error*>(o);
    return "Error Domain=" + e->Domain() + " Code=" + std::to_string(e->Code()) + " \"" + e->Description() + "\"";
  }
  return "<" + (cls ? cls->Name() : std::string("Object")) + ">";
}

std::string ArgumentText(const FormatArgument& a) {
  struct V {
    std::string operator()(const ui::Object* o) const { return ObjectDescription(o); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(long long i) const { return std::to_string(i); }
    std::string operator()(unsigned long long u) const { return std::to_string(u); }
    std::string operator()(double d) const { return NumberText(d); }
  };
  return std::visit(V{}, a);
}

long long ArgumentInteger(const FormatArgument& a) {
  if (const auto* i = std::get_if<long long>(&a)) return *i;
  if (const auto* u = std::get_if<unsigned long long>(&a)) return static_cast<long long>(*u);
  if (const auto* d = std::get_if<double>(&a)) {
    if (std::isfinite(*d) && *d >= static_cast<double>(LLONG_MIN) && *d < static_cast<double>(LLONG_MAX))
      return static_cast<long long>(*d);
    return 0;
  }
  if (const auto* s = std::get_if<std::string>(&a)) return std::strtoll(s->c_str(), nullptr, 10);
  return 0;
}

double ArgumentDouble(const FormatArgument& a) {
  if (const auto* d = std::get_if<double>(&a)) return *d;
  if (const auto* i = std::get_if<long long>(&a)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<unsigned long long>(&a)) return static_cast<double>(*u);
  if (const auto* s = std::get_if<std::string>(&a)) return std::strtod(s->c_str(), nullptr);
  return 0;
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArgument> arguments) {
  const std::vector<FormatArgument> args(arguments);
  std::size_t next = 0;
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    // Flags, width, precision and length modifiers, then the conversion.
    std::size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) ++j;
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    if (j < format.size() && format[j] == '.') {
      ++j;
      while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    }
    const std::size_t lengthStart = j;
    while (j < format.size() && std::string_view("hlqLjzt").find(format[j]) != std::string_view::npos) ++j;
    if (j >= format.size()) {
      out.append(format.substr(i));  // a lone '%' at the end stays as it is
      break;
    }
    const char conv = format[j];
    const std::string flags(format.substr(i, lengthStart - i));  // "%" + flags, width, precision
    i = j + 1;
    if (conv == '%') {
      out.push_back('%');
      continue;
    }
    if (std::string_view("@diuxXoscfFeEgGp").find(conv) == std::string_view::npos) {
      out.append(flags).push_back(conv);  // not a conversion: written as it stands
      continue;
    }
    if (next >= args.size()) continue;  // nothing to read: written as nothing
    const FormatArgument& a = args[next++];
    if (flags.size() > kMaxConversionSpec) continue;
    char buf[kNumberBuffer];
    switch (conv) {
      case 'd':
      case 'i':
        std::snprintf(buf, sizeof buf, (flags + "lld").c_str(), ArgumentInteger(a));
        out += buf;
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        std::snprintf(buf, sizeof buf, (flags + "ll" + conv).c_str(),
                      static_cast<unsigned long long>(ArgumentInteger(a)));
        out += buf;
        break;
      case 'c':
        out.push_back(static_cast<char>(ArgumentInteger(a)));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        std::snprintf(buf, sizeof buf, (flags + conv).c_str(), ArgumentDouble(a));
        out += buf;
        break;
      default:  // @, s, p
        out += ArgumentText(a);
        break;
    }
  }
  return out;
}

// ---- scanning ----

void Scanner::SkipWhiteSpace(std::size_t& pos) const {
  while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\t' || text_[pos] == '\n' ||
                                text_[pos] == '\r' || text_[pos] == '\v' || text_[pos] == '\f'))
    ++pos;
}

bool Scanner::ScanInt(int* value) {
  std::size_t pos = pos_;
  SkipWhiteSpace(pos);
  bool negative = false;
  if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) negative = text_[pos++] == '-';
  if (pos >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos]))) return false;
  long long v = 0;
  bool overflow = false;
  while (pos < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos]))) {
    if (!overflow) {
      v = v * 10 + (text_[pos] - '0');
      if (v > static_cast<long long>(INT_MAX) + 1) overflow = true;
    }
    ++pos;
  }
  int result;
  if (negative) {
    result = overflow || -v < INT_MIN ? INT_MIN : static_cast<int>(-v);
  } else {
    result = overflow || v > INT_MAX ? INT_MAX : static_cast<int>(v);
  }
  if (value) *value = result;
  pos_ = pos;
  return true;
}

bool Scanner::IsAtEnd() const {
  std::size_t pos = pos_;
  SkipWhiteSpace(pos);
  return pos >= text_.size();
}

// ---- hashing ----

uint32_t StringHash(std::wstring_view text) {
  uint32_t h = kHashBasis;
  for (wchar_t c : text) h = HashStep(h, static_cast<uint32_t>(c));
  return h;
}

uint32_t StringHash(std::string_view s) {
  uint32_t h = kHashBasis;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    uint32_t v;
    if (b < 0x80) {
      n = 0, v = b;
    } else if ((b >> 5) == 0x6) {
      n = 1, v = b & 0x1F;
    } else if ((b >> 4) == 0xE) {
      n = 2, v = b & 0x0F;
    } else if ((b >> 3) == 0x1E) {
      n = 3, v = b & 0x07;
    } else {
      h = HashStep(h, kReplacementCharacter);
      ++i;
      continue;
    }
    bool ok = i + n < s.size();
    for (std::size_t k = 1; ok && k <= n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else v = (v << 6) | (cb & 0x3F);
    }
    if (!ok) {
      // A broken sequence counts as one replacement character per byte.
      h = HashStep(h, kReplacementCharacter);
      ++i;
      continue;
    }
    h = HashStep(h, v);
    i += n + 1;
  }
  return h;
}

// ---- the platform ----

std::string FullUserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<std::size_t>(size));
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return {};
  std::string gecos = pw.pw_gecos ? pw.pw_gecos : "";
  const std::size_t comma = gecos.find(',');
  if (comma != std::string::npos) gecos.resize(comma);
  if (!gecos.empty()) return gecos;
  return pw.pw_name ? pw.pw_name : "";
}

std::string UbiquityContainerPath(const std::string&) { return {}; }

bool HasUbiquityIdentity() { return false; }

}  // namespace pk
