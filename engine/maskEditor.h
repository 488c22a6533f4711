// The mask editor without its window, and the mask list files it edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hue/HueUnicodeStrings.h"

class TEngineDialogs;

// The three list files in the setup folder, by editor mode.
inline constexpr const char* MASK_LIST_FILES[3] = {"rename_mask.dat", "filename_to_tag.dat", "struct_list.dat"};
// The largest mask list read; a larger one is taken as no list.
inline constexpr std::uint64_t MASK_LIST_MAX_BYTES = 256 * 1024;
// The chosen structure, rename and file-name-to-tag masks that go with the default lists.
inline constexpr const char* DEFAULT_STRUCTURE = "<Folders>";
inline constexpr const char* DEFAULT_RENAME_MASK = "<album> - <track> - <title>";
inline constexpr const char* DEFAULT_FILENAME_TO_TAG_MASK = "<album> - <track> - <title>";

// The default lines of a mode's list (the absolute rename example lies in the user's
// music folder).
std::vector<std::string> DefaultMaskList(int Mode);
// Makes the setup folder and writes each missing list as 8-bit text, in the order
// structure, rename, file name to tag; an existing file is not touched, also when
// empty. Each is written whole (a temporary file renamed into place). The names of the
// files written, for the caller to reset their options.
std::vector<std::string> WriteDefaultMaskLists(const std::string& SetupFolder);

// The editor: mode 0 rename masks, 1 file-name-to-tag masks, 2 structure masks.
class TMaskEditorModel {
public:
  TMaskEditorModel(int Mode, const std::string& ListFile, TEngineDialogs* Dialogs);

  // Caption, read-only state, separators and hidden buttons by mode; selects the first
  // separator and loads the list.
  void Prepare();
  // The file's lines (8-bit, or UTF-16 after a byte-order mark); empty when missing, not
  // a regular file or larger than MASK_LIST_MAX_BYTES.
  void LoadList();
  // In the form the list was read in, replacing the file whole. Raises EFCreateError when
  // the file cannot be written (the old list stays).
  void SaveList();
  // Puts the text at the caret, the caret after it; an empty text clears the mask.
  void InsertText(const std::u16string& Text);
  // An insert button by its tag (1–11, 20–24, 30–34, 0): tokens go in lower case; 22
  // asks for a folder and puts it in front of the whole mask.
  void ButtonClick(int Tag);
  bool ButtonVisible(int Tag) const;
  // "Add Mask": the mask on top of the list; saved and reloaded.
  void AddMask();
  // "Delete" of the selected mask; nothing without a selection.
  void DeleteMask();
  // "Move Up" (1) / "Move Down" (2) of the selected mask; the selection follows it.
  void MoveMask(int Tag);
  // Double click on a mask of the list.
  void ChooseMask(int Index);
  // An empty mask shows the list's first mask.
  void Activate();

  int Mode;
  std::string ListFile;
  std::string Caption;
  bool ReadOnly = false;
  std::u16string Mask;
  int Caret = 0;
  std::vector<std::u16string> Separators;
  std::u16string Spacer;  // "cbSpacer"
  std::u16string Text = u"\\download\\";  // "cbText"
  THueWideStringList Items;  // the list, also shown in "LBViewer"
  int Selected = -1;  // in "LBViewer"
  // "Counter options" of rename masks: the first "<counter>" value and its zero-padded
  // width, handed to the engine when the editor is confirmed.
  int CounterStart = 1;
  int CounterLength = 2;

private:
  std::vector<int> FHidden;
  TEngineDialogs* FDialogs;
};
