/* The content read table: one entry per slot, in slot order.
   X(slot, return type, name, parameter types) is a working function; the
   other kinds answer "not implemented": N for a function whose group is not
   built yet (or no handle, or false), S for a stub that answers so whatever
   it is given, C for a stub that checks its arguments first (its body is
   written by hand). The stubs of N and S are generated from these lists, and
   their parameter types may be ones the group has not fixed yet.
   C-compatible. */
#pragma once

#define ZUVI_PDEREAD_TABLE(X, N, S, C) \
  X(0, int32_t, PDPageGetReadOnlyContent, (_PDPageRec*, _PDEContentRec**)) \
  X(1, int32_t, PDPageLoadContentAsync, (_PDPageRec*)) \
  X(2, int32_t, PDPageIsContentLoaded, (_PDPageRec*, uint8_t*)) \
  X(3, _PDEContentRec*, PDEContentAcquire, (_PDEContentRec*)) \
  X(4, void, PDEContentRelease, (_PDEContentRec*)) \
  X(5, int32_t, PDEContentGetNumElements, (_PDEContentRec*, int32_t*)) \
  X(6, int32_t, PDEContentGetElement, (_PDEContentRec*, int32_t, _PDEElementRec**)) \
  X(7, _PDEElementRec*, PDEElementAcquire, (_PDEElementRec*)) \
  X(8, void, PDEElementRelease, (_PDEElementRec*)) \
  X(9, bool, PDEElementEqual, (_PDEElementRec*, _PDEElementRec*)) \
  X(10, int32_t, PDEElementGetType, (_PDEElementRec*, PDEElementType*)) \
  X(11, int32_t, PDEElementGetBBox, (_PDEElementRec*, SLRectF*)) \
  X(12, int32_t, PDEElementGetQuad, (_PDEElementRec*, SLQuad*)) \
  X(13, int32_t, PDEElementGetClip, (_PDEElementRec*, _PDEClipRec**)) \
  X(14, int32_t, PDEElementGetGState, (_PDEElementRec*, _PDEGStateRec**)) \
  X(15, int32_t, PDEElementGetMatrix, (_PDEElementRec*, SLMatrix*)) \
  X(16, int32_t, PDEElementHitTest, (_PDEElementRec*, const SLPointF*, uint8_t*)) \
  X(17, int32_t, PDOCConfigIsElementVisible, (_PDOCConfigRec*, _PDEElementRec*, uint8_t*)) \
  X(18, int32_t, PDEContainerGetTag, (_PDEElementRec*, uint32_t*)) \
  X(19, int32_t, PDEContainerGetDict, (_PDEElementRec*, _PDEMarkedPropsRec**)) \
  X(20, int32_t, PDEContainerGetContent, (_PDEElementRec*, _PDEContentRec**)) \
  X(21, int32_t, PDEContainerGetOCMD, (_PDEElementRec*, _PDOCMDRec**)) \
  X(22, int32_t, PDEMarkedPropsGetValue, (_PDEMarkedPropsRec*, uint32_t, uint32_t*)) \
  X(23, _PDEFunctionRec*, PDEFunctionAcquire, (_PDEFunctionRec*)) \
  X(24, void, PDEFunctionRelease, (_PDEFunctionRec*)) \
  X(25, int32_t, PDEFunctionGetNumInputs, (_PDEFunctionRec*, int32_t*)) \
  X(26, int32_t, PDEFunctionGetNumOutputs, (_PDEFunctionRec*, int32_t*)) \
  X(27, int32_t, PDEFunctionExec, (_PDEFunctionRec*, const float*, float*)) \
  X(28, _PDESoftMaskRec*, PDESoftMaskAcquire, (_PDESoftMaskRec*)) \
  X(29, void, PDESoftMaskRelease, (_PDESoftMaskRec*)) \
  X(30, int32_t, PDESoftMaskGetSubtype, (_PDESoftMaskRec*, int32_t*)) \
  X(31, int32_t, PDESoftMaskGetGroup, (_PDESoftMaskRec*, _PDEXObjectRec**)) \
  X(32, int32_t, PDESoftMaskGetBackdropColor, (_PDESoftMaskRec*, _PDEColorRec**)) \
  X(33, int32_t, PDESoftMaskGetTransfer, (_PDESoftMaskRec*, _PDEFunctionRec**)) \
  X(34, _PDEGStateRec*, PDEGStateAcquire, (_PDEGStateRec*)) \
  X(35, void, PDEGStateRelease, (_PDEGStateRec*)) \
  X(36, _PDEGStateRec*, PDEGStateCopy, (_PDEGStateRec*)) \
  X(37, int32_t, PDEGStateGetFillColor, (_PDEGStateRec*, _PDEColorRec**)) \
  X(38, int32_t, PDEGStateGetStrokeColor, (_PDEGStateRec*, _PDEColorRec**)) \
  X(39, int32_t, PDEGStateGetLineWidth, (_PDEGStateRec*, float*)) \
  X(40, int32_t, PDEGStateGetLineCap, (_PDEGStateRec*, int32_t*)) \
  X(41, int32_t, PDEGStateGetLineJoin, (_PDEGStateRec*, int32_t*)) \
  X(42, int32_t, PDEGStateGetMiterLimit, (_PDEGStateRec*, float*)) \
  X(43, int32_t, PDEGStateGetDash, (_PDEGStateRec*, PDEDash*)) \
  X(44, int32_t, PDEGStateGetIntent, (_PDEGStateRec*, int32_t*)) \
  X(45, int32_t, PDEGStateGetStrokeAdjustment, (_PDEGStateRec*, uint8_t*)) \
  X(46, int32_t, PDEGStateGetBlendMode, (_PDEGStateRec*, int32_t*)) \
  X(47, int32_t, PDEGStateGetSoftMask, (_PDEGStateRec*, _PDESoftMaskRec**)) \
  X(48, int32_t, PDEGStateGetSoftMaskMatrix, (_PDEGStateRec*, SLMatrix*)) \
  X(49, int32_t, PDEGStateGetFillAlpha, (_PDEGStateRec*, float*)) \
  X(50, int32_t, PDEGStateGetStrokeAlpha, (_PDEGStateRec*, float*)) \
  X(51, int32_t, PDEGStateGetAlphaIsShape, (_PDEGStateRec*, uint8_t*)) \
  X(52, int32_t, PDEGStateGetFillOverprint, (_PDEGStateRec*, uint8_t*)) \
  X(53, int32_t, PDEGStateGetStrokeOverprint, (_PDEGStateRec*, uint8_t*)) \
  X(54, int32_t, PDEGStateGetOverprintMode, (_PDEGStateRec*, int32_t*)) \
  X(55, int32_t, PDEGStateGetFlatness, (_PDEGStateRec*, float*)) \
  X(56, int32_t, PDEGStateGetSmoothness, (_PDEGStateRec*, float*)) \
  X(57, _PDEClipRec*, PDEClipAcquire, (_PDEClipRec*)) \
  X(58, void, PDEClipRelease, (_PDEClipRec*)) \
  X(59, int32_t, PDEClipGetNumElements, (_PDEClipRec*, int32_t*)) \
  X(60, int32_t, PDEClipGetElement, (_PDEClipRec*, int32_t, _PDEElementRec**)) \
  X(61, int32_t, PDEClipGetBBox, (_PDEClipRec*, SLRectF*)) \
  X(62, int32_t, PDEPathGetPaintOp, (_PDEElementRec*, uint8_t*)) \
  X(63, int32_t, PDEPathEnum, (_PDEElementRec*, const PDEPathEnumProcs*, void*)) \
  X(64, _PDETextStateRec*, PDETextStateAcquire, (_PDETextStateRec*)) \
  X(65, void, PDETextStateRelease, (_PDETextStateRec*)) \
  X(66, int32_t, PDETextStateGetCharSpacing, (_PDETextStateRec*, float*)) \
  X(67, int32_t, PDETextStateGetWordSpacing, (_PDETextStateRec*, float*)) \
  X(68, int32_t, PDETextStateGetHorzScaling, (_PDETextStateRec*, float*)) \
  X(69, int32_t, PDETextStateGetLeading, (_PDETextStateRec*, float*)) \
  X(70, int32_t, PDETextStateGetFont, (_PDETextStateRec*, _PDEFontRec**)) \
  X(71, int32_t, PDETextStateGetFontSize, (_PDETextStateRec*, float*)) \
  X(72, int32_t, PDETextStateGetRenderMode, (_PDETextStateRec*, int32_t*)) \
  X(73, int32_t, PDETextStateGetTextRise, (_PDETextStateRec*, float*)) \
  X(74, int32_t, PDETextGetNumItems, (_PDEElementRec*, int32_t*)) \
  X(75, int32_t, PDETextGetItem, (_PDEElementRec*, int32_t, _PDETextItemRec**)) \
  X(76, int32_t, PDETextGetKnockout, (_PDEElementRec*, uint8_t*)) \
  X(77, int32_t, PDETextGetItemAtPoint, (_PDEElementRec*, const SLPointF*, _PDETextItemRec**)) \
  X(78, _PDETextItemRec*, PDETextItemAcquire, (_PDETextItemRec*)) \
  X(79, void, PDETextItemRelease, (_PDETextItemRec*)) \
  X(80, int32_t, PDETextItemCopyChars, (_PDETextItemRec*, uint8_t*, uint32_t, uint32_t*)) \
  X(81, int32_t, PDETextItemCopyCharsByIndex, (_PDETextItemRec*, int32_t, uint8_t*, uint32_t, uint32_t*)) \
  X(82, int32_t, PDETextItemGetGState, (_PDETextItemRec*, _PDEGStateRec**)) \
  X(83, int32_t, PDETextItemGetTextState, (_PDETextItemRec*, _PDETextStateRec**)) \
  X(84, int32_t, PDETextItemGetTextMatrix, (_PDETextItemRec*, SLMatrix*)) \
  X(85, int32_t, PDETextItemGetNumChars, (_PDETextItemRec*, int32_t*)) \
  X(86, int32_t, PDETextItemGetCharOutline, (_PDETextItemRec*, int32_t, const PDETextItemOutlineProcs*, void*)) \
  X(87, int32_t, PDETextItemGetCharProc, (_PDETextItemRec*, int32_t, _PDEContentRec**)) \
  X(88, int32_t, PDETextItemGetCharSize, (_PDETextItemRec*, int32_t, float*)) \
  X(89, int32_t, PDETextItemGetCharVertMetric, (_PDETextItemRec*, int32_t, float*)) \
  X(90, int32_t, PDETextItemGetCharQuad, (_PDETextItemRec*, int32_t, SLQuad*)) \
  X(91, int32_t, PDETextItemGetUnicodeText, (_PDETextItemRec*, uint32_t*, uint32_t, int32_t*)) \
  X(92, int32_t, PDETextItemGetUnicodeChar, (_PDETextItemRec*, int32_t, uint32_t*, uint32_t, int32_t*)) \
  X(93, int32_t, PDETextItemGetBBox, (_PDETextItemRec*, const void*, SLRectF*)) \
  X(94, int32_t, PDPageGetNumTextBlocks, (_PDPageRec*, int32_t*)) \
  X(95, int32_t, PDPageGetTextBlock, (_PDPageRec*, int32_t, _PDETextBlockRec**)) \
  X(96, int32_t, PDPageGetTextBlockIndex, (_PDPageRec*, _PDETextBlockRec*, int32_t*)) \
  X(97, int32_t, PDEFormXObjectGetNumTextBlocks, (_PDEXObjectRec*, int32_t*)) \
  X(98, int32_t, PDEFormXObjectGetTextBlock, (_PDEXObjectRec*, int32_t, _PDETextBlockRec**)) \
  X(99, int32_t, PDEFormXObjectGetTextBlockIndex, (_PDEXObjectRec*, _PDETextBlockRec*, int32_t*)) \
  X(100, _PDETextBlockRec*, PDETextBlockAcquire, (_PDETextBlockRec*)) \
  X(101, void, PDETextBlockRelease, (_PDETextBlockRec*)) \
  X(102, bool, PDETextBlockEqual, (_PDETextBlockRec*, _PDETextBlockRec*)) \
  X(103, int32_t, PDETextBlockGetPosition, (_PDETextBlockRec*, SLPointF*)) \
  X(104, int32_t, PDETextBlockGetSize, (_PDETextBlockRec*, float*, float*)) \
  X(105, int32_t, PDETextBlockGetRotate, (_PDETextBlockRec*, float*)) \
  X(106, int32_t, PDETextBlockIsReflected, (_PDETextBlockRec*, uint8_t*)) \
  X(107, int32_t, PDETextBlockGetBBox, (_PDETextBlockRec*, SLRectF*)) \
  X(108, int32_t, PDETextBlockGetCharBegin, (_PDDocRec*, int32_t, _PDETextBlockRec*, _PDECharIteratorRec**)) \
  X(109, int32_t, PDETextBlockGetCharEnd, (_PDDocRec*, int32_t, _PDETextBlockRec*, _PDECharIteratorRec**)) \
  X(110, int32_t, PDETextBlockCreateTextElement, (_PDETextBlockRec*, _PDEElementRec**)) \
  X(111, int32_t, PDECharIteratorAtBeginDoc, (_PDDocRec*, _PDECharIteratorRec**)) \
  X(112, int32_t, PDECharIteratorAtEndDoc, (_PDDocRec*, _PDECharIteratorRec**)) \
  X(113, int32_t, PDECharIteratorAtBeginPage, (_PDPageRec*, _PDECharIteratorRec**)) \
  X(114, int32_t, PDECharIteratorAtEndPage, (_PDPageRec*, _PDECharIteratorRec**)) \
  X(115, int32_t, PDECharIteratorAtPoint, (_PDPageRec*, const SLPointF*, _PDECharIteratorRec**)) \
  X(116, int32_t, PDECharIteratorForItem, (_PDPageRec*, _PDETextItemRec*, int32_t, _PDECharIteratorRec**)) \
  X(117, int32_t, PDECharIteratorForItemAtPoint, (_PDPageRec*, _PDETextItemRec*, const SLPointF*, _PDECharIteratorRec**)) \
  X(118, int32_t, PDECharIteratorGetBlockBegin, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(119, int32_t, PDECharIteratorGetBlockEnd, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(120, int32_t, PDECharIteratorGetLineBegin, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(121, int32_t, PDECharIteratorGetLineEnd, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(122, int32_t, PDECharIteratorGetWordBegin, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(123, int32_t, PDECharIteratorGetWordEnd, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(124, int32_t, PDECharIteratorGetAbove, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(125, int32_t, PDECharIteratorGetBelow, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(126, int32_t, PDECharIteratorCopy, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(127, _PDECharIteratorRec*, PDECharIteratorAcquire, (_PDECharIteratorRec*)) \
  X(128, void, PDECharIteratorRelease, (_PDECharIteratorRec*)) \
  X(129, int32_t, PDECharIteratorIncrement, (_PDECharIteratorRec*)) \
  X(130, int32_t, PDECharIteratorIncrementEx, (_PDECharIteratorRec*, int32_t, _PDECharIteratorRec**)) \
  X(131, int32_t, PDECharIteratorDecrement, (_PDECharIteratorRec*)) \
  X(132, int32_t, PDECharIteratorDecrementEx, (_PDECharIteratorRec*, int32_t, _PDECharIteratorRec**)) \
  X(133, int32_t, PDECharIteratorLess, (_PDECharIteratorRec*, _PDECharIteratorRec*, uint8_t*)) \
  X(134, int32_t, PDECharIteratorEqual, (_PDECharIteratorRec*, _PDECharIteratorRec*, uint8_t*)) \
  X(135, int32_t, PDECharIteratorDereference, (_PDECharIteratorRec*, int32_t*)) \
  X(136, int32_t, PDECharIteratorGetPageIndex, (_PDECharIteratorRec*, int32_t*)) \
  X(137, int32_t, PDECharIteratorGetQuad, (_PDECharIteratorRec*, SLQuad*)) \
  X(138, int32_t, PDECharIteratorGetTextBlock, (_PDECharIteratorRec*, _PDETextBlockRec**)) \
  X(139, int32_t, PDECharIteratorGetFontInfo, (_PDECharIteratorRec*, PDFontInfo*, float*, uint32_t*)) \
  X(140, int32_t, PDECharIteratorGoToPageWithText, (_PDECharIteratorRec*, _PDECharIteratorRec**)) \
  X(141, int32_t, PDEInlineImageCompare, (_PDEElementRec*, _PDEElementRec*)) \
  X(142, int32_t, PDEInlineImageGetAttrs, (_PDEElementRec*, _PDEImageAttrs*)) \
  X(143, int32_t, PDEInlineImageGetColorSpace, (_PDEElementRec*, _PDEColorSpaceRec**)) \
  X(144, int32_t, PDEInlineImageGetInterpolate, (_PDEElementRec*, uint8_t*)) \
  X(145, int32_t, PDEInlineImageGetIntent, (_PDEElementRec*, int32_t*)) \
  X(146, int32_t, PDEInlineImageGetDecodeArray, (_PDEElementRec*, float*)) \
  X(147, int32_t, PDEInlineImageGetData, (_PDEElementRec*, const void**)) \
  X(148, int32_t, PDEInlineImageGetUID, (_PDEElementRec*, int32_t*)) \
  X(149, int32_t, PDEXObjectElementGetXObject, (_PDEElementRec*, _PDEXObjectRec**)) \
  X(150, int32_t, PDEShadingElementGetShading, (_PDEElementRec*, _PDEShadingRec**)) \
  X(151, _PDEColorSpaceRec*, PDEColorSpaceAcquire, (_PDEColorSpaceRec*)) \
  X(152, void, PDEColorSpaceRelease, (_PDEColorSpaceRec*)) \
  X(153, int32_t, PDEColorSpaceGetFamily, (_PDEColorSpaceRec*, int32_t*)) \
  X(154, int32_t, PDEColorSpaceGetNumComponents, (_PDEColorSpaceRec*, int32_t*)) \
  X(155, int32_t, PDEColorSpaceGetComponentRange, (_PDEColorSpaceRec*, int32_t, float*)) \
  X(156, int32_t, PDEColorSpacePackColor, (_PDEColorSpaceRec*, const float*, uint8_t*)) \
  X(157, int32_t, PDEColorSpaceUnpackColor, (_PDEColorSpaceRec*, const uint8_t*, float*)) \
  X(158, int32_t, PDEColorSpaceTransformToRGB, (_PDEColorSpaceRec*, const float*, int32_t, uint32_t*)) \
  X(159, int32_t, PDEColorSpaceTransformImageDataToRGB, (_PDEColorSpaceRec*, const uint8_t*, int32_t, int32_t, uint8_t*)) \
  X(160, int32_t, PDDocGetDefaultGrayColorSpace, (_PDDocRec*, _PDEColorSpaceRec**)) \
  X(161, int32_t, PDDocGetDefaultRGBColorSpace, (_PDDocRec*, _PDEColorSpaceRec**)) \
  X(162, int32_t, PDDocGetDefaultCMYKColorSpace, (_PDDocRec*, _PDEColorSpaceRec**)) \
  X(163, _PDEColorRec*, PDEColorAcquire, (_PDEColorRec*)) \
  X(164, void, PDEColorRelease, (_PDEColorRec*)) \
  X(165, int32_t, PDEColorGetColorSpace, (_PDEColorRec*, _PDEColorSpaceRec**)) \
  X(166, int32_t, PDEColorGetNumComponents, (_PDEColorRec*, int32_t*)) \
  X(167, int32_t, PDEColorGetComponent, (_PDEColorRec*, int32_t, float*)) \
  X(168, int32_t, PDEColorGetComponents, (_PDEColorRec*, float*)) \
  X(169, int32_t, PDEColorGetPattern, (_PDEColorRec*, _PDEPatternRec**)) \
  X(170, int32_t, PDEColorToRGB, (_PDEColorRec*, int32_t, uint32_t*)) \
  X(171, _PDEPatternRec*, PDEPatternAcquire, (_PDEPatternRec*)) \
  X(172, void, PDEPatternRelease, (_PDEPatternRec*)) \
  X(173, int32_t, PDEPatternGetType, (_PDEPatternRec*, int32_t*)) \
  X(174, int32_t, PDEPatternTilingGetPaintType, (_PDEPatternRec*, int32_t*)) \
  X(175, int32_t, PDEPatternTilingGetTilingType, (_PDEPatternRec*, int32_t*)) \
  X(176, int32_t, PDEPatternTilingGetBBox, (_PDEPatternRec*, SLRectF*)) \
  X(177, int32_t, PDEPatternTilingGetXStep, (_PDEPatternRec*, float*)) \
  X(178, int32_t, PDEPatternTilingGetYStep, (_PDEPatternRec*, float*)) \
  X(179, int32_t, PDEPatternTilingGetMatrix, (_PDEPatternRec*, SLMatrix*)) \
  X(180, int32_t, PDEPatternTilingGetContent, (_PDEPatternRec*, _PDEContentRec**)) \
  X(181, int32_t, PDEPatternShadingGetShading, (_PDEPatternRec*, _PDEShadingRec**)) \
  X(182, int32_t, PDEPatternShadingGetMatrix, (_PDEPatternRec*, SLMatrix*)) \
  X(183, int32_t, PDEPatternShadingGetExtGState, (_PDEPatternRec*, _PDEGStateRec**)) \
  X(184, _PDEShadingRec*, PDEShadingAcquire, (_PDEShadingRec*)) \
  X(185, void, PDEShadingRelease, (_PDEShadingRec*)) \
  X(186, int32_t, PDEShadingGetType, (_PDEShadingRec*, int32_t*)) \
  X(187, int32_t, PDEShadingGetColorSpace, (_PDEShadingRec*, _PDEColorSpaceRec**)) \
  X(188, int32_t, PDEShadingGetBackground, (_PDEShadingRec*, _PDEColorRec**)) \
  X(189, int32_t, PDEShadingGetBBox, (_PDEShadingRec*, SLRectF*)) \
  X(190, int32_t, PDEShadingGetAntiAlias, (_PDEShadingRec*, uint8_t*)) \
  X(191, int32_t, PDEShadingFunctionBasedGetXDomain, (_PDEShadingRec*, float*)) \
  X(192, int32_t, PDEShadingFunctionBasedGetYDomain, (_PDEShadingRec*, float*)) \
  X(193, int32_t, PDEShadingFunctionBasedGetMatrix, (_PDEShadingRec*, SLMatrix*)) \
  X(194, int32_t, PDEShadingFunctionBasedGetFunction, (_PDEShadingRec*, _PDEFunctionRec**)) \
  X(195, int32_t, PDEShadingAxialGetStartPoint, (_PDEShadingRec*, SLPointF*)) \
  X(196, int32_t, PDEShadingAxialGetEndPoint, (_PDEShadingRec*, SLPointF*)) \
  X(197, int32_t, PDEShadingAxialGetFunction, (_PDEShadingRec*, _PDEFunctionRec**)) \
  X(198, int32_t, PDEShadingAxialGetDomain, (_PDEShadingRec*, float*)) \
  X(199, int32_t, PDEShadingAxialGetExtendStart, (_PDEShadingRec*, uint8_t*)) \
  X(200, int32_t, PDEShadingAxialGetExtendEnd, (_PDEShadingRec*, uint8_t*)) \
  X(201, int32_t, PDEShadingRadialGetStartPoint, (_PDEShadingRec*, SLPointF*)) \
  X(202, int32_t, PDEShadingRadialGetStartRadius, (_PDEShadingRec*, float*)) \
  X(203, int32_t, PDEShadingRadialGetEndPoint, (_PDEShadingRec*, SLPointF*)) \
  X(204, int32_t, PDEShadingRadialGetEndRadius, (_PDEShadingRec*, float*)) \
  X(205, int32_t, PDEShadingRadialGetFunction, (_PDEShadingRec*, _PDEFunctionRec**)) \
  X(206, int32_t, PDEShadingRadialGetDomain, (_PDEShadingRec*, float*)) \
  X(207, int32_t, PDEShadingRadialGetExtendStart, (_PDEShadingRec*, uint8_t*)) \
  X(208, int32_t, PDEShadingRadialGetExtendEnd, (_PDEShadingRec*, uint8_t*)) \
  X(209, int32_t, PDEShadingFreeFormGouraudGetFunction, (_PDEShadingRec*, _PDEFunctionRec**)) \
  X(210, int32_t, PDEShadingFreeFormGouraudGetNumVertices, (_PDEShadingRec*, int32_t*)) \
  X(211, int32_t, PDEShadingFreeFormGouraudGetVertexCoord, (_PDEShadingRec*, int32_t, SLPointF*)) \
  X(212, int32_t, PDEShadingFreeFormGouraudGetVertexColor, (_PDEShadingRec*, int32_t, int32_t, uint32_t*)) \
  X(213, int32_t, PDEShadingLatticeFormGouraudGetFunction, (_PDEShadingRec*, _PDEFunctionRec**)) \
  X(214, int32_t, PDEShadingLatticeFormGouraudGetNumVertices, (_PDEShadingRec*, int32_t*)) \
  X(215, int32_t, PDEShadingLatticeFormGouraudGetVerticesPerRow, (_PDEShadingRec*, int32_t*)) \
  X(216, int32_t, PDEShadingLatticeFormGouraudGetVertexCoord, (_PDEShadingRec*, int32_t, SLPointF*)) \
  X(217, int32_t, PDEShadingLatticeFormGouraudGetVertexColor, (_PDEShadingRec*, int32_t, int32_t, uint32_t*)) \
  X(218, int32_t, PDEShadingPatchMeshGetFunction, (_PDEShadingRec*, _PDEFunctionRec**)) \
  X(219, int32_t, PDEShadingPatchMeshGetNumPatches, (_PDEShadingRec*, int32_t*)) \
  X(220, int32_t, PDEShadingPatchMeshGetPatchCoords, (_PDEShadingRec*, int32_t, SLPointF*)) \
  X(221, int32_t, PDEShadingPatchMeshGetPatchColors, (_PDEShadingRec*, int32_t, int32_t, uint32_t*)) \
  X(222, _PDEXObjectRec*, PDEXObjectAcquire, (_PDEXObjectRec*)) \
  X(223, void, PDEXObjectRelease, (_PDEXObjectRec*)) \
  X(224, int32_t, PDEXObjectCompare, (_PDEXObjectRec*, _PDEXObjectRec*)) \
  X(225, int32_t, PDEXObjectGetType, (_PDEXObjectRec*, int32_t*)) \
  X(226, int32_t, PDEFormXObjectGetBBox, (_PDEXObjectRec*, SLRectF*)) \
  X(227, int32_t, PDEFormXObjectGetMatrix, (_PDEXObjectRec*, SLMatrix*)) \
  X(228, int32_t, PDEFormXObjectGetContent, (_PDEXObjectRec*, _PDEContentRec**)) \
  X(229, int32_t, PDEFormXObjectGetXGroup, (_PDEXObjectRec*, _PDEXGroupRec**)) \
  X(230, int32_t, PDEFormXObjectGetOCMD, (_PDEXObjectRec*, _PDOCMDRec**)) \
  X(231, _PDEXGroupRec*, PDEXGroupAcquire, (_PDEXGroupRec*)) \
  X(232, void, PDEXGroupRelease, (_PDEXGroupRec*)) \
  X(233, int32_t, PDEXGroupGetColorSpace, (_PDEXGroupRec*, _PDEColorSpaceRec**)) \
  X(234, int32_t, PDEXGroupGetFlags, (_PDEXGroupRec*, uint8_t*)) \
  X(235, int32_t, PDEImageXObjectGetAttrs, (_PDEXObjectRec*, _PDEImageAttrs*)) \
  X(236, int32_t, PDEImageXObjectGetColorSpace, (_PDEXObjectRec*, _PDEColorSpaceRec**)) \
  X(237, int32_t, PDEImageXObjectGetInterpolate, (_PDEXObjectRec*, uint8_t*)) \
  X(238, int32_t, PDEImageXObjectGetIntent, (_PDEXObjectRec*, int32_t*)) \
  X(239, int32_t, PDEImageXObjectGetDecodeArray, (_PDEXObjectRec*, float*)) \
  X(240, int32_t, PDEImageXObjectGetMask, (_PDEXObjectRec*, _PDEXObjectRec**)) \
  X(241, int32_t, PDEImageXObjectGetColorKey, (_PDEXObjectRec*, int32_t*)) \
  X(242, int32_t, PDEImageXObjectGetSMask, (_PDEXObjectRec*, _PDEXObjectRec**)) \
  X(243, int32_t, PDEImageXObjectGetMatteArray, (_PDEXObjectRec*, float*)) \
  X(244, int32_t, PDEImageXObjectGetData, (_PDEXObjectRec*, const void**)) \
  X(245, int32_t, PDEImageXObjectGetWritableData, (_PDEXObjectRec*, void**)) \
  X(246, int32_t, PDEImageXObjectGetUID, (_PDEXObjectRec*, int32_t*)) \
  X(247, int32_t, PDEImageXObjectGetOCMD, (_PDEXObjectRec*, _PDOCMDRec**)) \
  X(248, int32_t, PDAnnotSetAppearance, (_PDAnnotRec*, int32_t, uint32_t, _PDEXObjectRec*)) \
  X(249, int32_t, PDAnnotGetAppearance, (_PDAnnotRec*, int32_t, uint32_t, _PDEXObjectRec**)) \
  X(250, _PDEFontRec*, PDEFontAcquire, (_PDEFontRec*)) \
  X(251, void, PDEFontRelease, (_PDEFontRec*)) \
  X(252, int32_t, PDEFontGetSubtype, (_PDEFontRec*, int32_t*)) \
  C(253, int32_t, PDEFontGetName, (_PDEFontRec*, void*)) \
  X(254, int32_t, PDEFontGetMetrics, (_PDEFontRec*, PDEFontMetrics*)) \
  X(255, int32_t, PDEFontGetFontMatrix, (_PDEFontRec*, SLMatrix*)) \
  X(256, int32_t, PDEFontGetFontBBox, (_PDEFontRec*, SLRectF*)) \
  X(257, int32_t, PDEFontIsEmbedded, (_PDEFontRec*, uint8_t*)) \
  X(258, int32_t, PDEFontGetWritingMode, (_PDEFontRec*, int32_t*)) \
  S(259, int32_t, PDEFontGetCharProc, (_PDEFontRec*, void*)) \
  S(260, int32_t, PDEFontEnumCharOutline, (_PDEFontRec*, void*)) \
  X(261, int32_t, PDEFontGetCharWidth, (_PDEFontRec*, const uint8_t*, uint32_t, int16_t*)) \
  X(262, int32_t, PDEFontGetCharVertMetric, (_PDEFontRec*, const uint8_t*, uint32_t, float*)) \
  X(263, int32_t, PDEFontGetStyle, (_PDEFontRec*, int32_t*)) \
  X(264, int32_t, PDEFontGetFontInfo, (_PDEFontRec*, PDFontInfo*)) \
  X(265, int32_t, PDEFontCharToUnicode, (_PDEFontRec*, const uint8_t*, uint32_t, uint32_t*, uint32_t, int32_t*)) \
  X(266, int32_t, PDEFontUnicodeToChar, (_PDEFontRec*, const uint32_t*, uint32_t, uint8_t*, uint32_t, int32_t*)) \
  X(267, int32_t, PDETextItemHasGState, (_PDETextItemRec*, _PDEGStateRec*, uint8_t*)) \
  X(268, int32_t, PDETextItemHasTextState, (_PDETextItemRec*, _PDETextStateRec*, uint8_t*)) \
  X(269, int32_t, PDETextItemGetCharOutlineSource, (_PDETextItemRec*, int32_t, uint64_t*, uint32_t*, float*)) \
  /* end */
