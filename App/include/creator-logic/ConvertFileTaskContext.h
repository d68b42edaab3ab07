// What the caller of an online conversion hands its task: the source file,
// the output path (whose extension names the target format) and where to
// ask for the place to save.
#pragma once

#include <functional>

struct OnlineServicesConvertFileTaskContext {
  struct GetSaveToFileCtx {
    const wchar_t* proposedName = nullptr;  // the source's name without folder and last extension
    const wchar_t* chosenPath = nullptr;    // set by the callback; null when the user gave none
  };

  const wchar_t* sourcePath = nullptr;
  const wchar_t* outputPath = nullptr;
  std::function<void(GetSaveToFileCtx*)> getSaveToFile;  // may be empty
  // Asked, on the task's thread, before the file is sent to a server whose
  // earlier answer is not kept: the server's address in, true to send. The
  // answer is kept for that server. Empty: nothing is sent to such a server.
  std::function<bool(const wchar_t* server)> confirmSend;
};
