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
DWORD MouseButtonKeyFlag(TMouseButton Button);
DWORD EffectFromKeyState(DWORD KeyState);
DWORD DropEffectsToOLE(TDropEffects Effects);
DWORD DropEffectToOLE(TDropEffect Effect);
TDropEffects OLEToDropEffects(DWORD Effect);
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
std::string TextOfDroppedBlock(HGLOBAL Block, TDropTextFormat Format);
// The dropped files' names, each read whole, as UTF-8 joined by CRLF.
std::string DroppedFilesText(HDROP Drop);
// The title of a dropped Internet shortcut from its file group descriptor: the first
// descriptor's 8-bit name, at most 260 bytes and within the block, without ".URL" and,
// for a "Netscape Bookmark", without "SHORTCUT TO " (both found ignoring case).
std::string URLTitleOfDescriptor(HGLOBAL Block, bool NetscapeBookmark);

// The text a donor gives (a list box's selection, a list view's selected rows, a
// control's caption, else the component's name).
std::string ComponentDragText(TComponent* Component);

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
  std::string FormatName(int Index) const;
  std::string FormatData(int Index) const;
  void SetFormatData(int Index, const std::string& Data);
  DWORD FormatTymed(int Index) const;
  // Format names mapped to lindex values (their object slots); nothing fills it here.
  TStringList* IndexMap() const { return FIndexMap.get(); }

private:
  std::unique_ptr<TStringList> FIndexMap;
};

class TTextDropSource;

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
  int CustomFormatIndex = -1;
  TDropEffects LastDropEffect;
  bool Dragging() const { return FDragging; }
  // One drag: false without text or custom lines, while a drag runs, or when the drag
  // loop fails; true for a drop or a cancel.
  bool Execute();
  bool DoBeforeDrop();
  void DoAfterDrop(bool DroppedOK);
  IDropSource* DropSource() const;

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

// The data object of one drag, reading its source at every request.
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

class TUOGenericTarget : public TUOOLEComponent {
public:
  explicit TUOGenericTarget(TComponent* AOwner) : TUOOLEComponent(AOwner) {}
  std::string ClassName() const override { return "TUOGenericTarget"; }
  TWinControl* AcceptorControl() const { return FAcceptorControl; }
  virtual void SetAcceptorControl(TWinControl*) {}
  // False when another target of the same owner already serves the control (at design
  // time the user may take it over).
  bool CheckUniqueAcceptor(TWinControl* Control);
  bool Registered() const { return FRegistered; }
  PUBLISHED(TUOGenericTarget, TUOOLEComponent, PUBLISHED_PROPERTY(AcceptorControl, AcceptorControl, SetAcceptorControl))

protected:
  TWinControl* FAcceptorControl = nullptr;
  bool FRegistered = false;
};

class TTextDropTarget;

class TUOTextTarget : public TUOGenericTarget {
public:
  explicit TUOTextTarget(TComponent* AOwner);
  ~TUOTextTarget() override;
  std::string ClassName() const override { return "TUOTextTarget"; }
  // Hooks the control's window procedure and registers its window as a drop target;
  // the previous control is unhooked and revoked first.
  void SetAcceptorControl(TWinControl* Control) override;
  TDropTextFormats AcceptTextFormats() const { return FAcceptTextFormats; }
  void SetAcceptTextFormats(TDropTextFormats Value);
  TStringList* CustomFormats() const { return FCustomFormats.get(); }
  int CustomFormatIndex = -1;
  std::string DroppedText;
  TDropTextFormat DroppedTextFormat = dtfText;
  std::string URLTitle;
  // The lines of DroppedText (owned by the target).
  TStrings* GetDroppedFiles();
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
