// Walks an element tree with one operation per element kind. The base walks
// into sequences, marked-content containers and text objects and does nothing
// for the leaves.
#pragma once

#include <memory>

namespace Core {

class PageElementSequence;
class CPhrase;
class TextObject;
class MPElement;
class DPElement;
class BMCElement;
class BDCElement;
class VectorImage;
class InlineImage;
class RasterImage;
class ShadingImage;

class PageElementVisitor {
 public:
  virtual void OnElement(std::shared_ptr<PageElementSequence> e);
  virtual void OnElement(std::shared_ptr<CPhrase> e);
  virtual void OnElement(std::shared_ptr<TextObject> e);
  virtual void OnElement(std::shared_ptr<MPElement> e);
  virtual void OnElement(std::shared_ptr<DPElement> e);
  virtual void OnElement(std::shared_ptr<BMCElement> e);
  virtual void OnElement(std::shared_ptr<BDCElement> e);
  virtual void OnElement(std::shared_ptr<VectorImage> e);
  virtual void OnElement(std::shared_ptr<InlineImage> e);
  virtual void OnElement(std::shared_ptr<RasterImage> e);
  virtual void OnElement(std::shared_ptr<ShadingImage> e);

 protected:
  ~PageElementVisitor() = default;
};

}  // namespace Core
