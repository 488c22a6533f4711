// The image form: the form-wide background under the Hue controls that name it, its change
// notifications and the optional shaped window region.
#include "hue/controls/HueImgFrm.h"

#include <algorithm>
#include <cstring>

#include "hue/HueTools.h"

namespace {

// Paints one background behind a window and behind the controls that name the image form, and can
// cut the window to the shape of a bitmap. A hook on the real control, which is Control or else
// the owner, paints on erase requests and acts on hit tests, sizing and scrolling after the window
// has handled them. Background changes reach registered links through DoChange, while sizing and
// scrolling are broadcast to the window's children. A client maps its own rectangle into the real
// control and has PaintBkgnd draw that piece. Hook, region and stretched copy depend on the real
// control, so SetControl renews them.
constexpr UINT kHueImgFrmPaletteChanged = 0x0311;

// The region buffer: the header, then room for rectangles in steps of 100.
class THueRegionBuffer {
public:
  THueRegionBuffer() { Reset(); }
  void Reset() {
    FRects.clear();
    // Starts inside out, so the first rectangle added sets all four sides. This relies on
    // coordinates not being negative, as pixel positions are.
    FBound = RECT{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  }
  void Add(const RECT& R) {
    // Reset keeps the capacity, so later batches reuse the room gained by the first.
    if (FRects.size() == FRects.capacity()) FRects.reserve(FRects.size() + 100);
    FRects.push_back(R);
    FBound.left = std::min(FBound.left, R.left);
    FBound.top = std::min(FBound.top, R.top);
    FBound.right = std::max(FBound.right, R.right);
    FBound.bottom = std::max(FBound.bottom, R.bottom);
  }
  std::size_t Count() const { return FRects.size(); }
  HRGN Make() const {
    // ExtCreateRegion wants the header and the rectangles in one block: three rectangles take 32 +
    // 48 = 80 bytes. The caller owns the region returned, which is null on failure.
    std::vector<char> data(sizeof(RGNDATAHEADER) + FRects.size() * sizeof(RECT));
    RGNDATAHEADER h{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(FRects.size()),
                    static_cast<DWORD>(FRects.size() * sizeof(RECT)), FBound};
    std::memcpy(data.data(), &h, sizeof h);
    if (!FRects.empty()) std::memcpy(data.data() + sizeof h, FRects.data(), FRects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
  }

private:
  std::vector<RECT> FRects;
  RECT FBound{};
};

// Message numbers of the client messages for the non-client right and middle buttons.
UINT HueClientButtonMessage(UINT NcMessage) {
  switch (NcMessage) {
    case WM_NCRBUTTONDOWN: return WM_RBUTTONDOWN;
    case WM_NCRBUTTONUP: return WM_RBUTTONUP;
    case WM_NCRBUTTONDBLCLK: return WM_RBUTTONDBLCLK;
    case WM_NCMBUTTONDOWN: return WM_MBUTTONDOWN;
    case WM_NCMBUTTONUP: return WM_MBUTTONUP;
    case WM_NCMBUTTONDBLCLK: return WM_MBUTTONDBLCLK;
    // Zero tells AfterProcess to forward nothing. The left button falls here too, so that dragging
    // by the caption stays with the system.
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------

HRGN BitmapToRegion(TBitmap* Bitmap, TColor TransparentColor, BYTE Tolerance) {
  // Works row by row: each run of pixels outside the transparent colour range becomes a rectangle
  // one pixel high, and the batches of rectangles are joined into one region that the caller owns.
  if (!Bitmap || Bitmap->Empty()) return nullptr;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  // A 32-bit top-down copy whose rows are read directly.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // The negative height puts row 0 at the top, so y serves both as row index and as region
  // coordinate.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    DeleteDC(mem);
    throw EAssertionFailed("Assertion failure (HueImgFrm)");
  }
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, Bitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
  // GDI may still hold the copy in its batch; the bits must not be read before it is flushed.
  GdiFlush();
  const COLORREF tc = ColorToRGB(TransparentColor);
  const int lr = GetRValue(tc), lg = GetGValue(tc), lb = GetBValue(tc);
  // The tolerance widens the range upwards only: a channel of 100 with tolerance 10 matches 100 to
  // 110, not 95. The top is capped at 255.
  const int hr = std::min(lr + Tolerance, 255), hg = std::min(lg + Tolerance, 255), hb = std::min(lb + Tolerance, 255);
  const int stride = (w * 4 + 3) & ~3;
  HRGN result = nullptr;
  THueRegionBuffer buf;
  // Turns the collected rectangles into a region and merges it into result. On failure it frees
  // the partial result, the bitmap and the DC before raising, since nothing else would.
  auto flush = [&] {
    HRGN part = buf.Make();
    if (!part) {
      if (result) DeleteObject(result);
      SelectObject(mem, old);
      DeleteObject(dib);
      DeleteDC(mem);
      throw EAssertionFailed("Assertion failure (HueImgFrm)");
    }
    if (result) {
      CombineRgn(result, result, part, RGN_OR);
      DeleteObject(part);
    } else {
      result = part;
    }
    buf.Reset();
  };
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const unsigned char*>(bits) + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < w;) {
      auto opaque = [&](int px) {
        const unsigned char* p = row + px * 4;  // B, G, R, unused
        return !(p[2] >= lr && p[2] <= hr && p[1] >= lg && p[1] <= hg && p[0] >= lb && p[0] <= hb);
      };
      while (x < w && !opaque(x)) ++x;
      // With six pixels of which 2 to 4 are opaque, the run becomes left 2, right 5, because the
      // right side is exclusive. If the row ends transparent, x equals x0 and no rectangle is
      // added.
      const int x0 = x;
      while (x < w && opaque(x)) ++x;
      if (x > x0) {
        buf.Add(RECT{x0, y, x, y + 1});
        // Hands over in batches of 2000 so that a ragged picture doesn't build one huge region
        // block.
        if (buf.Count() == 2000) flush();
      }
    }
  }
  // Runs even with an empty buffer, so past this point result is never null; a wholly transparent
  // bitmap yields a region without rectangles.
  flush();
  // The bitmap has to leave the DC first, as GDI does not delete a selected one.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  return result;
}

// ---------------------------------------------------------------------------------

TImgFormChangeLink::~TImgFormChangeLink() {
  // Takes the link off the form's list, which would otherwise keep a pointer to a destroyed link.
  if (FImageForm) FImageForm->UnregisterChanges(this);
}

void TImgFormChangeLink::Change() {
  if (OnChange) OnChange(Sender);
}

TCustomElImageForm::TCustomElImageForm(TComponent* AOwner)
    : TComponent(AOwner), FBackground(std::make_unique<TBitmap>()) {
  FBackground->OnChange = [this](TObject*) { BackgroundChanged(); };
  AttachHook();
}

TCustomElImageForm::~TCustomElImageForm() {
  // The hook goes first so that no window message reaches the object while it is being taken
  // apart.
  ReleaseHook();
  RemoveFormRegion();
  if (FFormImage) {
    FFormImage->Picture()->OnChange = std::move(FSavedPictureChange);
    FFormImage->RemoveFreeNotification(this);
  }
  // The links outlive the form; with the pointer cleared their destructors do not call back into
  // it.
  for (TImgFormChangeLink* l : FLinks) l->FImageForm = nullptr;
  FLinks.clear();
  if (FControl) FControl->RemoveFreeNotification(this);
  if (FCaptionControl) FCaptionControl->RemoveFreeNotification(this);
}

void TCustomElImageForm::RegisterChanges(TImgFormChangeLink* Link) {
  if (!Link) return;
  // A link belongs to one form at a time, so it leaves its former one first.
  if (Link->FImageForm && Link->FImageForm != this) Link->FImageForm->UnregisterChanges(Link);
  Link->FImageForm = this;
  FLinks.push_back(Link);
}

void TCustomElImageForm::UnregisterChanges(TImgFormChangeLink* Link) {
  auto it = std::find(FLinks.begin(), FLinks.end(), Link);
  if (it == FLinks.end()) return;
  FLinks.erase(it);
  Link->FImageForm = nullptr;
}

// Each link is looked up again before its call, so one that an earlier handler unregistered, and
// perhaps destroyed, is skipped.
void TCustomElImageForm::DoChange() {
  // A copy: a handler may unregister its link.
  for (TImgFormChangeLink* l : std::vector<TImgFormChangeLink*>(FLinks))
    if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end()) l->Change();
}

TWinControl* TCustomElImageForm::GetRealControl() const {
  // Null when Control is unset and the owner is not a window control, so callers have to test the
  // result.
  return FControl ? FControl : dynamic_cast<TWinControl*>(Owner());
}

void TCustomElImageForm::AttachHook() {
  TWinControl* c = GetRealControl();
  if (!c || c->ComponentState().Contains(csDesigning) || ComponentState().Contains(csDesigning)) return;
  // Loaded and SetControl attach again; dropping the old hook keeps just one at work, or messages
  // would be handled twice.
  ReleaseHook();
  FHook = std::make_unique<THueHook>(nullptr);
  FHook->SetControl(c);
  FHook->OnBeforeProcess = [this](TObject*, TMessage& m, bool& handled) { BeforeProcess(m, handled); };
  FHook->OnAfterProcess = [this](TObject*, TMessage& m, bool& handled) { AfterProcess(m, handled); };
  FHook->SetActive(true);
}

void TCustomElImageForm::ReleaseHook() { FHook.reset(); }

void TCustomElImageForm::SetControl(TWinControl* Value) {
  if (FControl == Value) return;
  // Hook and region are removed while GetRealControl still returns the old window; after the
  // assignment the region would be taken from the new one.
  ReleaseHook();
  RemoveFormRegion();
  if (FControl) FControl->RemoveFreeNotification(this);
  FControl = Value;
  if (FControl) FControl->FreeNotification(this);
  if (FChangeFormRegion) ApplyFormRegion();
  AttachHook();
  RebuildStretched();
}

TBitmap* TCustomElImageForm::FormBitmap() const {
  if (!FFormImage) return nullptr;
  auto* b = dynamic_cast<TBitmap*>(FFormImage->Picture()->Graphic());
  // A picture holding some other kind of graphic, or an empty bitmap, counts as no image.
  return b && !b->Empty() ? b : nullptr;
}

void TCustomElImageForm::ApplyFormRegion() {
  RemoveFormRegion();
  TWinControl* c = GetRealControl();
  TBitmap* b = FormBitmap();
  if (!b || !c || c->ComponentState().Contains(csDesigning) || ComponentState().Contains(csDesigning)) return;
  // The bottom left pixel gives the transparent colour, matched exactly with tolerance 0.
  HRGN rgn = BitmapToRegion(b, b->Canvas()->Pixel(0, b->Height() - 1), 0);
  if (!rgn) return;
  // The window owns the region from here on; it is never deleted by the image form.
  if (SetWindowRgn(c->Handle(), rgn, TRUE)) FRegionApplied = true;
  else DeleteObject(rgn);
}

void TCustomElImageForm::RemoveFormRegion() {
  // Clears only a region applied here, so a shape given to the window by other code stays.
  if (!FRegionApplied) return;
  FRegionApplied = false;
  TWinControl* c = GetRealControl();
  if (c && c->HandleAllocated()) SetWindowRgn(c->Handle(), nullptr, TRUE);
}

void TCustomElImageForm::SetChangeFormRegion(bool Value) {
  if (FChangeFormRegion == Value) return;
  if (FChangeFormRegion) RemoveFormRegion();
  FChangeFormRegion = Value;
  if (Value) ApplyFormRegion();
}

void TCustomElImageForm::SetTransparentColor(TColor Value) {
  if (FTransparentColor == Value) return;
  FTransparentColor = Value;
  // While loading, the value is only stored; Loaded then updates the region through
  // FormImageChanged if there is an image.
  if (ComponentState().Contains(csLoading)) return;
  RemoveFormRegion();
  if (FChangeFormRegion) ApplyFormRegion();
  DoChange();
}

void TCustomElImageForm::SetFormImage(TImage* Value) {
  if (FFormImage == Value) return;
  const bool designing = ComponentState().Contains(csDesigning);
  if (FChangeFormRegion) RemoveFormRegion();
  if (FFormImage) {
    if (!designing) FFormImage->Picture()->OnChange = std::move(FSavedPictureChange);
    FFormImage->RemoveFreeNotification(this);
  }
  // The handler may have been moved out just above, so the field is cleared before the new image
  // is taken up.
  FSavedPictureChange = nullptr;
  FFormImage = Value;
  if (FFormImage) {
    FFormImage->FreeNotification(this);
    if (!designing) {
      // The picture's own handler is kept aside, called by FormImageChanged and given back when
      // the image is replaced.
      FSavedPictureChange = std::move(FFormImage->Picture()->OnChange);
      FFormImage->Picture()->OnChange = [this](TObject*) { FormImageChanged(); };
    }
  }
  if (FChangeFormRegion) ApplyFormRegion();
}

void TCustomElImageForm::FormImageChanged() {
  // The displaced handler runs first and also during loading, so the picture's own user misses no
  // change.
  if (FSavedPictureChange && FFormImage) FSavedPictureChange(FFormImage->Picture());
  if (ComponentState().Contains(csLoading)) return;
  RemoveFormRegion();
  TBitmap* b = FormBitmap();
  // Stored directly: the writer would apply the region a second time.
  FTransparentColor = b ? b->Canvas()->Pixel(0, b->Height() - 1) : clNone;
  if (FChangeFormRegion && b) ApplyFormRegion();
  DoChange();
}

void TCustomElImageForm::SetCaptionControl(TControl* Value) {
  if (FCaptionControl == Value) return;
  if (FCaptionControl) FCaptionControl->RemoveFreeNotification(this);
  FCaptionControl = Value;
  if (FCaptionControl) FCaptionControl->FreeNotification(this);
}

void TCustomElImageForm::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FCaptionControl) FCaptionControl = nullptr;
  if (AComponent == FFormImage) {
    // The picture goes with its image: nothing to give its change event back to.
    FFormImage = nullptr;
    FSavedPictureChange = nullptr;
    // The shape came from the image that is going, so the window returns to its plain rectangle.
    RemoveFormRegion();
  }
  if (AComponent == FControl) {
    ReleaseHook();
    FControl = nullptr;
    FStretched.reset();
  }
}

void TCustomElImageForm::Loaded() {
  TComponent::Loaded();
  // The image and the region switch may have been read in either order; only now are both known.
  if (FFormImage) FormImageChanged();
  AttachHook();
}

void TCustomElImageForm::InvalidateControl(bool Erase) {
  TWinControl* c = GetRealControl();
  if (c && c->HandleAllocated()) InvalidateRect(c->Handle(), nullptr, Erase);
}

void TCustomElImageForm::SetBackground(TBitmap* Value) {
  // One change notice whether or not the copy itself reports one.
  TNotifyEvent saved = std::move(FBackground->OnChange);
  FBackground->OnChange = nullptr;
  FBackground->Assign(Value);
  FBackground->OnChange = std::move(saved);
  BackgroundChanged();
}

void TCustomElImageForm::SetBackgroundType(THueBkGndType Value) {
  if (FBackgroundType == Value) return;
  if (FBackgroundType == bgtStretchBitmap) FStretched.reset();
  FBackgroundType = Value;
  // Must follow the assignment, because RebuildStretched drops the copy for any other type.
  if (Value == bgtStretchBitmap) RebuildStretched();
  InvalidateControl(true);
  DoChange();
}

void TCustomElImageForm::SetGradientStartColor(TColor Value) {
  if (FGradientStartColor == Value) return;
  FGradientStartColor = Value;
  // Other background types do not use the gradient colours, so nothing on screen would change.
  if (FBackgroundType == bgtHorzGradient || FBackgroundType == bgtVertGradient) InvalidateControl(true);
}

void TCustomElImageForm::SetGradientEndColor(TColor Value) {
  if (FGradientEndColor == Value) return;
  FGradientEndColor = Value;
  if (FBackgroundType == bgtHorzGradient || FBackgroundType == bgtVertGradient) InvalidateControl(true);
}

void TCustomElImageForm::SetGradientSteps(int Value) {
  if (FGradientSteps == Value) return;
  FGradientSteps = Value;
  if (FBackgroundType == bgtHorzGradient || FBackgroundType == bgtVertGradient) InvalidateControl(true);
}

void TCustomElImageForm::BackgroundChanged() {
  // The copy is renewed before links are told, because their controls may paint from it at once.
  if (FBackgroundType == bgtStretchBitmap) RebuildStretched();
  InvalidateControl(true);
  DoChange();
}

void TCustomElImageForm::RebuildStretched() {
  TWinControl* c = GetRealControl();
  // Without a copy, PaintBkgnd fills with the control's colour instead.
  if (FBackgroundType != bgtStretchBitmap || FBackground->Empty() || !c || c->Width() <= 0 || c->Height() <= 0) {
    FStretched.reset();
    return;
  }
  if (!FStretched) FStretched = std::make_unique<TBitmap>();
  FStretched->SetSize(c->Width(), c->Height());
  FStretched->Canvas()->StretchDraw(RECT{0, 0, c->Width(), c->Height()}, FBackground.get());
}

void TCustomElImageForm::BroadcastMoved() {
  TWinControl* c = GetRealControl();
  if (!c) return;
  // Clients show a piece of the background that depends on the window's size and scroll position,
  // so they must repaint when either changes.
  TMessage m{ELM_BKGNDCHANGED, 0, 0, 0};
  c->Broadcast(m);
}

void TCustomElImageForm::BeforeProcess(TMessage& Msg, bool& Handled) {
  if (Msg.Msg == WM_SIZE) {
    // Stays set until AfterProcess sees the same WM_SIZE, and so marks erase requests that arrive
    // during the sizing.
    FInSize = true;
    return;
  }
  if (Msg.Msg != WM_ERASEBKGND) return;
  TWinControl* c = GetRealControl();
  if (!c || c->ComponentState().Contains(csDesigning)) return;
  // A control that answers non-zero draws its own background and is left alone.
  if (c->Perform(ELM_PAINTSOWNBKGND, 0, 0) != 0) return;
  if (!FControl && FBackgroundType == bgtColorFill) return;  // the form erases with its colour
  HDC dc = reinterpret_cast<HDC>(Msg.WParam);
  RECT r{};
  if (GetClipBox(dc, &r) == NULLREGION || IsRectEmpty(&r)) {
    // An empty clip box gives no area to paint, so the whole client area is taken, which the
    // control may replace with its own rectangle.
    r = c->ClientRect();
    c->Perform(ELM_GETBKGNDRECT, 0, reinterpret_cast<LPARAM>(&r));
  }
  PaintBkgnd(dc, r, true, POINT{0, 0});
  // Result 1 tells the system that the background is erased. During sizing the message goes on to
  // the window as well.
  if (!FInSize) {
    Msg.Result = 1;
    Handled = true;
  }
}

void TCustomElImageForm::AfterProcess(TMessage& Msg, bool&) {
  TWinControl* c = GetRealControl();
  if (!c) return;
  switch (Msg.Msg) {
    case WM_NCHITTEST: {
      // Only the client area drags: the borders keep sizing the window.
      if (!MoveForm || Msg.Result != HTCLIENT) return;
      // The macros keep the sign, which is needed for screens left of or above the main one, where
      // coordinates are negative.
      const POINT screen{GET_X_LPARAM(Msg.LParam), GET_Y_LPARAM(Msg.LParam)};
      if (FCaptionControl) {
        const POINT p = FCaptionControl->ScreenToClient(screen);
        const RECT cr = FCaptionControl->ClientRect();
        if (PtInRect(&cr, p)) Msg.Result = HTCAPTION;
      } else {
        const POINT p = c->ScreenToClient(screen);
        // Only bare client area drags the window; over a child control the result stays HTCLIENT,
        // so the child remains usable.
        if (p.x >= 0 && p.y >= 0 && !c->ControlAtPos(p, true, true)) Msg.Result = HTCAPTION;
      }
      return;
    }
    case WM_SIZE:
      // The order matters: the stretched copy gets the new size before the broadcast makes the
      // clients repaint from it.
      FInSize = false;
      if (c->HandleAllocated()) InvalidateRect(c->Handle(), nullptr, TRUE);
      RebuildStretched();
      BroadcastMoved();
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      InvalidateControl(false);
      BroadcastMoved();
      return;
    case kHueImgFrmPaletteChanged: InvalidateControl(true); return;
    default: break;
  }
  if (const UINT client = HueClientButtonMessage(Msg.Msg); client && MoveForm && !FCaptionControl) {
    // A window that is all caption still gets its context menu clicks.
    const POINT p = c->ScreenToClient(POINT{GET_X_LPARAM(Msg.LParam), GET_Y_LPARAM(Msg.LParam)});
    // A non-client message carries the hit code in WParam, not the key state, so the MK_ flags are
    // built here.
    const int shift = GetKeyShiftState();
    WPARAM keys = 0;
    if (shift & 4) keys |= MK_CONTROL;
    if (shift & 1) keys |= MK_SHIFT;
    c->Perform(client, keys, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  }
}

// R is in the coordinates of DC, and Origin says where the zero point of DC lies in the real
// control: (0, 0) for the window itself, the client's offset for a child.
void TCustomElImageForm::PaintBkgnd(HDC DC, const RECT& R, bool UseEx, POINT Origin) {
  TWinControl* c = GetRealControl();
  if (!c) return;
  const TColor color = c->Color();
  RECT clientR{0, 0, c->ClientWidth(), c->ClientHeight()};
  if (c->HandleAllocated()) {
    const LONG_PTR style = GetWindowLong(c->Handle(), GWL_STYLE);
    // Scrolling moves the origin along: at scroll position 40 the drawing starts 40 further into
    // the background.
    if (style & WS_HSCROLL) Origin.x += GetScrollPos(c->Handle(), SB_HORZ);
    if (style & WS_VSCROLL) Origin.y += GetScrollPos(c->Handle(), SB_VERT);
  }
  // The control may answer with a smaller area; if it does not, the full client area set above
  // stays.
  c->Perform(ELM_GETBKGNDRECT, 0, reinterpret_cast<LPARAM>(&clientR));
  auto fill = [&] {
    HBRUSH b = CreateSolidBrush(ColorToRGB(color));
    FillRect(DC, &R, b);
    DeleteObject(b);
  };
  switch (FBackgroundType) {
    case bgtStretchBitmap:
      if (FStretched) {
        // Drawn as a tile, because the copy is already as large as the window and a single tile
        // covers the client area.
        if (UseEx) DrawBackgroundEx(DC, clientR, R, bgtTileBitmap, FStretched.get(), color);
        else DrawBackground(DC, R, bgtTileBitmap, FStretched.get(), color, Origin, clientR);
      } else {
        fill();
      }
      return;
    case bgtColorFill: fill(); return;
    case bgtHorzGradient:
    case bgtVertGradient:
      GradientFillEx(DC, R, clientR, Origin, FGradientStartColor, FGradientEndColor, FGradientSteps,
                     FBackgroundType == bgtVertGradient);
      return;
    case bgtTileBitmap:
    case bgtCenterBitmap:
    case bgtTopLeftBitmap: {
      if (FBackground->Empty()) {
        fill();
        return;
      }
      TColor fc = color;
      // A picture in the top left corner passes its bottom right pixel as the fill colour, in
      // place of the control's colour.
      if (FBackgroundType == bgtTopLeftBitmap)
        fc = FBackground->Canvas()->Pixel(FBackground->Width() - 1, FBackground->Height() - 1);
      if (UseEx) DrawBackgroundEx(DC, clientR, R, FBackgroundType, FBackground.get(), fc);
      else DrawBackground(DC, R, FBackgroundType, FBackground.get(), fc, Origin, clientR);
      return;
    }
    default: return;
  }
}

// ---------------------------------------------------------------------------------
// Clients

bool HueImageFormClientMessage(TWinControl* Client, TMessage& Message, bool PaintsOwnBkgnd, const RECT* BkgndRect) {
  switch (Message.Msg) {
    case ELM_PAINTSOWNBKGND: Message.Result = PaintsOwnBkgnd ? 1 : 0; return true;
    case ELM_GETBKGNDRECT:
      // Without a rectangle of its own the client leaves the sender's preset one as it is.
      if (BkgndRect && Message.LParam) *reinterpret_cast<RECT*>(Message.LParam) = *BkgndRect;
      return true;
    case ELM_BKGNDCHANGED:
      Message.Result = 0;
      if (Client->HandleAllocated()) {
        // Posting to the child windows, rather than sending, lets this repaint request finish
        // first; children that handle the message pass it on to theirs.
        Client->Invalidate();
        for (int i = 0; i < Client->ControlCount(); ++i)
          if (auto* w = dynamic_cast<TWinControl*>(Client->Controls(i)); w && w->HandleAllocated())
            PostMessage(w->Handle(), ELM_BKGNDCHANGED, 0, 0);
      }
      return true;
    default: return false;
  }
}

bool PaintImageFormBackground(TControl* Client, TCustomElImageForm* Form, HDC DC, const RECT& R) {
  if (!Form || Form->BackgroundType() == bgtColorFill || Form->ComponentState().Contains(csDesigning) ||
      Client->ComponentState().Contains(csDesigning))
    return false;
  TWinControl* real = Form->GetRealControl();
  // The real control gets its background from the hook, so as a client it is refused. False leaves
  // the painting to the caller.
  if (!real || real == Client) return false;
  const POINT o = real->ScreenToClient(Client->ClientToScreen(POINT{0, 0}));
  RECT mapped = R;
  OffsetRect(&mapped, o.x, o.y);
  // For a client at (50, 30), R of 100 x 20 at zero maps to (50, 30, 150, 50). If the real control
  // is only 140 wide, all of R gets the client's plain colour, and the result is still true.
  if (mapped.right > real->ClientWidth() || mapped.bottom > real->ClientHeight() || mapped.left < 0 || mapped.top < 0) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(Client->Color()));
    FillRect(DC, &R, b);
    DeleteObject(b);
    return true;
  }
  // R goes in unmapped because DC belongs to the client; the offset travels as the origin.
  Form->PaintBkgnd(DC, R, false, o);
  return true;
}

bool HueSwitchImageForm(TComponent* Client, THueImageForm*& Field, THueImageForm* Value, TImgFormChangeLink* Link) {
  // False means nothing changed, so the caller can skip its repaint.
  if (Field == Value) return false;
  if (Field) {
    // Link and free notification are always given up and taken up together, so the old form keeps
    // no tie to the client.
    Field->UnregisterChanges(Link);
    Field->RemoveFreeNotification(Client);
  }
  Field = Value;
  if (Field) {
    Field->RegisterChanges(Link);
    Field->FreeNotification(Client);
  }
  return true;
}

void HuePaintParentBackground(TWinControl* Control, HDC DC, const RECT& R) {
  TWinControl* parent = Control->Parent();
  if (!parent || !parent->HandleAllocated()) return;
  const int saved = SaveDC(DC);
  // Keeps the parent's drawing within R, since its handlers know nothing of the control's bounds.
  IntersectClipRect(DC, R.left, R.top, R.right, R.bottom);
  POINT origin{};
  GetWindowOrgEx(DC, &origin);
  const POINT here = Control->ClientOrigin(), there = parent->ClientOrigin();
  // For a control at (20, 10) in its parent the window origin moves by (20, 10), so what the
  // parent draws there lands at the control's zero point.
  SetWindowOrgEx(DC, origin.x + here.x - there.x, origin.y + here.y - there.y, nullptr);
  SendMessage(parent->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
  // Erase comes before paint, as in a normal repaint, so that what the parent paints lies over its
  // background.
  SendMessage(parent->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  // Undoes both the clipping and the shifted origin, so the caller gets its DC back unchanged in
  // these respects.
  RestoreDC(DC, saved);
}
