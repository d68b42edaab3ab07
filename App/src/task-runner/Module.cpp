// The classes the providers create from this module.
#include "TaskExecuterServiceObject.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(task_runner::TaskExecuterServiceObject, "TaskExecuter");
SO_REGISTER_CLASS(task_runner::TaskExecuterFactoryImpl, "TaskExecuterFactory");
