// A writable wide-string reference: a callee hands text to its caller
// through it, and the receiver keeps its own copy.
//
//   SLStringWRefImpl::Holder message;
//   object->GetError(&code, message.get());
//   std::wstring text = message.Text();
#pragma once

#include <string>

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(SLStringWRef)
SO_METHOD(0, SetValue, (const wchar_t*))
SO_INTERFACE_END(SLStringWRef)

// The receiving side: keeps a copy of the last value set.
class SLStringWRefImpl : public SOImpl::CppSLStringWRefBase<SLStringWRefImpl> {
 public:
  int32_t SetValue(const wchar_t* text) {
    value_ = text ? text : L"";
    return SOResult::kOk;
  }
  const std::wstring& Value() const { return value_; }

  // One reference held for the life of the holder.
  class Holder {
   public:
    Holder() : object_(SLStringWRefImpl::CreateInstance()) {}
    SLStringWRef* get() const { return static_cast<SLStringWRef*>(object_.get()); }
    const std::wstring& Text() const {
      return static_cast<const SLStringWRefImpl*>(static_cast<SLStringWRef*>(object_.get()))->Value();
    }

   private:
    SODetails::BasicServiceObjectPtr<ServiceObject> object_;
  };

 private:
  std::wstring value_;
};
