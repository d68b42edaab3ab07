// Commands by name: the factories that create them.
#pragma once

#include "commands-manager/Command.h"
#include "commands-manager/CommandsStack.h"
#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(CommandFactory)
SO_METHOD(0, CreateCommand, (uint32_t, const CommandParams*, Command**))
SO_INTERFACE_END(CommandFactory)

SO_INTERFACE_BEGIN(CommandsManager)
SO_METHOD(0, RegisterCommandFactory, (uint32_t, CommandFactory*))
SO_METHOD(1, UnRegisterCommandFactory, (uint32_t))
SO_METHOD(2, CreateCommand, (uint32_t, void*, Command**))
SO_METHOD(3, CreateCommandsStack, (CommandsStack**))
SO_INTERFACE_END(CommandsManager)

SO_CHECK_METHOD_POSITION(CommandFactory, CreateCommand, 0);
SO_CHECK_METHOD_POSITION(CommandsManager, RegisterCommandFactory, 0);
SO_CHECK_METHOD_POSITION(CommandsManager, UnRegisterCommandFactory, 1);
SO_CHECK_METHOD_POSITION(CommandsManager, CreateCommand, 2);
SO_CHECK_METHOD_POSITION(CommandsManager, CreateCommandsStack, 3);
