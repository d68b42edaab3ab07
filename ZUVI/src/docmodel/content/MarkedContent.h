// Marked content: marked points (MP, DP) as leaves and marked-content
// sequences (BMC, BDC ... EMC) as containers of the elements they tag.
#pragma once

#include <memory>
#include <string>

#include "content/PageElement.h"
#include "resources/KeptObject.h"
#include "resources/Resource.h"

namespace Core {

class PDFObjectDict;

// An entry of a content's /Properties resources that nothing here interprets,
// kept so that it is written back under the name the content uses.
class KeptProperties : public Resource {
 public:
  KeptProperties() : Resource(kProperties, 0) {}
  // The entry as it stands in the resources (a reference or a dictionary).
  static std::shared_ptr<KeptProperties> Make(const PDFObject& entry, Repository& repository);

 protected:
  void DoLoad(const PDFObject* object, Repository&, std::shared_ptr<PageRepository>) override {
    kept_.Keep(*this, object);
  }
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override { return kept_.Save(*this, repository); }
  void DoUnload() override { kept_.Drop(); }

 private:
  KeptObject kept_;
};

class MPElement : public PageElement {
 public:
  explicit MPElement(std::string tag) : m_MCTag(std::move(tag)) {}
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle Bound() const override { return Math::Rectangle(); }
  int GetType() const override { return kElementMarkedPoint; }

  std::string m_MCTag;
};

// Properties given by name keep the /Properties entry they name (a pass-through
// resource from the content's resources), so that a rewritten page whose
// resources are rebuilt from what is written still has it.
class DPElement : public PageElement {
 public:
  DPElement(std::string tag, std::string propertiesName, std::shared_ptr<Resource> properties = nullptr);
  DPElement(std::string tag, const PDFObjectDict& properties);
  ~DPElement() override;
  DPElement(const DPElement&) = delete;
  DPElement& operator=(const DPElement&) = delete;

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle Bound() const override { return Math::Rectangle(); }
  int GetType() const override { return kElementMarkedPointProperties; }

  std::string m_MCTag;
  PDFObjectDict* m_Properties = nullptr;
  std::string m_PropertiesName;
  std::shared_ptr<Resource> m_PropertiesResource;
};

class BMCElement : public PageElementSequence {
 public:
  explicit BMCElement(std::string tag) : m_MCTag(std::move(tag)) {}
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  int GetType() const override { return kElementBMC; }

  std::string m_MCTag;
};

class BDCElement : public PageElementSequence {
 public:
  BDCElement(std::string tag, const PDFObjectDict& properties);
  BDCElement(std::string tag, std::string propertiesName, std::shared_ptr<Resource> properties = nullptr);
  // Optional content: the resource (group or membership) that governs the
  // children's visibility, written as /OC and its Properties name.
  explicit BDCElement(std::shared_ptr<Resource> ocMembership);
  ~BDCElement() override;
  BDCElement(const BDCElement&) = delete;
  BDCElement& operator=(const BDCElement&) = delete;

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  int GetType() const override { return kElementBDC; }

  std::string m_MCTag;
  PDFObjectDict* m_Properties = nullptr;
  std::string m_PropertiesName;
  std::shared_ptr<Resource> m_PropertiesResource;
  std::shared_ptr<Resource> m_OCMembership;
};

}  // namespace Core
