/*
 * Turns strings, numbers, booleans and dates into the text of XML elements and back. A writer
 * first makes the text form and then passes it to one shared element builder; a reader takes the
 * element's whole text content and parses it. The date parser moves one position through the text
 * with small helpers that advance only on a match. Text that can't be parsed comes back as an
 * absent value, or as 0 for a number. The only lasting state is a C locale object made on first
 * use.
 */
#include "soap-client/ValueCoding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>

namespace soap {
namespace {

// Up to this size every whole number has an exact double, so printing without decimals loses
// nothing.
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53
constexpr int kTmYearBase = 1900;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int kLastMonth = 12;
constexpr int kLastDay = 31;
// Hour 24 is let through, and timegm or mktime carries it over: 2014-03-05T24:00:00Z becomes
// 2014-03-06T00:00:00Z. The same bound limits the hours of a zone offset.
constexpr int kLastHour = 24;
constexpr int kLastMinute = 59;
constexpr int kLastSecond = 60;  // a leap second

std::string QualifiedName(const char* name, const char* prefix) {
  if (!prefix || !*prefix) return name;
  return std::string(prefix) + ":" + name;
}

xmlNodePtr NewTextElement(xmlDocPtr doc, const std::string& text, const char* name, const char* prefix) {
  // The prefix is only part of the name here; no namespace node is attached. The caller owns the
  // new node until it is linked into a tree.
  xmlNodePtr node = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(QualifiedName(name, prefix).c_str()),
                                  nullptr);
  // Added as raw text: the writer escapes it, so "&amp;" stays five characters.
  if (node && !text.empty())
    xmlNodeAddContentLen(node, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
  return node;
}

locale_t CLocale() {
  // Made once, on the first call, and kept for the life of the process, so callers must not free
  // it.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at text[pos].
bool Digits(const std::string& text, size_t& pos, int count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (!IsDigit(text[pos + i])) return false;
    value = value * 10 + (text[pos + i] - '0');
  }
  // Moved only after all digits matched, so a failed read leaves pos in place, though value may
  // then hold a partial number.
  pos += count;
  return true;
}

// Consumes c if it comes next and otherwise leaves pos alone, so one call serves both as a demand
// and as a test for an optional part.
bool Expect(const std::string& text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::string LocalName(xmlNodePtr node) {
  if (!node || !node->name) return {};
  std::string name = reinterpret_cast<const char*>(node->name);
  // An element whose prefix was bound to nothing keeps its prefix in the name.
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string TextContent(xmlNodePtr node) {
  // Returns an allocated copy of the text of the node and its descendants, which has to go back
  // through xmlFree.
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return {};
  std::string text = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return text;
}

std::string NumberText(double value) {
  // NumberFromText doesn't read these words back; it gives 0 for them.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buffer[64];
  // Keeps large whole numbers free of exponents: 1e15 is written as 1000000000000000, where
  // to_chars would pick the shorter 1e+15.
  if (value == std::trunc(value) && std::fabs(value) <= kLargestExactInteger) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  // Gives the shortest text that reads back as the same double, whatever the locale. It adds no
  // terminating null, so the string is built from the end pointer.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// Marks out the number by hand and lets strtod_l convert only that part: "-.5e1x" is cut to
// "-.5e1" and gives -5.
double NumberFromText(const std::string& text) {
  // Only the decimal form: no hexadecimal, no "inf" or "nan" words.
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
    ++pos;
  const size_t start = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  size_t digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++digits;
  }
  // Digits on both sides of the point count, so "5." and ".5" pass while a lone sign or point
  // gives 0.
  if (digits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    size_t e = pos + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    // The exponent is taken only when a digit follows; otherwise pos stays before the "e", and
    // "1e" reads as 1.
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) ++e;
      pos = e;
    }
  }
  const std::string number = text.substr(start, pos - start);
  // Out of range gives the infinities and zero, as strtod does.
  return strtod_l(number.c_str(), nullptr, CLocale());
}

std::string DateText(Instant value) {
  // time_t counts whole seconds, so a fraction read by DateFromText is not written again.
  const std::time_t t = std::chrono::system_clock::to_time_t(value);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + kTmYearBase, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::optional<Instant> DateFromText(const std::string& text) {
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, day))
    return std::nullopt;
  // The day limit is the same for each month; a surplus day is carried over later, so 2014-02-30
  // becomes 2014-03-02.
  if (month < 1 || month > kLastMonth || day < 1 || day > kLastDay) return std::nullopt;
  bool has_zone = false;
  long offset_seconds = 0;
  if (Expect(text, pos, 'T')) {
    if (!Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute)) return std::nullopt;
    if (Expect(text, pos, ':')) {
      if (!Digits(text, pos, 2, second)) return std::nullopt;
      if (Expect(text, pos, '.')) {
        double scale = 0.1;
        size_t digits = 0;
        while (pos < text.size() && IsDigit(text[pos])) {
          // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
          fraction += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos, ++digits;
        }
        if (digits == 0) return std::nullopt;
      }
    }
    if (hour > kLastHour || minute > kLastMinute || second > kLastSecond) return std::nullopt;
    if (Expect(text, pos, 'Z')) {
      has_zone = true;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      const int sign = text[pos] == '-' ? -1 : 1;
      ++pos;
      int oh = 0, om = 0;
      if (!Digits(text, pos, 2, oh)) return std::nullopt;
      // Minutes may follow with a colon, without one, or not at all: "+02:00", "+0200" and "+02"
      // are equal.
      if (Expect(text, pos, ':')) {
        if (!Digits(text, pos, 2, om)) return std::nullopt;
      } else if (pos < text.size() && IsDigit(text[pos])) {
        if (!Digits(text, pos, 2, om)) return std::nullopt;
      }
      if (oh > kLastHour || om > kLastMinute) return std::nullopt;
      has_zone = true;
      // "-05:30" gives -(5 * 60 + 30) * 60 = -19800 seconds.
      offset_seconds = sign * (oh * kMinutesPerHour + om) * static_cast<long>(kSecondsPerMinute);
    }
  } else if (Expect(text, pos, 'Z')) {
    has_zone = true;
  }
  // The whole text must be used up; even a trailing space makes the date absent.
  if (pos != text.size()) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - kTmYearBase;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  std::time_t t;
  if (has_zone) {
    // timegm takes the fields as UTC, so the offset is subtracted: 12:00+02:00 is 10:00Z.
    t = timegm(&tm) - offset_seconds;
  } else {
    // Lets mktime work out whether daylight saving time applies on that date; 0 would claim
    // standard time and shift summer times.
    tm.tm_isdst = -1;
    t = mktime(&tm);
  }
  Instant instant = std::chrono::system_clock::from_time_t(t);
  // Added last because tm has no field for parts of a second.
  return instant + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(fraction));
}

xmlNodePtr WriteString(xmlDocPtr doc, const std::string& value, const char* name, const char* prefix) {
  return NewTextElement(doc, value, name, prefix);
}

xmlNodePtr WriteNumber(xmlDocPtr doc, double value, const char* name, const char* prefix) {
  return NewTextElement(doc, NumberText(value), name, prefix);
}

xmlNodePtr WriteBoolean(xmlDocPtr doc, bool value, const char* name, const char* prefix) {
  return NewTextElement(doc, value ? "true" : "false", name, prefix);
}

xmlNodePtr WriteDate(xmlDocPtr doc, Instant value, const char* name, const char* prefix) {
  return NewTextElement(doc, DateText(value), name, prefix);
}

std::optional<std::string> ReadString(xmlNodePtr element) {
  std::string text = TextContent(element);
  if (text.empty()) return std::nullopt;
  return text;
}

double ReadNumber(xmlNodePtr element) { return NumberFromText(TextContent(element)); }

std::optional<bool> ReadBoolean(xmlNodePtr element) {
  const std::string text = TextContent(element);
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<Instant> ReadDate(xmlNodePtr element) { return DateFromText(TextContent(element)); }

}  // namespace soap
