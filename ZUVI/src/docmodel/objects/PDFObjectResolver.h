// What references resolve through. The object model only declares it; the
// file layer's PDFFile implements it, so that objects never depend on files.
#pragma once

namespace Core {

class PDFObject;
class PDFObjectReference;

class PDFObjectResolver {
 public:
  // The object the reference names (its generation is not compared); a
  // shared null object when there is none. May throw on a damaged file.
  virtual PDFObject* GetObjByRef(const PDFObjectReference& reference) = 0;

 protected:
  ~PDFObjectResolver() = default;
};

}  // namespace Core
