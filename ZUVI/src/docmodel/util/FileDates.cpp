#include "util/FileDates.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "support-proxy/conv.h"

bool _GetFileCreationDate(const std::string& path, tm& out) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return false;
  const time_t when =
      (sx.stx_mask & STATX_BTIME) ? time_t(sx.stx_btime.tv_sec) : time_t(sx.stx_mtime.tv_sec);
  tzset();
  tm local {};
  if (!localtime_r(&when, &local)) return false;
  out = local;
  return true;
}

bool _GetFileCreationDate(const std::wstring& path, tm& out) {
  return _GetFileCreationDate(conv::details::w2a_conv(path).str(), out);
}

bool _GetFileModificationDate(const std::string& path, tm& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw std::filesystem::filesystem_error("can't read the modification time", path,
                                            std::error_code(errno, std::generic_category()));
  const time_t when = st.st_mtime;
  tm utc {};
  gmtime_r(&when, &utc);
  out = utc;
  return true;
}
