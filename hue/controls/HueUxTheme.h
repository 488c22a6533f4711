// The visual-styles functions, bound by name once at module start so that the program
// also runs where they are missing, and two helpers that draw or measure a theme part
// by class name without a window.
#pragma once

#include <string>

#include "hue/HueTools.h"
#include "platform/gui/UxTheme.h"

// The bound entry points, null when the library is missing or lacks the export.
struct THueThemeFunctions {
  decltype(&::IsThemeActive) IsThemeActive = nullptr;
  decltype(&::EnableTheming) EnableTheming = nullptr;
  decltype(&::OpenThemeData) OpenThemeData = nullptr;
  decltype(&::CloseThemeData) CloseThemeData = nullptr;
  decltype(&::DrawThemeParentBackground) DrawThemeParentBackground = nullptr;
  decltype(&::DrawThemeBackground) DrawThemeBackground = nullptr;
  decltype(&::DrawThemeText) DrawThemeText = nullptr;
  decltype(&::GetThemeBackgroundContentRect) GetThemeBackgroundContentRect = nullptr;
  decltype(&::GetThemeBackgroundExtent) GetThemeBackgroundExtent = nullptr;
  decltype(&::GetThemePartSize) GetThemePartSize = nullptr;
  decltype(&::GetThemeTextExtent) GetThemeTextExtent = nullptr;
  decltype(&::GetThemeTextMetrics) GetThemeTextMetrics = nullptr;
  decltype(&::GetThemeBackgroundRegion) GetThemeBackgroundRegion = nullptr;
  decltype(&::HitTestThemeBackground) HitTestThemeBackground = nullptr;
  decltype(&::DrawThemeEdge) DrawThemeEdge = nullptr;
  decltype(&::DrawThemeIcon) DrawThemeIcon = nullptr;
  decltype(&::IsThemePartDefined) IsThemePartDefined = nullptr;
  decltype(&::IsThemeBackgroundPartiallyTransparent) IsThemeBackgroundPartiallyTransparent = nullptr;
  decltype(&::GetThemeColor) GetThemeColor = nullptr;
  decltype(&::GetThemeMetric) GetThemeMetric = nullptr;
  decltype(&::GetThemeString) GetThemeString = nullptr;
  decltype(&::GetThemeBool) GetThemeBool = nullptr;
  decltype(&::GetThemeInt) GetThemeInt = nullptr;
  decltype(&::GetThemeEnumValue) GetThemeEnumValue = nullptr;
  decltype(&::GetThemeFileName) GetThemeFileName = nullptr;
  decltype(&::GetThemePosition) GetThemePosition = nullptr;
  decltype(&::GetThemeFont) GetThemeFont = nullptr;
  decltype(&::GetThemeRect) GetThemeRect = nullptr;
  decltype(&::GetThemeMargins) GetThemeMargins = nullptr;
  decltype(&::GetThemeIntList) GetThemeIntList = nullptr;
  decltype(&::GetThemePropertyOrigin) GetThemePropertyOrigin = nullptr;
  decltype(&::SetWindowTheme) SetWindowTheme = nullptr;
  decltype(&::GetThemeSysColor) GetThemeSysColor = nullptr;
  decltype(&::GetThemeSysColorBrush) GetThemeSysColorBrush = nullptr;
  decltype(&::GetThemeSysSize) GetThemeSysSize = nullptr;
  decltype(&::GetThemeSysBool) GetThemeSysBool = nullptr;
  decltype(&::GetThemeSysFont) GetThemeSysFont = nullptr;
  decltype(&::GetThemeSysString) GetThemeSysString = nullptr;
  decltype(&::GetThemeSysInt) GetThemeSysInt = nullptr;
  decltype(&::IsAppThemed) IsAppThemed = nullptr;
  decltype(&::GetWindowTheme) GetWindowTheme = nullptr;
  decltype(&::EnableThemeDialogTexture) EnableThemeDialogTexture = nullptr;
  decltype(&::IsThemeDialogTextureEnabled) IsThemeDialogTextureEnabled = nullptr;
  decltype(&::GetThemeAppProperties) GetThemeAppProperties = nullptr;
  decltype(&::SetThemeAppProperties) SetThemeAppProperties = nullptr;
  decltype(&::GetThemeDocumentationProperty) GetThemeDocumentationProperty = nullptr;
  decltype(&::GetCurrentThemeName) GetCurrentThemeName = nullptr;
};

// Written only by BindThemeLibrary and UnbindThemeLibrary at module start and end, before
// and after any other thread runs; read-only in between, from any thread.
extern THueThemeFunctions HueThemeApi;
// The library was found and its names looked up.
extern bool ThemesBound;
// A theme answered for "WINDOW" when the names were bound.
extern bool ThemesActiveAtStart;

// Binds the names on the NT family from 5.1 on (module start does this with the
// platform's version); on older systems nothing is bound and both flags stay false.
// Returns ThemesBound. The number of names looked up is HueThemeNameCount.
bool BindThemeLibrary(const THueOSVersion& Version = HuePlatformVersion);
// Module end: both flags false, the pointers kept.
void UnbindThemeLibrary();
inline constexpr int HueThemeNameCount = 47;

// A control's own theme data for its window: nil unless the library is bound and
// opens ClassName for Window.
HTHEME OpenWindowTheme(HWND Window, const char16_t* ClassName);
// Closes Theme while the library is bound and sets it to nil.
void CloseWindowTheme(HTHEME& Theme);

// Part size / background of a theme class opened without a window; E_NOTIMPL when no
// theme data opens for the class. The theme data is opened and closed inside the call;
// the thread that runs the windows (they draw and measure through GDI).
HRESULT GetThemePartSizeByClass(const std::u16string& ClassName, HDC DC, int Part, int State, const RECT* Rect,
                                THEMESIZE SizeKind, SIZE& Size);
HRESULT DrawThemeBackgroundByClass(const std::u16string& ClassName, HDC DC, int Part, int State, const RECT& Rect,
                                   const RECT* ClipRect);
