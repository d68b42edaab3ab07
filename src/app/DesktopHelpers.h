// The window kit's desktop helpers the application lets go at its end.
#pragma once

// The shared default-application helper.
void ReleaseLaunchServicesHelper();
