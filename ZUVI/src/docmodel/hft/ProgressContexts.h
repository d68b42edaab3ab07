// The load and save contexts that turn the document core's stage reports
// into calls of a caller's progress monitor, with translated stage texts,
// and the conversion of the core's save result into a result code.
#pragma once

#include <cstdint>
#include <optional>

#include "ZUVI/PDTypes.h"
#include "file/SaveContext.h"
#include "file/LoadContext.h"
#include "util/ProgressMonitor.h"

namespace DazedIver {

class LoadContext : public ILoadContext {
 public:
  LoadContext(const _SLProgressMonitorRec* monitor, void* data) : monitor_(monitor, data) {}

  bool IsCancelled() override;
  void LoadStart() override;
  void LoadXref() override;
  void LoadCryptSystem() override;
  void AuthenticateUserPassword() override;
  void LoadRoot() override;
  void LoadPagesTree() override;
  void LoadFileInfo() override;
  void LoadPagesStart(unsigned count) override;
  void PageIsLoad() override;
  void LoadPagesEnd() override;
  void LoadAttachments() override;
  void LoadOutlineHierarchy() override;
  void LoadDocumentLevelScripts() override;
  void LoadAcroForm() override;
  void LoadOCProperties() override;
  void LoadEnd(int code) override;

 private:
  void Text(const wchar_t* english);

  SL::ProgressMonitor monitor_;
  uint32_t counter_ = 0xFFFFFFFFu;
};

class SaveContext : public ISaveContext {
 public:
  // Keeps a copy of the settings when they are given.
  SaveContext(const _SLProgressMonitorRec* monitor, void* data, const PDOptSaveSettings* settings);

  bool IsCancelled() override;
  bool GetOptSaveSettings(SOptSaveSettings* settings) override;
  void StartSaving() override;
  void StartPageSaving(unsigned count) override;
  void PageSaved(unsigned index) override;
  void EndPageSaving() override;
  void StartAttachmentSaving(unsigned count) override;
  void AttachmentSaved(unsigned index) override;
  void EndAttachmentSaving() override;
  void StartDocumentStructureSaving() override;
  void EndDocumentStructureSaving() override;
  void StartFileSaving() override;
  void StartHeaderSaving() override;
  void HeaderSaved() override;
  void StartObjectsSaving(unsigned count) override;
  void ObjectSaved() override;
  void EndObjectsSaving() override;
  void PreparingToXrefSaving() override;
  void StartXrefSaving(unsigned count) override;
  void XrefEntySaved() override;
  void XrefSaved() override;
  void StartSignatureSaving() override;
  void SignatureSaved() override;
  void EndFileSaving() override;
  void EndSaving(int code) override;

 private:
  void Text(const wchar_t* english);
  // A stage without a measurable range or value.
  void Unmeasured();
  void ValueToRangeMax();

  SL::ProgressMonitor monitor_;
  uint32_t counter_ = 0;
  std::optional<PDOptSaveSettings> settings_;
};

// The result code of a save for the core's save result.
struct DocumentSaveResultToErrorCodeCvt {
  static int32_t Call(long long result);
};

}  // namespace DazedIver
