// "BLPDActionService": PDF actions walked with the actions that follow them,
// each carried out by the handler of its type.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Common.h"
#include "bl/BLDocumentView.h"
#include "bl/BLPDAction.h"
#include "service-common/ServiceProviderClient.h"

namespace controller_logic {

// What a handler answers for a target the user declined or that is never
// opened (an executable, a special file, a text with control characters).
inline constexpr int32_t kActionRefused = SOResult::kOpenFailed;
// Children nested deeper than this below the walk's first action are
// skipped: the walk recurses once per level.
inline constexpr int kMaxActionDepth = 64;
// A script longer than this many characters is not run (the handler fails
// as for one that does not compile): reading it would copy hundreds of
// megabytes of wide text out of the document before the engine even looks
// at it, and no document script needs that much.
inline constexpr uint32_t kMaxScriptLength = uint32_t{16} << 20;

// A service by name, or null when the provider has none.
template <class I>
Ptr<I> Lookup(const char* name) {
  int result = 0;
  unsigned extra = 0;
  auto object = SP::GetService_NoThrow(AtomOf(name), &result, &extra);
  if (result != SOResult::kOk || !object) return {};
  return Ptr<I>(static_cast<I*>(object.get()));
}

Ptr<BLPDActionHandler> CreatePDActionGoToHandler();
Ptr<BLPDActionHandler> CreatePDActionURIHandler();
Ptr<BLPDActionHandler> CreatePDActionLaunchHandler();
Ptr<BLPDActionHandler> CreatePDActionJavaScriptHandler();
Ptr<BLPDActionHandler> CreatePDActionNamedHandler();
Ptr<BLPDActionHandler> CreateBLPDActionResetFormHandler();

class BLPDActionServiceImpl : public SOImpl::CppBLPDActionServiceBase<BLPDActionServiceImpl> {
 public:
  BLPDActionServiceImpl();
  ~BLPDActionServiceImpl();
  int32_t RegisterPDActionHandler(uint32_t type, BLPDActionHandler* handler);
  int32_t UnregisterPDActionHandler(uint32_t type);
  int32_t Execute(BLDocumentView* view, _PDActionRec* action);

  // The type's handler with a reference of its own, or null.
  Ptr<BLPDActionHandler> GetPDActionHandler(uint32_t type) const;

 private:
  void ExecuteTree(BLDocumentView* view, _PDActionRec* action, int depth);
  void ExecuteTree_NoThrow(BLDocumentView* view, _PDActionRec* action, int depth);
  void ExecuteAction(BLDocumentView* view, _PDActionRec* action);

  std::map<uint32_t, Ptr<BLPDActionHandler>> handlers_;
};

// The checks and the question before anything leaves the document.
namespace consent {

// The resolved absolute path of a file a document names, links followed,
// or empty with the reason in `refused` when it is never handed to the
// desktop. A relative path is taken against `folder`; without one it is
// refused.
std::string CheckedLaunchPath(const std::wstring& path, const std::wstring& folder, int32_t* refused);
// True when the text has a control character or a mark that reorders text
// as it is shown.
bool HasControl(const std::wstring& text);
// True only when the user answers Yes to opening the target, through the
// view's gateway, or without a view the "BLUIGateway" service.
bool UserAgrees(BLDocumentView* view, const std::wstring& target);
// The folder of the view's document file, or empty.
std::wstring DocumentFolder(BLDocumentView* view);

}  // namespace consent

}  // namespace controller_logic
