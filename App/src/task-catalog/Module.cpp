// The classes the providers create from this module.
#include "TasksRepositoryImpl.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(task_catalog::TasksRepositoryServiceObject, "TasksRepository");
