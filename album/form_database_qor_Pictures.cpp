// The catalogue's picture export: the current IMAGES row's BLOB, checked by the decoder of
// the kind its first bytes name, written unchanged to "Temp/" for the window and the
// picture writers to pick up again.
#include <chrono>
#include <filesystem>
#include <random>

#include "album/CataloguePicture.h"
#include "album/form_database_qor_Store.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/sql/QorTable_Query.h"
#include "platform/core/Process.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"

bool TCatalogStore::ExportPicture(std::string& FileName) {
  FileName.clear();
  std::mt19937 rng(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  const std::string folder = ProgramDataFolder() + "Temp/";
  const std::string base = folder + std::to_string(std::uniform_int_distribution<int>(0, 998)(rng));
  try {
    std::unique_ptr<TStream> blob = SQL_ALBUM->CreateBlobStream(SQL_ALBUM->FieldByName("IMG_DATA"), bmRead);
    std::string bytes(std::size_t(blob->Size()), '\0');
    if (bytes.empty()) return true;
    blob->ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
    // The decoder only checks the data: re-encoding would lose quality at every trip, as
    // each item edit copies the exported file back into the catalogue.
    const std::string name = base + "tmp_db." + CheckedPictureExtension(bytes);
    std::filesystem::create_directories(folder);
    TFileStream out(name, fmCreate);
    out.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    FileName = name;
  } catch (const std::exception&) {
    MessageBoxA(nullptr, "Invalid BLOB field value. This is not an jpeg file!", "Tagvane DB Editor",
                MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}
