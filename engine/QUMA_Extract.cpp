// Picture and lyrics extraction.
#include <filesystem>
#include <fstream>

#include "engine/QUMA.h"
#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Saves the pictures or lyrics held in the listed files' tags as separate files. Both methods take
// the folder mode the same way: 1 asks once for a folder, 3 uses a subfolder beside each audio
// file, and other values use the audio file's own folder. For each file they load the tag, create
// the folder and write under a name cleaned by SafeNamePart. Errors in creating a folder are
// dropped here, so they surface only when the write into it fails.
void ExtractForceFolder(const std::string& Folder) {
  std::error_code ignored;
  std::filesystem::create_directories(Folder, ignored);
}

// The folder of a mode, with a trailing "/".
std::string ExtractFolderOf(int Mode, const std::u16string& Chosen, const std::string& File, const char* Sub) {
  // In mode 3 a file in "Music" with Sub "Images" leads to "Music/Images/"; the separator must be
  // in place before Sub is appended.
  std::string folder = Mode == 1 ? WideToUTF8(IncludeBackslash(Chosen)) : ExtractFilePath(File);
  if (Mode == 3) folder = WideToUTF8(IncludeBackslash(UTF8ToWide(folder))) + Sub;
  return WideToUTF8(IncludeBackslash(UTF8ToWide(folder)));
}

}  // namespace

// Slashes still left after MakeFileNameSafe are removed, since one in a title would be read as a
// folder. A name that trims to nothing becomes "Untitled".
std::u16string SafeNamePart(const TFileTools& Tools, const std::u16string& Text) {
  std::u16string name;
  for (char16_t c : Tools.MakeFileNameSafe(Text))
    if (c != u'\\' && c != u'/') name += c;
  name = WideTrim(name);
  return name.empty() ? u"Untitled" : name;
}

void TAudioFile::ExtractImages(int FolderMode, int NamingMode) {
  Cancel = false;
  Failures.clear();
  std::u16string chosen;
  // The folder is asked for before the loop, so one answer serves all files and a refusal ends the
  // run with nothing written.
  if (FolderMode == 1 && (!Dialogs || !Dialogs->ChooseFolder(chosen))) return;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    DoProgress();
    LoadFile();
    const std::string folder = ExtractFolderOf(FolderMode, chosen, Path8(), "Images");
    ExtractForceFolder(folder);
    // Naming mode 1 uses year and album, so tracks of one album in one folder share a target, and
    // the copy below overwrites the earlier picture.
    const std::u16string name = NamingMode == 1
        ? Tag.Year + u" " + Tag.Album
        : UTF8ToWide(::ZeroPad(Tag.TrackNum, FormatTrackLen)) + u" " + Tag.Title;
    if (HasTag() && Tag.ExistsArt) {
      const std::string temp = GetImageFile();
      // The target takes its extension from the file GetImageFile names; an empty name there
      // counts as a failure.
      const std::string target = folder + WideToUTF8(SafeNamePart(FFileTools, name)) + ExtractFileExt(temp);
      if (temp.empty() || !CopyFileA(temp.c_str(), target.c_str(), FALSE)) Fail("cannot write " + target);
    }
    if (Cancel) break;
  }
}

void TAudioFile::ExtractLyrics(int FolderMode) {
  Cancel = false;
  Failures.clear();
  std::u16string chosen;
  if (FolderMode == 1 && (!Dialogs || !Dialogs->ChooseFolder(chosen))) return;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    DoProgress();
    const std::string folder = ExtractFolderOf(FolderMode, chosen, Path8(), "Lyrics");
    LoadFile();
    ExtractForceFolder(folder);
    if (HasTag() && Tag.ExistsLyrics) {
      // Lines end at CR, LF or CR LF; each is written with CR LF.
      std::u16string text;
      const std::u16string& lyrics = Tag.Lyrics;
      for (std::size_t k = 0; k < lyrics.size(); ++k) {
        if (lyrics[k] == u'\r' || lyrics[k] == u'\n') {
          // Skips the LF of a CR LF pair, so the pair gives one line break instead of two.
          if (lyrics[k] == u'\r' && k + 1 < lyrics.size() && lyrics[k + 1] == u'\n') ++k;
          text += u"\r\n";
        } else {
          text += lyrics[k];
        }
      }
      // Closes the last line if it is still open; empty lyrics stay empty.
      if (!text.empty() && text.back() != u'\n') text += u"\r\n";
      const std::u16string name = UTF8ToWide(::ZeroPad(Tag.TrackNum, FormatTrackLen)) + u" - " + Tag.Title;
      const std::string target = folder + WideToUTF8(SafeNamePart(FFileTools, name)) + ".txt";
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      out << WideToAnsi(text);
      // A stream that never opened fails here too, so this one test covers both opening and
      // writing.
      if (!out.flush()) Fail("cannot write " + target);
    }
    if (Cancel) break;
  }
}
