#pragma once

#include "settings/SettingsEnvironment.h"

namespace gloamer {

class AppDelegate;

// The settings window's environment in the running application: its actions call the delegate's
// services and the desktop's, its directory asks the icon provider and the running applications, and
// the stores are the delegate's. A service the application lacks stays empty, so its row is not drawn.
SettingsEnvironment makeSettingsEnvironment(AppDelegate& delegate);

} // namespace gloamer
