// Commands by name: the factories that create them.
#pragma once

#include "service-common/so_declare.h"

struct Command;
struct CommandParams;

SO_INTERFACE_BEGIN(CommandFactory)
SO_METHOD(0, CreateCommand, (uint32_t, const CommandParams*, Command**))
SO_INTERFACE_END(CommandFactory)

SO_INTERFACE_BEGIN(CommandsManager)
SO_METHOD(0, RegisterCommandFactory, (uint32_t, CommandFactory*))
SO_METHOD(1, UnRegisterCommandFactory, (uint32_t))
SO_INTERFACE_END(CommandsManager)
