// The text search of one document view: it starts and steps through the
// matches of the document's search engine and reports them through its
// events, always on the main thread.
#pragma once

#include <cstdint>

#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(BLSearchController)
// 3 for a null text or a length of 0. The same text again steps to the next
// match in the direction; another text starts a new search at the page.
SO_METHOD(0, Search, (const wchar_t*, unsigned long, bool, SearchDirection, unsigned int))
// 0xFFFFFFFF: every page.
SO_METHOD(1, NeedResearch, (unsigned int))
SO_METHOD(2, SearchReset, ())
SO_EVENT(3, OnMatchesFound, (unsigned int))
SO_EVENT(4, OnSearchStarted, ())
SO_EVENT(5, OnSearchBuildCompleted, ())
SO_EVENT(6, OnSearchCancelled, ())
// The selection of the new current match, or null.
SO_EVENT(7, OnNeedSelection, (BLSelection*))
SO_EVENT(8, OnSearchMatchFound, (BLSearchMatch*))
SO_EVENT(9, OnSearchRebuild, (const _BLPageRange*))
SO_EVENT(10, OnSearchPageComplete, (unsigned int))
SO_INTERFACE_END(BLSearchController)

SO_CHECK_METHOD_POSITION(BLSearchController, Search, 0);
SO_CHECK_METHOD_POSITION(BLSearchController, NeedResearch, 1);
SO_CHECK_METHOD_POSITION(BLSearchController, SearchReset, 2);
SO_CHECK_EVENT_POSITION(BLSearchController, OnMatchesFound, 3);
SO_CHECK_EVENT_POSITION(BLSearchController, OnSearchStarted, 6);
SO_CHECK_EVENT_POSITION(BLSearchController, OnSearchBuildCompleted, 9);
SO_CHECK_EVENT_POSITION(BLSearchController, OnSearchCancelled, 12);
SO_CHECK_EVENT_POSITION(BLSearchController, OnNeedSelection, 15);
SO_CHECK_EVENT_POSITION(BLSearchController, OnSearchMatchFound, 18);
SO_CHECK_EVENT_POSITION(BLSearchController, OnSearchRebuild, 21);
SO_CHECK_EVENT_POSITION(BLSearchController, OnSearchPageComplete, 24);
static_assert(sizeof(BLSearchController) == sizeof(ServiceObject) + 27 * sizeof(void*), "27 positions");
