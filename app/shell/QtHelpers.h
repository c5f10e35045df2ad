#pragma once
// Moved below the function folders; kept so that shell code written against the old place still builds.
#include "app/widgets/QtHelpers.h"
