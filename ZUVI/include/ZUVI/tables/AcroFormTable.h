/* The forms table: one entry per slot, in slot order.
   X(slot, return type, name, parameter types) is a working function; the
   other kinds answer "not implemented": N for a function whose group is not
   built yet (or no handle, or false), S for a stub that answers so whatever
   it is given, C for a stub that checks its arguments first (its body is
   written by hand). The stubs of N and S are generated from these lists, and
   their parameter types may be ones the group has not fixed yet.
   C-compatible. */
#pragma once

#define ZUVI_ACROFORM_TABLE(X, N, S, C) \
  X(0, int32_t, PDDocGetNumAFFields, (_PDDocRec*, int32_t*)) \
  X(1, int32_t, PDDocGetAFField, (_PDDocRec*, int32_t, _AFPDFieldRec**)) \
  X(2, int32_t, PDDocFindAFField, (_PDDocRec*, const wchar_t*, _AFPDFieldRec**)) \
  X(3, int32_t, PDDocRemoveAFField, (_PDDocRec*, _AFPDFieldRec*)) \
  X(4, int32_t, AFCreateActionFieldsData, (_PDDocRec*, _AFPDFieldRec* const*, uint32_t, _AFActionFieldsDataRec**)) \
  X(5, _AFActionFieldsDataRec*, AFActionFieldsDataAcquire, (_AFActionFieldsDataRec*)) \
  X(6, void, AFActionFieldsDataRelease, (_AFActionFieldsDataRec*)) \
  X(7, int32_t, AFCalculationOrderGetNumFields, (_PDDocRec*, int32_t*)) \
  X(8, int32_t, AFCalculationOrderGetField, (_PDDocRec*, int32_t, _AFPDFieldRec**)) \
  X(9, int32_t, AFCalculationOrderInsertField, (_PDDocRec*, _AFPDFieldRec*)) \
  X(10, int32_t, AFCalculationOrderRemoveField, (_PDDocRec*, _AFPDFieldRec*)) \
  C(11, int32_t, AFExportFDF, (_PDDocRec*, const void*, uint32_t*)) \
  C(12, int32_t, AFImportFDF, (_PDDocRec*, const void*)) \
  X(13, int32_t, AFResetForm, (_PDDocRec*, _AFActionFieldsDataRec*, uint8_t)) \
  X(14, int32_t, PDWidgetAnnotSetParent, (_PDAnnotRec*, _AFPDFieldRec*)) \
  X(15, int32_t, PDWidgetAnnotGetParent, (_PDAnnotRec*, _AFPDFieldRec**)) \
  X(16, int32_t, PDWidgetAnnotSetHighlight, (_PDAnnotRec*, int32_t)) \
  X(17, int32_t, PDWidgetAnnotGetHighlight, (_PDAnnotRec*, int32_t*)) \
  X(18, int32_t, PDWidgetAnnotSetBorderStyle, (_PDAnnotRec*, const PDBorderStyle*)) \
  X(19, int32_t, PDWidgetAnnotGetBorderStyle, (_PDAnnotRec*, PDBorderStyle*)) \
  X(20, int32_t, PDWidgetAnnotSetRotate, (_PDAnnotRec*, int32_t)) \
  X(21, int32_t, PDWidgetAnnotGetRotate, (_PDAnnotRec*, int32_t*)) \
  X(22, int32_t, PDWidgetAnnotSetBorderColor, (_PDAnnotRec*, uint32_t)) \
  X(23, int32_t, PDWidgetAnnotGetBorderColor, (_PDAnnotRec*, uint32_t*)) \
  X(24, int32_t, PDWidgetAnnotSetBgColor, (_PDAnnotRec*, uint32_t)) \
  X(25, int32_t, PDWidgetAnnotGetBgColor, (_PDAnnotRec*, uint32_t*)) \
  X(26, int32_t, PDWidgetAnnotHasBgColor, (_PDAnnotRec*, uint8_t*)) \
  X(27, int32_t, PDWidgetAnnotSetFontAttrs, (_PDAnnotRec*, const PDWidgetFontAttrs*)) \
  X(28, int32_t, PDWidgetAnnotGetFontAttrs, (_PDAnnotRec*, PDWidgetFontAttrs*)) \
  X(29, int32_t, PDWidgetAnnotSetMouseEnterAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(30, int32_t, PDWidgetAnnotGetMouseEnterAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(31, int32_t, PDWidgetAnnotSetMouseExitAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(32, int32_t, PDWidgetAnnotGetMouseExitAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(33, int32_t, PDWidgetAnnotSetMouseDownAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(34, int32_t, PDWidgetAnnotGetMouseDownAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(35, int32_t, PDWidgetAnnotSetMouseUpAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(36, int32_t, PDWidgetAnnotGetMouseUpAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(37, int32_t, PDWidgetAnnotSetFocusAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(38, int32_t, PDWidgetAnnotGetFocusAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(39, int32_t, PDWidgetAnnotSetBlurAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(40, int32_t, PDWidgetAnnotGetBlurAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(41, int32_t, PDCreateButtonWidgetAnnot, (_PDDocRec*, _AFPDFieldRec*, const SLRectF*, _PDAnnotRec**)) \
  X(42, int32_t, PDButtonWidgetAnnotSetCaption, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(43, int32_t, PDButtonWidgetAnnotGetCaption, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  S(44, int32_t, PDButtonWidgetAnnotSetRolloverCaption, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  S(45, int32_t, PDButtonWidgetAnnotGetRolloverCaption, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  S(46, int32_t, PDButtonWidgetAnnotSetDownCaption, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  S(47, int32_t, PDButtonWidgetAnnotGetDownCaption, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(48, int32_t, PDButtonWidgetAnnotSetIcon, (_PDAnnotRec*, _PDEXObjectRec*)) \
  X(49, int32_t, PDButtonWidgetAnnotGetIcon, (_PDAnnotRec*, _PDEXObjectRec**)) \
  X(50, int32_t, PDButtonWidgetAnnotSetRolloverIcon, (_PDAnnotRec*, _PDEXObjectRec*)) \
  X(51, int32_t, PDButtonWidgetAnnotGetRolloverIcon, (_PDAnnotRec*, _PDEXObjectRec**)) \
  X(52, int32_t, PDButtonWidgetAnnotSetDownIcon, (_PDAnnotRec*, _PDEXObjectRec*)) \
  X(53, int32_t, PDButtonWidgetAnnotGetDownIcon, (_PDAnnotRec*, _PDEXObjectRec**)) \
  X(54, int32_t, PDButtonWidgetAnnotSetIconFit, (_PDAnnotRec*, const PDIconFit*)) \
  X(55, int32_t, PDButtonWidgetAnnotGetIconFit, (_PDAnnotRec*, PDIconFit*)) \
  X(56, int32_t, PDButtonWidgetAnnotSetTextPosition, (_PDAnnotRec*, int32_t)) \
  X(57, int32_t, PDButtonWidgetAnnotGetTextPosition, (_PDAnnotRec*, int32_t*)) \
  X(58, int32_t, PDButtonWidgetAnnotToggle, (_PDAnnotRec*)) \
  X(59, int32_t, PDButtonWidgetAnnotSetCheckValue, (_PDAnnotRec*, uint32_t)) \
  X(60, int32_t, PDButtonWidgetAnnotGetCheckValue, (_PDAnnotRec*, uint32_t*)) \
  X(61, int32_t, PDButtonWidgetAnnotSetAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(62, int32_t, PDButtonWidgetAnnotGetAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(63, int32_t, PDCreateTextWidgetAnnot, (_PDDocRec*, _AFPDFieldRec*, const SLRectF*, _PDAnnotRec**)) \
  X(64, int32_t, PDTextWidgetAnnotSetTopLine, (_PDAnnotRec*, int32_t)) \
  X(65, int32_t, PDTextWidgetAnnotGetTopLine, (_PDAnnotRec*, int32_t*)) \
  X(66, int32_t, PDTextWidgetAnnotKeystroke, (_PDAnnotRec*, int32_t, int32_t, const wchar_t*, uint32_t)) \
  X(67, int32_t, PDTextWidgetAnnotHitTestChar, (_PDAnnotRec*, const SLPointF*, int32_t*)) \
  X(68, int32_t, PDTextWidgetAnnotSetText, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(69, int32_t, PDTextWidgetAnnotGetText, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(70, int32_t, PDTextWidgetAnnotGetCharQuad, (_PDAnnotRec*, int32_t, SLQuad*)) \
  X(71, int32_t, PDTextWidgetAnnotGetNumVisibleLines, (_PDAnnotRec*, int32_t*)) \
  X(72, int32_t, PDTextWidgetAnnotGetNumLines, (_PDAnnotRec*, int32_t*)) \
  X(73, int32_t, PDTextWidgetAnnotGetLineSpacing, (_PDAnnotRec*, float*)) \
  X(74, int32_t, PDTextWidgetAnnotGetFirstCharOnLine, (_PDAnnotRec*, int32_t, int32_t*)) \
  X(75, int32_t, PDTextWidgetAnnotGetLineWithChar, (_PDAnnotRec*, int32_t, int32_t*)) \
  X(76, int32_t, PDTextWidgetAnnotSetMaxLength, (_PDAnnotRec*, uint32_t)) \
  X(77, int32_t, PDTextWidgetAnnotGetMaxLength, (_PDAnnotRec*, uint32_t*)) \
  X(78, int32_t, PDCreateChoiceWidgetAnnot, (_PDDocRec*, _AFPDFieldRec*, const SLRectF*, _PDAnnotRec**)) \
  X(79, int32_t, PDChoiceWidgetAnnotSetTopLine, (_PDAnnotRec*, int32_t)) \
  X(80, int32_t, PDChoiceWidgetAnnotGetTopLine, (_PDAnnotRec*, int32_t*)) \
  X(81, int32_t, PDChoiceWidgetAnnotKeystroke, (_PDAnnotRec*, int32_t, int32_t, const wchar_t*, uint32_t)) \
  X(82, int32_t, PDChoiceWidgetAnnotHitTestChar, (_PDAnnotRec*, const SLPointF*, int32_t*)) \
  X(83, int32_t, PDChoiceWidgetAnnotSetText, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(84, int32_t, PDChoiceWidgetAnnotGetText, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(85, int32_t, PDChoiceWidgetAnnotGetCharQuad, (_PDAnnotRec*, int32_t, SLQuad*)) \
  X(86, int32_t, PDChoiceWidgetAnnotGetNumVisibleLines, (_PDAnnotRec*, int32_t*)) \
  X(87, int32_t, PDChoiceWidgetAnnotGetNumLines, (_PDAnnotRec*, int32_t*)) \
  X(88, int32_t, PDChoiceWidgetAnnotGetLineSpacing, (_PDAnnotRec*, float*)) \
  X(89, int32_t, PDChoiceWidgetAnnotGetNumOptions, (_PDAnnotRec*, int32_t*)) \
  X(90, int32_t, PDChoiceWidgetAnnotHitTestOption, (_PDAnnotRec*, const SLPointF*, int32_t*)) \
  X(91, int32_t, PDChoiceWidgetAnnotSetSelection, (_PDAnnotRec*, int32_t)) \
  X(92, int32_t, PDChoiceWidgetAnnotGetSelection, (_PDAnnotRec*, int32_t*)) \
  X(93, int32_t, PDChoiceWidgetAnnotCreateComboDropdownList, (_PDAnnotRec*, _PDAnnotRec**)) \
  X(94, int32_t, PDCreateSignWidgetAnnot, (_PDDocRec*, _AFPDFieldRec*, const SLRectF*, _PDAnnotRec**)) \
  X(95, int32_t, PDSignWidgetAnnotSetAppearanceParams, (_PDAnnotRec*, _PDEXObjectRec*, uint8_t)) \
  X(96, _AFPDFieldRec*, AFPDFieldAcquire, (_AFPDFieldRec*)) \
  X(97, void, AFPDFieldRelease, (_AFPDFieldRec*)) \
  X(98, bool, AFPDFieldEqual, (_AFPDFieldRec*, _AFPDFieldRec*)) \
  X(99, int32_t, AFPDFieldGetType, (_AFPDFieldRec*, uint32_t*)) \
  C(100, int32_t, AFPDFieldGetParent, (_AFPDFieldRec*, _AFPDFieldRec**)) \
  X(101, int32_t, AFPDFieldIsTerminal, (_AFPDFieldRec*, uint8_t*)) \
  X(102, int32_t, AFPDFieldGetNumChildren, (_AFPDFieldRec*, int32_t*)) \
  X(103, int32_t, AFPDFieldGetChildByIndex, (_AFPDFieldRec*, int32_t, _AFPDFieldRec**)) \
  X(104, int32_t, AFPDFieldGetChildByName, (_AFPDFieldRec*, const wchar_t*, uint32_t, _AFPDFieldRec**)) \
  X(105, int32_t, AFPDFieldAppendChild, (_AFPDFieldRec*, _AFPDFieldRec*)) \
  X(106, int32_t, AFPDFieldRemoveChild, (_AFPDFieldRec*, _AFPDFieldRec*)) \
  X(107, int32_t, AFPDFieldGetNumWidgets, (_AFPDFieldRec*, int32_t*)) \
  X(108, int32_t, AFPDFieldGetWidget, (_AFPDFieldRec*, int32_t, _PDAnnotRec**)) \
  X(109, int32_t, AFPDFieldAppendWidget, (_AFPDFieldRec*, _PDAnnotRec*)) \
  X(110, int32_t, AFPDFieldRemoveWidget, (_AFPDFieldRec*, _PDAnnotRec*)) \
  X(111, int32_t, AFPDFieldSetName, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  X(112, int32_t, AFPDFieldGetName, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(113, int32_t, AFPDFieldSetUIName, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  X(114, int32_t, AFPDFieldGetUIName, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(115, int32_t, AFPDFieldSetMappingName, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  X(116, int32_t, AFPDFieldGetMappingName, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(117, int32_t, AFPDFieldGetFlags, (_AFPDFieldRec*, uint32_t*)) \
  X(118, int32_t, AFPDFieldSetFlags, (_AFPDFieldRec*, uint32_t)) \
  X(119, int32_t, AFPDFieldGetExportValue, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(120, int32_t, AFPDFieldUpdateWidgets, (_AFPDFieldRec*)) \
  X(121, int32_t, AFPDFieldSetModifyAction, (_AFPDFieldRec*, _PDActionRec*)) \
  X(122, int32_t, AFPDFieldGetModifyAction, (_AFPDFieldRec*, _PDActionRec**)) \
  X(123, int32_t, AFPDFieldSetValidateAction, (_AFPDFieldRec*, _PDActionRec*)) \
  X(124, int32_t, AFPDFieldGetValidateAction, (_AFPDFieldRec*, _PDActionRec**)) \
  X(125, int32_t, AFPDFieldSetFormatAction, (_AFPDFieldRec*, _PDActionRec*)) \
  X(126, int32_t, AFPDFieldGetFormatAction, (_AFPDFieldRec*, _PDActionRec**)) \
  X(127, int32_t, AFPDFieldSetCalculateAction, (_AFPDFieldRec*, _PDActionRec*)) \
  X(128, int32_t, AFPDFieldGetCalculateAction, (_AFPDFieldRec*, _PDActionRec**)) \
  X(129, int32_t, AFPDFieldGetValue, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(130, int32_t, AFPDFieldSetValue, (_AFPDFieldRec*, const wchar_t*, uint32_t, _PDAnnotRec*)) \
  X(131, int32_t, AFPDCreateButtonField, (_PDDocRec*, _AFPDFieldRec*, uint32_t, _AFPDFieldRec**)) \
  X(132, int32_t, AFPDButtonFieldGetDefaultValue, (_AFPDFieldRec*, uint32_t*)) \
  X(133, int32_t, AFPDButtonFieldSetDefaultValue, (_AFPDFieldRec*, uint32_t)) \
  X(134, int32_t, AFPDCreateTextField, (_PDDocRec*, _AFPDFieldRec*, uint32_t, _AFPDFieldRec**)) \
  X(135, int32_t, AFPDTextFieldSetQuadding, (_AFPDFieldRec*, int32_t)) \
  X(136, int32_t, AFPDTextFieldGetQuadding, (_AFPDFieldRec*, int32_t*)) \
  X(137, int32_t, AFPDTextFieldGetDefaultValue, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(138, int32_t, AFPDTextFieldSetDefaultValue, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  X(139, int32_t, AFPDCreateChoiceField, (_PDDocRec*, _AFPDFieldRec*, uint32_t, _AFPDFieldRec**)) \
  X(140, int32_t, AFPDChoiceFieldSetQuadding, (_AFPDFieldRec*, int32_t)) \
  X(141, int32_t, AFPDChoiceFieldGetQuadding, (_AFPDFieldRec*, int32_t*)) \
  X(142, int32_t, AFPDChoiceFieldGetNumOptions, (_AFPDFieldRec*, int32_t*)) \
  X(143, int32_t, AFPDChoiceFieldFindOptionByValue, (_AFPDFieldRec*, const wchar_t*, uint32_t, int32_t*)) \
  X(144, int32_t, AFPDChoiceFieldFindOptionByExportValue, (_AFPDFieldRec*, const wchar_t*, uint32_t, int32_t*)) \
  X(145, int32_t, AFPDChoiceFieldGetOptionValue, (_AFPDFieldRec*, int32_t, wchar_t*, uint32_t, uint32_t*)) \
  X(146, int32_t, AFPDChoiceFieldGetOptionExportValue, (_AFPDFieldRec*, int32_t, wchar_t*, uint32_t, uint32_t*)) \
  X(147, int32_t, AFPDChoiceFieldInsertOption, (_AFPDFieldRec*, int32_t, const wchar_t*, uint32_t, const wchar_t*, uint32_t)) \
  X(148, int32_t, AFPDChoiceFieldRemoveOption, (_AFPDFieldRec*, int32_t)) \
  X(149, int32_t, AFPDChoiceFieldRemoveAllOptions, (_AFPDFieldRec*)) \
  X(150, int32_t, AFPDChoiceFieldGetDefaultValue, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(151, int32_t, AFPDChoiceFieldSetDefaultValue, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  X(152, int32_t, AFPDCreateSignField, (_PDDocRec*, _AFPDFieldRec*, void*, _AFPDFieldRec**)) \
  X(153, int32_t, AFPDDocIsSigned, (_PDDocRec*, uint8_t*)) \
  X(154, int32_t, AFPDSignFieldIsBlank, (_AFPDFieldRec*, uint8_t*)) \
  X(155, int32_t, AFPDSignFieldSign, (_AFPDFieldRec*, const AFPDSignIdentity*, const wchar_t*)) \
  X(156, int32_t, AFPDSignFieldClear, (_AFPDFieldRec*)) \
  X(157, int32_t, AFPDSignFieldGetReason, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(158, int32_t, AFPDSignFieldVerify, (_AFPDFieldRec*, uint8_t*)) \
  X(159, int32_t, AFPDSignFieldDocModifiedAfterSign, (_AFPDFieldRec*, uint8_t*)) \
  X(160, int32_t, AFPDSignFieldGetCertificate, (_AFPDFieldRec*, uint8_t*, uint32_t, uint32_t*)) \
  X(161, int32_t, AFPDSignFieldGetRevision, (_AFPDFieldRec*, int32_t*)) \
  X(162, int32_t, AFPDSignFieldSaveSignedVersion, (_AFPDFieldRec*, const wchar_t*)) \
  X(163, int32_t, AFPDActionResetFormGetFieldsData, (_PDActionRec*, _AFActionFieldsDataRec**)) \
  S(164, int32_t, AFPDActionResetFormSetFieldsData, (_PDActionRec*, void*)) \
  X(165, int32_t, AFPDActionResetFormGetFlags, (_PDActionRec*, int32_t*)) \
  S(166, int32_t, AFPDActionResetFormSetFlags, (_PDActionRec*, int32_t)) \
  /* end */
