// What the document reaches of the annotation and form layers: a page's
// annotation list, the predefined appearances, and the interactive form.
#pragma once

#include "annotations/AnnotationForm.h"
#include "annotations/AnnotationsManager.h"
#include "annotations/PredefinedAppStreamsMan.h"
#include "forms/AcroForm.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/SignatureFormField.h"
#include "forms/WidgetAnnotation.h"
