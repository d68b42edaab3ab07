/*
 * Writes marked content back as PDF operators: each Save emits the tag, then any properties
 * operand, then the operator. Containers put their children, saved through
 * PageElementSequence::Save, between that operator and EMC, so nested elements come out nested. A
 * properties resource is inserted in the destination page resources as it is written, and the name
 * this returns goes into the stream.
 */
#include "content/MarkedContent.h"

#include "io/OutputBuffer.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"

namespace Core {

namespace {

// The properties operand: the inline dictionary, else the name (the one the
// stream's resources give the kept entry, when there is one).
void SaveProperties(OutputBuffer& out, const PDFObjectDict* dict, const std::string& name,
                    const std::shared_ptr<Resource>& resource, const std::shared_ptr<PageRepository>& resources) {
  if (dict) {
    dict->Save(&out, true, nullptr);
    return;
  }
  // The returned name replaces the one read: content that said /P0 is written with /P1 if that is
  // what InsertResource gives.
  if (resource && resources) {
    PDFObjectName::SaveName(&out, resources->InsertResource(resource));
    return;
  }
  // A lone slash is PDF's empty name, so DP or BDC still gets its second operand.
  if (name.empty()) out.Save('/');
  else PDFObjectName::SaveName(&out, name);
}

// The caller owns the clone and must delete it.
PDFObjectDict* CopyOf(const PDFObjectDict& dict) { return static_cast<PDFObjectDict*>(dict.Clone()); }

}  // namespace

std::shared_ptr<KeptProperties> KeptProperties::Make(const PDFObject& entry, Repository& repository) {
  auto kept = std::make_shared<KeptProperties>();
  kept->Load(&entry, repository, nullptr);
  return kept;
}

void MPElement::Save(OutputBuffer& out, std::shared_ptr<PageRepository>, ParamsStack&, PDFFile&) {
  PDFObjectName::SaveName(&out, m_MCTag);
  out.Save(" MP\n");
}

DPElement::DPElement(std::string tag, std::string propertiesName, std::shared_ptr<Resource> properties)
    : m_MCTag(std::move(tag)), m_PropertiesName(std::move(propertiesName)), m_PropertiesResource(std::move(properties)) {}

DPElement::DPElement(std::string tag, const PDFObjectDict& properties)
    : m_MCTag(std::move(tag)), m_Properties(CopyOf(properties)) {}

// The element owns its clone, or null when built from a name; copying is deleted in the class, so
// no second element frees it.
DPElement::~DPElement() { delete m_Properties; }

void DPElement::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack&, PDFFile&) {
  PDFObjectName::SaveName(&out, m_MCTag);
  out.Save(' ');
  SaveProperties(out, m_Properties, m_PropertiesName, m_PropertiesResource, resources);
  out.Save(" DP\n");
}

void BMCElement::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) {
  // Returning before any output keeps BMC and EMC paired. A container holding only an empty
  // container still writes its own pair.
  if (m_Elements.empty()) return;
  PDFObjectName::SaveName(&out, m_MCTag);
  out.Save(" BMC\n");
  PageElementSequence::Save(out, resources, stack, file);
  out.Save("EMC\n");
}

BDCElement::BDCElement(std::string tag, const PDFObjectDict& properties)
    : m_MCTag(std::move(tag)), m_Properties(CopyOf(properties)) {}

BDCElement::BDCElement(std::string tag, std::string propertiesName, std::shared_ptr<Resource> properties)
    : m_MCTag(std::move(tag)), m_PropertiesName(std::move(propertiesName)), m_PropertiesResource(std::move(properties)) {}

// The tag stays empty here, since Save writes /OC itself.
BDCElement::BDCElement(std::shared_ptr<Resource> ocMembership) : m_OCMembership(std::move(ocMembership)) {}

BDCElement::~BDCElement() {
  delete m_Properties;
  m_OCMembership.reset();
}

void BDCElement::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) {
  if (m_Elements.empty()) return;
  // Both are needed, as the operand is the name InsertResource returns, giving for example "/OC
  // /MC0 BDC".
  if (m_OCMembership && resources) {
    out.Save("/OC ");
    PDFObjectName::SaveName(&out, resources->InsertResource(m_OCMembership));
  } else {
    PDFObjectName::SaveName(&out, m_MCTag);
    out.Save(' ');
    SaveProperties(out, m_Properties, m_PropertiesName, m_PropertiesResource, resources);
  }
  out.Save(" BDC\n");
  PageElementSequence::Save(out, resources, stack, file);
  out.Save("EMC\n");
}

}  // namespace Core
