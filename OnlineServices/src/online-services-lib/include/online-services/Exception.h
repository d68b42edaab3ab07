// Failures of the online-services code. Each carries a wide text for the
// user; the service objects turn them into their own errors at the boundary.
#pragma once

#include <exception>
#include <string>

namespace online_services {

class Exception : virtual public std::exception {
 public:
  // A null or empty `what` or `file` leaves that field empty.
  Exception(const char* what, const char* file, int line);
  ~Exception() override = default;

  const char* what() const noexcept override { return what_.c_str(); }
  virtual int Line() const { return line_; }
  virtual std::string File() const { return file_; }

 private:
  int line_;
  std::string file_;
  std::string what_;
};

class ConnectionException : public Exception {
 public:
  enum ErrorType : int { Transport = 0, Response = 2 };

  ConnectionException(ErrorType type, int error, std::wstring message, const char* file, int line);

  virtual ErrorType GetErrorType() const { return errorType_; }
  virtual int GetError() const { return error_; }
  virtual std::wstring GetErrorMessage() const { return errorMessage_; }

 private:
  int error_;
  ErrorType errorType_;
  std::wstring errorMessage_;
};

class ApiException : public Exception {
 public:
  enum ErrorType : int { System = 0, Request = 2 };

  ApiException(ErrorType type, int error, std::wstring message, const char* file, int line);

  virtual ErrorType GetErrorType() const { return errorType_; }
  virtual int GetError() const { return error_; }
  virtual std::wstring GetErrorMessage() const { return errorMessage_; }

 private:
  int error_;
  ErrorType errorType_;
  std::wstring errorMessage_;
};

class ServiceResponseException : public Exception {
 public:
  ServiceResponseException(int error, std::wstring message, const char* file, int line);

  virtual int GetError() const { return error_; }
  virtual std::wstring GetErrorMessage() const { return errorMessage_; }

 private:
  int error_;
  std::wstring errorMessage_;
};

}  // namespace online_services
