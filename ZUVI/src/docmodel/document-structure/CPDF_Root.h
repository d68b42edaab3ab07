// The document catalog (ISO 32000-1, 7.7.2): every entry read into a member at
// open time and a new catalog dictionary built at each save.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "document-structure/NameTree.h"
#include "document-structure/PDFAction.h"
#include "objects/PDFObject.h"

namespace Core {

class PDFFile;

class CPDF_Root {
 public:
  // Throws Core::Exception code 36 for a wrong Type or a Pages that is no
  // reference. Malformed optional entries (PageLabels, Metadata,
  // NeedsRendering) are read as absent, with a log line.
  CPDF_Root(PDFFile& file, const PDFObjectDict& catalog, const PDFObjectReference* rootReference);

  PDFObjectDict* Save_As_Dictionary(const PDFObjectReference& pages);
  // A new catalog object on every call; its reference.
  std::shared_ptr<PDFObjectReference> Save(const PDFObjectReference& pages);
  void Save_Dictionary(std::shared_ptr<PDFObject>& member, const char* key, PDFObjectDict& dictionary);
  void Save_Array(std::shared_ptr<PDFObject>& member, const char* key, PDFObjectDict& dictionary);
  PDFFile& GetPdfFile() const { return file_; }

  std::unique_ptr<CPDF_Names> m_Names;
  std::unique_ptr<CPDF_Named_Destinations> m_NamedDests;
  std::string m_Type;
  std::string m_Version;
  std::unique_ptr<PDFObjectReference> m_Pages;
  std::shared_ptr<PDFObjectReference> m_PageLabelsRef;
  std::shared_ptr<PDFObjectDict> m_PageLabelsDict;
  std::shared_ptr<PDFObject> m_NamesValue;
  std::shared_ptr<PDFObject> m_Dests;
  std::shared_ptr<PDFObject> m_ViewerPreferences;
  std::string m_PageLayout;
  std::string m_PageMode;
  std::shared_ptr<PDFObject> m_Outlines;
  std::shared_ptr<PDFObject> m_Threads;
  std::unique_ptr<PDFObjectReference> m_OpenActionRef;
  std::unique_ptr<PDFObjectArray> m_OpenActionArray;
  std::unique_ptr<PDFObjectDict> m_OpenActionDict;
  std::shared_ptr<PDFObject> m_AA;
  std::unique_ptr<PDFObject> m_URI;
  std::shared_ptr<PDFObject> m_AcroForm;
  std::unique_ptr<PDFObjectReference> m_Metadata;
  std::shared_ptr<PDFObject> m_StructTreeRoot;
  std::shared_ptr<PDFObject> m_MarkInfo;
  std::unique_ptr<PDFObjectLiteral> m_LangLiteral;
  std::unique_ptr<PDFObjectHexString> m_LangHex;
  std::shared_ptr<PDFObject> m_SpiderInfo;
  std::shared_ptr<PDFObject> m_OutputIntents;
  std::shared_ptr<PDFObject> m_PieceInfo;
  std::shared_ptr<PDFObject> m_OCProperties;
  std::shared_ptr<PDFObject> m_Perms;
  std::shared_ptr<PDFObject> m_Legal;
  std::shared_ptr<PDFObject> m_Requirements;
  std::shared_ptr<PDFObject> m_Collection;
  bool m_NeedsRendering = false;
  std::map<std::string, std::unique_ptr<PDFObject>> m_Others;
  std::unique_ptr<PDFObjectReference> m_RootReference;

 private:
  PDFFile& file_;
};

}  // namespace Core
