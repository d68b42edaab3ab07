// "UIService": the logic layer's way to put a file it wrote in front of the
// user. The request comes on a task's pool thread; the path goes to the
// main thread, which opens it in a main window of its own as File ▸ Open
// does, and the caller does not wait for that.
#include <string>

#include "pk/Screen.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "service-common/module_entry.h"
#include "service-common/so_result.h"
#include "support-proxy/conv.h"
#include "ui/UIService.h"

namespace {

class UIServiceImpl : public SOImpl::CppUIServiceBase<UIServiceImpl> {
 public:
  int32_t OpenDocument(const _UIOpenDocumentCtx* request) {
    if (!request || !request->path || !*request->path) return SOResult::kInvalidArgument;
    // Without a desktop there is no window to open it in: the file stays
    // where it was written.
    if (!pk::HasDesktop()) return SOResult::kOk;
    const std::string path = conv::details::w2utf_conv(request->path).str();
    // The desktop's own way to hand the program a file: the delegate opens
    // it as a file given at start, or brings its window forward.
    pk::PostToMainThread([path] {
      if (pk::Application* application = pk::Application::Shared()) application->OpenFile(path);
    });
    return SOResult::kOk;
  }
};

SO_REGISTER_CLASS(UIServiceImpl, "UIService");

}  // namespace
