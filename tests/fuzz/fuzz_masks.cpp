// A mask, a path and a tag value (separated by LF) through the rename mask and the
// file-name-to-tag mask: built names stay absolute paths with the file's extension and
// no empty folder level, parsed values stay within their limits.
#include <cstdint>
#include <string>

#include "engine/QUMA.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TAudioFile engine;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto first = input.find('\n');
  const auto second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
  const std::string mask = input.substr(0, first);
  const std::string path =
      "/" + (first == std::string::npos ? std::string("a.mp3") : input.substr(first + 1, second - first - 1));
  const std::string value = second == std::string::npos ? std::string() : input.substr(second + 1);

  engine.FileName = UTF8ToWide(path);
  engine.FormatKind = 2;
  engine.Tag.Clear();
  engine.Tag.ExistsV2 = true;
  engine.Tag.Title = UTF8ToWide(value);
  engine.Tag.Artist = UTF8ToWide(value);
  engine.Tag.TrackNum = static_cast<std::int32_t>(size);
  engine.FormatTrackLen = static_cast<std::uint8_t>(size % 4);
  engine.ReplaceSpacesMode = static_cast<std::int32_t>(size % 5);
  engine.Mask = UTF8ToWide(mask);
  std::u16string name;
  engine.BuildMaskName("007", true, name);
  if (name.empty() || name[0] != u'/') __builtin_trap();
  if (name.find(u"//") != std::u16string::npos) __builtin_trap();
  const std::u16string ext = UTF8ToWide(engine.GetLowerExt());
  if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) __builtin_trap();

  engine.Tag.Title = engine.Tag.Artist = u"kept";
  engine.FilenameToTag(mask);
  if (engine.Tag.Track.str().size() > 12) __builtin_trap();
  for (const std::u16string* field : {&engine.Tag.Title, &engine.Tag.Artist, &engine.Tag.Album, &engine.Tag.Year})
    if (field->find(u'\0') != std::u16string::npos) __builtin_trap();
  TTagFieldMask fields;
  engine.GetMaskFields(mask, fields);
  return 0;
}
