// Local calendar time of a UTC time, for the texts and lists that show
// dates recorded in UTC.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Time {

template <class T>
struct _LocalAdjustor;

template <>
struct _LocalAdjustor<boost::posix_time::ptime> {
  // The local calendar time of a UTC time, in whole seconds. Raises
  // std::out_of_range before 1970 and std::runtime_error when the platform
  // cannot convert.
  static boost::posix_time::ptime utc_to_local(const boost::posix_time::ptime& t);
};

}  // namespace Time
