// The HTML export wizard without its window: templates, placeholders, runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/QUMA.h"

// Turns a template into a report on a copy of the engine's files. A template is an
// 8-bit file "*.htm" in TemplatesFolder; placeholders in braces are replaced by tag and
// stream values (escaped for HTML), and the lines between "<!-- {repeat_begin} -->" and
// "<!-- {repeat_end} -->" repeat once per file. The report is encoded in the charset
// its meta line names, characters the charset lacks as numeric references.
class THTMLWizard {
public:
  // The "HDefault" entries: caption and charset name.
  static const std::array<std::pair<const char*, const char*>, 18> CharsetTable;
  // "<meta http-equiv="Content-Type" content="text/html; charset=" + Charset + "">".
  static std::string MetaLine(const std::string& Charset);
  // The code page of a meta line's charset; 0 for an empty or unknown one or one with
  // no converter here (the report is then plain ASCII with references).
  static unsigned CodePageOfMeta(const std::string& Meta);
  // The text in the code page, every character it lacks as "&#N;".
  static std::string EncodeWithReferences(const std::u16string& Text, unsigned CodePage);
  // The template written when the templates folder holds none.
  static const char* DefaultTemplate();

  // Files: the files of the report (copied). Dialogs: for the preview; not owned.
  THTMLWizard(const TWideStrings& Files, TEngineDialogs* Dialogs);

  // Fills the empty folders and names, writes the default template when the folder
  // holds no "*.htm", lists the templates and fills title, file name and image name
  // from the first file.
  void Initialise();
  // Lists "*.htm" of TemplatesFolder, lower-cased; selects the first.
  void RefreshTemplates();
  // "HDefault" change: the meta line of that entry.
  void SetDefault(int Index);
  // Mode 0 preview (temp folder + "album_preview.htm", shown by the preview window),
  // 1 export to FileName with ".htm". Raises when the template or report cannot be
  // read or written.
  void Run(int Mode);
  // Sums of the files' sizes (KB) and durations (seconds), once.
  void ComputeTotals();
  // The line with its placeholders replaced by the current values.
  std::u16string ReplaceLine(const std::u16string& Line);
  // The lines of the last run.
  const std::vector<std::u16string>& Lines() const { return FLines; }
  TAudioFile& Engine() { return *FEngine; }

  bool Initialising = true;
  std::u16string Title;  // "HTitle"
  std::string Charset;  // "HCharset": the meta line
  int DefaultIndex = 0;  // "HDefault"
  std::u16string FileName;  // "HFileName"
  std::vector<std::string> Templates;
  int TemplateIndex = -1;
  bool PreviewEnabled = true;
  std::string TemplatesFolder, HomePage, TempFolder, ProductName;
  std::u16string ImageName;
  std::u16string CurrentFileName;
  std::int64_t Counter = 1, Total = 0, TotalSize = 0, TotalTime = 0;
  bool TotalsComputed = false;
  bool ImageUsed = false;
  // The album picture of the run under way lies beside its report under ImageName; without
  // it "{image}" and "{image_name}" give nothing.
  bool ImageWritten = false;
  // A run's steps: once at its start with Position 0, then after each template line
  // walked and after each file of a repeated block, up to Count. The window's gauge
  // follows it and lets the message loop run.
  std::function<void(int Position, int Count)> OnProgress;

private:
  void LoadTagged(const std::u16string& File);
  bool CopyAlbumPicture();
  void Save(const std::string& Path) const;

  std::unique_ptr<TAudioFile> FEngine;
  TEngineDialogs* FDialogs;
  std::vector<std::u16string> FLines;
};
