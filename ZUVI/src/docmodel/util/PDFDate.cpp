/*
 * Parses PDF date strings into integer fields, prints those fields in three forms, and writes
 * Roman numerals. Set cuts the text at fixed positions and hands each piece to safe_atoi, which
 * writes its result only on success, so a field that cannot be read keeps what it held. The clock
 * fields stay in the date's own zone, with the offset beside them; FormatDate alone converts them.
 */
#include "util/PDFDate.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace Core {

namespace {

// Local time minus UTC at the given moment, in whole hours toward zero.
int LocalOffsetHours(time_t at, struct tm* localOut) {
  // localtime_r is not required to read TZ itself, so the zone is loaded first.
  tzset();
  struct tm local {}, utc {};
  localtime_r(&at, &local);
  gmtime_r(&at, &utc);
  if (localOut) *localOut = local;
  // timegm reads both as if they were UTC, so the difference is the offset: 14:00 less 12:00 gives
  // 7200 seconds, which is 2.
  const long long diff = (long long)timegm(&local) - (long long)timegm(&utc);
  return int(diff / 3600);
}

template <class... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  // snprintf returns the length it wanted, so a result that was cut is held to the 127 characters
  // in the buffer.
  return std::string(buf, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buf - 1));
}

}  // namespace

void safe_atoi(const std::string& text, size_t position, size_t length, int& out) {
  if (position > text.size()) return;
  const std::string part = text.substr(position, length);
  size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  long long value = 0;
  size_t digits = 0;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (part[i] - '0');
    // Checked at each digit, so value cannot overflow however long the text; 2147483648 passes
    // here because it is valid after a minus.
    if (value > 2147483648LL) return;  // not an int
  }
  if (digits == 0) return;
  if (negative) value = -value;
  if (value > 2147483647LL) return;
  out = int(value);
}

PDFDate::PDFDate() { Update(); }

// Delegates to the constructor that leaves the fields at 0, so gaps in the text are not filled
// from the clock.
PDFDate::PDFDate(const std::string& text) : PDFDate(FromText{}) { Set(text); }

void PDFDate::Update() {
  struct tm local {};
  offset = LocalOffsetHours(time(nullptr), &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
}

void PDFDate::Set(const std::string& text) {
  if (text.empty()) return;
  safe_atoi(text, 2, 4, year);
  safe_atoi(text, 6, 2, month);
  safe_atoi(text, 8, 2, day);
  safe_atoi(text, 10, 2, hour);
  safe_atoi(text, 12, 2, minute);
  safe_atoi(text, 14, 2, second);
  // Cleared first, because safe_atoi leaves it alone when the zone is Z or absent.
  offset = 0;
  safe_atoi(text, 16, 3, offset);
}

std::string PDFDate::ToPDString() const {
  std::string s = Format("D:%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
  return s + (offset == 0 ? std::string("Z") : Format("%+03d'00'", offset));
}

std::string PDFDate::FormatDate() const {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Subtracting the offset reaches UTC: 00:30 at +03 becomes 21:30 of the day before.
  const long long utc = (long long)timegm(&t) - (long long)offset * 3600;
  const time_t local = time_t(utc + (long long)LocalOffsetHours(time(nullptr), nullptr) * 3600);
  struct tm l {};
  gmtime_r(&local, &l);
  return Format("%4d.%02d.%02d %02d:%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour,
                l.tm_min);
}

std::string PDFDate::FormatDateGMT() const {
  std::string s =
      Format("%4d.%02d.%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  if (offset != 0) s += Format(" %c%02d", offset < 0 ? '-' : '+', offset < 0 ? -offset : offset);
  return s;
}

}  // namespace Core

namespace Tools {

std::string ConvertArabicNumberToRoman(int number) {
  // Largest first, with the subtractive pairs in their places, so repeated subtraction is enough:
  // 1994 gives M, CM, XC, IV.
  static const std::pair<const char*, int> RomanDigits[13] = {
      {"M", 1000}, {"CM", 900}, {"D", 500}, {"CD", 400}, {"C", 100}, {"XC", 90}, {"L", 50},
      {"XL", 40},  {"X", 10},   {"IX", 9},  {"V", 5},    {"IV", 4},  {"I", 1}};
  std::string text;
  for (const auto& [symbol, value] : RomanDigits) {
    while (number >= value) {
      text += symbol;
      number -= value;
    }
    if (number <= 0) break;
  }
  return text;
}

}  // namespace Tools
