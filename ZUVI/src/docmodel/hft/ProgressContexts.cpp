/*
 * Turns the core's loading and saving callbacks into calls on a caller's progress monitor: a
 * translated text, a range and a current value, between one BeginOperation and one EndOperation.
 * Loading and saving each have a context holding its own monitor, and both pass cancel queries
 * straight to it. Stages with a known number of items set a range from 0 and then report values,
 * either an index from the core or the context's own counter, which the stage's start must reset.
 * Other saving stages mark themselves unmeasured. The save context also hands optimisation
 * settings to the core, and a separate converter maps core save results to result codes.
 */
#include "hft/ProgressContexts.h"

#include <exception>
#include <string>

#include "service-common/service_object.h"
#include "support-proxy/locale/Translate.h"

namespace DazedIver {

namespace {

// Given as both ends of the range, and when saving as the value too, to mark a stage whose length
// is not known.
constexpr uint32_t kUnmeasured = 0xFFFFFFFFu;
// The value an ended cross-reference stage reports, whatever its range.
constexpr uint32_t kXrefDoneValue = 100;

// Core save results.
enum : long long {
  kSaved = 0,
  kCannotCreateTarget = 1,
  kCannotCreateTemporary = 2,
  kSaveCancelled = 3,
  kWriteFailed = 4,
  kCopyFailed = 5,
  kNoPages = 6,
  // The constant is the positive number 2147483648, which does not fit a signed 32-bit integer;
  // hence the enum's long long base. A result narrowed to 32 bits and sign-extended would not
  // match it.
  kCannotReopen = 0x80000000LL
};

// The monitor's text is only valid during the call, so a temporary will do.
void ShowTranslated(const SL::ProgressMonitor& monitor, const wchar_t* english) {
  std::wstring text;
  // Progress text is not worth failing a load or save for, so standard exceptions from the
  // translation end here.
  try {
    text = localization::Translate(english);
  } catch (const ServiceObjectException&) {
    text = english;  // a translation failure shows the English text
  } catch (const std::exception&) {
    text = english;
  }
  // Outside the try block, so an exception from the monitor is not mistaken for a failed
  // translation.
  monitor.SetText(text.c_str());
}

}  // namespace

// ---------------------------------------------------------------- loading

void LoadContext::Text(const wchar_t* english) { ShowTranslated(monitor_, english); }

bool LoadContext::IsCancelled() { return monitor_.IsCancelled(); }
// Opens the operation that LoadEnd closes; the stage callbacks between them change only text,
// range and value.
void LoadContext::LoadStart() { monitor_.BeginOperation(); }
void LoadContext::LoadXref() { Text(L"Loading XRef table ..."); }
void LoadContext::LoadCryptSystem() { Text(L"Loading encryption ..."); }
void LoadContext::AuthenticateUserPassword() { Text(L"Waiting for user authentication ..."); }
void LoadContext::LoadRoot() { Text(L"Loading document structure ..."); }
void LoadContext::LoadPagesTree() { Text(L"Loading pages tree ..."); }
void LoadContext::LoadFileInfo() { Text(L"Loading document information ..."); }

// Resets the counter that PageIsLoad advances, so it has to run before the first page is reported.
void LoadContext::LoadPagesStart(unsigned count) {
  Text(L"Loading pages ...");
  counter_ = 0;
  monitor_.SetRange(0, count);
}

// Reports the value before counting up: three pages give 0, 1 and 2 in a range of 0 to 3.
void LoadContext::PageIsLoad() { monitor_.SetCurrentValue(counter_++); }

// Puts the range back to unmeasured, as the stages after the pages have no count and only change
// the text.
void LoadContext::LoadPagesEnd() {
  Text(L"Pages loaded.");
  counter_ = kUnmeasured;
  monitor_.SetRange(kUnmeasured, kUnmeasured);
}

void LoadContext::LoadAttachments() { Text(L"Loading attachments ..."); }
void LoadContext::LoadOutlineHierarchy() { Text(L"Loading bookmarks ..."); }
void LoadContext::LoadDocumentLevelScripts() { Text(L"Loading document scripts ..."); }
void LoadContext::LoadAcroForm() { Text(L"Loading forms ..."); }
void LoadContext::LoadOCProperties() { Text(L"Loading optional content ..."); }
void LoadContext::LoadEnd(int code) { monitor_.EndOperation(code); }

// ----------------------------------------------------------------- saving

SaveContext::SaveContext(const _SLProgressMonitorRec* monitor, void* data, const PDOptSaveSettings* settings)
    : monitor_(monitor, data) {
  // The settings are copied, so the caller's structure need not outlive the constructor. Without
  // them the member stays empty and GetOptSaveSettings answers false.
  if (settings) settings_ = *settings;
}

void SaveContext::Text(const wchar_t* english) { ShowTranslated(monitor_, english); }

void SaveContext::Unmeasured() {
  monitor_.SetRange(kUnmeasured, kUnmeasured);
  monitor_.SetCurrentValue(kUnmeasured);
}

// Reads the upper end back from the monitor, so a stage's end needs no count of its own. It must
// run while that stage's range is still set.
void SaveContext::ValueToRangeMax() { monitor_.SetCurrentValue(monitor_.GetRange().second); }

bool SaveContext::IsCancelled() { return monitor_.IsCancelled(); }

// False means there are no settings to apply, and the output is then left untouched.
bool SaveContext::GetOptSaveSettings(SOptSaveSettings* settings) {
  if (!settings_ || !settings) return false;
  settings->removalFlags = settings_->flags;
  settings->quality = int32_t(settings_->quality);
  settings->resolution = settings_->resolution;
  return true;
}

void SaveContext::StartSaving() { monitor_.BeginOperation(); }

void SaveContext::StartPageSaving(unsigned count) {
  Text(L"Saving pages ...");
  monitor_.SetRange(0, count);
  monitor_.SetCurrentValue(0);
}

// The position comes from the core here, unlike ObjectSaved, which has to count for itself.
void SaveContext::PageSaved(unsigned index) { monitor_.SetCurrentValue(index); }

void SaveContext::EndPageSaving() {
  Text(L"Pages saved.");
  ValueToRangeMax();
}

void SaveContext::StartAttachmentSaving(unsigned count) {
  Text(L"Saving attachments ...");
  monitor_.SetRange(0, count);
  monitor_.SetCurrentValue(0);
}

void SaveContext::AttachmentSaved(unsigned index) { monitor_.SetCurrentValue(index); }

void SaveContext::EndAttachmentSaving() {
  Text(L"Attachments saved.");
  ValueToRangeMax();
}

void SaveContext::StartDocumentStructureSaving() {
  Text(L"Saving document structure ...");
  Unmeasured();
}

// Changes the text only; the range stays unmeasured until a later stage sets one.
void SaveContext::EndDocumentStructureSaving() { Text(L"Document structure saved."); }

void SaveContext::StartFileSaving() {
  Text(L"Saving file ...");
  Unmeasured();
}

void SaveContext::StartHeaderSaving() {
  Text(L"Saving header ...");
  Unmeasured();
}

void SaveContext::HeaderSaved() { Text(L"Header saved."); }

void SaveContext::StartObjectsSaving(unsigned count) {
  Text(L"Saving objects ...");
  counter_ = 0;
  monitor_.SetRange(0, count);
  monitor_.SetCurrentValue(0);
}

// Counts from 0, so three objects report 0, 1 and 2, and EndObjectsSaving then moves the value to
// 3.
void SaveContext::ObjectSaved() { monitor_.SetCurrentValue(counter_++); }

void SaveContext::EndObjectsSaving() {
  Text(L"Objects saved.");
  ValueToRangeMax();
  counter_ = 0;
}

// Nothing to show between the two stages: the text and value of the object stage stay until
// StartXrefSaving.
void SaveContext::PreparingToXrefSaving() {}

void SaveContext::StartXrefSaving(unsigned count) {
  Text(L"Saving XRef table ...");
  counter_ = 0;
  monitor_.SetRange(0, count);
  monitor_.SetCurrentValue(0);
}

void SaveContext::XrefEntySaved() { monitor_.SetCurrentValue(counter_++); }

void SaveContext::XrefSaved() {
  monitor_.SetCurrentValue(kXrefDoneValue);
  counter_ = 0;
}

void SaveContext::StartSignatureSaving() {
  Text(L"Signing document ...");
  Unmeasured();
}

void SaveContext::SignatureSaved() { Text(L"Document signed."); }
void SaveContext::EndFileSaving() { Text(L"File saved."); }

// Expects a result code, not a raw core save result. Any code but PDResultOK shows the failure
// text, a cancelled save included. The text is set first, while the operation is still open.
void SaveContext::EndSaving(int code) {
  Text(code == PDResultOK ? L"Document saved." : L"Document save failed");
  monitor_.EndOperation(code);
}

// Cancelling keeps a code of its own, so callers can tell it from a failure. A value not listed,
// such as 7, becomes the general failure code.
int32_t DocumentSaveResultToErrorCodeCvt::Call(long long result) {
  switch (result) {
    case kSaved: return PDResultOK;
    case kCannotCreateTarget: return PDResultCreateFailed;
    case kCannotCreateTemporary: return PDResultMissingFile;
    case kSaveCancelled: return PDResultCancelled;
    case kWriteFailed: return PDResultWriteFailed;
    case kCopyFailed: return PDResultCopyFailed;
    case kNoPages: return PDResultNoPages;
    case kCannotReopen: return PDResultReadBackFailed;
    default: return PDResultFailed;
  }
}

}  // namespace DazedIver
