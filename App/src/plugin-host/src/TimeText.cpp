/*
 * Writes times as text through a Boost wide-character facet and turns seconds since 1970 into
 * local time.
 */
#include "TimeText.h"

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
  // Built on the classic locale, so the process-wide locale does not change the output.
  out.imbue(std::locale(std::locale::classic(), facet));
  out << time;
  return out.str();
}

std::wstring DefaultFormat() { return localization::Translate(kFormatContext, kDefaultFormat); }

std::wstring TimeSerialize(const pt::ptime& time) { return Serialize(time, DefaultFormat()); }

pt::ptime LocalFromEpochSeconds(uint32_t seconds) {
  const pt::ptime utc = pt::ptime(boost::gregorian::date(1970, 1, 1)) + pt::seconds(static_cast<long>(seconds));
  try {
    return _LocalAdjustor<pt::ptime>::utc_to_local(utc);
  } catch (const std::exception&) {
    // Serialize writes this value as "not-a-date-time", so a failed conversion shows up in the
    // text.
    return pt::ptime(pt::not_a_date_time);
  }
}

}  // namespace Time
