// Loading the program's linked-in pictures and image strips and its icon.
#include "app/res/AppImages.h"

#include "platform/gui/WinUser.h"

// Made by the build with the resources (cmake/Tagvane.cmake); calling it keeps them in
// every program that uses the pictures.
void TagvaneLinkResources_app();

namespace app {

void LoadPicture(TBitmap& Bitmap, const char* Name) {
  TagvaneLinkResources_app();
  Bitmap.LoadFromResourceName(HInstance(), Name);
}

void LoadImageStrip(TCustomImageList& List, const char* Name) {
  TBitmap strip;
  LoadPicture(strip, Name);
  List.SetMasked(true);
  // SetSize keeps the images when the size is already the strip's.
  List.Clear();
  List.SetSize(strip.Height(), strip.Height());
  List.AddMasked(&strip, clFuchsia);
}

HICON ProgramIcon() {
  TagvaneLinkResources_app();
  return LoadIconA(HInstance(), RES_MAINICON);
}

}  // namespace app
