#include "annotations/AnnotationDates.h"

#include <cstdlib>
#include <cstring>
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

// The stamp of the last second asked for, in the time zone then set, kept by
// each thread: loading a page stamps every link annotation on it, and each
// stamp otherwise reads the time zone through the C library's functions,
// which all take one process-wide lock.
constexpr size_t kZoneBytes = 64;
struct LastStamp {
  time_t at = -1;
  bool zoneSet = false;
  char zone[kZoneBytes] = {};
  PDFDate date;

  bool Holds(time_t now, const char* current) const {
    if (now != at || zoneSet != (current != nullptr)) return false;
    return !current || std::strncmp(zone, current, kZoneBytes) == 0;
  }
  // A zone too long to keep is never matched again.
  void Keep(time_t now, const char* current, const PDFDate& stamped) {
    at = current && std::strlen(current) >= kZoneBytes ? -1 : now;
    zoneSet = current != nullptr;
    if (current) std::strncpy(zone, current, kZoneBytes - 1);
    date = stamped;
  }
};

const PDFDate& CurrentStamp() {
  thread_local LastStamp last;
  const time_t now = time(nullptr);
  const char* zone = std::getenv("TZ");
  if (last.Holds(now, zone)) return last.date;
  tzset();
  struct tm local {};
  localtime_r(&now, &local);
  PDFDate stamped = last.date;
  if (local.tm_gmtoff % kSecondsPerHour != 0) SetUtc(stamped, now);
  else stamped.Update();
  last.Keep(now, zone, stamped);
  return last.date;
}

}  // namespace

void StampNow(PDFDate& date) { date = CurrentStamp(); }

std::shared_ptr<PDFDate> NewDateNow() { return std::make_shared<PDFDate>(CurrentStamp()); }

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
