// Owns one kernel handle (process, thread, event, snapshot); closes it once.
#pragma once
#include "common/win_handle.h"

using common::ScopedHandle;
