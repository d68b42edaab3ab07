#include "TimeText.h"

#include <time.h>

#include <locale>
#include <sstream>
#include <stdexcept>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_io.hpp>

#include "support-proxy/locale/Translate.h"

namespace Time {

namespace pt = boost::posix_time;

std::wstring Serialize(const pt::ptime& time, const std::wstring& format) {
  // The stream's locale owns the facet.
  auto* facet = new pt::wtime_facet(format.c_str());
  std::wostringstream out;
  out.imbue(std::locale(std::locale::classic(), facet));
  out << time;
  return out.str();
}

std::wstring DefaultFormat() { return localization::Translate(kFormatContext, kDefaultFormat); }

std::wstring TimeSerialize(const pt::ptime& time) { return Serialize(time, DefaultFormat()); }

pt::ptime _LocalAdjustor<pt::ptime>::utc_to_local(const pt::ptime& t) {
  const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
  if (t.is_special() || t < epoch) throw std::out_of_range("Cannot convert dates prior to Jan 1, 1970");
  const long long days = (t.date() - epoch.date()).days();
  const pt::time_duration tod = t.time_of_day();
  const long long seconds = days * 86400LL + tod.hours() * 3600LL + tod.minutes() * 60LL + tod.seconds();
  const time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&when, &local)) throw std::runtime_error("Could not convert calendar time to local time");
  return pt::ptime(boost::gregorian::date(static_cast<unsigned short>(local.tm_year + 1900),
                                          static_cast<unsigned short>(local.tm_mon + 1),
                                          static_cast<unsigned short>(local.tm_mday)),
                   pt::time_duration(local.tm_hour, local.tm_min, local.tm_sec));
}

pt::ptime LocalFromEpochSeconds(uint32_t seconds) {
  const pt::ptime utc = pt::ptime(boost::gregorian::date(1970, 1, 1)) + pt::seconds(static_cast<long>(seconds));
  try {
    return _LocalAdjustor<pt::ptime>::utc_to_local(utc);
  } catch (const std::exception&) {
    return pt::ptime(pt::not_a_date_time);
  }
}

}  // namespace Time
