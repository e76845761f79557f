#include "launcher/hall/game_hall.h"

void OpenHallEntry() {}

bool ConnectHall(const char*) { return false; }

void NotifyHallEnd() {}

bool IsHallConnected() { return false; }
