// A SOAP binding: posts one request element in a SOAP envelope to a service
// endpoint and reads the answer's body into typed records, fault records or
// an error. It never throws: every failure comes back in the response's
// error.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "soap-client/DataType.h"

namespace soap {

struct WireForm {
  const char* content_type;    // sent
  const char* answer_mime;     // what the answer's MIME type must contain
  const char* envelope_uri;    // bound to the prefix "soap"
};

inline constexpr WireForm kSoap11 = {"text/xml; charset=utf-8", "text/xml",
                                     "http://schemas.xmlsoap.org/soap/envelope/"};
inline constexpr WireForm kSoap12 = {"application/soap+xml; charset=utf-8", "application/soap+xml",
                                     "http://www.w3.org/2003/05/soap-envelope"};

// What tells one binding class from another: its name (which names its
// error domains), its wire form and its service's types.
struct BindingDescription {
  const char* class_name;
  const WireForm* wire;
  ServiceTypes* service;
};

inline constexpr const char* kAuthenticationDomain = "Connection Authentication";
inline constexpr const char* kAuthenticationError = "Authentication Error";
inline constexpr const char* kParseError = "Errors while parsing returned XML";
inline constexpr const char* kUnexpectedMime = "Unexpected response MIME type to SOAP call:";
inline constexpr int kHttpMimeCode = 1;
inline constexpr int kXmlParseCode = 1;
inline constexpr int kAuthenticationCode = 0;

struct Error {
  std::string domain;
  long code = 0;
  std::string description;
};

struct Fault {
  std::optional<std::string> code;
  std::optional<std::string> reason;
  std::optional<std::string> actor;
  std::optional<std::string> detail;
};

// One child of the answer's Body: a response record or a fault record.
struct BodyPart {
  std::shared_ptr<DataType> value;
  std::shared_ptr<Fault> fault;
  template <class T>
  const T* As() const {
    return dynamic_cast<const T*>(value.get());
  }
};

struct Response {
  std::vector<std::shared_ptr<DataType>> headers;  // answers' Header elements are not read
  std::optional<std::vector<BodyPart>> bodyParts;
  std::optional<Error> error;
};

struct Cookie {
  std::string name;
  std::string value;
};

class Binding;

struct OperationSpec {
  const char* request_element;
  const TypeSpec* response_type;
  std::string ResponseElement() const { return std::string(request_element) + "Response"; }
};

class Operation;

class ResponseDelegate {
 public:
  virtual void OperationCompleted(Operation& operation, const Response& response) = 0;

 protected:
  ~ResponseDelegate() = default;
};

// One call: built by a binding, run once.
class Operation {
 public:
  Operation(std::shared_ptr<Binding> binding, const OperationSpec& spec, std::shared_ptr<DataType> parameters,
            ResponseDelegate* delegate);
  const Response& response() const { return response_; }
  Binding& binding() { return *binding_; }
  const OperationSpec& spec() const { return spec_; }

  // Builds and sends the request, then reads the answer; reports the
  // completion to the delegate here when `report` is set.
  void Run(bool report);
  void Report();

 private:
  void Finish(const std::string& body);
  void Fail(Error error);

  std::shared_ptr<Binding> binding_;
  const OperationSpec& spec_;
  std::shared_ptr<DataType> parameters_;
  ResponseDelegate* delegate_;
  Response response_;
  bool reported_ = false;
};

class Binding : public std::enable_shared_from_this<Binding>, private ResponseDelegate {
 public:
  Binding(const BindingDescription& description, std::string address);
  virtual ~Binding();

  const BindingDescription& description() const { return description_; }
  std::string HttpDomain() const { return std::string(description_.class_name) + "ResponseHTTP"; }
  std::string XmlDomain() const { return std::string(description_.class_name) + "ResponseXML"; }

  std::string address() const;
  void setAddress(std::string address);
  double defaultTimeout() const;
  void setDefaultTimeout(double seconds);
  bool logXMLInOut() const { return logXMLInOut_; }
  void setLogXMLInOut(bool on) { logXMLInOut_ = on; }
  const std::optional<std::vector<Cookie>>& cookies() const { return cookies_; }
  void setCookies(std::optional<std::vector<Cookie>> cookies) { cookies_ = std::move(cookies); }
  // Starts the list on the first cookie; a cookie whose text could break
  // the header line is not taken.
  void addCookie(const Cookie& cookie);
  const std::optional<std::string>& authUsername() const { return authUsername_; }
  void setAuthUsername(std::optional<std::string> name) { authUsername_ = std::move(name); }
  const std::optional<std::string>& authPassword() const { return authPassword_; }
  void setAuthPassword(std::optional<std::string> password) { authPassword_ = std::move(password); }
  bool synchronousOperationComplete() const { return synchronousOperationComplete_; }

  // Blocks the calling thread until the answer has been read.
  Response Call(const OperationSpec& spec, std::shared_ptr<DataType> parameters);
  // Runs on a worker thread and reports to the delegate on the main thread
  // (through the main queue); the delegate must outlive the call.
  void CallAsync(const OperationSpec& spec, std::shared_ptr<DataType> parameters, ResponseDelegate* delegate);

  // The envelope around the body elements (element name to value), as text.
  std::string Envelope(const std::map<std::string, std::shared_ptr<DataType>>& headers,
                       const std::map<std::string, std::shared_ptr<DataType>>& body) const;

 private:
  friend class Operation;
  void OperationCompleted(Operation& operation, const Response& response) override;
  std::shared_ptr<Binding> Holder();
  void Log(const std::string& text) const;

  const BindingDescription& description_;
  mutable std::mutex mutex_;
  std::string address_;
  double defaultTimeout_ = 10.0;
  std::optional<std::vector<Cookie>> cookies_;
  bool logXMLInOut_ = false;
  std::atomic<bool> synchronousOperationComplete_{false};
  std::optional<std::string> authUsername_;
  std::optional<std::string> authPassword_;
};

// Log texts with the values of secrets (passwords, session ids, cookies)
// shown as "***".
std::string MaskSecrets(const std::string& xml);

// The process-wide state of the XML library, set up once and never torn down.
void InitXml();

}  // namespace soap
