// Form XObjects: their box, matrix, content, transparency group, optional
// content and compound type; new forms, copies, and pages shown as forms.
#include <exception>
#include <memory>
#include <vector>

#include "content/PageElement.h"
#include "document/OCMembership.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "support-proxy/conv.h"
#include "util/Geometry.h"

namespace {

constexpr LogSeverity kLogError = 1;

Core::XObjectForm* AsForm(_PDEXObjectRec* x) {
  return x && x->xobject && x->xobject->GetFamily() == Core::XObject::kForm
             ? static_cast<Core::XObjectForm*>(x->xobject.get())
             : nullptr;
}

// Model failures end as a result code, never as an exception through C.
template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

#define FORM_OR_FAIL(x)               \
  Core::XObjectForm* form = AsForm(x); \
  if (!form) return PDResultWrongKind

}  // namespace

// ------------------------------------------------------------ form XObjects

extern "C" int32_t PDECreateFormXObject(_PDDocRec* doc, _PDEXObjectRec** out) {
  if (!doc || !out) return PDResultInvalidArgument;
  const auto& repository = doc->GetRepository();
  if (!repository) return PDResultMissingObject;
  return Guarded("PDECreateFormXObject", [&] {
    auto form = std::make_shared<Core::XObjectForm>();
    form->SetRepository(std::make_shared<Core::PageRepository>(*repository));
    form->SetSequence(std::make_shared<Core::PageElementSequence>());
    form->SetModified(true);
    *out = new _PDEXObjectRec(std::move(form));
    return PDResultOK;
  });
}

extern "C" int32_t PDEFormXObjectCopy(_PDEXObjectRec* x, _PDEXObjectRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  const auto& resources = form->GetRepository();
  if (!resources) return PDResultMissingObject;
  return Guarded("PDEFormXObjectCopy", [&] {
    Core::Repository& repository = resources->GetDocumentRepository();
    // The form's own writer gives the object to read the copy from: the
    // object as read for an unchanged form, a new one for a changed form
    // (which then stands for the source too).
    std::unique_ptr<Core::PDFObject> written(form->Save(repository, nullptr));
    if (!written) return PDResultFailed;
    auto copy = std::make_shared<Core::XObjectForm>();
    copy->Load(written.get(), repository, resources->GetParent());
    copy->m_CompoundType = form->m_CompoundType;
    // A copy with an element tree is written as a new object. One without
    // (content that did not load whole) has nothing to change and keeps
    // standing for the object it was read from, which loses nothing.
    if (copy->GetSequence()) {
      copy->SetReference(nullptr);
      copy->SetModified(true);
    }
    *out = new _PDEXObjectRec(std::move(copy));
    return PDResultOK;
  });
}

extern "C" int32_t PDEFormXObjectGetBBox(_PDEXObjectRec* x, SLRectF* box) {
  if (!x || !box) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  *box = Math::ToSL(form->GetBBox());
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectSetBBox(_PDEXObjectRec* x, const SLRectF* box) {
  if (!x || !box) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  form->SetBBox(Math::FromSL(*box));
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectGetMatrix(_PDEXObjectRec* x, SLMatrix* matrix) {
  if (!x || !matrix) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  *matrix = Math::ToSL(form->GetMatrix());
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectSetMatrix(_PDEXObjectRec* x, const SLMatrix* matrix) {
  if (!x || !matrix) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  form->SetMatrix(Math::FromSL(*matrix));
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectGetContent(_PDEXObjectRec* x, _PDEContentRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  // A form whose content did not load whole keeps no tree (it is written as
  // read): there is nothing to hand out.
  auto sequence = x->contentAtDo ? x->contentAtDo : form->GetSequence();
  if (!sequence) {
    *out = nullptr;
    return PDResultMissingObject;
  }
  *out = new _PDEContentRec(std::move(sequence));
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectGetXGroup(_PDEXObjectRec* x, _PDEXGroupRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  const auto& group = form->GetGroup();
  if (!group) {
    *out = nullptr;
    return PDResultOK;
  }
  const uint8_t flags = uint8_t((group->isolated ? _PDEXGroupRec::kIsolated : 0) |
                                (group->knockout ? _PDEXGroupRec::kKnockout : 0));
  *out = new _PDEXGroupRec(group->colorSpace, flags);
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectSetXGroup(_PDEXObjectRec* x, _PDEXGroupRec* group) {
  if (!x) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  if (!group) return PDResultOK;
  form->SetGroup((group->flags & _PDEXGroupRec::kIsolated) != 0, (group->flags & _PDEXGroupRec::kKnockout) != 0,
                 group->space);
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectGetOCMD(_PDEXObjectRec* x, _PDOCMDRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  auto membership = std::dynamic_pointer_cast<Core::OCMembership>(form->GetOptionalContent());
  *out = membership ? new _PDOCMDRec(std::move(membership)) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectSetOCMD(_PDEXObjectRec* x, _PDOCMDRec* ocmd) {
  if (!x) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  form->SetOptionalContent(ocmd ? ocmd->membership : nullptr);
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectSetADBECompoundType(_PDEXObjectRec* x, const char* type) {
  if (!x) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  form->m_CompoundType = type ? type : "";
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectSetModified(_PDEXObjectRec* x, int32_t modified) {
  if (!x) return PDResultInvalidArgument;
  FORM_OR_FAIL(x);
  if (modified != 0) {
    form->MarkEdited();
    // Kept until a save writes it, though its handles and pages go before.
    if (form->GetRepository())
      form->GetRepository()->GetDocumentRepository().KeepEdited(
          std::static_pointer_cast<Core::XObjectForm>(x->xobject));
  } else {
    form->SetModified(false);
  }
  return PDResultOK;
}

// ------------------------------------------------------ transparency groups

extern "C" _PDEXGroupRec* PDECreateXGroup(_PDEColorSpaceRec* space, uint32_t flags) {
  try {
    return new _PDEXGroupRec(space ? space->space : nullptr, uint8_t(flags & 0xFFu));
  } catch (const std::exception&) {
    return nullptr;
  }
}

extern "C" int32_t PDEXGroupGetColorSpace(_PDEXGroupRec* group, _PDEColorSpaceRec** out) {
  if (!group || !out) return PDResultInvalidArgument;
  *out = group->space ? new _PDEColorSpaceRec(group->space) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEXGroupSetColorSpace(_PDEXGroupRec* group, _PDEColorSpaceRec* space) {
  if (!group) return PDResultInvalidArgument;
  group->space = space ? space->space : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEXGroupGetFlags(_PDEXGroupRec* group, uint8_t* flags) {
  if (!group || !flags) return PDResultInvalidArgument;
  *flags = group->flags;
  return PDResultOK;
}

extern "C" int32_t PDEXGroupSetFlags(_PDEXGroupRec* group, uint32_t flags) {
  if (!group) return PDResultInvalidArgument;
  group->flags = uint8_t(flags & 0xFFu);
  return PDResultOK;
}

// ------------------------------------------------------ pages shown as forms

extern "C" int32_t PDDocImportIcon(_PDDocRec* source, _PDDocRec* target, int32_t index, _PDEXObjectRec** out) {
  if (!source || !target || !out || index == -1) return PDResultInvalidArgument;
  *out = nullptr;
  return Guarded("PDDocImportIcon", [&] {
    // An index that names no page of the source makes no form.
    if (index < 0 || index >= source->GetPageCount()) return PDResultOK;
    if (auto form = target->ImportIcon(*source, index)) *out = new _PDEXObjectRec(std::move(form));
    return PDResultOK;
  });
}

extern "C" int32_t PDDocCreatePageFromIcon(_PDDocRec* doc, int32_t after, _PDDocRec* owner, _PDEXObjectRec* x) {
  if (!doc || !owner || !x) return PDResultInvalidArgument;
  if (!AsForm(x)) return PDResultWrongKind;
  // The same "after" index as every page insertion: -1 to the page count,
  // the count meaning after the last page.
  const int count = doc->GetPageCount();
  if (after < -1 || after > count) return PDResultIndexOutOfRange;
  const int anchor = after == count ? count - 1 : after;
  return Guarded("PDDocCreatePageFromIcon", [&] {
    auto form = std::static_pointer_cast<Core::XObjectForm>(x->xobject);
    // A form that can't be written or read back makes no page: that is a
    // failure, not a page made.
    if (!doc->ImportPage(owner, form, anchor)) return PDResultFailed;
    std::vector<uint32_t> indexes{uint32_t(anchor + 1)};
    _PDPageRange range{indexes.data(), 1};
    doc->pagesChanged(PDPagesInserted, &range);
    return PDResultOK;
  });
}
