#include "annotations/AnnotationDates.h"

#include <ctime>

namespace Core {

namespace {

constexpr long kSecondsPerHour = 3600;
constexpr long kSecondsPerMinute = 60;
// "D:YYYYMMDDHHmmSS" then the offset sign, its hours, an apostrophe and its
// minutes.
constexpr size_t kOffsetSignAt = 16;
constexpr size_t kOffsetMinutesAt = 20;

void SetUtc(PDFDate& date, time_t at) {
  struct tm utc {};
  gmtime_r(&at, &utc);
  date.year = utc.tm_year + 1900;
  date.month = utc.tm_mon + 1;
  date.day = utc.tm_mday;
  date.hour = utc.tm_hour;
  date.minute = utc.tm_min;
  date.second = utc.tm_sec;
  date.offset = 0;
}

}  // namespace

void StampNow(PDFDate& date) {
  tzset();
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  if (local.tm_gmtoff % kSecondsPerHour != 0) SetUtc(date, now);
  else date.Update();
}

std::shared_ptr<PDFDate> NewDateNow() {
  auto date = std::make_shared<PDFDate>();
  StampNow(*date);
  return date;
}

std::shared_ptr<PDFDate> ReadDate(const std::string& text) {
  auto date = std::make_shared<PDFDate>(text);
  if (text.size() <= kOffsetMinutesAt || (text[kOffsetSignAt] != '+' && text[kOffsetSignAt] != '-')) return date;
  int minutes = 0;
  safe_atoi(text, kOffsetMinutesAt, 2, minutes);
  if (minutes <= 0 || minutes >= 60) return date;
  struct tm fields {};
  fields.tm_year = date->year - 1900;
  fields.tm_mon = date->month - 1;
  fields.tm_mday = date->day;
  fields.tm_hour = date->hour;
  fields.tm_min = date->minute;
  fields.tm_sec = date->second;
  const long sign = text[kOffsetSignAt] == '-' ? -1 : 1;
  const long hours = date->offset < 0 ? -date->offset : date->offset;
  const long offsetSeconds = sign * (hours * kSecondsPerHour + minutes * kSecondsPerMinute);
  SetUtc(*date, time_t((long long)timegm(&fields) - offsetSeconds));
  return date;
}

}  // namespace Core
