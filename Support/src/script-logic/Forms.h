// The form members that scripts reach: the members of class "Field" (over
// the form-field handle in an instance's internal field 0), the document's
// members on each context's global prototype, and app.alert and app.beep.
#pragma once

#include "OrloDuktape.h"

namespace script {

// Index of the document in the global prototype's internal fields, and of
// the view in app's.
inline constexpr int kPrototypeDocumentField = 0;
inline constexpr int kAppViewField = 0;

// Defines the members on a new context's objects (inside a protected call):
// the global prototype, app and the prototype of class "Field", at these
// stack indices.
void InstallFormMembers(duk_context* ctx, duk_idx_t hostPrototype, duk_idx_t app, duk_idx_t fieldPrototype);

// The references that "Field" instances made here hold of their handles.
void AcquireFieldHandle(void* handle) noexcept;
void ReleaseFieldHandle(void* handle) noexcept;

}  // namespace script
