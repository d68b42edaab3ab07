/* The forms table: one entry per slot, in slot order.
   X(slot, return type, name, parameter types). A provisional entry (P) has
   parameter types that its group has not fixed yet. C-compatible. */
#pragma once

#define ZUVI_ACROFORM_TABLE(X, P) \
  X(0, int32_t, PDDocGetNumAFFields, (_PDDocRec*, int32_t*)) \
  X(1, int32_t, PDDocGetAFField, (_PDDocRec*, int32_t, _AFPDFieldRec**)) \
  X(2, int32_t, PDDocFindAFField, (_PDDocRec*, const wchar_t*, _AFPDFieldRec**)) \
  X(3, int32_t, PDDocRemoveAFField, (_PDDocRec*, _AFPDFieldRec*)) \
  P(4, int32_t, AFCreateActionFieldsData, (void*, void*)) \
  X(5, _AFActionFieldsDataRec*, AFActionFieldsDataAcquire, (_AFActionFieldsDataRec*)) \
  X(6, void, AFActionFieldsDataRelease, (_AFActionFieldsDataRec*)) \
  X(7, int32_t, AFCalculationOrderGetNumFields, (_PDDocRec*, int32_t*)) \
  X(8, int32_t, AFCalculationOrderGetField, (_PDDocRec*, int32_t, _AFPDFieldRec**)) \
  X(9, int32_t, AFCalculationOrderInsertField, (_PDDocRec*, _AFPDFieldRec*)) \
  X(10, int32_t, AFCalculationOrderRemoveField, (_PDDocRec*, _AFPDFieldRec*)) \
  X(11, int32_t, AFExportFDF, (_PDDocRec*, const void*, uint32_t*)) \
  X(12, int32_t, AFImportFDF, (_PDDocRec*, const void*)) \
  P(13, int32_t, AFResetForm, (_PDDocRec*, void*)) \
  X(14, int32_t, PDWidgetAnnotSetParent, (_PDAnnotRec*, _AFPDFieldRec*)) \
  X(15, int32_t, PDWidgetAnnotGetParent, (_PDAnnotRec*, _AFPDFieldRec**)) \
  X(16, int32_t, PDWidgetAnnotSetHighlight, (_PDAnnotRec*, int32_t)) \
  X(17, int32_t, PDWidgetAnnotGetHighlight, (_PDAnnotRec*, int32_t*)) \
  P(18, int32_t, PDWidgetAnnotSetBorderStyle, (_PDAnnotRec*, const void*)) \
  X(19, int32_t, PDWidgetAnnotGetBorderStyle, (_PDAnnotRec*, void*)) \
  P(20, int32_t, PDWidgetAnnotSetRotate, (_PDAnnotRec*, int32_t)) \
  P(21, int32_t, PDWidgetAnnotGetRotate, (_PDAnnotRec*, int32_t*)) \
  X(22, int32_t, PDWidgetAnnotSetBorderColor, (_PDAnnotRec*, uint32_t)) \
  X(23, int32_t, PDWidgetAnnotGetBorderColor, (_PDAnnotRec*, uint32_t*)) \
  X(24, int32_t, PDWidgetAnnotSetBgColor, (_PDAnnotRec*, uint32_t)) \
  X(25, int32_t, PDWidgetAnnotGetBgColor, (_PDAnnotRec*, uint32_t*)) \
  X(26, int32_t, PDWidgetAnnotHasBgColor, (_PDAnnotRec*, uint8_t*)) \
  P(27, int32_t, PDWidgetAnnotSetFontAttrs, (_PDAnnotRec*, const void*)) \
  X(28, int32_t, PDWidgetAnnotGetFontAttrs, (_PDAnnotRec*, void*)) \
  P(29, int32_t, PDWidgetAnnotSetMouseEnterAction, (_PDAnnotRec*, _PDActionRec*)) \
  P(30, int32_t, PDWidgetAnnotGetMouseEnterAction, (_PDAnnotRec*, _PDActionRec**)) \
  P(31, int32_t, PDWidgetAnnotSetMouseExitAction, (_PDAnnotRec*, _PDActionRec*)) \
  P(32, int32_t, PDWidgetAnnotGetMouseExitAction, (_PDAnnotRec*, _PDActionRec**)) \
  P(33, int32_t, PDWidgetAnnotSetMouseDownAction, (_PDAnnotRec*, _PDActionRec*)) \
  P(34, int32_t, PDWidgetAnnotGetMouseDownAction, (_PDAnnotRec*, _PDActionRec**)) \
  P(35, int32_t, PDWidgetAnnotSetMouseUpAction, (_PDAnnotRec*, _PDActionRec*)) \
  P(36, int32_t, PDWidgetAnnotGetMouseUpAction, (_PDAnnotRec*, _PDActionRec**)) \
  P(37, int32_t, PDWidgetAnnotSetFocusAction, (_PDAnnotRec*, _PDActionRec*)) \
  P(38, int32_t, PDWidgetAnnotGetFocusAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(39, int32_t, PDWidgetAnnotSetBlurAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(40, int32_t, PDWidgetAnnotGetBlurAction, (_PDAnnotRec*, _PDActionRec**)) \
  P(41, int32_t, PDCreateButtonWidgetAnnot, (_PDAnnotRec*, void*)) \
  X(42, int32_t, PDButtonWidgetAnnotSetCaption, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(43, int32_t, PDButtonWidgetAnnotGetCaption, (_PDAnnotRec*, void*, uint32_t, uint32_t*)) \
  P(44, int32_t, PDButtonWidgetAnnotSetRolloverCaption, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  P(45, int32_t, PDButtonWidgetAnnotGetRolloverCaption, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  P(46, int32_t, PDButtonWidgetAnnotSetDownCaption, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  P(47, int32_t, PDButtonWidgetAnnotGetDownCaption, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  P(48, int32_t, PDButtonWidgetAnnotSetIcon, (_PDAnnotRec*, void*)) \
  P(49, int32_t, PDButtonWidgetAnnotGetIcon, (_PDAnnotRec*, void*)) \
  P(50, int32_t, PDButtonWidgetAnnotSetRolloverIcon, (_PDAnnotRec*, void*)) \
  P(51, int32_t, PDButtonWidgetAnnotGetRolloverIcon, (_PDAnnotRec*, void*)) \
  X(52, int32_t, PDButtonWidgetAnnotSetDownIcon, (_PDAnnotRec*, _PDEXObjectRec*)) \
  X(53, int32_t, PDButtonWidgetAnnotGetDownIcon, (_PDAnnotRec*, _PDEXObjectRec**)) \
  P(54, int32_t, PDButtonWidgetAnnotSetIconFit, (_PDAnnotRec*, const void*)) \
  X(55, int32_t, PDButtonWidgetAnnotGetIconFit, (_PDAnnotRec*, void*)) \
  P(56, int32_t, PDButtonWidgetAnnotSetTextPosition, (_PDAnnotRec*, int32_t)) \
  P(57, int32_t, PDButtonWidgetAnnotGetTextPosition, (_PDAnnotRec*, int32_t*)) \
  X(58, int32_t, PDButtonWidgetAnnotToggle, (_PDAnnotRec*)) \
  X(59, int32_t, PDButtonWidgetAnnotSetCheckValue, (_PDAnnotRec*, uint32_t)) \
  X(60, int32_t, PDButtonWidgetAnnotGetCheckValue, (_PDAnnotRec*, uint32_t*)) \
  X(61, int32_t, PDButtonWidgetAnnotSetAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(62, int32_t, PDButtonWidgetAnnotGetAction, (_PDAnnotRec*, _PDActionRec**)) \
  P(63, int32_t, PDCreateTextWidgetAnnot, (_PDAnnotRec*, void*)) \
  P(64, int32_t, PDTextWidgetAnnotSetTopLine, (_PDAnnotRec*, int32_t)) \
  P(65, int32_t, PDTextWidgetAnnotGetTopLine, (_PDAnnotRec*, int32_t*)) \
  P(66, int32_t, PDTextWidgetAnnotKeystroke, (_PDAnnotRec*, void*)) \
  X(67, int32_t, PDTextWidgetAnnotHitTestChar, (_PDAnnotRec*, const SLPointF*, int32_t*)) \
  X(68, int32_t, PDTextWidgetAnnotSetText, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(69, int32_t, PDTextWidgetAnnotGetText, (_PDAnnotRec*, void*, uint32_t, uint32_t*)) \
  X(70, int32_t, PDTextWidgetAnnotGetCharQuad, (_PDAnnotRec*, int32_t, SLQuad*)) \
  X(71, int32_t, PDTextWidgetAnnotGetNumVisibleLines, (_PDAnnotRec*, int32_t*)) \
  X(72, int32_t, PDTextWidgetAnnotGetNumLines, (_PDAnnotRec*, int32_t*)) \
  X(73, int32_t, PDTextWidgetAnnotGetLineSpacing, (_PDAnnotRec*, float*)) \
  P(74, int32_t, PDTextWidgetAnnotGetFirstCharOnLine, (_PDAnnotRec*, int32_t*)) \
  X(75, int32_t, PDTextWidgetAnnotGetLineWithChar, (_PDAnnotRec*, int32_t, int32_t*)) \
  X(76, int32_t, PDTextWidgetAnnotSetMaxLength, (_PDAnnotRec*, uint32_t)) \
  X(77, int32_t, PDTextWidgetAnnotGetMaxLength, (_PDAnnotRec*, uint32_t*)) \
  X(78, int32_t, PDCreateChoiceWidgetAnnot, (_PDDocRec*, _AFPDFieldRec*, const SLRectF*, _PDAnnotRec**)) \
  X(79, int32_t, PDChoiceWidgetAnnotSetTopLine, (_PDAnnotRec*, int32_t)) \
  P(80, int32_t, PDChoiceWidgetAnnotGetTopLine, (_PDAnnotRec*, int32_t*)) \
  P(81, int32_t, PDChoiceWidgetAnnotKeystroke, (_PDAnnotRec*, void*)) \
  P(82, int32_t, PDChoiceWidgetAnnotHitTestChar, (_PDAnnotRec*, void*)) \
  P(83, int32_t, PDChoiceWidgetAnnotSetText, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  P(84, int32_t, PDChoiceWidgetAnnotGetText, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  P(85, int32_t, PDChoiceWidgetAnnotGetCharQuad, (_PDAnnotRec*, void*)) \
  P(86, int32_t, PDChoiceWidgetAnnotGetNumVisibleLines, (_PDAnnotRec*, int32_t*)) \
  P(87, int32_t, PDChoiceWidgetAnnotGetNumLines, (_PDAnnotRec*, int32_t*)) \
  P(88, int32_t, PDChoiceWidgetAnnotGetLineSpacing, (_PDAnnotRec*, float*)) \
  X(89, int32_t, PDChoiceWidgetAnnotGetNumOptions, (_PDAnnotRec*, int32_t*)) \
  X(90, int32_t, PDChoiceWidgetAnnotHitTestOption, (_PDAnnotRec*, const SLPointF*, int32_t*)) \
  X(91, int32_t, PDChoiceWidgetAnnotSetSelection, (_PDAnnotRec*, int32_t)) \
  X(92, int32_t, PDChoiceWidgetAnnotGetSelection, (_PDAnnotRec*, int32_t*)) \
  X(93, int32_t, PDChoiceWidgetAnnotCreateComboDropdownList, (_PDAnnotRec*, _PDAnnotRec**)) \
  X(94, int32_t, PDCreateSignWidgetAnnot, (_PDDocRec*, _AFPDFieldRec*, const SLRectF*, _PDAnnotRec**)) \
  P(95, int32_t, PDSignWidgetAnnotSetAppearanceParams, (_PDAnnotRec*, void*)) \
  X(96, _AFPDFieldRec*, AFPDFieldAcquire, (_AFPDFieldRec*)) \
  X(97, void, AFPDFieldRelease, (_AFPDFieldRec*)) \
  X(98, bool, AFPDFieldEqual, (_AFPDFieldRec*, _AFPDFieldRec*)) \
  X(99, int32_t, AFPDFieldGetType, (_AFPDFieldRec*, uint32_t*)) \
  X(100, int32_t, AFPDFieldGetParent, (_AFPDFieldRec*, _AFPDFieldRec**)) \
  X(101, int32_t, AFPDFieldIsTerminal, (_AFPDFieldRec*, uint8_t*)) \
  P(102, int32_t, AFPDFieldGetNumChildren, (_AFPDFieldRec*, int32_t*)) \
  P(103, int32_t, AFPDFieldGetChildByIndex, (_AFPDFieldRec*, int32_t*)) \
  X(104, int32_t, AFPDFieldGetChildByName, (_AFPDFieldRec*, const wchar_t*, uint32_t, _AFPDFieldRec**)) \
  P(105, int32_t, AFPDFieldAppendChild, (_AFPDFieldRec*, void*)) \
  P(106, int32_t, AFPDFieldRemoveChild, (_AFPDFieldRec*, void*)) \
  P(107, int32_t, AFPDFieldGetNumWidgets, (_AFPDFieldRec*, int32_t*)) \
  P(108, int32_t, AFPDFieldGetWidget, (_AFPDFieldRec*, void*)) \
  P(109, int32_t, AFPDFieldAppendWidget, (_AFPDFieldRec*, void*)) \
  X(110, int32_t, AFPDFieldRemoveWidget, (_AFPDFieldRec*, _PDAnnotRec*)) \
  P(111, int32_t, AFPDFieldSetName, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  P(112, int32_t, AFPDFieldGetName, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  P(113, int32_t, AFPDFieldSetUIName, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  P(114, int32_t, AFPDFieldGetUIName, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(115, int32_t, AFPDFieldSetMappingName, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  X(116, int32_t, AFPDFieldGetMappingName, (_AFPDFieldRec*, void*, uint32_t, uint32_t*)) \
  X(117, int32_t, AFPDFieldGetFlags, (_AFPDFieldRec*, int32_t*)) \
  X(118, int32_t, AFPDFieldSetFlags, (_AFPDFieldRec*, uint32_t)) \
  P(119, int32_t, AFPDFieldGetExportValue, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(120, int32_t, AFPDFieldUpdateWidgets, (_AFPDFieldRec*)) \
  P(121, int32_t, AFPDFieldSetModifyAction, (_AFPDFieldRec*, _PDActionRec*)) \
  P(122, int32_t, AFPDFieldGetModifyAction, (_AFPDFieldRec*, _PDActionRec**)) \
  P(123, int32_t, AFPDFieldSetValidateAction, (_AFPDFieldRec*, _PDActionRec*)) \
  P(124, int32_t, AFPDFieldGetValidateAction, (_AFPDFieldRec*, _PDActionRec**)) \
  P(125, int32_t, AFPDFieldSetFormatAction, (_AFPDFieldRec*, _PDActionRec*)) \
  P(126, int32_t, AFPDFieldGetFormatAction, (_AFPDFieldRec*, _PDActionRec**)) \
  X(127, int32_t, AFPDFieldSetCalculateAction, (_AFPDFieldRec*, _PDActionRec*)) \
  X(128, int32_t, AFPDFieldGetCalculateAction, (_AFPDFieldRec*, _PDActionRec**)) \
  X(129, int32_t, AFPDFieldGetValue, (_AFPDFieldRec*, void*, uint32_t, uint32_t*)) \
  X(130, int32_t, AFPDFieldSetValue, (_AFPDFieldRec*, const wchar_t*, uint32_t, _PDAnnotRec*)) \
  P(131, int32_t, AFPDCreateButtonField, (void*, void*)) \
  X(132, int32_t, AFPDButtonFieldGetDefaultValue, (_AFPDFieldRec*, uint32_t*)) \
  X(133, int32_t, AFPDButtonFieldSetDefaultValue, (_AFPDFieldRec*, uint32_t)) \
  P(134, int32_t, AFPDCreateTextField, (void*, void*)) \
  P(135, int32_t, AFPDTextFieldSetQuadding, (_AFPDFieldRec*, int32_t)) \
  P(136, int32_t, AFPDTextFieldGetQuadding, (_AFPDFieldRec*, int32_t*)) \
  P(137, int32_t, AFPDTextFieldGetDefaultValue, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  P(138, int32_t, AFPDTextFieldSetDefaultValue, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  P(139, int32_t, AFPDCreateChoiceField, (void*, void*)) \
  X(140, int32_t, AFPDChoiceFieldSetQuadding, (_AFPDFieldRec*, const SLQuad*)) \
  X(141, int32_t, AFPDChoiceFieldGetQuadding, (_AFPDFieldRec*, int32_t*)) \
  X(142, int32_t, AFPDChoiceFieldGetNumOptions, (_AFPDFieldRec*, int32_t*)) \
  P(143, int32_t, AFPDChoiceFieldFindOptionByValue, (_AFPDFieldRec*, void*)) \
  X(144, int32_t, AFPDChoiceFieldFindOptionByExportValue, (_AFPDFieldRec*, const wchar_t*, uint32_t, int32_t*)) \
  P(145, int32_t, AFPDChoiceFieldGetOptionValue, (_AFPDFieldRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(146, int32_t, AFPDChoiceFieldGetOptionExportValue, (_AFPDFieldRec*, int32_t, void*, uint32_t, uint32_t*)) \
  P(147, int32_t, AFPDChoiceFieldInsertOption, (_AFPDFieldRec*, void*)) \
  X(148, int32_t, AFPDChoiceFieldRemoveOption, (_AFPDFieldRec*, int32_t)) \
  X(149, int32_t, AFPDChoiceFieldRemoveAllOptions, (_AFPDFieldRec*)) \
  X(150, int32_t, AFPDChoiceFieldGetDefaultValue, (_AFPDFieldRec*, void*, uint32_t, uint32_t*)) \
  X(151, int32_t, AFPDChoiceFieldSetDefaultValue, (_AFPDFieldRec*, const wchar_t*, uint32_t)) \
  P(152, int32_t, AFPDCreateSignField, (void*, void*)) \
  X(153, int32_t, AFPDDocIsSigned, (_PDDocRec*, uint8_t*)) \
  X(154, int32_t, AFPDSignFieldIsBlank, (_AFPDFieldRec*, uint8_t*)) \
  P(155, int32_t, AFPDSignFieldSign, (_AFPDFieldRec*, void*)) \
  X(156, int32_t, AFPDSignFieldClear, (_AFPDFieldRec*)) \
  X(157, int32_t, AFPDSignFieldGetReason, (_AFPDFieldRec*, void*, uint32_t, uint32_t*)) \
  X(158, int32_t, AFPDSignFieldVerify, (_AFPDFieldRec*, uint8_t*)) \
  X(159, int32_t, AFPDSignFieldDocModifiedAfterSign, (_AFPDFieldRec*, uint8_t*)) \
  X(160, int32_t, AFPDSignFieldGetCertificate, (_AFPDFieldRec*, char*, uint32_t, uint32_t*)) \
  X(161, int32_t, AFPDSignFieldGetRevision, (_AFPDFieldRec*, int32_t*)) \
  X(162, int32_t, AFPDSignFieldSaveSignedVersion, (_AFPDFieldRec*, const wchar_t*)) \
  X(163, int32_t, AFPDActionResetFormGetFieldsData, (_PDActionRec*, _AFActionFieldsDataRec**)) \
  P(164, int32_t, AFPDActionResetFormSetFieldsData, (_PDActionRec*, void*)) \
  X(165, int32_t, AFPDActionResetFormGetFlags, (_PDActionRec*, int32_t*)) \
  P(166, int32_t, AFPDActionResetFormSetFlags, (_PDActionRec*, int32_t)) \
  /* end */
