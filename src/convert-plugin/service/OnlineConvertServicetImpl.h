// The service object "OnlineConvertService": one worker per object, so the
// server's table of extensions is fetched once per lookup of the service.
#pragma once

#include <string>

#include "convert-service/ConvertServerAnswers.h"
#include "creator-logic/OnlineConvertService.h"

class OnlineConvertServicetImpl : public SOImpl::CppOnlineConvertServiceBase<OnlineConvertServicetImpl> {
 public:
  OnlineConvertServicetImpl();

  int32_t IsAvailableExtension(const wchar_t* from, const wchar_t* to, bool* out);
  int32_t GetAvailableExtensions(const wchar_t** out, const wchar_t* to);
  int32_t ConvertFileToPDF(const OnlineServicesConvertFileTaskContext* context, TaskController* controller);
  int32_t ConvertPDFToFile(const OnlineServicesConvertFileTaskContext* context, TaskController* controller);
  int32_t GetConvertPathTo(const wchar_t** out);

  // Raises 18 with the short connection text when the machine is offline
  // or the conversion endpoint gives no answer.
  static void _CheckInternetConnectionError();
  // The interface's text for a missing connection; empty without one.
  static std::wstring _ConnectionFailedMsg();

 private:
  template <class F>
  int32_t Query(F&& query);

  OnlineServicesNS::OnlineConvertServiceImpl worker_;
};
