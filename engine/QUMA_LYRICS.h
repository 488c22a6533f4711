// Opening lyrics in the lyrics viewer, from a file or from a tag's text.
#pragma once

#include <string>

class TEngineDialogs;

// The lyrics viewer's model: what the editor shows and, after OK, what it holds (as
// plain text).
struct TLyricsViewerModel {
  std::u16string Text;
  // A rich-text file's own bytes, for the viewer to show formatted; empty otherwise.
  std::string RichText;
};

class TLyricsTools {
public:
  // The edited text of a text or rich-text file; empty when cancelled. A file that
  // cannot be read shows "Load Lyrics from file ERROR!" and the viewer opens empty.
  std::u16string EditLyricsFile(const std::u16string& FileName);
  // The edited text (the given one trimmed first); empty when cancelled.
  std::u16string EditLyricsText(const std::u16string& Text);
  // The lower-cased extension is ".txt" or ".rtf".
  bool IsLyricsFile(const std::u16string& FileName) const;

  // True when the last viewer was closed with OK.
  bool Changed = false;
  // The window; not owned. Unset, the viewer is cancelled.
  TEngineDialogs* Dialogs = nullptr;
};
