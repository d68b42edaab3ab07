/* The document table: one entry per slot, in slot order.
   X(slot, return type, name, parameter types) is a working function; the
   other kinds answer "not implemented": N for a function whose group is not
   built yet (or no handle, or false), S for a stub that answers so whatever
   it is given, C for a stub that checks its arguments first (its body is
   written by hand). The stubs of N and S are generated from these lists, and
   their parameter types may be ones the group has not fixed yet.
   C-compatible. */
#pragma once

#define ZUVI_DOCMODEL_TABLE(X, N, S, C) \
  X(0, int32_t, PDInit, (const _PDInitParamsRec*)) \
  X(1, int32_t, PDDone, (void)) \
  X(2, int32_t, PDEnumSysFonts, (PDFontEnumProc, void*)) \
  X(3, int32_t, PDDocEnumFonts, (_PDDocRec*, PDFontEnumProc, void*)) \
  X(4, int32_t, PDDocCreate, (_PDDocRec**)) \
  X(5, int32_t, PDDocOpen, (const _PDDocOpenParamsRec*, _PDDocRec**)) \
  X(6, int32_t, PDDocIsModified, (_PDDocRec*, uint8_t*)) \
  X(7, int32_t, PDDocSetModified, (_PDDocRec*, int32_t)) \
  X(8, int32_t, PDDocSave, (_PDDocRec*, const _PDDocSaveParamsRec*)) \
  X(9, int32_t, PDDocClose, (_PDDocRec*)) \
  X(10, int32_t, PDDocPurgeCaches, (_PDDocRec*)) \
  X(11, int32_t, PDDocGetFilePath, (_PDDocRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(12, int32_t, PDDocAuthorize, (_PDDocRec*, const wchar_t*, uint32_t)) \
  X(13, int32_t, PDDocSetSecurityCryptMethod, (_PDDocRec*, int32_t, uint32_t)) \
  X(14, int32_t, PDDocGetSecurityCryptMethod, (_PDDocRec*, int32_t*, uint32_t*)) \
  X(15, int32_t, PDDocSetSecurityUserPassword, (_PDDocRec*, const wchar_t*, uint32_t)) \
  X(16, int32_t, PDDocGetSecurityUserPassword, (_PDDocRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(17, int32_t, PDDocSetSecurityOwnerPassword, (_PDDocRec*, const wchar_t*, uint32_t)) \
  X(18, int32_t, PDDocGetSecurityOwnerPassword, (_PDDocRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(19, int32_t, PDDocSetSecurityPermissions, (_PDDocRec*, int32_t)) \
  X(20, int32_t, PDDocGetSecurityPermissions, (_PDDocRec*, int32_t*)) \
  X(21, int32_t, PDDocAcquirePage, (_PDDocRec*, int32_t, _PDPageRec**)) \
  X(22, int32_t, PDDocGetNumPages, (_PDDocRec*, int32_t*)) \
  X(23, int32_t, PDDocAttachPageLoadedCallback, (_PDDocRec*, PDPageLoadedProc, void*)) \
  X(24, int32_t, PDDocDetachPageLoadedCallback, (_PDDocRec*, PDPageLoadedProc, void*)) \
  X(25, int32_t, PDDocAttachAnnotChangedCallback, (_PDDocRec*, PDAnnotChangedProc, void*)) \
  X(26, int32_t, PDDocDetachAnnotChangedCallback, (_PDDocRec*, PDAnnotChangedProc, void*)) \
  X(27, int32_t, PDDocNotifyAnnotChanged, (_PDDocRec*, int32_t, uint32_t, _PDAnnotRec*)) \
  X(28, int32_t, PDDocAttachPageContentChangedCallback, (_PDDocRec*, PDPageContentChangedProc, void*)) \
  X(29, int32_t, PDDocDetachPageContentChangedCallback, (_PDDocRec*, PDPageContentChangedProc, void*)) \
  X(30, int32_t, PDDocNotifyPageContentChanged, (_PDDocRec*, uint32_t, const SLRectF*, uint32_t)) \
  X(31, int32_t, PDDocAttachPagesChangedCallback, (_PDDocRec*, PDPagesChangedProc, void*)) \
  X(32, int32_t, PDDocDetachPagesChangedCallback, (_PDDocRec*, PDPagesChangedProc, void*)) \
  X(33, int32_t, PDDocNotifyPagesChanged, (_PDDocRec*, int32_t, const _PDPageRange*)) \
  X(34, int32_t, PDDocAttachAttachmentChangedCallback, (_PDDocRec*, PDAttachmentChangedProc, void*)) \
  X(35, int32_t, PDDocDetachAttachmentChangedCallback, (_PDDocRec*, PDAttachmentChangedProc, void*)) \
  X(36, int32_t, PDDocNotifyAttachmentChanged, (_PDDocRec*, const wchar_t*, int32_t)) \
  X(37, int32_t, PDDocAttachOCConfigChangedCallback, (_PDDocRec*, PDOCConfigChangedProc, void*)) \
  X(38, int32_t, PDDocDetachOCConfigChangedCallback, (_PDDocRec*, PDOCConfigChangedProc, void*)) \
  X(39, int32_t, PDDocNotifyOCConfigChanged, (_PDDocRec*)) \
  X(40, int32_t, PDDocNotifyBookmarksChanged, (_PDDocRec*)) \
  X(41, int32_t, PDDocCreatePage, (_PDDocRec*, int32_t, const SLRectF*, _PDPageRec**)) \
  X(42, int32_t, PDDocCreatePages, (_PDDocRec*, int32_t, uint32_t, const SLRectF*)) \
  X(43, int32_t, PDDocDeletePages, (_PDDocRec*, const _PDPageRange*, const _SLProgressMonitorRec*, void*)) \
  X(44, int32_t, PDDocInsertPages, (_PDDocRec*, int32_t, _PDDocRec*, const _PDPageRange*, const _SLProgressMonitorRec*, void*)) \
  X(45, int32_t, PDDocInsertPage, (_PDDocRec*, _PDPageRec*, int32_t)) \
  X(46, int32_t, PDDocMovePages, (_PDDocRec*, int32_t, const _PDPageRange*, const _SLProgressMonitorRec*, void*)) \
  X(47, int32_t, PDDocFindPageIndexForLabel, (_PDDocRec*, const wchar_t*, uint32_t, int32_t*)) \
  X(48, int32_t, PDDocGetLabelForPageIndex, (_PDDocRec*, int32_t, wchar_t*, uint32_t, uint32_t*)) \
  X(49, int32_t, PDDocRequestPermissions, (_PDDocRec*, int32_t)) \
  C(50, int32_t, PDDocGetID, (_PDDocRec*, void*, uint32_t, void*, uint32_t)) \
  X(51, int32_t, PDDocGetVersion, (_PDDocRec*, PDDocVersion*)) \
  X(52, int32_t, PDDocGetFileSize, (_PDDocRec*, uint64_t*)) \
  X(53, int32_t, PDDocGetInfo, (_PDDocRec*, PDDocInfo*)) \
  X(54, int32_t, PDDocSetInfo, (_PDDocRec*, const PDDocInfo*)) \
  X(55, int32_t, PDDocSetPageLayout, (_PDDocRec*, int32_t)) \
  X(56, int32_t, PDDocGetPageLayout, (_PDDocRec*, int32_t*)) \
  X(57, int32_t, PDDocGetPageDirection, (_PDDocRec*, int32_t*)) \
  C(58, int32_t, PDDocSetOpenAction, (_PDDocRec*, _PDActionRec*)) \
  X(59, int32_t, PDDocGetOpenAction, (_PDDocRec*, _PDActionRec**)) \
  C(60, int32_t, PDDocSetOpenDestination, (_PDDocRec*, _PDDestRec*)) \
  X(61, int32_t, PDDocGetOpenDestination, (_PDDocRec*, _PDDestRec**)) \
  X(62, int32_t, PDDocNeedsExtendedFontsPack, (_PDDocRec*, uint8_t*)) \
  X(63, _PDPageRec*, PDPageAcquire, (_PDPageRec*)) \
  X(64, void, PDPageRelease, (_PDPageRec*)) \
  X(65, int32_t, PDPageGetDoc, (_PDPageRec*, _PDDocRec**)) \
  X(66, int32_t, PDPageGetIndex, (_PDPageRec*, int32_t*)) \
  X(67, int32_t, PDPageIsModified, (_PDPageRec*, uint8_t*)) \
  X(68, int32_t, PDPageSetModified, (_PDPageRec*, int32_t)) \
  X(69, int32_t, PDPageSetMediaBox, (_PDPageRec*, const SLRectF*)) \
  X(70, int32_t, PDPageGetMediaBox, (_PDPageRec*, SLRectF*)) \
  X(71, int32_t, PDPageSetCropBox, (_PDPageRec*, const SLRectF*)) \
  X(72, int32_t, PDPageGetCropBox, (_PDPageRec*, SLRectF*)) \
  X(73, int32_t, PDPageSetTrimBox, (_PDPageRec*, const SLRectF*)) \
  X(74, int32_t, PDPageGetTrimBox, (_PDPageRec*, SLRectF*)) \
  X(75, int32_t, PDPageSetArtBox, (_PDPageRec*, const SLRectF*)) \
  X(76, int32_t, PDPageGetArtBox, (_PDPageRec*, SLRectF*)) \
  X(77, int32_t, PDPageSetBleedBox, (_PDPageRec*, const SLRectF*)) \
  X(78, int32_t, PDPageGetBleedBox, (_PDPageRec*, SLRectF*)) \
  X(79, int32_t, PDPageSetRotate, (_PDPageRec*, int32_t)) \
  X(80, int32_t, PDPageGetRotate, (_PDPageRec*, int32_t*)) \
  X(81, int32_t, PDPageSetUserUnitSize, (_PDPageRec*, float)) \
  X(82, int32_t, PDPageGetUserUnitSize, (_PDPageRec*, float*)) \
  X(83, int32_t, PDPageGetNumAnnots, (_PDPageRec*, int32_t*)) \
  X(84, int32_t, PDPageGetAnnot, (_PDPageRec*, int32_t, _PDAnnotRec**)) \
  X(85, int32_t, PDPageAddAnnot, (_PDPageRec*, int32_t, _PDAnnotRec*)) \
  X(86, int32_t, PDPageRemoveAnnot, (_PDPageRec*, _PDAnnotRec*)) \
  X(87, int32_t, PDPageRemoveAnnotByIndex, (_PDPageRec*, int32_t)) \
  X(88, int32_t, PDPageGetAnnotIndex, (_PDPageRec*, _PDAnnotRec*, int32_t*)) \
  X(89, int32_t, PDPageGetMarkupAnnotIndexesInReplyTo, (_PDPageRec*, _PDAnnotRec*, uint32_t*, uint32_t, int32_t*)) \
  X(90, int32_t, PDPageRefreshMarkupAnnotInReplyTo, (_PDPageRec*, _PDAnnotRec*, const uint32_t*, uint32_t)) \
  X(91, int32_t, PDAnnotCreate, (_PDDocRec*, uint32_t, const void*, _PDAnnotRec**)) \
  X(92, _PDAnnotRec*, PDAnnotAcquire, (_PDAnnotRec*)) \
  X(93, void, PDAnnotRelease, (_PDAnnotRec*)) \
  X(94, bool, PDAnnotEqual, (_PDAnnotRec*, _PDAnnotRec*)) \
  X(95, int32_t, PDAnnotGetSubtype, (_PDAnnotRec*, uint32_t*)) \
  X(96, int32_t, PDAnnotSetFlags, (_PDAnnotRec*, int32_t)) \
  X(97, int32_t, PDAnnotGetFlags, (_PDAnnotRec*, int32_t*)) \
  X(98, int32_t, PDAnnotSetRect, (_PDAnnotRec*, const SLRectF*)) \
  X(99, int32_t, PDAnnotGetRect, (_PDAnnotRec*, SLRectF*)) \
  X(100, int32_t, PDAnnotSetColor, (_PDAnnotRec*, uint32_t)) \
  X(101, int32_t, PDAnnotGetColor, (_PDAnnotRec*, uint32_t*)) \
  X(102, int32_t, PDAnnotSetContents, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(103, int32_t, PDAnnotGetContents, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(104, int32_t, PDAnnotSetModDate, (_PDAnnotRec*, const SLDateTime*)) \
  X(105, int32_t, PDAnnotGetModDate, (_PDAnnotRec*, SLDateTime*)) \
  X(106, int32_t, PDAnnotSetBorder, (_PDAnnotRec*, const PDAnnotBorder*)) \
  X(107, int32_t, PDAnnotGetBorder, (_PDAnnotRec*, PDAnnotBorder*)) \
  X(108, int32_t, PDAnnotSetOCMD, (_PDAnnotRec*, _PDOCMDRec*)) \
  X(109, int32_t, PDAnnotGetOCMD, (_PDAnnotRec*, _PDOCMDRec**)) \
  X(110, int32_t, PDOCConfigIsAnnotVisible, (_PDOCConfigRec*, _PDAnnotRec*, uint8_t*)) \
  X(111, int32_t, PDAnnotSetAppearanceState, (_PDAnnotRec*, uint32_t)) \
  X(112, int32_t, PDAnnotGetAppearanceState, (_PDAnnotRec*, uint32_t*)) \
  X(113, int32_t, PDAnnotSetState, (_PDAnnotRec*, int32_t)) \
  X(114, int32_t, PDAnnotGetState, (_PDAnnotRec*, int32_t*)) \
  X(115, int32_t, PDAnnotHasAppearance, (_PDAnnotRec*, int32_t, uint32_t, uint8_t*)) \
  X(116, int32_t, PDAnnotGetName, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(117, int32_t, PDAnnotSetName, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(118, int32_t, PDAnnotGetVisible, (_PDAnnotRec*, uint8_t*)) \
  X(119, int32_t, PDAnnotSetVisible, (_PDAnnotRec*, int32_t)) \
  X(120, int32_t, PDLinkAnnotSetAction, (_PDAnnotRec*, _PDActionRec*)) \
  X(121, int32_t, PDLinkAnnotGetAction, (_PDAnnotRec*, _PDActionRec**)) \
  X(122, int32_t, PDLinkAnnotRemoveAction, (_PDAnnotRec*)) \
  X(123, int32_t, PDLinkAnnotSetQuadPoints, (_PDAnnotRec*, uint32_t, const SLQuad*)) \
  X(124, int32_t, PDLinkAnnotGetNumQuads, (_PDAnnotRec*, int32_t*)) \
  X(125, int32_t, PDLinkAnnotGetQuadPoints, (_PDAnnotRec*, SLQuad*)) \
  X(126, int32_t, PDLinkAnnotSetBorderStyle, (_PDAnnotRec*, const void*)) \
  X(127, int32_t, PDLinkAnnotGetBorderStyle, (_PDAnnotRec*, void*)) \
  X(128, int32_t, PDLinkAnnotSetDestination, (_PDAnnotRec*, void*)) \
  X(129, int32_t, PDLinkAnnotGetDestination, (_PDAnnotRec*, _PDDestRec**)) \
  X(130, int32_t, PDAnnotIsMarkupAnnot, (_PDAnnotRec*, uint8_t*)) \
  X(131, int32_t, PDMarkupAnnotSetTitle, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(132, int32_t, PDMarkupAnnotGetTitle, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(133, int32_t, PDMarkupAnnotGetPopup, (_PDAnnotRec*, _PDAnnotRec**)) \
  X(134, int32_t, PDMarkupAnnotSetOpacity, (_PDAnnotRec*, float)) \
  X(135, int32_t, PDMarkupAnnotGetOpacity, (_PDAnnotRec*, float*)) \
  X(136, int32_t, PDMarkupAnnotSetRichContents, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(137, int32_t, PDMarkupAnnotGetRichContents, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(138, int32_t, PDMarkupAnnotSetCreationDate, (_PDAnnotRec*, const SLDateTime*)) \
  X(139, int32_t, PDMarkupAnnotGetCreationDate, (_PDAnnotRec*, SLDateTime*)) \
  X(140, int32_t, PDMarkupAnnotSetSubject, (_PDAnnotRec*, const wchar_t*, uint32_t)) \
  X(141, int32_t, PDMarkupAnnotGetSubject, (_PDAnnotRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(142, int32_t, PDMarkupAnnotGetInReplyTo, (_PDAnnotRec*, _PDAnnotRec**)) \
  X(143, int32_t, PDMarkupAnnotSetInReplyTo, (_PDAnnotRec*, _PDAnnotRec*)) \
  X(144, int32_t, PDMarkupAnnotSetReplyType, (_PDAnnotRec*, int32_t)) \
  X(145, int32_t, PDMarkupAnnotGetReplyType, (_PDAnnotRec*, int32_t*)) \
  X(146, int32_t, PDTextAnnotSetOpen, (_PDAnnotRec*, int32_t)) \
  X(147, int32_t, PDTextAnnotIsOpen, (_PDAnnotRec*, uint8_t*)) \
  X(148, int32_t, PDTextMarkupAnnotSetQuadPoints, (_PDAnnotRec*, uint32_t, const SLQuad*)) \
  X(149, int32_t, PDTextMarkupAnnotGetNumQuads, (_PDAnnotRec*, int32_t*)) \
  X(150, int32_t, PDTextMarkupAnnotGetQuadPoints, (_PDAnnotRec*, SLQuad*)) \
  X(151, int32_t, PDLineAnnotGetBorderStyle, (_PDAnnotRec*, PDAnnotBorderStyle*)) \
  X(152, int32_t, PDLineAnnotSetBorderStyle, (_PDAnnotRec*, const PDAnnotBorderStyle*)) \
  X(153, int32_t, PDLineAnnotGetInteriorColor, (_PDAnnotRec*, _PDEColorRec**)) \
  X(154, int32_t, PDLineAnnotSetInteriorColor, (_PDAnnotRec*, _PDEColorRec*)) \
  X(155, int32_t, PDLineAnnotGetLeaderLineLength, (_PDAnnotRec*, int32_t*)) \
  X(156, int32_t, PDLineAnnotSetLeaderLineLength, (_PDAnnotRec*, int32_t)) \
  X(157, int32_t, PDLineAnnotGetLineEnding, (_PDAnnotRec*, uint32_t*, uint32_t*)) \
  X(158, int32_t, PDLineAnnotSetLineEnding, (_PDAnnotRec*, uint32_t, uint32_t)) \
  X(159, int32_t, PDLineAnnotGetBoundaryPoints, (_PDAnnotRec*, SLPointF*, SLPointF*)) \
  X(160, int32_t, PDLineAnnotSetBoundaryPoints, (_PDAnnotRec*, const SLPointF*, const SLPointF*)) \
  X(161, int32_t, PDSquareAnnotGetBorderStyle, (_PDAnnotRec*, PDAnnotBorderStyle*)) \
  X(162, int32_t, PDSquareAnnotSetBorderStyle, (_PDAnnotRec*, const PDAnnotBorderStyle*)) \
  X(163, int32_t, PDSquareAnnotGetInteriorColor, (_PDAnnotRec*, _PDEColorRec**)) \
  X(164, int32_t, PDSquareAnnotSetInteriorColor, (_PDAnnotRec*, _PDEColorRec*)) \
  X(165, int32_t, PDSquareAnnotGetBorderEffect, (_PDAnnotRec*, PDAnnotBorderEffect*)) \
  X(166, int32_t, PDSquareAnnotSetBorderEffect, (_PDAnnotRec*, const PDAnnotBorderEffect*)) \
  X(167, int32_t, PDSquareAnnotGetDifferences, (_PDAnnotRec*, SLRectF*)) \
  X(168, int32_t, PDSquareAnnotSetDifferences, (_PDAnnotRec*, const SLRectF*)) \
  X(169, int32_t, PDPolyLineAnnotGetBorderStyle, (_PDAnnotRec*, PDAnnotBorderStyle*)) \
  X(170, int32_t, PDPolyLineAnnotSetBorderStyle, (_PDAnnotRec*, const PDAnnotBorderStyle*)) \
  X(171, int32_t, PDPolyLineAnnotGetInteriorColor, (_PDAnnotRec*, _PDEColorRec**)) \
  X(172, int32_t, PDPolyLineAnnotSetInteriorColor, (_PDAnnotRec*, _PDEColorRec*)) \
  X(173, int32_t, PDPolyLineAnnotGetBorderEffect, (_PDAnnotRec*, PDAnnotBorderEffect*)) \
  X(174, int32_t, PDPolyLineAnnotSetBorderEffect, (_PDAnnotRec*, const PDAnnotBorderEffect*)) \
  X(175, int32_t, PDPolyLineAnnotGetVertices, (_PDAnnotRec*, SLPointF*, uint32_t, int32_t*)) \
  X(176, int32_t, PDPolyLineAnnotSetVertices, (_PDAnnotRec*, const SLPointF*, uint32_t)) \
  X(177, int32_t, PDStampAnnotCreateDynamicAppearanceStream, (_PDDocRec*, const PDStampAnnotCreateDynamicAppearanceStreamParams*, _PDEXObjectRec**)) \
  X(178, int32_t, PDInkAnnotGetBorderStyle, (_PDAnnotRec*, PDAnnotBorderStyle*)) \
  X(179, int32_t, PDInkAnnotSetBorderStyle, (_PDAnnotRec*, const PDAnnotBorderStyle*)) \
  X(180, int32_t, PDInkAnnotGetInkPointListSize, (_PDAnnotRec*, int32_t*)) \
  X(181, int32_t, PDInkAnnotSetInkPointListSize, (_PDAnnotRec*, uint32_t)) \
  X(182, int32_t, PDInkAnnotGetInkPointsByIndex, (_PDAnnotRec*, int32_t, SLPointF*, uint32_t, int32_t*)) \
  X(183, int32_t, PDInkAnnotSetInkPointsByIndex, (_PDAnnotRec*, int32_t, const SLPointF*, uint32_t)) \
  X(184, int32_t, PDRedactAnnotSetQuadPoints, (_PDAnnotRec*, uint32_t, const SLQuad*)) \
  X(185, int32_t, PDRedactAnnotGetNumQuads, (_PDAnnotRec*, int32_t*)) \
  X(186, int32_t, PDRedactAnnotGetQuadPoints, (_PDAnnotRec*, SLQuad*)) \
  X(187, int32_t, PDRedactAnnotGetInteriorColor, (_PDAnnotRec*, _PDEColorRec**)) \
  X(188, int32_t, PDRedactAnnotSetInteriorColor, (_PDAnnotRec*, _PDEColorRec*)) \
  X(189, int32_t, PDPopupAnnotGetOpen, (_PDAnnotRec*, uint8_t*)) \
  X(190, int32_t, PDPopupAnnotSetOpen, (_PDAnnotRec*, int32_t)) \
  X(191, _PDBookmarkRec*, PDBookmarkAcquire, (_PDBookmarkRec*)) \
  X(192, void, PDBookmarkRelease, (_PDBookmarkRec*)) \
  X(193, int32_t, PDBookmarkGetRoot, (_PDDocRec*, _PDBookmarkRec**)) \
  X(194, int32_t, PDBookmarkGetParent, (_PDBookmarkRec*, _PDBookmarkRec**)) \
  X(195, int32_t, PDBookmarkGetPrev, (_PDBookmarkRec*, _PDBookmarkRec**)) \
  X(196, int32_t, PDBookmarkGetNext, (_PDBookmarkRec*, _PDBookmarkRec**)) \
  X(197, int32_t, PDBookmarkGetFirstChild, (_PDBookmarkRec*, _PDBookmarkRec**)) \
  X(198, int32_t, PDBookmarkGetLastChild, (_PDBookmarkRec*, _PDBookmarkRec**)) \
  X(199, int32_t, PDBookmarkGetVisibleChildrenCount, (_PDBookmarkRec*, int32_t*)) \
  X(200, int32_t, PDBookmarkExpand, (_PDBookmarkRec*)) \
  X(201, int32_t, PDBookmarkCollapse, (_PDBookmarkRec*)) \
  X(202, int32_t, PDBookmarkIsExpanded, (_PDBookmarkRec*, uint8_t*)) \
  X(203, int32_t, PDBookmarkSetTitle, (_PDBookmarkRec*, const wchar_t*, uint32_t)) \
  X(204, int32_t, PDBookmarkGetTitle, (_PDBookmarkRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(205, int32_t, PDBookmarkSetTextColor, (_PDBookmarkRec*, uint32_t)) \
  X(206, int32_t, PDBookmarkGetTextColor, (_PDBookmarkRec*, uint32_t*)) \
  X(207, int32_t, PDBookmarkSetTextStyle, (_PDBookmarkRec*, int32_t)) \
  X(208, int32_t, PDBookmarkGetTextStyle, (_PDBookmarkRec*, int32_t*)) \
  X(209, int32_t, PDBookmarkRemove, (_PDBookmarkRec*)) \
  X(210, int32_t, PDBookmarkInsertNext, (_PDBookmarkRec*, _PDBookmarkRec*)) \
  X(211, int32_t, PDBookmarkInsertChild, (_PDBookmarkRec*, _PDBookmarkRec*)) \
  X(212, int32_t, PDBookmarkCreateNext, (_PDBookmarkRec*, const wchar_t*, uint32_t, _PDBookmarkRec**)) \
  X(213, int32_t, PDBookmarkCreateChild, (_PDBookmarkRec*, const wchar_t*, uint32_t, _PDBookmarkRec**)) \
  X(214, int32_t, PDBookmarkSetActions, (_PDBookmarkRec*, _PDActionRec*)) \
  X(215, int32_t, PDBookmarkGetActions, (_PDBookmarkRec*, _PDActionRec**)) \
  X(216, int32_t, PDBookmarkSetDest, (_PDBookmarkRec*, _PDDestRec*)) \
  X(217, int32_t, PDBookmarkGetDest, (_PDBookmarkRec*, _PDDestRec**)) \
  X(218, int32_t, PDBookmarkEqual, (_PDBookmarkRec*, _PDBookmarkRec*, uint8_t*)) \
  X(219, int32_t, PDActionCreate, (_PDDocRec*, uint32_t, _PDActionRec**, const void*)) \
  C(220, int32_t, PDActionCreateNext, (_PDActionRec*, uint32_t, _PDActionRec**)) \
  C(221, int32_t, PDActionCreateChild, (_PDActionRec*, uint32_t, _PDActionRec**)) \
  X(222, _PDActionRec*, PDActionAcquire, (_PDActionRec*)) \
  X(223, void, PDActionRelease, (_PDActionRec*)) \
  X(224, int32_t, PDActionMakeRestrainedActionTree, (_PDActionRec*, _PDActionRec**)) \
  X(225, int32_t, PDActionInsertNext, (_PDActionRec*, _PDActionRec*)) \
  X(226, int32_t, PDActionInsertChild, (_PDActionRec*, _PDActionRec*)) \
  X(227, int32_t, PDActionRemove, (_PDActionRec*)) \
  X(228, int32_t, PDActionGetType, (_PDActionRec*, uint32_t*)) \
  X(229, int32_t, PDActionGetFirstChild, (_PDActionRec*, _PDActionRec**)) \
  X(230, int32_t, PDActionGetLastChild, (_PDActionRec*, _PDActionRec**)) \
  X(231, int32_t, PDActionGetNext, (_PDActionRec*, _PDActionRec**)) \
  X(232, int32_t, PDActionGetPrev, (_PDActionRec*, _PDActionRec**)) \
  X(233, int32_t, PDActionGetParent, (_PDActionRec*, _PDActionRec**)) \
  X(234, int32_t, PDActionIsRoot, (_PDActionRec*, uint8_t*)) \
  X(235, int32_t, PDActionGoToGetDest, (_PDActionRec*, _PDDestRec**)) \
  X(236, int32_t, PDActionGoToSetDest, (_PDActionRec*, _PDDestRec*)) \
  S(237, int32_t, PDActionGoToRGetFileSpec, (_PDActionRec*, _PDFileSpecRec**)) \
  S(238, int32_t, PDActionGoToRSetFileSpec, (_PDActionRec*, _PDFileSpecRec*)) \
  S(239, int32_t, PDActionGoToRGetDest, (_PDActionRec*, _PDDestRec**)) \
  S(240, int32_t, PDActionGoToRSetDest, (_PDActionRec*, _PDDestRec*)) \
  S(241, int32_t, PDActionGoToRGetNewWindow, (_PDActionRec*, uint8_t*)) \
  S(242, int32_t, PDActionGoToRSetNewWindow, (_PDActionRec*, int32_t)) \
  S(243, int32_t, PDActionGoToEGetFileName, (_PDActionRec*, wchar_t*, uint32_t, uint32_t*)) \
  S(244, int32_t, PDActionGoToESetFileName, (_PDActionRec*, const wchar_t*, uint32_t)) \
  S(245, int32_t, PDActionGoToEGetFileSpec, (_PDActionRec*, _PDFileSpecRec**)) \
  S(246, int32_t, PDActionGoToESetFileSpec, (_PDActionRec*, _PDFileSpecRec*)) \
  S(247, int32_t, PDActionGoToEGetDest, (_PDActionRec*, _PDDestRec**)) \
  S(248, int32_t, PDActionGoToESetDest, (_PDActionRec*, _PDDestRec*)) \
  S(249, int32_t, PDActionGoToEGetNewWindow, (_PDActionRec*, uint8_t*)) \
  S(250, int32_t, PDActionGoToESetNewWindow, (_PDActionRec*, int32_t)) \
  X(251, int32_t, PDActionLaunchGetFileSpec, (_PDActionRec*, _PDFileSpecRec**)) \
  X(252, int32_t, PDActionLaunchSetFileSpec, (_PDActionRec*, _PDFileSpecRec*)) \
  S(253, int32_t, PDActionLaunchGetNewWindow, (_PDActionRec*, uint8_t*)) \
  S(254, int32_t, PDActionLaunchSetNewWindow, (_PDActionRec*, int32_t)) \
  X(255, int32_t, PDActionURIGetURI, (_PDActionRec*, char*, uint32_t, uint32_t*)) \
  X(256, int32_t, PDActionURISetURI, (_PDActionRec*, const char*, uint32_t)) \
  S(257, int32_t, PDActionURIGetIsMap, (_PDActionRec*, uint8_t*)) \
  S(258, int32_t, PDActionURISetIsMap, (_PDActionRec*, int32_t)) \
  S(259, int32_t, PDActionHideGetFieldDescriptors, (_PDActionRec*, void*)) \
  S(260, int32_t, PDActionHideSetFieldDescriptors, (_PDActionRec*, void*)) \
  S(261, int32_t, PDActionHideGetIsHide, (_PDActionRec*, uint8_t*)) \
  S(262, int32_t, PDActionHideSetIsHide, (_PDActionRec*, int32_t)) \
  X(263, int32_t, PDActionNamedGetName, (_PDActionRec*, uint32_t*)) \
  X(264, int32_t, PDActionNamedSetName, (_PDActionRec*, uint32_t)) \
  X(265, int32_t, PDActionJavaScriptGetScript, (_PDActionRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(266, int32_t, PDActionJavaScriptSetScript, (_PDActionRec*, const wchar_t*, uint32_t)) \
  X(267, int32_t, PDDestCreate, (_PDDocRec*, int32_t, int32_t, int32_t, const SLRectF*, _PDDestRec**)) \
  X(268, _PDDestRec*, PDDestAcquire, (_PDDestRec*)) \
  X(269, void, PDDestRelease, (_PDDestRec*)) \
  X(270, int32_t, PDDestGetType, (_PDDestRec*, int32_t*)) \
  X(271, int32_t, PDDestGetPageIndex, (_PDDocRec*, _PDDestRec*, int32_t*)) \
  X(272, int32_t, PDDestGetParams, (_PDDestRec*, SLRectF*)) \
  X(273, int32_t, PDDocNewAttachmentFromFile, (_PDDocRec*, const wchar_t*, const wchar_t*)) \
  X(274, int32_t, PDDocSaveAttachmentToFile, (_PDDocRec*, const wchar_t*, const wchar_t*)) \
  X(275, int32_t, PDDocUpdateAttachmentFromFile, (_PDDocRec*, const wchar_t*, const wchar_t*)) \
  X(276, int32_t, PDDocGetAttachment, (_PDDocRec*, const wchar_t*, _PDFileSpecRec**)) \
  X(277, int32_t, PDDocGetAttachmentFileSize, (_PDDocRec*, const wchar_t*, uint32_t*)) \
  X(278, int32_t, PDDocGetAttachmentCreateDate, (_PDDocRec*, const wchar_t*, SLDateTime*)) \
  X(279, int32_t, PDDocGetAttachmentModDate, (_PDDocRec*, const wchar_t*, SLDateTime*)) \
  X(280, int32_t, PDDocEnumAttachments, (_PDDocRec*, PDAttachmentEnumProc, void*)) \
  X(281, int32_t, PDDocAddAttachment, (_PDDocRec*, const wchar_t*, _PDFileSpecRec*)) \
  X(282, int32_t, PDDocRemoveAttachment, (_PDDocRec*, const wchar_t*)) \
  X(283, int32_t, PDFileSpecCreate, (uint32_t, const wchar_t*, _PDFileSpecRec**)) \
  X(284, _PDFileSpecRec*, PDFileSpecAcquire, (_PDFileSpecRec*)) \
  X(285, void, PDFileSpecRelease, (_PDFileSpecRec*)) \
  X(286, int32_t, PDFileSpecSetFileSystem, (_PDFileSpecRec*, uint32_t)) \
  X(287, int32_t, PDFileSpecGetFileSystem, (_PDFileSpecRec*, uint32_t*)) \
  X(288, int32_t, PDFileSpecSetPath, (_PDFileSpecRec*, const wchar_t*, uint32_t)) \
  X(289, int32_t, PDFileSpecGetPath, (_PDFileSpecRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(290, int32_t, PDFileSpecSetDesc, (_PDFileSpecRec*, const wchar_t*, uint32_t)) \
  X(291, int32_t, PDFileSpecGetDesc, (_PDFileSpecRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(292, _PDOCGRec*, PDOCGAcquire, (_PDOCGRec*)) \
  X(293, void, PDOCGRelease, (_PDOCGRec*)) \
  X(294, int32_t, PDOCGSetName, (_PDOCGRec*, const wchar_t*, uint32_t)) \
  X(295, int32_t, PDOCGGetName, (_PDOCGRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(296, bool, PDOCGIsEqual, (_PDOCGRec*, _PDOCGRec*)) \
  X(297, int32_t, PDDocGetOCConfig, (_PDDocRec*, _PDOCConfigRec**)) \
  X(298, _PDOCConfigRec*, PDOCConfigAcquire, (_PDOCConfigRec*)) \
  X(299, void, PDOCConfigRelease, (_PDOCConfigRec*)) \
  X(300, int32_t, PDOCConfigGetOrder, (_PDOCConfigRec*, _PDOCOrderNodeRec**)) \
  X(301, int32_t, PDOCConfigSetOCGState, (_PDOCConfigRec*, _PDOCGRec*, int32_t)) \
  X(302, int32_t, PDOCConfigGetOCGState, (_PDOCConfigRec*, _PDOCGRec*, uint8_t*)) \
  X(303, _PDOCOrderNodeRec*, PDOCOrderNodeAcquire, (_PDOCOrderNodeRec*)) \
  X(304, void, PDOCOrderNodeRelease, (_PDOCOrderNodeRec*)) \
  X(305, int32_t, PDOCOrderNodeGetType, (_PDOCOrderNodeRec*, int32_t*)) \
  X(306, _PDOCOrderNodeRec*, PDOCOrderNodeArrayCreate, (void)) \
  X(307, int32_t, PDOCOrderNodeArrayGetNumChildren, (_PDOCOrderNodeRec*, int32_t*)) \
  X(308, int32_t, PDOCOrderNodeArrayGetChild, (_PDOCOrderNodeRec*, int32_t, _PDOCOrderNodeRec**)) \
  X(309, int32_t, PDOCOrderNodeArrayInsertChild, (_PDOCOrderNodeRec*, int32_t, _PDOCOrderNodeRec*)) \
  X(310, int32_t, PDOCOrderNodeArrayAppendChild, (_PDOCOrderNodeRec*, _PDOCOrderNodeRec*)) \
  X(311, _PDOCOrderNodeRec*, PDOCOrderNodeLabelCreate, (const wchar_t*)) \
  X(312, int32_t, PDOCOrderNodeLabelSetText, (_PDOCOrderNodeRec*, const wchar_t*, uint32_t)) \
  X(313, int32_t, PDOCOrderNodeLabelGetText, (_PDOCOrderNodeRec*, wchar_t*, uint32_t, uint32_t*)) \
  X(314, _PDOCOrderNodeRec*, PDOCOrderNodeOCGCreate, (_PDOCGRec*)) \
  X(315, int32_t, PDOCOrderNodeOCGSetOCG, (_PDOCOrderNodeRec*, _PDOCGRec*)) \
  X(316, int32_t, PDOCOrderNodeOCGGetOCG, (_PDOCOrderNodeRec*, _PDOCGRec**)) \
  X(317, _PDOCMDRec*, PDOCMDAcquire, (_PDOCMDRec*)) \
  X(318, void, PDOCMDRelease, (_PDOCMDRec*)) \
  X(319, int32_t, PDOCMDIsVisible, (_PDOCMDRec*, _PDOCConfigRec*, uint8_t*)) \
  X(320, int32_t, PDPageGetContentSize, (_PDPageRec*, uint64_t*)) \
  X(321, int32_t, PDGiveBackFreeMemory, (uint64_t*)) \
  /* end */
