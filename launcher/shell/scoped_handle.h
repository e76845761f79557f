// Owns one kernel handle (process, thread, event, snapshot); closes it once.
#pragma once
#include "win_handle.h"

using zw::ScopedHandle;
