/*
 * Constructors of the exception family: each derived class gives the base a fixed what() text and
 * keeps the error code and wide message itself.
 */
#include "online-services/Exception.h"

#include <utility>

namespace online_services {

namespace {
// Constructing a std::string from a null pointer is undefined behaviour, so null is tested first.
std::string TextOrEmpty(const char* text) { return text && *text ? std::string(text) : std::string(); }
}  // namespace

// Both texts are copied, so the caller's buffers need not outlive the throw.
Exception::Exception(const char* what, const char* file, int line)
    : line_(line), file_(TextOrEmpty(file)), what_(TextOrEmpty(what)) {}

ConnectionException::ConnectionException(ErrorType type, int error, std::wstring message, const char* file, int line)
    : Exception("Connection exception", file, line), error_(error), errorType_(type),
      errorMessage_(std::move(message)) {}

ApiException::ApiException(ErrorType type, int error, std::wstring message, const char* file, int line)
    : Exception("Api exception", file, line), error_(error), errorType_(type), errorMessage_(std::move(message)) {}

ServiceResponseException::ServiceResponseException(int error, std::wstring message, const char* file, int line)
    : Exception("Service response exception", file, line), error_(error), errorMessage_(std::move(message)) {}

}  // namespace online_services
