// The progress and cancellation callbacks of opening a document, implemented
// by the document C interface. The file layer asks IsCancelled and reports
// LoadXref and LoadCryptSystem; the later stages belong to the document.
#pragma once

class ILoadContext {
 public:
  virtual ~ILoadContext() = default;
  virtual bool IsCancelled() = 0;
  virtual void LoadStart() {}
  virtual void LoadXref() {}
  virtual void LoadCryptSystem() {}
  virtual void AuthenticateUserPassword() {}
  virtual void LoadRoot() {}
  virtual void LoadPagesTree() {}
  virtual void LoadFileInfo() {}
  virtual void LoadPagesStart(unsigned /*count*/) {}
  virtual void PageIsLoad() {}
  virtual void LoadPagesEnd() {}
  virtual void LoadAttachments() {}
  virtual void LoadOutlineHierarchy() {}
  virtual void LoadDocumentLevelScripts() {}
  virtual void LoadAcroForm() {}
  virtual void LoadOCProperties() {}
  virtual void LoadEnd(int /*code*/) {}
};
