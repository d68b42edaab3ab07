// Dates of annotations. A record holds its offset from UTC in whole hours, so
// where the local offset (or the offset read) has minutes, the date is kept
// in UTC with offset 0: the instant stays right.
#pragma once

#include <memory>
#include <string>

#include "util/PDFDate.h"

namespace Core {

// Sets the date to now.
void StampNow(PDFDate& date);
std::shared_ptr<PDFDate> NewDateNow();
// Parsed from a PDF date string; an offset with minutes (+05'30') moves the
// fields to UTC.
std::shared_ptr<PDFDate> ReadDate(const std::string& text);

}  // namespace Core
