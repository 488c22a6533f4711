// The program's pictures, linked in from app/res (drawn by make_pictures.py), and the
// image numbers the windows ask for.
//
// Strips (image lists, masked; magenta is transparent):
//  IMG_TREE, 16 x 16, the file list's rows: 0 folder; 4 group; 5 artist group; 6 album
//    group; 7-10 MP3, AAC and FLAC files with both ID3 tags, none, ID3v1 only, ID3v2 only;
//    11/12 Ogg Vorbis with/without its tag; 13/14 the WMA family; 17/18 APE and MPC;
//    19 an unknown kind; 20 picture; 21 lyrics; 23 genre group; 25 year group; 27 bit
//    rate and sample rate groups. The other numbers are empty.
//  IMG_72X72, 72 x 72, the viewer's row kinds: 0 folder, 1 file, 2 group.
//  IMG_16X16, 16 x 16: the tool buttons below, 37 a clock (times), 52 a disk (sizes).
// Pictures: SPLASH (420 x 240), PROGRESS (312 x 100), ABOUT (64 x 64); icon MAINICON.
//
// Used on the thread that runs the windows, like every picture.
#pragma once

#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"

namespace app {

inline constexpr const char* RES_SPLASH = "SPLASH";
inline constexpr const char* RES_PROGRESS = "PROGRESS";
inline constexpr const char* RES_ABOUT = "ABOUT";
inline constexpr const char* RES_MAINICON = "MAINICON";
inline constexpr const char* RES_IMG_TREE = "IMG_TREE";
inline constexpr const char* RES_IMG_72X72 = "IMG_72X72";
inline constexpr const char* RES_IMG_16X16 = "IMG_16X16";

// Tool buttons of IMG_16X16.
inline constexpr int IMG_REFRESH = 0, IMG_STOP = 1, IMG_UP = 2, IMG_OPEN_FOLDER = 3, IMG_ABOUT = 4, IMG_CLOSE = 5,
                     IMG_VIEWER = 6;

// The picture resource Name into Bitmap; EResNotFound when the program has none.
void LoadPicture(TBitmap& Bitmap, const char* Name);
// Replaces the images of List by those of the strip resource Name: the images are as
// high as the strip and as wide as high, masked by the strip's magenta. EResNotFound
// when the program has no such strip.
void LoadImageStrip(TCustomImageList& List, const char* Name);
// The program icon, shared: never destroyed by its users. Null when missing.
HICON ProgramIcon();

}  // namespace app
