// PDF date strings (ISO 32000-1, 7.9.4) and their display forms. The offset
// from UTC is kept in whole hours.
#pragma once

#include <string>

namespace Core {

class PDFDate {
 public:
  // The current local time.
  PDFDate();
  explicit PDFDate(const std::string& text);

  void Update();
  // Fields that are missing or malformed keep their values; the offset is
  // read afresh.
  void Set(const std::string& text);

  std::string ToPDString() const;
  // Converted to the machine's local time zone, without seconds.
  std::string FormatDate() const;
  // The stored fields as they are, with the offset when it is not 0.
  std::string FormatDateGMT() const;

  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int offset = 0;  // hours east of UTC

 private:
  struct FromText {};
  PDFDate(FromText) {}
};

// The substring (position, length) as a decimal integer; out is unchanged when
// the substring does not exist or does not begin with a number.
void safe_atoi(const std::string& text, size_t position, size_t length, int& out);

}  // namespace Core

namespace Tools {
// Upper-case Roman numeral; empty for numbers below 1.
std::string ConvertArabicNumberToRoman(int number);
}  // namespace Tools
