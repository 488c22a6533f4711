// TFxRichEdit: a rich-text memo over the platform's rich-edit window ("RichEdit20W",
// version 3): character attributes of the selection, the default text and the word at
// the caret; paragraph attributes; a line list that loads and saves rich or plain text
// (UTF-8 or UTF-16) with a retry in the other format; plain/rich switching that keeps
// the text; URL clicks; undo limit; printing over EM_FORMATRANGE; and the content kept
// while the window is made again. On the thread of the windows. Load and save failures
// raise EOutOfResources ("Failed to Load Stream", "Failed to Save Stream"); attribute
// reads without a window give zeroed values, writes without one do nothing.
//
// Embedded objects: this platform has no object servers, so AllowObjects, AllowInPlace,
// AutoVerbMenu and Title are kept only; Clear removes kept object characters with the
// text, and the control's own popup menu shows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/RichEdit.h"

PUBLISHED_ENUM(TRichStreamFormat, sfDefault, sfRichText, sfPlainText)
enum TRichStreamMode { smSelection, smPlainRtf, smNoObjects, smUnicode };
using TRichStreamModes = TSet<TRichStreamMode>;
enum TRichLangOption { rlAutoKeyboard, rlAutoFont, rlImeCancelComplete, rlImeAlwaysSendNotify };
using TRichLangOptions = TSet<TRichLangOption>;
// stText is the list view's sort type already; the selection kinds carry a prefix of their own.
enum TSelectionTypeItem { selText, selObject, selMultiChar, selMultiObject };
using TSelectionType = TSet<TSelectionTypeItem>;
enum TNumberingStyle { nsNone, nsBullet };
// Scoped: the menus' popup alignment has a paCenter of its own.
enum class TParaAlignment { paLeftJustify, paRightJustify, paCenter, paJustify };

class TFxCustomRichEdit;

using TRichEditURLClickEvent = std::function<void(TObject* Sender, const std::string& URLText, TMouseButton Button)>;
using TRichEditProtectChangeEx =
    std::function<void(TObject* Sender, const TMessage& Message, int StartPos, int EndPos, bool& AllowChange)>;
using TRichEditProtectChange = std::function<void(TObject* Sender, int StartPos, int EndPos, bool& AllowChange)>;
using TRichEditResizeEvent = std::function<void(TObject* Sender, RECT Rect)>;
using TRichEditSaveClipboard = std::function<void(TObject* Sender, int NumObjects, int NumChars, bool& SaveClipboard)>;

// The rich-edit version the module runs with: 3 here.
int RichEditVersion();
// "Embedded Object", "Link Source", "Rich Text Format", "Rich Text Format Without
// Objects", registered at start-up (index 0 to 3).
UINT RichEditClipboardFormat(int Index);

// Character attributes of one scope: 0 default text, 1 selection, 2 selection and word.
class TFxTextAttributes : public TPersistent {
public:
  TFxTextAttributes(TFxCustomRichEdit* Edit, int Scope) : FEdit(Edit), FScope(Scope) {}
  std::string ClassName() const override { return "TFxTextAttributes"; }
  BYTE Charset() const;
  void SetCharset(BYTE Value);
  // clWindowText for the automatic colour.
  TColor Color() const;
  void SetColor(TColor Value);
  std::string Name() const;
  void SetName(const std::string& Value);
  TFontStyles Style() const;
  void SetStyle(TFontStyles Value);
  int Size() const;  // points
  void SetSize(int Value);
  TFontPitch Pitch() const;
  // Sends no mask bit: changes nothing, as the control always did.
  void SetPitch(TFontPitch Value);
  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;

private:
  CHARFORMAT2W Get() const;
  void Set(CHARFORMAT2W& Format) const;
  TFxCustomRichEdit* FEdit;
  int FScope;
};

// Paragraph attributes of the selection; measures in points.
class TFxParaAttributes : public TPersistent {
public:
  explicit TFxParaAttributes(TFxCustomRichEdit* Edit) : FEdit(Edit) {}
  std::string ClassName() const override { return "TFxParaAttributes"; }
  TParaAlignment Alignment() const;
  void SetAlignment(TParaAlignment Value);
  int Numbering() const;
  // Off sets LeftIndent to 0; on raises it to 10 when lower.
  void SetNumbering(int Value);
  int FirstIndent() const;
  void SetFirstIndent(int Value);
  int LeftIndent() const;
  void SetLeftIndent(int Value);
  int RightIndent() const;
  void SetRightIndent(int Value);
  int Tab(int Index) const;
  // Raises the tab count to Index + 1 when it is lower.
  void SetTab(int Index, int Value);
  int TabCount() const;
  void Assign(const TPersistent* Source) override;

private:
  PARAFORMAT2 Get() const;
  void Set(PARAFORMAT2& Format);
  TFxCustomRichEdit* FEdit;
};

namespace FxRichEd {

// The control's lines; loading and saving follow StreamFormat and StreamMode.
class TRichEditStrings : public TStrings {
public:
  explicit TRichEditStrings(TFxCustomRichEdit* Edit) : FRichEdit(Edit) {}
  ~TRichEditStrings() override;
  std::string ClassName() const override { return "TRichEditStrings"; }
  std::string Get(int Index) const override;
  int GetCount() const override;
  void Put(int Index, const std::string& S) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  void AddStrings(const TStrings& Strings) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  void LoadFromFile(const std::string& FileName) override;
  void SaveToFile(const std::string& FileName) const override;

  TRichStreamFormat StreamFormat = sfDefault;
  TRichStreamModes StreamMode;
  // Made by loading or saving a file of a listed kind; owned.
  std::unique_ptr<TConversion> Converter;

protected:
  void SetTextStr(std::string_view Value) override;
  void SetUpdateState(bool Updating) override;

private:
  TFxCustomRichEdit* FRichEdit;
};

}  // namespace FxRichEd

class TFxCustomRichEdit : public TCustomMemo {
public:
  explicit TFxCustomRichEdit(TComponent* AOwner);
  ~TFxCustomRichEdit() override;
  std::string ClassName() const override { return "TFxCustomRichEdit"; }

  TFxTextAttributes* SelAttributes() const { return FSelAttributes.get(); }
  TFxTextAttributes* DefAttributes() const { return FDefAttributes.get(); }
  TFxTextAttributes* CurrentWordAttributes() const { return FWordAttributes.get(); }
  TFxParaAttributes* Paragraph() const { return FParagraph.get(); }
  FxRichEd::TRichEditStrings* Lines() const { return FRichLines.get(); }
  void SetLines(const TStrings* Value) { FRichLines->Assign(Value); }
  TConversionClass DefaultConverter;
  RECT PageRect{};

  bool AutoURLDetect() const;
  void SetAutoURLDetect(bool Value);
  bool WordSelection() const;
  void SetWordSelection(bool Value);
  TRichLangOptions LangOptions() const;
  void SetLangOptions(TRichLangOptions Value);
  int UndoLimit() const { return FUndoLimit; }
  void SetUndoLimit(int Value);
  bool PlainText() const { return FPlainText; }
  virtual void SetPlainText(bool Value);
  bool HideScrollBars() const { return FHideScrollBars; }
  void SetHideScrollBars(bool Value);
  bool SelectionBar() const { return FSelectionBar; }
  void SetSelectionBar(bool Value);
  bool AllowObjects() const { return FAllowObjects; }
  void SetAllowObjects(bool Value);
  bool AllowInPlace() const { return FAllowInPlace; }
  void SetAllowInPlace(bool Value) { FAllowInPlace = Value; }
  bool AutoVerbMenu() const { return FAutoVerbMenu; }
  void SetAutoVerbMenu(bool Value) { FAutoVerbMenu = Value; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  void SetHideSelection(bool Value);
  // 0 allows 0xFFFFFF characters.
  void SetMaxLength(int Value);

  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);
  std::string SelText();
  POINT CaretPos();
  TSelectionType SelectionType();
  // Clears the text and Modified.
  void Clear();
  virtual void Print(const std::string& Caption);
  int PrintedPages() const { return FPrintedPages; }

  // Used by the line list.
  bool LinesUpdating = false;

  TNotifyEvent OnSelectionChange;
  TRichEditURLClickEvent OnURLClick;
  TRichEditProtectChange OnProtectChange;
  TRichEditProtectChangeEx OnProtectChangeEx;
  TRichEditResizeEvent OnResizeRequest;
  TRichEditSaveClipboard OnSaveClipboard;
  TNotifyEvent OnTextNotFound;  // published; nothing here raises it
  TNotifyEvent OnCloseFindDialog;  // published; nothing here raises it

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  virtual void RequestSize(const RECT& Rect);
  virtual void SelectionChange();
  void FontChanged();

private:
  void Notify(const NMHDR* Header, TMessage& Message);
  std::unique_ptr<TFxTextAttributes> FSelAttributes, FDefAttributes, FWordAttributes;
  std::unique_ptr<TFxParaAttributes> FParagraph;
  std::unique_ptr<FxRichEd::TRichEditStrings> FRichLines;
  std::unique_ptr<TMemoryStream> FSavedContent;
  bool FSavedModified = false;
  bool FAutoURLDetect = true, FWordSelection = true, FPlainText = false;
  bool FHideScrollBars = true, FSelectionBar = true, FAllowObjects = true, FAllowInPlace = true, FAutoVerbMenu = true;
  TRichLangOptions FLangOptions{rlAutoFont};
  int FUndoLimit = 100;
  std::string FTitle;
  LONG FURLDownStart = -1, FURLDownEnd = -1;
  TMouseButton FURLDownButton = mbLeft;
  int FPrintedPages = 0;
};

class TFxRichEdit : public TFxCustomRichEdit {
public:
  explicit TFxRichEdit(TComponent* AOwner) : TFxCustomRichEdit(AOwner) {}
  std::string ClassName() const override { return "TFxRichEdit"; }
  PUBLISHED(TFxRichEdit, TFxCustomRichEdit, PUBLISHED_PROPERTY(AutoURLDetect, AutoURLDetect, SetAutoURLDetect),
            PUBLISHED_PROPERTY(AllowObjects, AllowObjects, SetAllowObjects),
            PUBLISHED_PROPERTY(HideScrollBars, HideScrollBars, SetHideScrollBars),
            PUBLISHED_PROPERTY(PlainText, PlainText, SetPlainText),
            PUBLISHED_PROPERTY(SelectionBar, SelectionBar, SetSelectionBar),
            PUBLISHED_PROPERTY(UndoLimit, UndoLimit, SetUndoLimit),
            PUBLISHED_PROPERTY(WordSelection, WordSelection, SetWordSelection))
};
