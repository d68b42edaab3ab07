// Filters and sort rules of FileSeacher (Boost.Regex: a target that
// includes this links Boost::regex).
#pragma once

#include <optional>
#include <string>

#include <boost/regex.hpp>

#include "service-common/service_object.h"
#include "support/details/FileDetails.h"

class IFilter {
 public:
  virtual ~IFilter() = default;
  // True when the text passes.
  virtual bool Match(const std::wstring& text) const = 0;
};

// The whole text against a regular expression (default syntax,
// case-sensitive), compiled on first use.
class RegexFilter : public IFilter {
 public:
  explicit RegexFilter(std::wstring expression) : expression_(std::move(expression)) {
    if (expression_.empty())
      throw ServiceObjectException(FileSearch::kPathFilterError, L"Path filter is empty", "RegexFilter", __FILE__,
                                   __LINE__);
  }

  bool Match(const std::wstring& text) const override { return boost::regex_match(text, Compiled()); }

 private:
  const boost::wregex& Compiled() const {
    if (!regex_) {
      try {
        regex_.emplace(expression_);
      } catch (const boost::regex_error&) {
        throw ServiceObjectException(FileSearch::kPathFilterError,
                                     FileSearch::FillPlaceholder(L"Path filter is incorrect: %1%", expression_),
                                     "RegexFilter", __FILE__, __LINE__);
      }
    }
    return *regex_;
  }

  std::wstring expression_;
  mutable std::optional<boost::wregex> regex_;
};

class ISortRule {
 public:
  virtual ~ISortRule() = default;
  // True when a sorts before b.
  virtual bool operator()(const FileDetailsPtr& a, const FileDetailsPtr& b) const = 0;
};

// Each comparison answers -1, 0 or 1.
struct SortByLevel {
  static int Compare(const FileDetails& a, const FileDetails& b) {
    return a.Level() < b.Level() ? -1 : (b.Level() < a.Level() ? 1 : 0);
  }
};

// By code value; a name that is a prefix of another sorts first.
struct SortByFileName {
  static int Compare(const FileDetails& a, const FileDetails& b) {
    const std::wstring x = a.FileName();
    const std::wstring y = b.FileName();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
};

// Orders by the first comparison, then the next at equality.
template <class... Rules>
class SortRule : public ISortRule {
 public:
  bool operator()(const FileDetailsPtr& a, const FileDetailsPtr& b) const override {
    int r = 0;
    ((r = r != 0 ? r : Rules::Compare(*a, *b)), ...);
    return r < 0;
  }
};
