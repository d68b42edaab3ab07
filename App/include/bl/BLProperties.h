// How a selection describes itself to the property inspector: a context of
// named groups, each an ordered list of properties.
#pragma once

#include <cstdint>

#include "service-common/bl_property.h"
#include "service-common/so_declare.h"

// One named group; the name is the group's own, valid while it lives.
SO_INTERFACE_BEGIN(BLPropertiesGroup)
SO_METHOD(0, GetName, (const wchar_t**))
SO_METHOD(1, AddProperty, (BLProperty*))
SO_METHOD(2, GetPropertiesCount, (uint32_t*))
// Raises code 8 for an index at or past the end.
SO_METHOD(3, GetProperty, (uint32_t, BLProperty**))
SO_INTERFACE_END(BLPropertiesGroup)

SO_CHECK_METHOD_POSITION(BLPropertiesGroup, GetName, 0);
SO_CHECK_METHOD_POSITION(BLPropertiesGroup, AddProperty, 1);
SO_CHECK_METHOD_POSITION(BLPropertiesGroup, GetPropertiesCount, 2);
SO_CHECK_METHOD_POSITION(BLPropertiesGroup, GetProperty, 3);
static_assert(sizeof(BLPropertiesGroup) == sizeof(ServiceObject) + 4 * sizeof(void*), "four operations");

// "BLPropertiesContext": a new, empty context per lookup. Groups are made
// with CreateGroup, filled, then added in order.
SO_INTERFACE_BEGIN(BLPropertiesContext)
SO_METHOD(0, AddGroup, (BLPropertiesGroup*))
SO_METHOD(1, GetGroupsCount, (uint32_t*))
// Raises code 8 for an index at or past the end.
SO_METHOD(2, GetGroup, (uint32_t, BLPropertiesGroup**))
// The first group added under the name (compared exactly); raises code 8
// when none has it.
SO_METHOD(3, FindGroup, (const wchar_t*, BLPropertiesGroup**))
// A new group of that name, not yet added.
SO_METHOD(4, CreateGroup, (const wchar_t*, BLPropertiesGroup**))
SO_INTERFACE_END(BLPropertiesContext)

SO_CHECK_METHOD_POSITION(BLPropertiesContext, AddGroup, 0);
SO_CHECK_METHOD_POSITION(BLPropertiesContext, GetGroupsCount, 1);
SO_CHECK_METHOD_POSITION(BLPropertiesContext, GetGroup, 2);
SO_CHECK_METHOD_POSITION(BLPropertiesContext, FindGroup, 3);
SO_CHECK_METHOD_POSITION(BLPropertiesContext, CreateGroup, 4);
static_assert(sizeof(BLPropertiesContext) == sizeof(ServiceObject) + 5 * sizeof(void*), "five operations");
