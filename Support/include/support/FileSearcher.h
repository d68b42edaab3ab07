// The folder search of the plug-in host: the direct entries of one folder
// whose file names a filter accepts, without sub-folders or symbolic links.
// Header-only over Boost.Filesystem; a target that includes it links
// support-proxy, support-locale (its messages are translated),
// Boost::filesystem and Boost::regex.
#pragma once

#include <algorithm>
#include <ctime>
#include <string>

#include <boost/filesystem.hpp>

#include "support-proxy/locale/Translate.h"
#include "support/details/FileDetails.h"
#include "support/details/FileFilters.h"

// Walks the direct entries of a folder. Advancing never raises: when it
// fails the walk ends.
template <class Iterator>
class DirectoryIterator {
 public:
  // A failed open is reported through ec and leaves the iterator at its end, so the caller has to
  // check ec to tell it from an empty folder.
  DirectoryIterator(const boost::filesystem::path& folder, boost::system::error_code& ec) : it_(folder, ec) {}
  bool AtEnd() const { return it_ == Iterator(); }
  const typename Iterator::value_type& Entry() const { return *it_; }
  void Next() {
    boost::system::error_code ec;
    it_.increment(ec);
    // The end iterator makes AtEnd() true, so the caller's loop stops without handling an error.
    if (ec) it_ = Iterator();
  }

 private:
  Iterator it_;
};

class FileSeacher {
 public:
  // The pattern must match the whole name: `.*\.txt` accepts "a.txt" but not "a.txt.bak". An empty
  // pattern raises before the folder is looked at, a malformed one only when the first name
  // reaches the filter.
  static FileDetailsList Search(const boost::filesystem::path& folder, const std::wstring& pattern) {
    const RegexFilter filter(pattern);
    return SearchImpl(folder, filter);
  }

  // Sorts its own copy of the list. The rule must be a strict ordering, and entries it holds equal
  // may end in any order.
  static FileDetailsList SortImpl(FileDetailsList list, const ISortRule& rule) {
    std::sort(list.begin(), list.end(), [&rule](const FileDetailsPtr& a, const FileDetailsPtr& b) { return rule(a, b); });
    return list;
  }

 private:
  [[noreturn]] static void Raise(const std::wstring& message, uint32_t line) {
    throw ServiceObjectException(FileSearch::kPathError, message, "SearchImpl", __FILE__, line);
  }
  // The message is translated before the path goes in, since the text with "%1%" is the lookup
  // key.
  [[noreturn]] static void RaisePath(const wchar_t* message, const boost::filesystem::path& folder, uint32_t line) {
    Raise(FileSearch::FillPlaceholder(localization::Translate(message), conv::a2w(folder.string())), line);
  }
  [[noreturn]] static void RaiseError(const boost::system::error_code& ec, uint32_t line) {
    Raise(conv::a2w(ec.message()), line);
  }

  static FileDetailsList SearchImpl(const boost::filesystem::path& folder, const IFilter& filter) {
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    // A missing path also sets ec, so it is let through here to get its own message below.
    if (ec && st.type() != fs::file_not_found) RaiseError(ec, __LINE__);
    if (!fs::exists(st)) RaisePath(L"Path %1% is not found", folder, __LINE__);
    // The status follows links, so a folder given as a link to a directory is accepted.
    if (!fs::is_directory(st)) RaisePath(L"Path %1% is not a directory", folder, __LINE__);

    FileDetailsList found;
    DirectoryIterator<fs::directory_iterator> it(folder, ec);
    if (ec) RaiseError(ec, __LINE__);
    for (; !it.AtEnd(); it.Next()) {
      const fs::directory_entry& entry = it.Entry();
      boost::system::error_code entryEc;
      const fs::file_status link = entry.symlink_status(entryEc);
      // This must look at the entry itself, because the status read next follows links. An entry
      // that cannot be examined is skipped.
      if (entryEc || fs::is_symlink(link)) continue;
      const fs::file_status target = entry.status(entryEc);
      if (!entryEc && fs::is_directory(target)) continue;
      // Filtering comes before the time is read, so a file the filter rejects cannot fail the
      // search.
      if (!filter.Match(conv::a2w(entry.path().filename().string()))) continue;
      const std::time_t written = fs::last_write_time(entry.path(), entryEc);
      // Unlike an unreadable link status, this ends the whole search, for example when a matching
      // file is deleted during the walk.
      if (entryEc) RaiseError(entryEc, __LINE__);
      // Level 0 makes RelativePath() give just the file name.
      found.push_back(std::make_shared<FileDetails>(0, static_cast<uint32_t>(written), entry.path()));
    }
    return found;
  }
};
