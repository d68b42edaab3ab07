// The document model's failure type: a narrow message and an integer code.
#pragma once

#include <exception>
#include <string>

namespace Core {

class Exception : public std::exception {
 public:
  Exception(std::string message, int code) : message_(std::move(message)), code_(code) {}

  const std::string& GetMessage() const { return message_; }
  int GetCode() const { return code_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  int code_;
};

}  // namespace Core
