// Shared by the catalogue store's and the compact-and-repair dialog's tests: message boxes
// answered and recorded, tools/sqlrun on a database file, pictures made by PIL.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/Process.h"
#include "platform/gui/WinUser.h"
#include "tags/Unicode.h"
#include "tests/support/TestSupport.h"

namespace cataloguetest {

// Records every message box's text (UTF-8) and answers it with OK; restores on leaving.
class MessageLog {
public:
  MessageLog() {
    Previous = SetMessageBoxAnswerer([this](HWND, const std::u16string& Text, const std::u16string&, UINT) {
      Texts.push_back(WideToUTF8(Text));
      return IDOK;
    });
  }
  ~MessageLog() { SetMessageBoxAnswerer(Previous); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  std::vector<std::string> Texts;

private:
  MessageBoxAnswerer Previous;
};

// Points the program's data folder ("Temp/", "Database/") at a scratch folder for a scope,
// with the catalogue's script from beside the test, as the program's folder has it.
class DataFolder {
public:
  explicit DataFolder(const std::filesystem::path& Folder) {
    SetProgramDataFolder(Folder.string());
    std::error_code ignored;
    std::filesystem::copy_file(ExecutableFolder() + "qor_database.sql", Folder / "qor_database.sql", ignored);
  }
  ~DataFolder() { SetProgramDataFolder(""); }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
};

// tools/sqlrun on File with Script; its output (stderr appended) and exit status.
inline int SqlRun(const std::string& File, const std::string& Script, std::string& Out) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "s.sql", Script);
  const int rc = testsupport::Run(std::string(TAGVANE_SQLRUN) + " '" + File + "' " + (dir.path() / "s.sql").string() +
                                      " 2>" + (dir.path() / "err").string(),
                                  &Out);
  Out += testsupport::ReadAll(dir.path() / "err");
  return rc;
}

// A value of the SQLite side: quoted text (NULL when empty, as the engine keeps empty
// text) or a number.
struct Lit {
  Lit(const char* S) : Text(S), Quoted(true) {}
  Lit(std::string S) : Text(std::move(S)), Quoted(true) {}
  Lit(int N) : Text(std::to_string(N)), Quoted(false) {}
  std::string Sql() const {
    if (!Quoted) return Text;
    if (Text.empty()) return "NULL";
    std::string out = "'";
    for (char c : Text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  std::string Text;
  bool Quoted;
};
using Cols = std::vector<std::pair<std::string, Lit>>;

inline std::string Insert(const std::string& Table, const Cols& C) {
  std::string names, values;
  for (const auto& [n, v] : C) {
    names += (names.empty() ? "" : ", ") + n;
    values += (values.empty() ? "" : ", ") + v.Sql();
  }
  return "INSERT INTO " + Table + " (" + names + ") VALUES (" + values + ");";
}

inline std::string Update(const std::string& Table, int ID, const Cols& C) {
  std::string set;
  for (const auto& [n, v] : C) set += (set.empty() ? "" : ", ") + n + " = " + v.Sql();
  return "UPDATE " + Table + " SET " + set + " WHERE ID = " + std::to_string(ID) + ";";
}

// One step of catalogue_oracle.py's list: its name, the SQLite statements it amounts to
// and the snapshot of the catalogue file after it, as a JSON object.
inline std::string OracleStep(const std::string& Name, const std::string& Lite, const std::string& File) {
  auto quote = [](const std::string& S) {
    std::string out = "\"";
    for (unsigned char c : S) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\r' || c == '\n') {
        out += c == '\r' ? "\\r" : "\\n";
        continue;
      }
      out += char(c);
    }
    return out + "\"";
  };
  return "{\"name\":" + quote(Name) + ",\"lite\":" + quote(Lite) + ",\"file\":" + quote(File) + "}";
}

// catalogue_oracle.py on a JSON list of steps; its exit status, its report in Out.
inline int RunOracle(const std::string& Json, std::string& Out) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "steps.json", Json);
  const std::string schema = (testsupport::DataDir() / ".." / "db" / "sql" / "lite_catalogue.sql").string();
  return testsupport::Run(std::string("python3 ") + CATALOGUE_ORACLE + " " + TAGVANE_SQLRUN + " " + schema + " < " +
                              (dir.path() / "steps.json").string() + " 2>&1",
                          &Out);
}

// The catalogue's script as shipped.
inline std::string CatalogueScript() {
  return testsupport::ReadAll(testsupport::DataDir() / ".." / ".." / "app" / "data" / "qor_database.sql");
}

// A small picture of Format ("JPEG", "BMP", "PNG") made by PIL (Debian's python3-pil, so the
// system's interpreter) at Path; false when PIL
// failed.
inline bool MakePicture(const std::string& Path, const std::string& Format) {
  return testsupport::Run(
             "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (12, 9), (200, 40, 90)); "
             "im.putpixel((3, 4), (0, 255, 0)); im.save('" +
             Path + "', '" + Format + "')\"") == 0;
}

// PIL opens and fully decodes the file.
inline bool PilOpens(const std::string& Path) {
  return testsupport::Run("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + Path +
                          "'); im.load()\"") == 0;
}

}  // namespace cataloguetest
