// The names under which the views of this module find the annotation edit
// selection and tool.
#include "AnnotEditInputHandler.h"
#include "AnnotEditSelection.h"
#include "bl/AutoReg.h"

ORLO_AUTOREG_SELECTION(AnnotEditSelection, "AnnotEdit");
ORLO_AUTOREG_INPUT_HANDLER(AnnotEditInputHandler, "AnnotEdit");
