// The text model of the Unicode edit: paragraphs (the text between line breaks), each
// cut by word wrapping into display lines, and the undo records. The model maps
// between display positions (column, display line), paragraph positions (offset,
// paragraph) and character indexes into the whole text (paragraphs joined by CR LF).
//
// The model is pure: it measures through THueEditHost, which the edit implements (and a
// test can fake). Every display line takes at least one character, so laying out ends
// whatever the measurer answers. Threads: user-interface thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "hue/HueUnicodeStrings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/gui/WinUser.h"

class EHueEditorError : public Exception {
public:
  using Exception::Exception;
};

// What the model asks of its edit.
class THueEditHost {
public:
  virtual ~THueEditHost() = default;
  virtual bool HostMultiline() const = 0;
  virtual bool HostWordWrap() const = 0;
  // Width in pixels of S as the edit draws it (masking and tabs applied).
  virtual int HostTextWidth(const THueFString& S) = 0;
  // How many characters of S fit into Pixels.
  virtual int HostFitCount(const THueFString& S, int Pixels) = 0;
  // The text rectangle's left edge plus LeftMargin, and its right edge minus RightMargin.
  virtual int HostWrapLeft() = 0;
  virtual int HostWrapRight() = 0;
  // A whole-text assignment of the same text goes through anyway.
  virtual bool HostReloadText() const { return false; }
  virtual void HostUpdateScrollBars() {}
  // The caret to column 0 of display line 0 after a whole-text assignment.
  virtual void HostCaretHome() {}
  virtual void HostInvalidateText() {}
};

// One logical line; its strings are its display lines, top to bottom.
class THueParagraph : public THueWideStringList {
public:
  std::string ClassName() const override { return "THueParagraph"; }
  // The plain concatenation of the display lines.
  THueFString JoinLines() const override;
  int FirstLine = 0;
};

// Owns its paragraphs; pointers stay valid until the paragraph is deleted or the list
// cleared. At does not check its index: callers stay inside Count.
class THueParagraphList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Index 0 of an empty list appends an empty paragraph first; other indexes out of
  // range raise EListError.
  THueParagraph* GetParagraph(int Index);
  THueParagraph* At(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  void Insert(int Index, std::unique_ptr<THueParagraph> P);
  void DeleteParagraph(int Index);
  void Exchange(int I, int J);
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<THueParagraph>> FItems;
};

enum THueActionType : unsigned char {
  atInsert = 0,
  atDelete = 1,
  atLineSplit = 2,
  atGroup = 3,
  atBackspace = 5,
  atDeleteSelection = 6
};

class THueAction : public TPersistent {
public:
  std::string ClassName() const override { return "THueAction"; }
  void Assign(const TPersistent* Source) override;
  THueActionType ActionType = atInsert;
  POINT StartPoint{};  // x column, y display line
  POINT EndPoint{};
  THueFString Text;
};

// Owns its records; At does not check its index.
class THueActionList : public TPersistent {
public:
  std::string ClassName() const override { return "THueActionList"; }
  // Nothing while locked.
  void AddAction(THueActionType Kind, POINT StartPoint, POINT EndPoint, const THueFString& Text);
  bool CanUndo() const { return !FStack.empty(); }
  // The newest record; the caller owns it. Null when empty.
  std::unique_ptr<THueAction> PopAction();
  // Frees the oldest record first when MaxLevel records are already kept.
  void PushAction(std::unique_ptr<THueAction> Action);
  int MaxLevel() const { return FMaxLevel; }
  // Frees the oldest records until N remain (N below the count); 0 means no limit.
  void SetMaxLevel(int N);
  void Lock() { ++FLockCount; }
  void Unlock() {
    if (FLockCount > 0) --FLockCount;
  }
  int LockCount() const { return FLockCount; }
  int Count() const { return static_cast<int>(FStack.size()); }
  void Clear() { FStack.clear(); }
  const THueAction& At(int Index) const { return *FStack[static_cast<size_t>(Index)]; }

private:
  std::deque<std::unique_ptr<THueAction>> FStack;  // front = oldest
  int FMaxLevel = 0;
  int FLockCount = 0;
};

// Refers to its host, which owns the model and outlives it. Index errors raise EListError
// (see GetParagraph); Find is a binary search, meaningful only on sorted text.
class THueEditStrings : public THueWideStringList {
public:
  explicit THueEditStrings(THueEditHost* Edit) : Edit(Edit) {}
  std::string ClassName() const override { return "THueEditStrings"; }

  THueFString GetString(int Index) const override;
  int GetCount() const override { return Paragraphs.Count(); }
  TObject* GetObject(int) const override { return nullptr; }
  void SetObject(int, TObject*) override {}
  void SetString(int Index, const THueFString& S) override;
  void Insert(int Index, const THueFString& S) override;
  int Add(const THueFString& S) override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  void Clear() override;
  bool Find(const THueFString& S, int& Index) const override;
  // Paragraphs joined by CR LF (none after the last).
  THueFString JoinLines() const override;
  // Whole-text assignment.
  void SplitIntoLines(const THueFString& Text) override;

  int GetDisplayLineCount() const;
  void FindParagraph(int Line, int& Paragraph, int& LineInParagraph) const;
  void DisplayToParagraph(int Column, int Line, int& Offset, int& Paragraph) const;
  void ParagraphToDisplay(int Paragraph, int Offset, int& Column, int& Line) const;
  THueFString GetDisplayLine(int Line) const;
  // Raises EHueEditorError "List index outbound (%d)" for a line other than 0 of an
  // empty model.
  void SetDisplayLine(int Line, const THueFString& S);
  void WrapParagraph(int Index);
  void WrapAll();
  void UpdateStartLines(int From);
  // Inserts Text at a display position; the position moves to just after it.
  void InsertText(int& Column, int& Line, const THueFString& Text);

  // Character indexes: each paragraph counts its length plus 2 for its CR LF.
  int CharIndexOf(int Column, int Line) const;
  // An index past the end gives (0, 0).
  void CharIndexToDisplay(int Index, int& Column, int& Line) const;
  // The text between two display positions (ordered), paragraphs joined by CR LF.
  THueFString GetRangeText(POINT From, POINT To) const;
  // Removes the text between two ordered display positions (joining the first and last
  // paragraph), re-wraps, and returns the removed text.
  THueFString DeleteRange(POINT From, POINT To);

  // Cuts S for a line that holds N characters: the blank at the break stays on the
  // upper line; without a blank the cut is hard. Never splits a surrogate pair, and
  // the head always keeps at least one character (so layout ends).
  static void SplitAtWrap(const THueFString& S, int N, THueFString& Head, THueFString& Rest);

  THueEditHost* Edit;
  THueParagraphList Paragraphs;
  int MaxLineLength = 0;
  int MaxLineIndex = 0;
  THueFString MaxLineText;

protected:
  void NotifyChanged() override;

private:
  static std::unique_ptr<THueParagraph> MakeParagraph(const THueFString& Text);
  void SetParagraphText(int Index, const THueFString& Text);
};

// Applies one undo record to the text (atGroup and atLineSplit change nothing). The
// points of a record are those of the layout right after its edit (an atInsert start
// is taken after the insertion), so they hold when the record is undone. Caret
// receives where the edit puts its caret and Anchor, SelEnd the other end of the
// selection it restores (equal to Caret when none).
void HueApplyUndo(THueEditStrings& Lines, THueActionList& UndoList, const THueAction& Action, POINT& Caret,
                  POINT& SelEnd);

// The pieces of Text cut at CR, LF or CR LF.
std::vector<THueFString> HueSplitBreaks(const THueFString& Text);
