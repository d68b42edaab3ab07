// A form widget selected in form design is edited as any annotation is: the
// selection that paints it and the tool that drives it share one annotation
// edit object, and the document changes only when an operation ends.
#pragma once

#include "AddWidgetParams.h"
#include "AnnotEditObject.h"

namespace forms {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using review::TransformType;
inline constexpr TransformType kTransformNone = review::kTransformNone;
inline constexpr TransformType kTransformMove = review::kTransformMove;
inline constexpr TransformType kTransformResize = review::kTransformScale;

using review::HandleType;
using enum review::HandleType;

using WidgetEditObject = review::AnnotEditObject;
using WidgetEditObjectPtr = review::AnnotEditObjectPtr;

}  // namespace forms
