// Drawing and control helpers of the themed controls: the owner lookups. The drawing
// routines live in hue/controls/HueVCLUtils_Draw.h.
#pragma once

#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"

// A checked cast to a class the object is not of.
class EInvalidCast : public Exception {
public:
  using Exception::Exception;
};

// Both walk owners only and own nothing they return; the thread that runs the windows.
// The first form met walking from Component itself up its owners; nullptr when none.
TForm* GetOwnerForm(TComponent* Component);
// The first form met walking from Component up its owners; when there is none, the
// last component of the chain as a windowed control. EInvalidCast "Invalid class
// typecast" when that one is not windowed; nullptr for a null Component.
TWinControl* GetOwnerFormOrFrame(TComponent* Component);
