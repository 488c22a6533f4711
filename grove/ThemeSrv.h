// Theme services of the tree controls: a counted binding of the visual-styles layer and
// the process-wide TThemeServices, which knows whether themes are in use, keeps one
// theme handle per element class, follows WM_THEMECHANGED of the application's main
// window and draws themed backgrounds and tree borders.
//
// Threads: the binding may be loaded and unloaded from any thread (its count is
// locked); TThemeServices belongs to the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/UxTheme.h"
#include "platform/gui/WinUser.h"

class TWinControl;

// Counts a user of the visual-styles layer; true when the layer is bound.
bool LoadUxTheme();
// Drops a user (never below 0); at 0 the binding is released.
void UnloadUxTheme();
// Users of the binding now (for diagnostics and tests).
int UxThemeReferences();
// The layer is bound and both the application and the system run themed.
bool UxThemesActive();

enum TThemedElement : std::uint8_t {
  teButton,
  teClock,
  teComboBox,
  teEdit,
  teExplorerBar,
  teHeader,
  teListView,
  teMenu,
  tePage,
  teProgress,
  teRebar,
  teScrollBar,
  teSpin,
  teStartPanel,
  teStatus,
  teTab,
  teTaskBand,
  teTaskBar,
  teToolBar,
  teToolTip,
  teTrackBar,
  teTrayNotify,
  teTreeview,
  teWindow,
  teElementCount
};

// One element's part and state codes for the theme layer.
struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int Part = 0;
  int State = 0;
};

// The theme class name of an element ("button", ..., "window").
const char16_t* ThemeClassName(TThemedElement Element);

// Process-wide theme state. Owns its theme handles; subclasses the window it was made
// for (the application's main window) until that window is destroyed or this object goes.
class TThemeServices {
public:
  // Binds the visual-styles layer (one user, dropped again by the destructor) and reads
  // the theme state. Subclasses Window only when it is a window and no other object
  // subclasses one now; otherwise theme changes are not followed.
  explicit TThemeServices(HWND Window);
  virtual ~TThemeServices();
  TThemeServices(const TThemeServices&) = delete;
  TThemeServices& operator=(const TThemeServices&) = delete;

  // The layer could be bound; themes are in use (and the common controls are version 6
  // or later); the application allows themed controls.
  bool ThemesAvailable() const { return FThemesAvailable; }
  bool UseThemes() const { return FUseThemes; }
  bool ControlsEnabled() const { return FControlsEnabled; }
  // Themes available, in use and allowed for controls.
  bool ThemesEnabled() const { return FThemesAvailable && FUseThemes && FControlsEnabled; }
  // The element's theme handle, opened on first use; null without themes or when
  // opening failed.
  HTHEME GetThemeHandle(TThemedElement Element);

  // Element codes of the tree: edit 2..9, header 2..12, treeview 2..9; 0 and 1 of any
  // family give part 0 and state code + 1.
  static TThemedElementDetails EditElementDetails(int Code);
  static TThemedElementDetails HeaderElementDetails(int Code);
  static TThemedElementDetails TreeviewElementDetails(int Code);
  // Draws the element's background in R through the current theme provider, handing it
  // a null theme when themes are off (the built-in no-theme provider draws nothing).
  void DrawElement(HDC DC, const TThemedElementDetails& Details, const RECT& R, const RECT* ClipRect = nullptr);
  // Paints the themed two-pixel frame of a window with WS_EX_CLIENTEDGE (nothing for
  // others); with EraseCorner the square between two scroll bars is filled with the
  // button face.
  void PaintTreeBorder(TWinControl* Tree, bool EraseCorner);

  // Re-reads whether themes are in use (closing the open handles first).
  void UpdateThemes();
  // Closes the open handles unless the subclassed window is gone.
  void UnloadThemeData();
  HWND Window() const { return FWindow; }

  // Fired (through DoOnThemeChange) after WM_THEMECHANGED reached the subclassed window
  // and the state was read again.
  std::function<void(TThemeServices* Sender)> OnThemeChange;

protected:
  virtual void DoOnThemeChange();

private:
  static LRESULT ThemeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Unsubclass();

  HWND FWindow = nullptr;
  WNDPROC FPreviousProc = nullptr;
  bool FThemesAvailable = false, FUseThemes = false, FControlsEnabled = false;
  HTHEME FThemeData[teElementCount] = {};
};

// The process-wide object, made on first use for the application's main window.
TThemeServices* ThemeServices();
// Frees the process-wide object (module end; tests that change the theme provider).
void FreeThemeServices();
