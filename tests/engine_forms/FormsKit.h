// What the engine window tests share: the engine with its windows, clicks and keys
// through windriver, and a look at a window against its golden picture.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/QUMA.h"
#include "engine/forms/EngineWindows.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace formstest {

class EngineForms : public ::testing::Test {
protected:
  EngineForms() { engine.Dialogs = &windows; }
  void TearDown() override {
    SetDialogAnswerer({});
    SetMessageBoxAnswerer({});
    windriver::Pump();
  }
  TAudioFile engine;
  TEngineWindows windows;
};

inline void Click(TWinControl* Control, POINT At = POINT{8, 8}) {
  windriver::Click(Control->Handle(), At);
  windriver::Pump();
}

inline void Key(TWinControl* Control, UINT Vk) {
  windriver::PressKey(Control->Handle(), Vk);
  windriver::Pump();
}

// An input method puts Text into Control, which takes the focus first.
inline void Commit(TWinControl* Control, const std::u16string& Text) {
  Control->SetFocus();
  windriver::Pump();
  windriver::ImeCommit(Control->Handle(), Text);
  windriver::Pump();
}

// The window as drawn now against tests/data/gui/<Name>.png.
inline void Look(TCustomForm& Form, const std::string& Name) {
  windriver::Pump();
  HBITMAP shot = windriver::Capture(Form.Handle());
  EXPECT_TRUE(goldens::Matches(shot, Name, 64, 600));
  DeleteObject(shot);
}

}  // namespace formstest
