// The process-wide registry of command factories, numbering every command
// it creates.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "commands-manager/CommandsManager.h"
#include "service-common/factory_table.h"
#include "service-common/so_declare.h"

namespace command_stack {

class CommandsManagerImpl {
 public:
  CommandsManagerImpl();
  CommandsManagerImpl(const CommandsManagerImpl&) = delete;
  CommandsManagerImpl& operator=(const CommandsManagerImpl&) = delete;

  // Raises 12 when the identifier has a factory already; that one stays.
  void RegisterCommandFactory(uint32_t commandId, CommandFactory* factory);
  void UnRegisterCommandFactory(uint32_t commandId);
  // A new command with one reference for the caller; raises 8 for an
  // identifier without factory and 2 for a factory that made nothing.
  SODetails::BasicServiceObjectPtr<Command> CreateCommand(uint32_t commandId, void* params);
  void Cleanup();

 private:
  // Held through the factory call: a factory or a command's constructor may
  // call the manager again on the same thread.
  std::recursive_mutex lock_;
  uint32_t nextCommandId_ = 1;
  SODetails::FactoryTable<CommandFactory> factories_{SODetails::FactoryTable<CommandFactory>::Again::kKeepFirst};
};

class CommandsManagerServiceObject : public SOImpl::CppCommandsManagerBase<CommandsManagerServiceObject> {
 public:
  CommandsManagerServiceObject();

  int32_t RegisterCommandFactory(uint32_t commandId, CommandFactory* factory);
  int32_t UnRegisterCommandFactory(uint32_t commandId);
  int32_t CreateCommand(uint32_t commandId, void* params, Command** command);
  int32_t CreateCommandsStack(CommandsStack** stack);

 private:
  std::shared_ptr<CommandsManagerImpl> impl_;
};

}  // namespace command_stack
