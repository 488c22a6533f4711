// The window procedures of the standard classes, for their registration.
#pragma once

#include "platform/gui/WinUser.h"

WNDPROC StandardEditProc();
