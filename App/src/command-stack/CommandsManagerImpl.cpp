/*
 * Keeps one factory for each command identifier and has it make commands on request, giving each
 * request a record with a running number, the identifier and the caller's parameters. The service
 * object at the border checks for null arguments and turns success into a code;
 * CommandsManagerImpl does the work and reports failures by exceptions, which pass through the
 * service object. A factory has to be registered before its commands can be created. Stacks are
 * made here as well, but share no state with the factories.
 */
#include "CommandsManagerImpl.h"

#include "CommandsStackImpl.h"

#include <string>

#include "logger/Logger.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace command_stack {

namespace {

constexpr const char* kManagerFile = __FILE__;

// Used for messages. An identifier without text appears as its decimal number, so 42 gives "42"
// and the message still names something.
std::wstring CommandName(uint32_t commandId) {
  const char* text = nullptr;
  if (SLGetStringFromAtom(commandId, &text) != 0 || !text) return std::to_wstring(commandId);
  return conv::a2w(text);
}

}  // namespace

CommandsManagerImpl::CommandsManagerImpl() { factories_.ClearOnCleanUp(L"Commands manager"); }

void CommandsManagerImpl::RegisterCommandFactory(uint32_t commandId, CommandFactory* factory) {
  if (factories_.Register(commandId, factory) == SOResult::kAlreadyPresent)
    throw ServiceObjectException(SOResult::kAlreadyPresent,
                                 L"Command factory [" + CommandName(commandId) + L"] already exists",
                                 "RegisterCommandFactory", kManagerFile, __LINE__);
}

void CommandsManagerImpl::UnRegisterCommandFactory(uint32_t commandId) { factories_.Unregister(commandId); }

SODetails::BasicServiceObjectPtr<Command> CommandsManagerImpl::CreateCommand(uint32_t commandId, void* params) {
  std::lock_guard lock(lock_);
  // Kept while it runs: the factory may withdraw itself.
  const SODetails::BasicServiceObjectPtr<CommandFactory> factory = factories_.Find(commandId);
  if (!factory)
    throw ServiceObjectException(SOResult::kNotFound, L"Command not found", "CreateCommand", kManagerFile, __LINE__);
  // The record lives in this call, so the pointer to it is good only until the factory returns.
  const CommandParams record{nextCommandId_, commandId, params};
  Command* raw = nullptr;
  // The outcome is judged by the pointer alone: a factory that leaves it null has failed.
  factory->CreateCommand(commandId, &record, &raw);
  auto command = SODetails::BasicServiceObjectPtr<Command>::Attach(raw);
  if (!command)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CreateCommand", kManagerFile, __LINE__);
  // Moves on only after a command was made, so a missing or failing factory uses up no number.
  ++nextCommandId_;
  return command;
}

void CommandsManagerImpl::Cleanup() { factories_.Clear(); }

CommandsManagerServiceObject::CommandsManagerServiceObject() : impl_(std::make_shared<CommandsManagerImpl>()) {}

// A null factory comes back as a code, a second factory for the same identifier as an exception.
int32_t CommandsManagerServiceObject::RegisterCommandFactory(uint32_t commandId, CommandFactory* factory) {
  if (!impl_) return SOResult::kFailed;
  if (!factory) return SOResult::kInvalidArgument;
  impl_->RegisterCommandFactory(commandId, factory);
  return SOResult::kOk;
}

int32_t CommandsManagerServiceObject::UnRegisterCommandFactory(uint32_t commandId) {
  if (!impl_) return SOResult::kFailed;
  impl_->UnRegisterCommandFactory(commandId);
  return SOResult::kOk;
}

// Detach passes the one reference to the caller, who must release it. When creation raises, the
// out pointer is not written.
int32_t CommandsManagerServiceObject::CreateCommand(uint32_t commandId, void* params, Command** command) {
  if (!impl_) return SOResult::kFailed;
  if (!params || !command) return SOResult::kInvalidArgument;
  *command = impl_->CreateCommand(commandId, params).Detach();
  return SOResult::kOk;
}

int32_t CommandsManagerServiceObject::CreateCommandsStack(CommandsStack** stack) {
  if (!impl_) return SOResult::kFailed;
  if (!stack) return SOResult::kInvalidArgument;
  *stack = static_cast<CommandsStack*>(CommandsStackServiceObject::CreateInstance().Detach());
  return SOResult::kOk;
}

}  // namespace command_stack
