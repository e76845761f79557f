// Resource numbers of the DLL (also used by the resource script).
#pragma once

#define IDS_PROJNAME 100
#define IDR_APPID_SCRIPT 101
#define IDB_TOOLBOX 102
#define IDR_GAMEWEBCTRL_SCRIPT 103
#define IDR_KQCOMPREG_SCRIPT 104
