// creator-logic: the initialisation service "BLInitCreator", which enters
// the online conversion service and the conversion task, and the task
// "OnlineServicesConvertFileTask".
#pragma once

#include <string>

#include "bl/InitService.h"
#include "creator-logic/ConvertFileTaskContext.h"
#include "task/BLTaskBasic.h"

namespace creator_logic {

// Where the logic layer finds the conversion service: beside the modules,
// in the plug-ins folder.
inline constexpr const char* kConvertModule = "../PlugIns/convert-plugin.so";

class BLInitCreatorImpl : public SOImpl::CppInitServiceBase<BLInitCreatorImpl> {
 public:
  int32_t Init();
  int32_t DeInit();
};

// The task's result: the saved file's path, empty when nothing was saved.
class ConvertedPathHolder : public SOImpl::CppResultHolderBase<ConvertedPathHolder> {
 public:
  explicit ConvertedPathHolder(std::wstring path) : path_(std::move(path)) {}
  // `buffer` is a std::wstring.
  int32_t GetResult(void* buffer);

 private:
  std::wstring path_;
};

}  // namespace creator_logic

class OnlineServicesConvertFileImpl : public BLTaskBasic<OnlineServicesConvertFileImpl> {
 public:
  // From a pointer to the caller's OnlineServicesConvertFileTaskContext,
  // which lives for the whole run; 8 when its source file does not exist.
  explicit OnlineServicesConvertFileImpl(void* userData);
  int32_t GetTaskName(unsigned int* name);
  int32_t GetTaskUserData(unsigned long* out);
  int32_t ExecuteTask(TaskController* controller);

 private:
  const OnlineServicesConvertFileTaskContext* context_;
};
