/*
 * Gives the default point shared by the actions its definition.
 */
#include "structure/edits/RollableAction.h"

namespace Core {

const Math::Point RollableAction::m_DefaultPoint(-9999.0f, -9999.0f);

}  // namespace Core
