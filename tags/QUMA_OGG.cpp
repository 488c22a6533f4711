#include "tags/QUMA_OGG.h"

#include <array>
#include <cmath>
#include <cstring>

#include "platform/companion/InterfaceOGG.h"
#include "platform/core/ScopeGuard.h"
#include "tags/Unicode.h"

namespace {

// The known comments, in the order they are written.
struct Field {
  const char* Name;
  std::u16string TOGGFile::*Wide;
  std::string TOGGFile::*Narrow;
};

const std::array<Field, 23> kFields = {{
    {"TITLE", &TOGGFile::Title, nullptr},
    {"ARTIST", &TOGGFile::Artist, nullptr},
    {"ALBUM", &TOGGFile::Album, nullptr},
    {"GENRE", &TOGGFile::Genre, nullptr},
    {"TRACKNUMBER", nullptr, &TOGGFile::Track},
    {"DATE", nullptr, &TOGGFile::Date},
    {"COMMENT", &TOGGFile::Comment, nullptr},
    {"LYRICS", &TOGGFile::Lyrics, nullptr},
    {"LINK", &TOGGFile::Link, nullptr},
    {"COPYRIGHT", &TOGGFile::Copyright, nullptr},
    {"LANGUAGE", &TOGGFile::Language, nullptr},
    {"BPM", nullptr, &TOGGFile::BPM},
    {"LYRICIST", &TOGGFile::Lyricist, nullptr},
    {"SUBTITLE", &TOGGFile::Subtitle, nullptr},
    {"COMPOSER", &TOGGFile::Composer, nullptr},
    {"CONDUCTOR", &TOGGFile::Conductor, nullptr},
    {"BAND", &TOGGFile::Band, nullptr},
    {"REMIXED", &TOGGFile::Remixed, nullptr},
    {"RECDATE", &TOGGFile::RecDate, nullptr},
    {"CGDESCR", &TOGGFile::CGDescr, nullptr},
    {"ORARTIST", &TOGGFile::OrArtist, nullptr},
    {"ORALBUM", &TOGGFile::OrAlbum, nullptr},
    {"ORLYRICIST", &TOGGFile::OrLyricist, nullptr},
}};

// Comment names are ASCII by definition; anything else is left as it is.
std::string UpperName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int FieldIndex(const std::string& upperName) {
  for (std::size_t i = 0; i < kFields.size(); ++i)
    if (upperName == kFields[i].Name) return static_cast<int>(i);
  return -1;
}

}  // namespace

TFrameItemOGG& TFramesLib_OGG::Add() {
  FItems.push_back(std::make_unique<TFrameItemOGG>());
  return *FItems.back();
}

void TFramesLib_OGG::Delete(int Index) {
  FItems.at(static_cast<std::size_t>(Index));
  FItems.erase(FItems.begin() + Index);
}

void TOGGFile::Clear() {
  for (const Field& f : kFields) {
    if (f.Wide) (this->*f.Wide).clear();
    else (this->*f.Narrow).clear();
  }
  OtherComments.Clear();
  Valid = false;
  HasTags = false;
  LyricsExist = false;
}

bool TOGGFile::LoadTag(const std::string& FileName) {
  Clear();
  try {
    // Ends the companion's read however the reading ends.
    auto session = core::OnScopeExit([] { OGG_EndReadTags(); });
    OGG_BeginReadTags(FileName.c_str());
    const TOGGHeaderInfo* header = OGG_GetHeaderInfo();
    const TOGGTagsInfo* tags = OGG_GetTagsInfo();
    if (header->Status != 1) return false;

    Valid = true;
    SampleRate = header->SampleRate;
    BitRate = static_cast<std::int32_t>(std::lround(header->BitRate / 1000.0));
    FileSize = static_cast<std::int32_t>(std::lround(header->FileSize / 1024.0));
    Duration = header->Duration;
    Vendor = tags->Vendor ? tags->Vendor : "";
    ChannelMode = header->Channels == 1 ? "Mono" : header->Channels == 2 ? "Stereo" : std::to_string(header->Channels);

    std::array<bool, kFields.size()> taken{};
    const char* entry = tags->Tags;
    for (int i = 0; entry && i < tags->Count; ++i) {
      const std::string_view text(entry);
      entry += text.size() + 1;
      HasTags = true;
      const std::size_t eq = text.find('=');
      if (eq == std::string_view::npos) {
        TFrameItemOGG& item = OtherComments.Add();
        item.Name = text;
        item.NoSeparator = true;
        continue;
      }
      const std::string name = UpperName(text.substr(0, eq));
      const std::string_view value = text.substr(eq + 1);
      const int index = FieldIndex(name);
      if (index >= 0 && !taken[static_cast<std::size_t>(index)]) {
        const Field& f = kFields[static_cast<std::size_t>(index)];
        if (f.Wide == &TOGGFile::Lyrics) {
          if (value.empty()) continue;
          Lyrics = WideTrim(UTF8ToWide(value));
          LyricsExist = !Lyrics.empty();
        } else if (f.Wide) {
          this->*f.Wide = UTF8ToWide(value);
        } else {
          this->*f.Narrow = value;
        }
        taken[static_cast<std::size_t>(index)] = true;
        continue;
      }
      // A repeated known name, or one this class has no member for.
      TFrameItemOGG& item = OtherComments.Add();
      item.Name = name;
      item.Value = value;
    }
    return true;
  } catch (...) {
    // The tag classes report failure by result; nothing the companion raises may escape.
    return false;
  }
}

bool TOGGFile::SaveTag(const std::string& FileName) {
  try {
    OGG_BeginWriteTags();
    for (const Field& f : kFields) {
      const std::string value = f.Wide ? WideToUTF8(this->*f.Wide) : this->*f.Narrow;
      if (!value.empty()) OGG_AddTag(f.Name, value.c_str());
    }
    for (int i = 0; i < OtherComments.Count(); ++i) {
      const TFrameItemOGG& item = OtherComments[i];
      if (item.NoSeparator) {
        if (!item.Name.empty()) OGG_AddTag(item.Name.c_str(), nullptr);
      } else if (!item.Value.empty()) {
        OGG_AddTag(item.Name.c_str(), item.Value.c_str());
      }
    }
    return OGG_EndWriteTags(FileName.c_str());
  } catch (...) {
    // The tag classes report failure by result; nothing the companion raises may escape.
    OGG_BeginWriteTags();  // drop a half-collected set
    return false;
  }
}

bool TOGGFile::RemoveTag(const std::string& FileName) {
  OGG_BeginWriteTags();
  return OGG_EndWriteTags(FileName.c_str());
}

bool TOGGFile::LoadTag(const std::u16string& FileName) { return LoadTag(WideToUTF8(FileName)); }
bool TOGGFile::SaveTag(const std::u16string& FileName) { return SaveTag(WideToUTF8(FileName)); }
bool TOGGFile::RemoveTag(const std::u16string& FileName) { return RemoveTag(WideToUTF8(FileName)); }
