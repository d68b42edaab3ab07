/*
 * Wraps the window kit's release call in a plain function.
 */
#include "DesktopHelpers.h"

#include "ui/Dialogs.h"

void ReleaseLaunchServicesHelper() { UI::LaunchServicesHelper::releaseSharedLaunchServicesHelper(); }
