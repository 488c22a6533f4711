// The format and file-type tables. What an extension means is declared once, in
// QUMA_AUDIO_EXTENSIONS (QUMA.h); the file-type tabs' extension lists and the list of
// accepted extensions are made from it here, so a new extension is one row there.
#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/FormatKinds.h"
#include "engine/QUMA.h"

namespace {

// A file-type tab's extensions as TAudioFile::SetExtensions takes them ("mp3;mp2;mp1"): the
// rows of the extension table of that type, or, for tab 0 ("All Music Files"), every row in
// it, without their dots, in the table's order.
std::string TypeExtensions(int Number) {
  std::string out;
  for (const TAudioExtension& row : QUMA_AUDIO_EXTENSIONS) {
    if (Number == 0 ? !row.AllMusic : row.FileType != Number) continue;
    if (!out.empty()) out += ';';
    out += row.Extension + 1;
  }
  return out;
}

const std::string& TypeList(int Number) {
  static const auto lists = [] {
    std::array<std::string, kFileTypeCount> out;
    for (int i = 0; i < kFileTypeCount; ++i) out[static_cast<std::size_t>(i)] = TypeExtensions(i);
    return out;
  }();
  return lists[static_cast<std::size_t>(Number)];
}

// Every row names a tab that exists.
constexpr bool TypesExist() {
  for (const TAudioExtension& row : QUMA_AUDIO_EXTENSIONS)
    if (row.FileType < 1 || row.FileType >= kFileTypeCount) return false;
  return true;
}
static_assert(TypesExist(), "an extension names a file-type tab that does not exist");

}  // namespace

const std::array<TFormatDescription, QUMA_FORMAT_KINDS> QUMA_FORMATS = {{
    {"*", "Unknown file format"},
    {".mp3", "MP3 ID3v1 (mp3, mp2, mp1)"},
    {".mp3", "Mp3 ID3v2 (mp3, mp2, mp1)"},
    {".ogg", "OGG Vorbis Files (ogg)"},
    {".wma", "WMA Windows media audio (wma, wmv, asf)"},
    {".wmv", "WMV - windows media (wma, wmv, asf)"},
    {".asf", "ASF - Advanced Streaming Format (wma, wmv, asf)"},
    {".ape", "APE - Monkey's Audio files (*.ape)"},
    {".mpc", "MPC - Musepack / MPEG Plus files (*.mpc)"},
    {".aac", "AAC - Advanced Audio Coding (*.aac)"},
    {".flac", "FLAC - Free Lossless Audio Codec (*.flac)"},
}};

const std::array<TFileTypeGroup, kFileTypeCount> QUMA_FILE_TYPES = {{
    {"0", TypeList(0).c_str(), "All Music Files", "(mp3, wma, ogg, ape, mpc, aac, flac)"},
    {"1", TypeList(1).c_str(), "MP3", "(mp3, mp2, mp1)"},
    {"2", TypeList(2).c_str(), "WMA", "(wma, wmv, asf - Windows Media)"},
    {"3", TypeList(3).c_str(), "OGG", "(ogg Vorbis files)"},
    {"4", TypeList(4).c_str(), "APE", "(ape Monkey`s audio files)"},
    {"5", TypeList(5).c_str(), "MPC", "(mpc - Musepack / MPEG Plus files)"},
    {"6", TypeList(6).c_str(), "AAC", "(aac Advanced Audio Coding)"},
    {"7", TypeList(7).c_str(), "Flac", "(Free Lossless Audio Codec)"},
}};

const std::array<const char*, QUMA_AUDIO_EXTENSIONS.size()> QUMA_EXTENSIONS = [] {
  std::array<const char*, QUMA_AUDIO_EXTENSIONS.size()> extensions{};
  for (std::size_t i = 0; i < extensions.size(); ++i) extensions[i] = QUMA_AUDIO_EXTENSIONS[i].Extension;
  return extensions;
}();

const TAudioExtension* AudioExtensionOf(std::string_view Extension) {
  for (const TAudioExtension& row : QUMA_AUDIO_EXTENSIONS) {
    const std::string_view ext = row.Extension;
    if (ext.size() != Extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ext.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(Extension[i])) == ext[i];
    if (same) return &row;
  }
  return nullptr;
}
