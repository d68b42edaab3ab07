// The progress and cancellation callbacks of saving a document, implemented by
// the document C interface. The file writer asks IsCancelled between objects
// and reports the header, object and cross-reference stages; the other stages
// belong to the document.
#pragma once

#include <cstdint>

// What an optimised save removes: the first word holds the removal flags;
// with DownsampleImages, images are sampled down to resolution (dots per inch)
// and re-encoded, JPEG candidates at quality (0 to 4).
struct SOptSaveSettings {
  enum : uint32_t {
    RemoveMetadata = 1,
    RemoveOutlines = 2,
    RemoveEmbeddedFiles = 4,
    RemoveStructureTree = 8,
    DownsampleImages = 16
  };
  uint32_t removalFlags = 0;
  int32_t quality = 0;
  uint32_t resolution = 0;
};

class ISaveContext {
 public:
  virtual ~ISaveContext() = default;
  virtual bool IsCancelled() = 0;
  virtual bool GetOptSaveSettings(SOptSaveSettings* /*settings*/) { return false; }
  virtual void StartSaving() {}
  virtual void StartPageSaving(unsigned /*count*/) {}
  virtual void PageSaved(unsigned /*index*/) {}
  virtual void EndPageSaving() {}
  virtual void StartAttachmentSaving(unsigned /*count*/) {}
  virtual void AttachmentSaved(unsigned /*index*/) {}
  virtual void EndAttachmentSaving() {}
  virtual void StartDocumentStructureSaving() {}
  virtual void EndDocumentStructureSaving() {}
  virtual void StartFileSaving() {}
  virtual void StartHeaderSaving() {}
  virtual void HeaderSaved() {}
  virtual void StartObjectsSaving(unsigned /*count*/) {}
  virtual void ObjectSaved() {}
  virtual void EndObjectsSaving() {}
  virtual void PreparingToXrefSaving() {}
  virtual void StartXrefSaving(unsigned /*count*/) {}
  virtual void XrefEntySaved() {}
  virtual void XrefSaved() {}
  virtual void StartSignatureSaving() {}
  virtual void SignatureSaved() {}
  virtual void EndFileSaving() {}
  virtual void EndSaving(int /*code*/) {}
};
