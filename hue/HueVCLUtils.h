// Drawing and control helpers of the themed controls; so far the owner-form lookup.
#pragma once

#include "platform/gui/Forms.h"

// The first form met walking from Component itself up its owners; nullptr when none.
TForm* GetOwnerForm(TComponent* Component);
