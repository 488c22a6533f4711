// Text through OLE drag and drop without a data-object framework: TUOTextSource drags
// its text (or the donor control's, or lines of custom formats "name=data") out through
// the platform's modal drag loop; TUOTextTarget makes one windowed control a drop
// target that takes URLs, HTML, rich text, files, plain text or custom formats and
// gives the dropped data as text.
//
// Dropped blocks come from other programs: text formats end at their first zero byte,
// custom formats keep every byte, file names are read whole as UTF-16, pointer and
// handle values are pointer-sized and refused when the data is shorter, and a URL's
// title is read within its descriptor block.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Controls.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleData.h"
#include "platform/rtl/Classes.h"

namespace uoole {

// This unit's effects (the drag manager's type of the same name is another one).
enum TDropEffect { deNone, deCopy, deMove, deLink, deScroll };
using TDropEffects = TSet<TDropEffect>;
enum TDropTextFormat { dtfURL, dtfIEHTML, dtfRichText, dtfText, dtfFiles, dtfCustom };
using TDropTextFormats = TSet<TDropTextFormat>;
ENUM_TYPEINFO(TDropEffect, deNone, deCopy, deMove, deLink, deScroll)
ENUM_TYPEINFO(TDropTextFormat, dtfURL, dtfIEHTML, dtfRichText, dtfText, dtfFiles, dtfCustom)

using TUOBeforeDropType =
    std::function<void(TObject* Sender, TComponent* Donor, std::string& dropText, bool& cancelDrop)>;
using TUOAfterDropType = std::function<void(TObject* Sender, TComponent* Donor, bool droppedOK)>;
using TUOGiveFeedbackType = std::function<void(TObject* Sender, TDropEffect effect, bool& defCursors)>;
using TUORenderCustomFormatType =
    std::function<void(TObject* Sender, const std::string& formatName, std::string& formatContent)>;
using TUODropType =
    std::function<void(TObject* Sender, TWinControl* Acceptor, const std::string& dropText, int X, int Y)>;
using TUODragEnterOverType = std::function<void(TObject* Sender, TDropEffect effect, int X, int Y)>;

// Effect conversions. deScroll is 8 in an allowed-effect mask (not the platform's scroll
// flag); the platform's drag loop ignores it.
// MK_LBUTTON, MK_RBUTTON or MK_MBUTTON.
DWORD MouseButtonKeyFlag(TMouseButton Button);
// The effect the keys ask for: Ctrl+Shift link, Ctrl copy, Shift move, none without.
DWORD EffectFromKeyState(DWORD KeyState);
DWORD DropEffectsToOLE(TDropEffects Effects);
DWORD DropEffectToOLE(TDropEffect Effect);
// 0 gives {deNone}; otherwise copy, move and link (other bits dropped).
TDropEffects OLEToDropEffects(DWORD Effect);
// The first in deNone, deCopy, deMove, deLink, deScroll order; deNone for an empty set.
TDropEffect FirstDropEffect(TDropEffects Effects);

// The formats the unit registers at start: "HTML Format", "Rich Text Format",
// "UniformResourceLocator", "Netscape Bookmark", "FileGroupDescriptor".
UINT CF_HTMLFORMAT();
UINT CF_RICHTEXT();
UINT CF_URLFORMAT();
UINT CF_NETSCAPEBOOKMARK();
UINT CF_FILEGROUPDESCRIPTOR();

// The text of a dropped global block: up to the first zero byte for the text formats,
// every byte (within GlobalSize) for dtfCustom.
// Empty for a null, empty or unlockable block.
std::string TextOfDroppedBlock(HGLOBAL Block, TDropTextFormat Format);
// The dropped files' names, each read whole, as UTF-8 joined by CRLF.
std::string DroppedFilesText(HDROP Drop);
// The title of a dropped Internet shortcut from its file group descriptor: the first
// descriptor's 8-bit name, at most 260 bytes and within the block, without ".URL" and,
// for a "Netscape Bookmark", without "SHORTCUT TO " (both found ignoring case). Empty
// when the block is too short to hold a name.
std::string URLTitleOfDescriptor(HGLOBAL Block, bool NetscapeBookmark);

// The text a donor gives (a list box's selection, a list view's selected rows, a
// panel's, label's, button's or group box's caption, else the component's name; empty for
// null or an empty list). Selected lines and list-view rows are joined by CRLF, a row's
// columns by tabs.
std::string ComponentDragText(TComponent* Component);

// The base of the source and the target: a component with a fixed version text.
class TUOOLEComponent : public TComponent {
public:
  explicit TUOOLEComponent(TComponent* AOwner);
  std::string ClassName() const override { return "TUOOLEComponent"; }
  const std::string& Version() const { return FVersion; }
  // Loads the fixed text again: the version cannot be changed.
  void SetVersion(const std::string&);
  PUBLISHED(TUOOLEComponent, TComponent, PUBLISHED_PROPERTY(Version, Version, SetVersion))

private:
  std::string FVersion;
};

// Lines "name=data": the name a format number ("15") or a registered name, the data the
// format's bytes (zero bytes included). A line's object slot may hold the TYMED to offer
// it on (nil: TYMED_HGLOBAL).
class TCustomFormatDataList : public TStringList {
public:
  TCustomFormatDataList();
  ~TCustomFormatDataList() override;
  std::string ClassName() const override { return "TCustomFormatDataList"; }
  void AddFormatData(const std::string& FormatName, const std::string& Data);
  // Before the first "=" (the whole line without one).
  std::string FormatName(int Index) const;
  // After the first "=" (empty without one).
  std::string FormatData(int Index) const;
  void SetFormatData(int Index, const std::string& Data);
  // The TYMED in the line's object slot; TYMED_HGLOBAL for nil.
  DWORD FormatTymed(int Index) const;
  // Format names mapped to lindex values (their object slots); nothing fills it here.
  TStringList* IndexMap() const { return FIndexMap.get(); }

private:
  std::unique_ptr<TStringList> FIndexMap;
};

class TTextDropSource;

// Drags text out. Without custom lines it offers CF_TEXT; with them, each line's format
// (CF_TEXT then only as a line of its own). The donor is not owned (its destruction is
// noticed).
class TUOTextSource : public TUOOLEComponent {
public:
  explicit TUOTextSource(TComponent* AOwner);
  ~TUOTextSource() override;
  std::string ClassName() const override { return "TUOTextSource"; }
  // With a donor, its text first replaces Text.
  std::string GetText() const;
  // Also clears the donor.
  void SetText(const std::string& Value);
  TComponent* DonorComponent() const { return FDonorComponent; }
  void SetDonorComponent(TComponent* Value);
  TDropEffects DropEffects() const { return FDropEffects; }
  void SetDropEffects(TDropEffects Value) { FDropEffects = Value; }
  TMouseButton MouseButton() const { return FMouseButton; }
  void SetMouseButton(TMouseButton Value) { FMouseButton = Value; }
  TCustomFormatDataList* CustomFormats() const { return FCustomFormats.get(); }
  // The custom line the last data request took (-1: none); its data then became Text.
  int CustomFormatIndex = -1;
  // The effect of the last feedback, then of the finished drag ({deNone} after a cancel
  // or failure).
  TDropEffects LastDropEffect;
  bool Dragging() const { return FDragging; }
  // One drag: false without text or custom lines, while a drag runs, or when the drag
  // loop fails; true for a drop or a cancel.
  // OnAfterDrop fires after a drop (DroppedOK when an effect was answered); escape
  // fires OnCancelDrop.
  bool Execute();
  // OnBeforeDrop with the current text (a changed text is set, dropping the donor);
  // false when the event cancels the drop.
  bool DoBeforeDrop();
  void DoAfterDrop(bool DroppedOK);

  TUOBeforeDropType OnBeforeDrop;
  TUOAfterDropType OnAfterDrop;
  TUOGiveFeedbackType OnGiveFeedback;
  TNotifyEvent OnCancelDrop;
  TUORenderCustomFormatType OnRenderCustomFormat;

  // The donor is read after Text and clears it, as setting it does.
  PUBLISHED(TUOTextSource, TUOOLEComponent, PUBLISHED_PROPERTY(Text, GetText, SetText),
            PUBLISHED_PROPERTY(DropEffects, DropEffects, SetDropEffects),
            PUBLISHED_PROPERTY(DonorComponent, DonorComponent, SetDonorComponent),
            PUBLISHED_PROPERTY(MouseButton, MouseButton, SetMouseButton))

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  mutable std::string FText;  // a read with a donor takes the donor's text
  TComponent* FDonorComponent = nullptr;
  TDropEffects FDropEffects{deCopy};
  TMouseButton FMouseButton = mbLeft;
  std::unique_ptr<TCustomFormatDataList> FCustomFormats;
  TTextDropSource* FDropSource;  // one reference held until destruction
  bool FDragging = false;
};

// The data object of one drag, reading its source at every request. GetData serves a
// custom line whose format and medium match (an empty line first filled through
// OnRenderCustomFormat) or CF_TEXT when there are none: on TYMED_HGLOBAL as a new
// zero-terminated block; on a stream, storage or GDI medium only from a line holding a
// pointer-sized handle (a bitmap copied for CF_BITMAP). DV_E_FORMATETC otherwise.
// QueryGetData answers S_OK or S_FALSE; setting data and advising are not supported.
// The source must outlive it.
class TTextDataObject : public ComObject<IDataObject> {
public:
  explicit TTextDataObject(TUOTextSource* Source) : FSource(Source) {}
  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT QueryGetData(FORMATETC* Format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) override;
  HRESULT SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) override;
  HRESULT EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) override;
  HRESULT DAdvise(FORMATETC* Format, DWORD Flags, IAdviseSink* Sink, DWORD* Connection) override;
  HRESULT DUnadvise(DWORD Connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** Enum) override;

private:
  TUOTextSource* FSource;
};

// The base of drop targets: the acceptor control (not owned) and its registration.
class TUOGenericTarget : public TUOOLEComponent {
public:
  explicit TUOGenericTarget(TComponent* AOwner) : TUOOLEComponent(AOwner) {}
  std::string ClassName() const override { return "TUOGenericTarget"; }
  TWinControl* AcceptorControl() const { return FAcceptorControl; }
  virtual void SetAcceptorControl(TWinControl*) {}
  // False when another target of the same owner already serves the control; true for
  // null or without an owner.
  bool CheckUniqueAcceptor(TWinControl* Control);
  bool Registered() const { return FRegistered; }
  PUBLISHED(TUOGenericTarget, TUOOLEComponent, PUBLISHED_PROPERTY(AcceptorControl, AcceptorControl, SetAcceptorControl))

protected:
  TWinControl* FAcceptorControl = nullptr;
  bool FRegistered = false;
};

class TTextDropTarget;

// Takes drops on one control. It accepts a drag offering one of the accepted formats and
// answers the effect the keys ask for when the source allows it (none otherwise), or
// without keys the first of move, copy, link the source allows. A drop reads the first
// format in the order custom lines, URL, Netscape bookmark, HTML, rich text, files,
// text that the data gives, sets DroppedText, DroppedTextFormat, CustomFormatIndex and
// for a URL URLTitle, then fires OnDrop; it returns S_OK, for a URL the answer to the
// title's descriptor request (an error when the data has none, though the drop was
// taken). A drop answered with no effect returns -1; one with no readable format returns
// the last GetData error with effect none. Points in the events are client points.
class TUOTextTarget : public TUOGenericTarget {
public:
  explicit TUOTextTarget(TComponent* AOwner);
  ~TUOTextTarget() override;
  std::string ClassName() const override { return "TUOTextTarget"; }
  // Hooks the control's window procedure and registers its window (made now if needed)
  // as a drop target; the previous control is unhooked and revoked first. Nothing when
  // another target of the owner serves the control. The registration ends when the
  // window is destroyed and is not renewed for a new window. WM_DROPFILES is swallowed.
  void SetAcceptorControl(TWinControl* Control) override;
  TDropTextFormats AcceptTextFormats() const { return FAcceptTextFormats; }
  void SetAcceptTextFormats(TDropTextFormats Value);
  // Format names (a number or a registered name); a line's object slot may hold the
  // TYMED to ask for (nil: TYMED_HGLOBAL).
  TStringList* CustomFormats() const { return FCustomFormats.get(); }
  // The custom line the last drop read; -1 for the fixed formats.
  int CustomFormatIndex = -1;
  std::string DroppedText;
  TDropTextFormat DroppedTextFormat = dtfText;
  std::string URLTitle;
  // The lines of DroppedText (owned by the target).
  TStrings* GetDroppedFiles();
  // The drop target; the component keeps its reference.
  IDropTarget* DropTarget() const;

  TUODragEnterOverType OnDragEnter, OnDragOver;
  TNotifyEvent OnDragLeave;
  TUODropType OnDrop;

  PUBLISHED(TUOTextTarget, TUOGenericTarget,
            PUBLISHED_PROPERTY(AcceptTextFormats, AcceptTextFormats, SetAcceptTextFormats))

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TTextDropTarget;
  void AcceptorWndProc(TMessage& Message);
  std::unique_ptr<TStringList> FCustomFormats;
  std::unique_ptr<TStringList> FDroppedFiles;
  TDropTextFormats FAcceptTextFormats{dtfText};
  HWND FAcceptorHandle = nullptr;
  TWndMethod FOldWindowProc;
  TTextDropTarget* FDropTarget;  // one reference held until destruction
};

}  // namespace uoole
