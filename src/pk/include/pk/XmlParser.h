// An event parser for XML files: its delegate learns of each start tag with
// its attributes. Entities outside the document are never read, and nesting
// and entity expansion are bounded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pk/Api.h"

namespace pk {

class PK_API XmlParserDelegate {
 public:
  virtual ~XmlParserDelegate() = default;
  // name is the qualified name; attributes in document order.
  virtual void DidStartElement(const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& attributes) = 0;
};

class PK_API XmlParser {
 public:
  explicit XmlParser(XmlParserDelegate* delegate) : delegate_(delegate) {}
  // False, with the reason in Error(), when the text is not well-formed XML
  // or goes beyond the limits; start tags before the fault have been handed
  // out.
  bool ParseFile(const std::string& path);
  bool ParseData(const std::string& data);
  const std::string& Error() const { return error_; }

 private:
  friend struct XmlParserAccess;
  XmlParserDelegate* delegate_;
  std::string error_;
};

}  // namespace pk
