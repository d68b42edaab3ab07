// The classes the providers create from this module by name; everything
// else is reached through the lists and registrations of "BLInitInsert".
#include "InsertLogicServiceImpl.h"
#include "service-common/module_entry.h"

using insert::BLInitInsertModuleServiceImpl;
using insert::InsertLogicServiceImpl;

SO_REGISTER_CLASS(BLInitInsertModuleServiceImpl, "BLInitInsert");
SO_REGISTER_CLASS(InsertLogicServiceImpl, "InsertLogicService");
