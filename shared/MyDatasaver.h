// TSaveOptions: the small key/value files in which secondary windows keep their geometry
// and a few choices between runs, under "Setup/" in the program folder.
//
// A file is lines of 8-bit (UTF-8) text, each a key immediately followed by its value
// ("Top:120"), every line ended by CR LF. Keys are the callers' own. Reads match a key
// ignoring case, writes with case, so a "top:5" line read as "Top:" gives 5 while writing
// "Top:" adds a line of its own; a key replaces the lines of every key it is a prefix of;
// lines of three bytes or fewer are neither read nor replaced; a key written for the
// first time goes to the top. The object never saves by itself.
//
// Not shared between threads; each window makes, uses and frees its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

class TSaveOptions : public TObject {
public:
  // Empty; makes sure the folder GetSetupFolder() exists (a "setup" folder already there
  // is the same folder: the file layer matches names ignoring case).
  TSaveOptions();
  std::string ClassName() const override { return "TSaveOptions"; }

  // The file's lines, in file order.
  TStringList Lines;
  // The full name of the file; the owner sets it, normally to GetSetupFileName (name).
  std::string FileName;

  // Replace-or-insert: every line longer than three bytes that begins with Key (case
  // counts) becomes Key + the value; when none did, Key + the value goes in first.
  void WriteString(const std::string& Key, const std::string& Text);
  void WriteInteger(const std::string& Key, int Number);
  void WriteBool(const std::string& Key, bool Flag);
  // The rest of the first line longer than three bytes that begins with Key, case
  // ignored; empty text when there is none.
  std::string ReadString(const std::string& Key) const;

  // The part of Value before its first "/" (all of it without one) as a decimal integer
  // (blanks before it and a sign allowed); 0 when it is not one or is outside int.
  static int ValueToInt(const std::string& Value);
  // False for exactly "0", true for anything else, empty text too.
  static bool ValueToBool(const std::string& Value);
  // "1" or "0".
  static std::string BoolToValue(bool Flag);

  // False when FileName does not exist or cannot be read, the lines left as they are;
  // otherwise the lines become the file's and the answer is whether there is one. A name
  // that is no regular file or holds more than kMaxFileBytes is not read (nor waited on):
  // it is moved aside to FileName + ".refused" and LoadNote says why.
  bool LoadFromFile();
  // Replaces FileName whole with every line (a temporary file renamed over it, through a
  // link to the file it names); false when that fails, the old file left as it was.
  bool SaveToFile();
  static constexpr std::uint64_t kMaxFileBytes = 64 * 1024;
  // Why the last LoadFromFile set the file aside; empty when it did not.
  std::string LoadNote;
  void Clear();

  // The program folder + Name + "/".
  static std::string GetAppSubFolder(const std::string& Name);
  // GetAppSubFolder ("Setup").
  static std::string GetSetupFolder();
  // GetSetupFolder() + Name.
  static std::string GetSetupFileName(const std::string& Name);
};
