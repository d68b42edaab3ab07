// The small foundation of the kit: its exception and errors, formatting,
// scanning, hashing and a few facts about the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"

namespace pk {

// The kit's exception: a name that says what kind of failure it is and a
// reason for people.
class PK_API Exception : public std::runtime_error {
 public:
  Exception(std::string name, std::string reason);
  const std::string& Name() const { return name_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

// Names of the exceptions the kit raises.
inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRangeException = "NSRangeException";
inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";

// An error: a domain, a code in it and a description.
class PK_API Error : public ui::Object {
 public:
  static const ui::Class* ErrorClass();
  static ui::Ref<Error> Create(std::string domain, long code, std::string description);
  const std::string& Domain() const { return domain_; }
  long Code() const { return code_; }
  const std::string& Description() const { return description_; }

 private:
  Error(std::string domain, long code, std::string description);
  std::string domain_;
  long code_;
  std::string description_;
};

// Error domains: the operating system's errno values, and the kit's own.
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";

// One argument of Format.
using FormatArgument = std::variant<const ui::Object*, std::string, long long, unsigned long long, double>;

// printf-style formatting of %@ (an object's description: values,
// dictionaries, errors; "(null)" for null), %d %i %u %x %X (with flags, width
// and precision), %f %g %e, %s, %c and %%. A conversion that names an
// argument beyond the last one given is written as nothing: the arguments
// are never read past their end. A conversion whose argument is of another
// kind converts the argument (a number for %d, its text for %s and %@).
PK_API std::string Format(std::string_view format, std::initializer_list<FormatArgument> arguments);

// Scans numbers from a text, skipping white space (spaces, tabs, new lines)
// before each. Integers that do not fit take the nearest limit and still
// count as scanned.
class PK_API Scanner {
 public:
  explicit Scanner(std::string text) : text_(std::move(text)) {}
  // False (and value untouched, position unmoved) when no integer follows.
  bool ScanInt(int* value);
  // Only white space is left.
  bool IsAtEnd() const;
  std::size_t Location() const { return pos_; }

 private:
  void SkipWhiteSpace(std::size_t& pos) const;
  std::string text_;
  std::size_t pos_ = 0;
};

// The 32-bit hash of a text. A wide text and its UTF-8 form hash alike
// (the hash runs over the characters), so paths may be hashed in either form.
PK_API uint32_t StringHash(std::wstring_view text);
PK_API uint32_t StringHash(std::string_view utf8);

// The user's full name from the password database, else the login name;
// empty when neither is known.
PK_API std::string FullUserName();

// The versions of the kit and its foundation that Part code compares with.
inline constexpr double kAppKitVersionNumber = 1266.0;
inline constexpr double kFoundationVersionNumber = 833.1;

// The platform has no cloud document store: there is no container for any
// identifier and no signed-in identity.
PK_API std::string UbiquityContainerPath(const std::string& identifier);
PK_API bool HasUbiquityIdentity();

// Where the kit's own log lines go (standard error unless replaced). The
// sink may be called from any thread.
using LogSink = std::function<void(const std::string& line)>;
PK_API void SetLogSink(LogSink sink);
PK_API void Log(const std::string& line);

}  // namespace pk
