// Binding the visual-style functions once at start, and drawing or measuring a theme part by class
// name without a window.
#include "hue/controls/HueUxTheme.h"

#include <cstring>

// Fills a table of visual-style function pointers once at module start and lets callers open, draw
// with and measure theme data through it. BindThemeLibrary runs during static initialisation,
// looks each listed name up in a table of exports, publishes the result in HueThemeApi and then
// sets the flags. Later calls test ThemesBound and the pointer they need, so an unbound library
// yields a null handle or E_NOTIMPL instead of a call through null. The by-class helpers share one
// template that opens the theme data, runs a callback and closes it again.
THueThemeFunctions HueThemeApi;
bool ThemesBound = false;
bool ThemesActiveAtStart = false;

namespace {

// The library's exports by name: what a look-up by name finds here.
struct HueThemeExport {
  const char* name;
  // Stores the function's address in the member of the same name; a plain function pointer
  // suffices because the lambdas below capture nothing.
  void (*bind)(THueThemeFunctions&);
};

// One argument gives the look-up string, the struct member and the global function, so the three
// cannot drift apart. The :: picks the real function rather than the member.
#define HUE_THEME_EXPORT(n)                        \
  {                                                \
#n, [](THueThemeFunctions & f) { f.n = &::n; } \
  }
const HueThemeExport kHueThemeExports[] = {
    HUE_THEME_EXPORT(IsThemeActive),
    HUE_THEME_EXPORT(EnableTheming),
    HUE_THEME_EXPORT(OpenThemeData),
    HUE_THEME_EXPORT(CloseThemeData),
    HUE_THEME_EXPORT(DrawThemeParentBackground),
    HUE_THEME_EXPORT(DrawThemeBackground),
    HUE_THEME_EXPORT(DrawThemeText),
    HUE_THEME_EXPORT(GetThemeBackgroundContentRect),
    HUE_THEME_EXPORT(GetThemeBackgroundExtent),
    HUE_THEME_EXPORT(GetThemePartSize),
    HUE_THEME_EXPORT(GetThemeTextExtent),
    HUE_THEME_EXPORT(GetThemeTextMetrics),
    HUE_THEME_EXPORT(GetThemeBackgroundRegion),
    HUE_THEME_EXPORT(HitTestThemeBackground),
    HUE_THEME_EXPORT(DrawThemeEdge),
    HUE_THEME_EXPORT(DrawThemeIcon),
    HUE_THEME_EXPORT(IsThemePartDefined),
    HUE_THEME_EXPORT(IsThemeBackgroundPartiallyTransparent),
    HUE_THEME_EXPORT(GetThemeColor),
    HUE_THEME_EXPORT(GetThemeMetric),
    HUE_THEME_EXPORT(GetThemeString),
    HUE_THEME_EXPORT(GetThemeBool),
    HUE_THEME_EXPORT(GetThemeInt),
    HUE_THEME_EXPORT(GetThemeEnumValue),
    HUE_THEME_EXPORT(GetThemeFileName),
    HUE_THEME_EXPORT(GetThemePosition),
    HUE_THEME_EXPORT(GetThemeFont),
    HUE_THEME_EXPORT(GetThemeRect),
    HUE_THEME_EXPORT(GetThemeMargins),
    HUE_THEME_EXPORT(GetThemeIntList),
    HUE_THEME_EXPORT(GetThemePropertyOrigin),
    HUE_THEME_EXPORT(SetWindowTheme),
    HUE_THEME_EXPORT(GetThemeSysColor),
    HUE_THEME_EXPORT(GetThemeSysColorBrush),
    HUE_THEME_EXPORT(GetThemeSysSize),
    HUE_THEME_EXPORT(GetThemeSysBool),
    HUE_THEME_EXPORT(GetThemeSysFont),
    HUE_THEME_EXPORT(GetThemeSysString),
    HUE_THEME_EXPORT(GetThemeSysInt),
    HUE_THEME_EXPORT(IsAppThemed),
    HUE_THEME_EXPORT(GetWindowTheme),
    HUE_THEME_EXPORT(EnableThemeDialogTexture),
    HUE_THEME_EXPORT(IsThemeDialogTextureEnabled),
    HUE_THEME_EXPORT(GetThemeAppProperties),
    HUE_THEME_EXPORT(SetThemeAppProperties),
    HUE_THEME_EXPORT(GetThemeDocumentationProperty),
    HUE_THEME_EXPORT(GetCurrentThemeName),
};
#undef HUE_THEME_EXPORT
// A new export needs a member in THueThemeFunctions, an entry here, its name in kHueThemeNames and
// a higher HueThemeNameCount. This check covers only the export table.
static_assert(sizeof kHueThemeExports / sizeof kHueThemeExports[0] == HueThemeNameCount);

// The names the controls look up, in the order they are bound.
const char* const kHueThemeNames[HueThemeNameCount] = {
    "IsThemeActive",
    "EnableTheming",
    "OpenThemeData",
    "CloseThemeData",
    "DrawThemeParentBackground",
    "DrawThemeBackground",
    "DrawThemeText",
    "GetThemeBackgroundContentRect",
    "GetThemeBackgroundExtent",
    "GetThemePartSize",
    "GetThemeTextExtent",
    "GetThemeTextMetrics",
    "GetThemeBackgroundRegion",
    "HitTestThemeBackground",
    "DrawThemeEdge",
    "DrawThemeIcon",
    "IsThemePartDefined",
    "IsThemeBackgroundPartiallyTransparent",
    "GetThemeColor",
    "GetThemeMetric",
    "GetThemeString",
    "GetThemeBool",
    "GetThemeInt",
    "GetThemeEnumValue",
    "GetThemeFileName",
    "GetThemePosition",
    "GetThemeFont",
    "GetThemeRect",
    "GetThemeMargins",
    "GetThemeIntList",
    "GetThemePropertyOrigin",
    "SetWindowTheme",
    "GetThemeSysColor",
    "GetThemeSysColorBrush",
    "GetThemeSysSize",
    "GetThemeSysBool",
    "GetThemeSysFont",
    "GetThemeSysString",
    "GetThemeSysInt",
    "IsAppThemed",
    "GetWindowTheme",
    "EnableThemeDialogTexture",
    "IsThemeDialogTextureEnabled",
    "GetThemeAppProperties",
    "SetThemeAppProperties",
    "GetThemeDocumentationProperty",
    "GetCurrentThemeName",
};

// A linear search by exact, case-sensitive name; a name without an entry leaves its pointer null,
// which callers must test for.
void HueThemeLookUp(THueThemeFunctions& f, const char* name) {
  for (const auto& e : kHueThemeExports)
    if (std::strcmp(e.name, name) == 0) {
      e.bind(f);
      return;
    }
}

// Module start.
const bool kHueThemesBoundAtStart = BindThemeLibrary();

}  // namespace

// Builds the table in a local and publishes it in one assignment, and may be called again to
// rebind or, with an older version, to clear everything.
bool BindThemeLibrary(const THueOSVersion& Version) {
  (void)kHueThemesBoundAtStart;
  // Platform 2 is the NT family: 5.0 fails, while 5.1, 5.2 and 6.0 pass.
  const bool nt51 =
      Version.PlatformId == 2 && ((Version.MajorVersion == 5 && Version.MinorVersion > 0) || Version.MajorVersion > 5);
  if (!nt51) {
    // Clears pointers from an earlier binding too, so nothing stale remains behind the false
    // flags.
    HueThemeApi = THueThemeFunctions{};
    ThemesBound = ThemesActiveAtStart = false;
    return false;
  }
  THueThemeFunctions f;
  for (const char* name : kHueThemeNames) HueThemeLookUp(f, name);
  HueThemeApi = f;
  ThemesBound = true;
  ThemesActiveAtStart = false;
  // The probe opens theme data without a window just to see whether a handle comes back, and
  // closes it at once so that none leaks.
  if (HueThemeApi.OpenThemeData) {
    if (HTHEME t = HueThemeApi.OpenThemeData(nullptr, u"WINDOW")) {
      ThemesActiveAtStart = true;
      if (HueThemeApi.CloseThemeData) HueThemeApi.CloseThemeData(t);
    }
  }
  return true;
}

void UnbindThemeLibrary() { ThemesBound = ThemesActiveAtStart = false; }

// A non-null result belongs to the caller, who hands it back through CloseWindowTheme.
HTHEME OpenWindowTheme(HWND Window, const char16_t* ClassName) {
  return ThemesBound && HueThemeApi.OpenThemeData ? HueThemeApi.OpenThemeData(Window, ClassName) : nullptr;
}

// Setting the handle to null even when nothing was closed makes a second call harmless.
void CloseWindowTheme(HTHEME& Theme) {
  if (ThemesBound && HueThemeApi.CloseThemeData && Theme) HueThemeApi.CloseThemeData(Theme);
  Theme = nullptr;
}

namespace {

// Opens theme data for a class with no window, runs Call and closes it again, also
// when Call raises; E_NOTIMPL when nothing opens.
template <class Call>
HRESULT HueWithClassTheme(const std::u16string& ClassName, Call call) {
  // ThemesBound is tested first because UnbindThemeLibrary leaves the pointers in place.
  if (!ThemesBound || !HueThemeApi.OpenThemeData) return E_NOTIMPL;
  HTHEME t = HueThemeApi.OpenThemeData(nullptr, ClassName.c_str());
  if (!t) return E_NOTIMPL;
  // The destructor closes the handle on return and while an exception unwinds. It is built only
  // after the null check, so it always holds an open handle.
  struct Closer {
    HTHEME t;
    ~Closer() {
      if (HueThemeApi.CloseThemeData) HueThemeApi.CloseThemeData(t);
    }
  } closer{t};
  return call(t);
}

}  // namespace

HRESULT GetThemePartSizeByClass(const std::u16string& ClassName, HDC DC, int Part, int State, const RECT* Rect,
                                THEMESIZE SizeKind, SIZE& Size) {
  // The callback runs before HueWithClassTheme returns, so capturing the parameters by reference
  // is sound; Size is written only by the theme call.
  return HueWithClassTheme(ClassName, [&](HTHEME t) {
    return HueThemeApi.GetThemePartSize ? HueThemeApi.GetThemePartSize(t, DC, Part, State, Rect, SizeKind, &Size)
                                        : E_NOTIMPL;
  });
}

HRESULT DrawThemeBackgroundByClass(const std::u16string& ClassName, HDC DC, int Part, int State, const RECT& Rect,
                                   const RECT* ClipRect) {
  return HueWithClassTheme(ClassName, [&](HTHEME t) {
    // ClipRect may be null, which for this function means no extra clipping.
    return HueThemeApi.DrawThemeBackground ? HueThemeApi.DrawThemeBackground(t, DC, Part, State, &Rect, ClipRect)
                                           : E_NOTIMPL;
  });
}
