// Clipboard file-drop lists: THDrop holds one CF_HDROP block taken from the clipboard or
// a data object and gives its names as wide strings. The shell's named clipboard formats
// are registered at program start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ole/OleData.h"
#include "platform/rtl/Classes.h"

namespace GroveClipboard {

// The named shell formats, registered when the program starts.
extern const CLIPFORMAT CF_SHELLIDLIST;  // "Shell IDList Array"
extern const CLIPFORMAT CF_LOGICALPERFORMEDDROPEFFECT;
extern const CLIPFORMAT CF_PREFERREDDROPEFFECT;
extern const CLIPFORMAT CF_FILECONTENTS;
extern const CLIPFORMAT CF_FILEDESCRIPTORA;  // "FileGroupDescriptor"
extern const CLIPFORMAT CF_FILEDESCRIPTORW;  // "FileGroupDescriptorW"

// One clipboard format's data. No operation raises.
class TClipboardFormat : public TObject {
public:
  virtual void GetFormatEtc(FORMATETC& Format) { Format = FORMATETC{0, nullptr, 0, 0, 0}; }
  virtual bool LoadFromClipboard() { return false; }
  virtual bool LoadFromDataObject(IDataObject* DataObject) = 0;
  virtual bool SaveToClipboard() { return false; }
  virtual bool SaveToDataObject(IDataObject* DataObject) = 0;
};

// A copy of one DROPFILES block. Blocks come from other programs, so every name is
// measured within the block: an offset outside it leaves the holder empty and an
// unterminated last name is left out.
class THDrop : public TClipboardFormat {
public:
  ~THDrop() override { Clear(); }
  void GetFormatEtc(FORMATETC& Format) override;
  // True when a clipboard block could be read.
  bool LoadFromClipboard() override;
  // True when a block is now held (false for a null object or failed GetData).
  bool LoadFromDataObject(IDataObject* DataObject) override;
  // True when the clipboard took a copy of the block.
  bool SaveToClipboard() override;
  // True when the object took a copy (it owns it then); on failure the copy is freed.
  bool SaveToDataObject(IDataObject* DataObject) override;

  // Copies the block of Size bytes at Memory (nothing for null).
  void AssignBlock(const void* Memory, std::size_t Size);
  // A new movable global copy of the block the caller owns; null without a block.
  HGLOBAL GlobalCopy() const;
  int FileCount();
  // Name Index (from 0) without its terminator; empty outside 0..count-1.
  std::u16string FileName(int Index);
  void Clear();
  std::size_t BlockSize() const { return block_.size(); }

private:
  std::vector<std::uint8_t> block_;  // empty: no block
  int fileCount_ = 0;  // 0: not counted yet
};

}  // namespace GroveClipboard
