// Sets the doors of the predefined-appearance store (annotations library),
// which sits below the documents it needs.
#pragma once

namespace Core {

void InstallStampDoors();

}  // namespace Core
