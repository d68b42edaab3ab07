/* The content write table: one entry per slot, in slot order.
   X(slot, return type, name, parameter types) is a working function; the
   other kinds answer "not implemented": N for a function whose group is not
   built yet (or no handle, or false), S for a stub that answers so whatever
   it is given, C for a stub that checks its arguments first (its body is
   written by hand). The stubs of N and S are generated from these lists, and
   their parameter types may be ones the group has not fixed yet.
   C-compatible. */
#pragma once

#define ZUVI_PDEWRITE_TABLE(X, N, S, C) \
  X(0, int32_t, PDPageGetContent, (_PDPageRec*, _PDEContentRec**)) \
  X(1, int32_t, PDEContentInsertElement, (_PDEContentRec*, int32_t, _PDEElementRec*)) \
  X(2, int32_t, PDEContentRemoveElement, (_PDEContentRec*, int32_t)) \
  X(3, int32_t, PDEElementCopy, (_PDEElementRec*, _PDEElementRec**)) \
  X(4, int32_t, PDEElementSetClip, (_PDEElementRec*, _PDEClipRec*)) \
  X(5, int32_t, PDEElementSetGState, (_PDEElementRec*, _PDEGStateRec*)) \
  X(6, int32_t, PDEElementSetMatrix, (_PDEElementRec*, const SLMatrix*)) \
  X(7, _PDEElementRec*, PDECreateContainer, (uint32_t, _PDEMarkedPropsRec*)) \
  X(8, int32_t, PDEContainerSetTag, (_PDEElementRec*, uint32_t)) \
  X(9, int32_t, PDEContainerSetDict, (_PDEElementRec*, _PDEMarkedPropsRec*)) \
  X(10, int32_t, PDECreateMarkedProps, (_PDEMarkedPropsRec**)) \
  X(11, int32_t, PDEDestroyMarkedProps, (_PDEMarkedPropsRec*)) \
  X(12, int32_t, PDEMarkedPropsPutValue, (_PDEMarkedPropsRec*, uint32_t, uint32_t)) \
  N(13, _PDESoftMaskRec*, PDECreateSoftMask, (void)) \
  X(14, int32_t, PDESoftMaskSetSubtype, (_PDESoftMaskRec*, int32_t)) \
  X(15, int32_t, PDESoftMaskSetGroup, (_PDESoftMaskRec*, _PDEXObjectRec*)) \
  X(16, int32_t, PDESoftMaskSetBackdropColor, (_PDESoftMaskRec*, _PDEColorRec*)) \
  X(17, int32_t, PDESoftMaskSetTransfer, (_PDESoftMaskRec*, _PDEFunctionRec*)) \
  X(18, _PDEGStateRec*, PDECreateGState, (void)) \
  X(19, int32_t, PDEGStateSetFillColor, (_PDEGStateRec*, _PDEColorRec*)) \
  X(20, int32_t, PDEGStateSetStrokeColor, (_PDEGStateRec*, _PDEColorRec*)) \
  X(21, int32_t, PDEGStateSetLineWidth, (_PDEGStateRec*, float)) \
  X(22, int32_t, PDEGStateSetLineCap, (_PDEGStateRec*, int32_t)) \
  X(23, int32_t, PDEGStateSetLineJoin, (_PDEGStateRec*, int32_t)) \
  X(24, int32_t, PDEGStateSetMiterLimit, (_PDEGStateRec*, float)) \
  X(25, int32_t, PDEGStateSetDash, (_PDEGStateRec*, const PDEDash*)) \
  X(26, int32_t, PDEGStateSetIntent, (_PDEGStateRec*, int32_t)) \
  X(27, int32_t, PDEGStateSetStrokeAdjustment, (_PDEGStateRec*, int32_t)) \
  X(28, int32_t, PDEGStateSetBlendMode, (_PDEGStateRec*, int32_t)) \
  X(29, int32_t, PDEGStateSetSoftMask, (_PDEGStateRec*, _PDESoftMaskRec*)) \
  X(30, int32_t, PDEGStateSetSoftMaskMatrix, (_PDEGStateRec*, const SLMatrix*)) \
  X(31, int32_t, PDEGStateSetFillAlpha, (_PDEGStateRec*, float)) \
  X(32, int32_t, PDEGStateSetStrokeAlpha, (_PDEGStateRec*, float)) \
  X(33, int32_t, PDEGStateSetAlphaIsShape, (_PDEGStateRec*, int32_t)) \
  X(34, int32_t, PDEGStateSetFillOverprint, (_PDEGStateRec*, int32_t)) \
  X(35, int32_t, PDEGStateSetStrokeOverprint, (_PDEGStateRec*, int32_t)) \
  X(36, int32_t, PDEGStateSetOverprintMode, (_PDEGStateRec*, int32_t)) \
  X(37, int32_t, PDEGStateSetFlatness, (_PDEGStateRec*, float)) \
  X(38, int32_t, PDEGStateSetSmoothness, (_PDEGStateRec*, float)) \
  X(39, _PDEClipRec*, PDECreateClip, (void)) \
  X(40, int32_t, PDEClipCopy, (_PDEClipRec*, _PDEClipRec**)) \
  X(41, int32_t, PDEClipInsertElement, (_PDEClipRec*, int32_t, _PDEElementRec*)) \
  X(42, int32_t, PDEClipRemoveElement, (_PDEClipRec*, int32_t)) \
  X(43, _PDEElementRec*, PDECreatePath, (void)) \
  X(44, int32_t, PDEPathAddSegment, (_PDEElementRec*, int32_t, float, float, float, float, float, float)) \
  C(45, int32_t, PDEPathRemoveSegment, (_PDEElementRec*, int32_t)) \
  X(46, int32_t, PDEPathSetPaintOp, (_PDEElementRec*, uint32_t)) \
  X(47, _PDETextStateRec*, PDECreateTextState, (void)) \
  X(48, int32_t, PDETextStateCopy, (_PDETextStateRec*, _PDETextStateRec**)) \
  X(49, int32_t, PDETextStateSetCharSpacing, (_PDETextStateRec*, float)) \
  X(50, int32_t, PDETextStateSetWordSpacing, (_PDETextStateRec*, float)) \
  X(51, int32_t, PDETextStateSetHorzScaling, (_PDETextStateRec*, float)) \
  X(52, int32_t, PDETextStateSetLeading, (_PDETextStateRec*, float)) \
  X(53, int32_t, PDETextStateSetFont, (_PDETextStateRec*, _PDEFontRec*)) \
  X(54, int32_t, PDETextStateSetFontSize, (_PDETextStateRec*, float)) \
  X(55, int32_t, PDETextStateSetRenderMode, (_PDETextStateRec*, int32_t)) \
  X(56, int32_t, PDETextStateSetTextRise, (_PDETextStateRec*, float)) \
  X(57, _PDEElementRec*, PDECreateText, (void)) \
  X(58, int32_t, PDETextInsertItem, (_PDEElementRec*, int32_t, _PDETextItemRec*)) \
  X(59, int32_t, PDETextRemoveItem, (_PDEElementRec*, int32_t)) \
  X(60, int32_t, PDETextSetKnockout, (_PDEElementRec*, int32_t)) \
  X(61, int32_t, PDETextSplitItem, (_PDEElementRec*, int32_t, int32_t)) \
  X(62, _PDETextItemRec*, PDECreateTextItem, (void)) \
  X(63, int32_t, PDETextItemCopy, (_PDETextItemRec*, _PDETextItemRec**)) \
  X(64, int32_t, PDETextItemSetChars, (_PDETextItemRec*, const uint8_t*, uint32_t)) \
  X(65, int32_t, PDETextItemInsertChars, (_PDETextItemRec*, int32_t, const uint8_t*, uint32_t)) \
  X(66, int32_t, PDETextItemInsertUnicodeChar, (_PDETextItemRec*, int32_t, const uint32_t*, uint32_t)) \
  X(67, int32_t, PDETextItemRemoveChars, (_PDETextItemRec*, int32_t, int32_t)) \
  X(68, int32_t, PDETextItemSetGState, (_PDETextItemRec*, _PDEGStateRec*)) \
  X(69, int32_t, PDETextItemSetTextState, (_PDETextItemRec*, _PDETextStateRec*)) \
  X(70, int32_t, PDETextItemSetTextMatrix, (_PDETextItemRec*, float, float, float, float, float, float)) \
  X(71, int32_t, PDPageNewTextBlock, (_PDPageRec*, int32_t, _PDETextBlockRec**)) \
  X(72, int32_t, PDPageInsertTextBlock, (_PDPageRec*, int32_t, _PDETextBlockRec*)) \
  X(73, int32_t, PDPageRemoveTextBlock, (_PDPageRec*, int32_t)) \
  X(74, int32_t, PDEFormXObjectNewTextBlock, (_PDEXObjectRec*, int32_t, _PDETextBlockRec**)) \
  X(75, int32_t, PDEFormXObjectInsertTextBlock, (_PDEXObjectRec*, int32_t, _PDETextBlockRec*)) \
  X(76, int32_t, PDEFormXObjectRemoveTextBlock, (_PDEXObjectRec*, int32_t)) \
  X(77, int32_t, PDETextBlockSetPosition, (_PDETextBlockRec*, const SLPointF*)) \
  X(78, int32_t, PDETextBlockSetSize, (_PDETextBlockRec*, float, float)) \
  X(79, int32_t, PDETextBlockScaleToSize, (_PDETextBlockRec*, float, float)) \
  X(80, int32_t, PDETextBlockSetRotate, (_PDETextBlockRec*, float)) \
  X(81, int32_t, PDETextBlockSetReflected, (_PDETextBlockRec*, int32_t)) \
  X(82, int32_t, PDETextBlockUpdateLayout, (_PDETextBlockRec*)) \
  X(83, int32_t, PDETextLayout, (_PDDocRec*, const PDFontInfo*, float, uint32_t, const SLRectF*, const wchar_t*, _PDEElementRec**)) \
  X(84, int32_t, PDETextCreateDeleteCharCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDETextCommandRec**)) \
  X(85, int32_t, PDETextCreateDeleteRangeCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDECharIteratorRec*, _PDETextCommandRec**)) \
  X(86, int32_t, PDETextCreateInsertCharCommand, (_PDDocRec*, _PDECharIteratorRec*, const PDFontInfo*, float, uint32_t, uint32_t, _PDETextCommandRec**)) \
  X(87, int32_t, PDETextCreateInsertTextCommand, (_PDDocRec*, _PDECharIteratorRec*, const PDFontInfo*, float, uint32_t, const wchar_t*, uint32_t, _PDETextCommandRec**)) \
  X(88, int32_t, PDETextCreateReplaceTextCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDECharIteratorRec*, const PDFontInfo*, float, uint32_t, const wchar_t*, uint32_t, _PDETextCommandRec**)) \
  X(89, int32_t, PDETextCreateChangeFontCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDECharIteratorRec*, uint32_t, int32_t, _PDETextCommandRec**)) \
  X(90, int32_t, PDETextCreateChangeFontStyleCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDECharIteratorRec*, int32_t, _PDETextCommandRec**)) \
  X(91, int32_t, PDETextCreateChangeFontSizeCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDECharIteratorRec*, float, _PDETextCommandRec**)) \
  X(92, int32_t, PDETextCreateChangeFontColorCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDECharIteratorRec*, uint32_t, _PDETextCommandRec**)) \
  X(93, int32_t, PDETextCreateNewTextBlockCommand, (_PDDocRec*, int32_t, const SLPointF*, const PDFontInfo*, float, uint32_t, _PDETextCommandRec**)) \
  X(94, int32_t, PDETextCreateDeleteTextBlockCommand, (_PDDocRec*, int32_t, _PDETextBlockRec*, _PDETextCommandRec**)) \
  X(95, int32_t, PDETextCreateMergeTextBlocksCommand, (_PDDocRec*, _PDECharIteratorRec*, _PDECharIteratorRec*, _PDETextCommandRec**)) \
  X(96, int32_t, PDETextCreateUpdateTextBlocksCommand, (_PDDocRec*, int32_t, _PDETextCommandRec**)) \
  X(97, int32_t, PDETextDestroyCommand, (_PDETextCommandRec*)) \
  X(98, int32_t, PDETextCommandDo, (_PDETextCommandRec*)) \
  X(99, int32_t, PDETextCommandUndo, (_PDETextCommandRec*)) \
  C(100, int32_t, PDECreateInlineImage, (const void*, const void*, _PDEElementRec**)) \
  X(101, int32_t, PDECreateInlineImageCrop, (_PDEElementRec*, const SLRectI*, _PDEElementRec**)) \
  X(102, int32_t, PDEInlineImageSetInterpolate, (_PDEElementRec*, int32_t)) \
  X(103, int32_t, PDEInlineImageSetIntent, (_PDEElementRec*, int32_t)) \
  X(104, int32_t, PDECreateXObjectElement, (_PDEXObjectRec*, _PDEElementRec**)) \
  X(105, int32_t, PDECreateXObjectElementCrop, (_PDEElementRec*, const SLRectI*, _PDEElementRec**)) \
  X(106, int32_t, PDEXObjectElementSetXObject, (_PDEElementRec*, _PDEXObjectRec*)) \
  X(107, int32_t, PDECreateShadingElement, (_PDEShadingRec*, _PDEElementRec**)) \
  X(108, int32_t, PDEShadingElementSetShading, (_PDEElementRec*, _PDEShadingRec*)) \
  X(109, int32_t, PDECreateColorSpace, (int32_t, _PDEColorSpaceRec**)) \
  X(110, int32_t, PDECreateColor, (_PDEColorSpaceRec*, const float*, uint32_t, _PDEPatternRec*, _PDEColorRec**)) \
  X(111, int32_t, PDECreateColorGray, (float, _PDEColorRec**)) \
  X(112, int32_t, PDECreateColorRGB, (float, float, float, _PDEColorRec**)) \
  X(113, int32_t, PDECreateColorFromValue, (uint32_t, _PDEColorRec**)) \
  S(114, int32_t, PDECreatePatternTiling, (const void*, const void*, _PDEPatternRec**)) \
  C(115, int32_t, PDECreatePatternShading, (_PDEShadingRec*, _PDEPatternRec**)) \
  X(116, int32_t, PDEPatternTilingSetPaintType, (_PDEPatternRec*, int32_t)) \
  X(117, int32_t, PDEPatternTilingSetTilingType, (_PDEPatternRec*, int32_t)) \
  X(118, int32_t, PDEPatternTilingSetBBox, (_PDEPatternRec*, const SLRectF*)) \
  X(119, int32_t, PDEPatternTilingSetXStep, (_PDEPatternRec*, float)) \
  X(120, int32_t, PDEPatternTilingSetYStep, (_PDEPatternRec*, float)) \
  X(121, int32_t, PDEPatternTilingSetMatrix, (_PDEPatternRec*, const SLMatrix*)) \
  C(122, int32_t, PDEPatternTilingSetContent, (_PDEPatternRec*, _PDEContentRec*)) \
  X(123, int32_t, PDEPatternShadingSetShading, (_PDEPatternRec*, _PDEShadingRec*)) \
  X(124, int32_t, PDEPatternShadingSetMatrix, (_PDEPatternRec*, const SLMatrix*)) \
  C(125, int32_t, PDEPatternShadingSetExtGState, (_PDEPatternRec*, _PDEGStateRec*)) \
  X(126, int32_t, PDEShadingSetBackground, (_PDEShadingRec*, _PDEColorRec*)) \
  X(127, int32_t, PDEShadingSetBBox, (_PDEShadingRec*, const SLRectF*)) \
  X(128, int32_t, PDEShadingSetAntiAlias, (_PDEShadingRec*, int32_t)) \
  S(129, int32_t, PDECreateShadingFunctionBased, (void*, void*)) \
  X(130, int32_t, PDEShadingFunctionBasedSetXDomain, (_PDEShadingRec*, const float*)) \
  X(131, int32_t, PDEShadingFunctionBasedSetYDomain, (_PDEShadingRec*, const float*)) \
  X(132, int32_t, PDEShadingFunctionBasedSetMatrix, (_PDEShadingRec*, const SLMatrix*)) \
  X(133, int32_t, PDEShadingFunctionBasedSetFunction, (_PDEShadingRec*, _PDEFunctionRec*)) \
  S(134, int32_t, PDECreateShadingAxial, (void*, void*)) \
  X(135, int32_t, PDEShadingAxialSetStartPoint, (_PDEShadingRec*, const SLPointF*)) \
  X(136, int32_t, PDEShadingAxialSetEndPoint, (_PDEShadingRec*, const SLPointF*)) \
  X(137, int32_t, PDEShadingAxialSetFunction, (_PDEShadingRec*, _PDEFunctionRec*)) \
  X(138, int32_t, PDEShadingAxialSetDomain, (_PDEShadingRec*, const float*)) \
  X(139, int32_t, PDEShadingAxialSetExtendStart, (_PDEShadingRec*, int32_t)) \
  X(140, int32_t, PDEShadingAxialSetExtendEnd, (_PDEShadingRec*, int32_t)) \
  S(141, int32_t, PDECreateShadingRadial, (void*, void*)) \
  X(142, int32_t, PDEShadingRadialSetStartPoint, (_PDEShadingRec*, const SLPointF*)) \
  X(143, int32_t, PDEShadingRadialSetStartRadius, (_PDEShadingRec*, float)) \
  X(144, int32_t, PDEShadingRadialSetEndPoint, (_PDEShadingRec*, const SLPointF*)) \
  X(145, int32_t, PDEShadingRadialSetEndRadius, (_PDEShadingRec*, float)) \
  X(146, int32_t, PDEShadingRadialSetFunction, (_PDEShadingRec*, _PDEFunctionRec*)) \
  X(147, int32_t, PDEShadingRadialSetDomain, (_PDEShadingRec*, const float*)) \
  X(148, int32_t, PDEShadingRadialSetExtendStart, (_PDEShadingRec*, int32_t)) \
  X(149, int32_t, PDEShadingRadialSetExtendEnd, (_PDEShadingRec*, int32_t)) \
  X(150, int32_t, PDEShadingFreeFormGouraudSetFunction, (_PDEShadingRec*, _PDEFunctionRec*)) \
  X(151, int32_t, PDEShadingLatticeFormGouraudSetFunction, (_PDEShadingRec*, _PDEFunctionRec*)) \
  X(152, int32_t, PDEShadingPatchMeshSetFunction, (_PDEShadingRec*, _PDEFunctionRec*)) \
  X(153, int32_t, PDDocImportIcon, (_PDDocRec*, _PDDocRec*, int32_t, _PDEXObjectRec**)) \
  X(154, int32_t, PDDocCreatePageFromIcon, (_PDDocRec*, int32_t, _PDDocRec*, _PDEXObjectRec*)) \
  X(155, int32_t, PDECreateFormXObject, (_PDDocRec*, _PDEXObjectRec**)) \
  X(156, int32_t, PDEFormXObjectCopy, (_PDEXObjectRec*, _PDEXObjectRec**)) \
  X(157, int32_t, PDEFormXObjectSetBBox, (_PDEXObjectRec*, const SLRectF*)) \
  X(158, int32_t, PDEFormXObjectSetMatrix, (_PDEXObjectRec*, const SLMatrix*)) \
  X(159, int32_t, PDEFormXObjectSetXGroup, (_PDEXObjectRec*, _PDEXGroupRec*)) \
  X(160, int32_t, PDEFormXObjectSetOCMD, (_PDEXObjectRec*, _PDOCMDRec*)) \
  X(161, int32_t, PDEFormXObjectSetADBECompoundType, (_PDEXObjectRec*, const char*)) \
  X(162, int32_t, PDEFormXObjectSetModified, (_PDEXObjectRec*, int32_t)) \
  X(163, _PDEXGroupRec*, PDECreateXGroup, (_PDEColorSpaceRec*, uint32_t)) \
  X(164, int32_t, PDEXGroupSetColorSpace, (_PDEXGroupRec*, _PDEColorSpaceRec*)) \
  X(165, int32_t, PDEXGroupSetFlags, (_PDEXGroupRec*, uint32_t)) \
  X(166, int32_t, PDECreateImageXObject, (const _PDEImageAttrs*, _PDEColorSpaceRec*, _PDEXObjectRec**)) \
  X(167, int32_t, PDECreateImageXObjectCrop, (_PDEXObjectRec*, const SLRectI*, _PDEXObjectRec**)) \
  X(168, int32_t, PDEImageXObjectSetInterpolate, (_PDEXObjectRec*, int32_t)) \
  X(169, int32_t, PDEImageXObjectSetIntent, (_PDEXObjectRec*, int32_t)) \
  X(170, int32_t, PDEImageXObjectSetMask, (_PDEXObjectRec*, _PDEXObjectRec*)) \
  X(171, int32_t, PDEImageXObjectSetColorKey, (_PDEXObjectRec*, const int32_t*)) \
  X(172, int32_t, PDEImageXObjectSetSMask, (_PDEXObjectRec*, _PDEXObjectRec*)) \
  X(173, int32_t, PDEImageXObjectSetMatteArray, (_PDEXObjectRec*, const float*)) \
  X(174, int32_t, PDEImageXObjectSetOCMD, (_PDEXObjectRec*, _PDOCMDRec*)) \
  S(175, int32_t, PDECreateFont, (void*, void*)) \
  X(176, int32_t, PDECreateFontInDoc, (_PDDocRec*, const PDFontInfo*, int32_t, _PDEFontRec**)) \
  /* end */
