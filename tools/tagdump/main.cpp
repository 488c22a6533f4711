// tagdump FILE…: prints, as one JSON array, what the tag library reads from each file.
// A cross-checking aid for the tests, not a user feature.
//
// Each file gets one object: the readers that recognised it with what they read, the
// others as null. A file that cannot be opened, or that no reader recognises, gets an
// "error" member and a message on stderr, and makes the exit status 1.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Errors.h"
#include "tags/QUMA_AAC.h"
#include "tags/QUMA_APE2.h"
#include "tags/QUMA_FLAC.h"
#include "tags/QUMA_ID3v1.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_MONKEY.h"
#include "tags/QUMA_MPEG.h"
#include "tags/QUMA_MPEG_PLUS.h"
#include "tags/QUMA_OGG.h"
#include "tags/QUMA_WMA.h"
#include "tags/TagFields.h"
#include "tags/TagFiles.h"
#include "tags/Unicode.h"

namespace {

// JSON string literal; text that is not valid UTF-8 is shown byte by byte (\u00XX).
std::string Quote(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  auto escapeByte = [&](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", c);
    out += buf;
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      escapeByte(c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // The lead byte gives the sequence length: 0xC3 starts 2 bytes, 0xE2 starts 3, 0xF0 starts
      // 4. A stray continuation byte such as 0x85 gives 0 and is escaped.
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      // The length test must hold before the loop reads ahead. A text ending in 0xE2 0x82 wants 3
      // bytes but has 2, so valid is false and the loop never runs.
      bool valid = len > 0 && c < 0xF5 && i + len <= text.size();
      for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (valid) {
        out.append(text.substr(i, len));
        i += len;
      } else {
        // Just one byte is used up, so a good character right after a bad byte is still
        // recognised.
        escapeByte(c);
        ++i;
      }
    }
  }
  return out + "\"";
}

// A JSON object written member by member.
class Object {
public:
  // The opening brace goes into the caller's string at once, and the string is held by reference.
  // It must outlive the object, and nothing else may be appended to it between members until
  // Close.
  explicit Object(std::string& out, int indent) : out_(out), indent_(indent) { out_ += "{"; }
  // The value is inserted as it stands, so it must already be complete JSON: a number, a literal,
  // or a finished object or array. Only the key is quoted here.
  void Raw(std::string_view key, const std::string& json) {
    // The comma is written before a member rather than after it, so the last one leaves no
    // trailing comma.
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    out_.append(indent_ + 2, ' ');
    out_ += Quote(key) + ": " + json;
  }
  void Text(std::string_view key, std::string_view value) { Raw(key, Quote(value)); }
  void Number(std::string_view key, std::int64_t value) { Raw(key, std::to_string(value)); }
  void Bool(std::string_view key, bool value) { Raw(key, value ? "true" : "false"); }
  // Has to be called by hand, as no destructor writes the brace. An object without members closes
  // as {} on one line.
  void Close() {
    if (!first_) {
      out_ += "\n";
      out_.append(indent_, ' ');
    }
    out_ += "}";
  }

private:
  std::string& out_;
  int indent_;
  bool first_ = true;
};

// Builds an array of frame objects, each written straight into the array's string. With described
// set, the frame's language, description and text are shown; otherwise its data is given by size
// alone.
std::string Items(const TFrameLib_ID3v2& list, int indent, bool described) {
  std::string out = "[";
  for (int i = 0; i < list.Count(); ++i) {
    const TFrameItem_ID3v2& item = list[i];
    out += i ? ", " : "";
    Object o(out, indent);
    o.Text("id", item.FrameID);
    o.Number("flags", item.FrameFlags);
    o.Number("size", item.FrameSize);
    if (described) {
      o.Text("language", item.Language);
      o.Text("description", item.Description);
      o.Text("text", item.Data);
    } else {
      // Pictures and other frames come this way, which keeps raw bytes out of the JSON.
      o.Number("dataSize", static_cast<std::int64_t>(item.Data.size()));
    }
    o.Close();
  }
  return out + "]";
}

// Each Dump… gives the reader's object, or "null" when the reader did not recognise
// the file.
constexpr const char* kAbsent = "null";

std::string DumpID3v2(const std::string& file, int indent) {
  TDID3v2 tag;
  const bool read = tag.LoadTag(file);
  // Exists decides whether there is an object at all, while the result of LoadTag is reported as
  // "read". A tag that was found but not loaded properly therefore still shows up.
  if (!tag.Exists) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Bool("exists", tag.Exists);
  o.Number("version", tag.Version);
  o.Number("tagSize", tag.TagSize);
  // Pairs a JSON key with a pointer into tag, so nothing is copied until the loop below writes the
  // values.
  const std::pair<const char*, const std::string*> texts[] = {{"Album", &tag.Album},
                                                              {"Artist", &tag.Artist},
                                                              {"Band", &tag.Band},
                                                              {"Composer", &tag.Composer},
                                                              {"Conductor", &tag.Conductor},
                                                              {"Copyright", &tag.Copyright},
                                                              {"ContentGroup", &tag.ContentGroup},
                                                              {"EncodedBy", &tag.EncodedBy},
                                                              {"Genre", &tag.Genre},
                                                              {"Language", &tag.Language},
                                                              {"Link", &tag.Link},
                                                              {"Lyricist", &tag.Lyricist},
                                                              {"OrigAlbum", &tag.OrigAlbum},
                                                              {"OrigArtist", &tag.OrigArtist},
                                                              {"OrigLyricist", &tag.OrigLyricist},
                                                              {"RecordingDates", &tag.RecordingDates},
                                                              {"Remixer", &tag.Remixer},
                                                              {"Subtitle", &tag.Subtitle},
                                                              {"Title", &tag.Title},
                                                              {"Track", &tag.Track},
                                                              {"Year", &tag.Year}};
  // The nested object grows in its own string and is closed before Raw inserts it. That lets f and
  // o be open together without mixing their output.
  std::string fields;
  Object f(fields, indent + 2);
  for (const auto& [name, value] : texts) f.Text(name, *value);
  f.Number("BPM", tag.BPM);
  // Index 0 alone is shown here; the complete lists follow under "comments" and "lyrics".
  f.Text("Comment", tag.GetComment(0));
  f.Text("Lyrics", tag.GetLyrics(0));
  f.Close();
  o.Raw("fields", fields);
  o.Raw("comments", Items(tag.Comments, indent + 2, true));
  o.Raw("lyrics", Items(tag.Lyrics, indent + 2, true));
  o.Raw("pictures", Items(tag.Pictures, indent + 2, false));
  o.Raw("otherFrames", Items(tag.OtherFrames, indent + 2, false));
  o.Close();
  return out;
}

std::string DumpID3v1(const std::string& file, int indent) {
  TID3v1 tag;
  const bool read = tag.LoadTag(file);
  if (!tag.Exists) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Bool("exists", tag.Exists);
  o.Number("version", tag.VersionID);
  o.Text("Title", tag.Title);
  o.Text("Artist", tag.Artist);
  o.Text("Album", tag.Album);
  o.Text("Year", tag.Year);
  o.Text("Comment", tag.Comment);
  o.Number("Track", tag.Track);
  o.Number("GenreID", tag.GenreID);
  // The number is printed beside the name, so a mismatch in the genre table can be told from a
  // misread byte.
  o.Text("Genre", GenreName(tag.GenreID));
  o.Close();
  return out;
}

std::string DumpAPEv2(const std::string& file, int indent) {
  TDAPEv2 tag;
  const bool read = tag.LoadTag(file);
  if (!tag.Exists) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Number("version", tag.Version);
  o.Bool("id3v1Follows", tag.ID3v1Exists);
  std::string fields;
  Object f(fields, indent + 2);
  // The row number indexes both APE2_KEYS and tag.Fields, so the two must keep the same order. The
  // picture row is passed over and reported below by its size.
  for (int row = 0; row < APE2_FIELD_COUNT; ++row)
    if (row != apePicture)
      f.Text(APE2_KEYS[static_cast<std::size_t>(row)], WideToUTF8(tag.Fields[static_cast<std::size_t>(row)]));
  f.Close();
  o.Raw("fields", fields);
  o.Number("pictureSize", static_cast<std::int64_t>(tag.Picture.size()));
  std::string others = "[";
  for (int i = 0; i < tag.OtherItems.Count(); ++i) {
    const TFrameItemApe2& item = tag.OtherItems[i];
    others += i ? ", " : "";
    // Writes straight into the array's string, so Close must come before the next separator is
    // added.
    Object it(others, indent + 2);
    it.Text("key", item.Key);
    it.Number("flags", item.Flags);
    it.Number("size", static_cast<std::int64_t>(item.Value.size()));
    it.Close();
  }
  o.Raw("otherItems", others + "]");
  o.Close();
  return out;
}

// Stream figures of the audio readers, one member per reader; each reader looks at
// every file, so the member of the file's own format is the one to read.
std::string Real(double value) {
  char buf[32];
  // Always six decimals, so 215.5 prints as 215.500000. The result is a bare JSON number and goes
  // in through Raw, not Text.
  std::snprintf(buf, sizeof buf, "%.6f", value);
  return buf;
}

// The stream dumps share one pattern: read the file, return kAbsent unless the reader's own
// validity test passes, then write the figures. The result of ReadStreamInfo is printed but does
// not decide.
std::string DumpMPEG(const std::string& file, int indent) {
  TMPEGaudio r;
  const bool read = r.ReadStreamInfo(file);
  if (!r.Frame.Found) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Bool("found", r.Frame.Found);
  o.Number("position", r.Frame.Position);
  o.Number("frameSize", r.Frame.Size);
  o.Number("versionID", r.Frame.VersionID);
  o.Number("layerID", r.Frame.LayerID);
  o.Number("bitRate", r.GetBitRate());
  o.Number("sampleRate", r.GetSampleRate());
  o.Text("channelMode", r.GetChannelMode());
  o.Raw("duration", Real(r.GetDuration()));
  // The ID is shown only when a VBR header was found; otherwise the member is an empty string, so
  // the key is still there.
  o.Text("vbrID", r.VBR.Found ? r.VBR.ID : "");
  o.Number("vbrFrames", r.VBR.Frames);
  o.Number("vbrBytes", r.VBR.Bytes);
  o.Text("encoder", r.GetEncoder());
  o.Close();
  return out;
}

std::string DumpMusepack(const std::string& file, int indent) {
  TMPEGplus r;
  const bool read = r.ReadStreamInfo(file);
  if (!r.Valid) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Bool("valid", r.Valid);
  o.Number("streamVersion", r.StreamVersion);
  o.Number("frames", r.Frames);
  o.Number("bitRate", r.GetBitRate());
  o.Number("sampleRate", r.GetSampleRate());
  o.Text("channelMode", r.GetChannelMode());
  o.Text("profile", r.GetProfile());
  o.Raw("duration", Real(r.GetDuration()));
  o.Close();
  return out;
}

std::string DumpMonkey(const std::string& file, int indent) {
  TMonkeyFile r;
  const bool read = r.ReadStreamInfo(file);
  // Validity comes from a method here and from a plain field in the Musepack reader; both are
  // asked after ReadStreamInfo has filled the object.
  if (!r.IsValid()) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Bool("valid", r.IsValid());
  o.Text("version", r.GetVersionText());
  o.Number("sampleRate", r.SampleRate);
  o.Number("channels", r.Channels);
  o.Number("bits", r.GetBits());
  o.Number("samples", r.GetSamples());
  o.Raw("duration", Real(r.GetDuration()));
  o.Text("compression", r.GetCompression());
  o.Text("channelMode", r.GetChannelMode());
  // The ratio, like the duration, goes through Real so that fractions are kept.
  o.Raw("ratio", Real(r.GetRatio()));
  o.Close();
  return out;
}

std::string DumpFLAC(const std::string& file, int indent) {
  TFLACfile r;
  const bool read = r.ReadStreamInfo(file);
  if (!r.IsValid()) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Bool("valid", r.IsValid());
  o.Number("sampleRate", r.SampleRate);
  o.Number("channels", r.Channels);
  o.Number("bits", r.BitsPerSample);
  o.Number("samples", r.Samples);
  o.Raw("duration", Real(r.GetDuration()));
  o.Raw("ratio", Real(r.GetRatio()));
  o.Number("bitRate", r.GetBitRate());
  o.Close();
  return out;
}

std::string DumpAAC(const std::string& file, int indent) {
  TAACfile r;
  const bool read = r.ReadStreamInfo(file);
  if (!r.IsValid()) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", read);
  o.Bool("valid", r.IsValid());
  o.Text("headerType", r.GetHeaderType());
  // IDs are printed as the reader's own numbers, while header type and profile are printed as
  // text.
  o.Number("mpegVersionID", r.MPEGVersionID);
  o.Text("profile", r.GetProfile());
  o.Number("sampleRate", r.SampleRate);
  o.Number("channels", r.Channels);
  o.Number("bitRate", r.BitRate);
  o.Number("bitRateTypeID", r.BitRateTypeID);
  o.Raw("duration", Real(r.GetDuration()));
  o.Close();
  return out;
}

// Vorbis comments and Windows Media attributes with their stream figures.
// The same for FLAC's VORBIS_COMMENT block, with its PICTURE blocks.
std::string DumpVorbis(const std::string& file, int indent, TVorbisContainer container) {
  // The container chooses between Ogg and FLAC handling in the same reader class, so one function
  // serves both the "ogg" and "flacComments" members.
  TOGGFile f(container);
  // Here the result of LoadTag alone decides, unlike the ID3 and APE dumps, which is why "read"
  // below is a constant true.
  if (!f.LoadTag(file)) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", true);
  o.Bool("hasTags", f.HasTags);
  o.Text("vendor", f.Vendor);
  o.Number("sampleRate", f.SampleRate);
  o.Text("channelMode", f.ChannelMode);
  o.Number("bitRate", f.BitRate);
  o.Number("duration", f.Duration);
  // Every tag field with a comment name, under the field's name.
  for (const TTagFieldInfo& row : TagFields()) {
    // OggMember is a variant holding a pointer to a member of TOGGFile. UTF-16 members are
    // converted and byte strings are passed on as they are; a row holding neither kind adds
    // nothing.
    if (auto* m = std::get_if<std::u16string TOGGFile::*>(&row.OggMember)) o.Text(row.Name, WideToUTF8(f.**m));
    else if (auto* n = std::get_if<std::string TOGGFile::*>(&row.OggMember)) o.Text(row.Name, f.**n);
  }
  std::string others = "[";
  for (int i = 0; i < f.OtherComments.Count(); ++i) {
    const TFrameItemOGG& item = f.OtherComments[i];
    // A comment stored without a separator is shown as its name alone; the others are put together
    // again as name=value.
    others += (i ? ", " : "") + Quote(item.NoSeparator ? item.Name : item.Name + "=" + item.Value);
  }
  o.Raw("otherComments", others + "]");
  // An Ogg object has no "pictures" member, while a FLAC one has it even when the list is empty.
  if (container == TVorbisContainer::Flac) {
    std::string pictures = "[";
    for (std::size_t i = 0; i < f.Pictures.size(); ++i) {
      const TFLACPicture& p = f.Pictures[i];
      // The std::string makes the chain string addition; two bare literals could not be added.
      pictures += (i ? ", " : "") + std::string("{\"type\": ") + std::to_string(p.Type) +
          ", \"mime\": " + Quote(p.MIMEType) + ", \"description\": " + Quote(p.Description) +
          ", \"width\": " + std::to_string(p.Width) + ", \"height\": " + std::to_string(p.Height) +
          ", \"size\": " + std::to_string(p.Data.size()) + "}";
    }
    o.Raw("pictures", pictures + "]");
  }
  o.Close();
  return out;
}

std::string DumpOGG(const std::string& file, int indent) { return DumpVorbis(file, indent, TVorbisContainer::Ogg); }

std::string DumpWMA(const std::string& file, int indent) {
  TWMAFile f;
  // As with the Vorbis reader, a failed load means null, so "read" is true whenever the object
  // exists.
  if (!f.LoadTag(file)) return kAbsent;
  std::string out;
  Object o(out, indent);
  o.Bool("read", true);
  o.Bool("headerValid", f.Info.Valid);
  o.Number("sampleRate", f.SampleRate);
  o.Text("channelMode", f.ChannelMode);
  o.Number("bitRate", f.BitRate);
  o.Raw("duration", Real(f.Info.Duration));
  const std::pair<const char*, const std::u16string*> texts[] = {
      {"Title", &f.Title},     {"Artist", &f.Artist}, {"Album", &f.Album},
      {"Genre", &f.Genre},     {"Track", &f.Track},   {"Year", &f.Year},
      {"Comment", &f.Comment}, {"Lyrics", &f.Lyrics}, {"SDKVersion", &f.SDKVersion}};
  // These members are UTF-16, so they are converted before Quote checks and escapes them as UTF-8.
  for (const auto& [name, value] : texts) o.Text(name, WideToUTF8(*value));
  o.Number("pictureSize", static_cast<std::int64_t>(f.Picture.size()));
  o.Close();
  return out;
}

// The stream readers' objects into `out`; true when any of them recognised the file.
bool DumpStream(const std::string& file, int indent, std::string& out) {
  // All five readers run while this array is filled, before the object is opened. Their indent is
  // 2 deeper because their results sit inside that object.
  const std::pair<const char*, std::string> readers[] = {{"mpeg", DumpMPEG(file, indent + 2)},
                                                         {"musepack", DumpMusepack(file, indent + 2)},
                                                         {"monkey", DumpMonkey(file, indent + 2)},
                                                         {"flac", DumpFLAC(file, indent + 2)},
                                                         {"aac", DumpAAC(file, indent + 2)}};
  Object o(out, indent);
  bool any = false;
  for (const auto& [name, json] : readers) {
    // A reader that found nothing is still written, as null, so the set of keys is the same for
    // every file.
    o.Raw(name, json);
    // Compares the text itself, so a reader must return exactly kAbsent to count as not
    // recognising the file.
    any = any || json != kAbsent;
  }
  o.Close();
  return any;
}

// Why a file cannot be opened, from the platform's error.
std::string OpenFailure(DWORD error) {
  // Known codes get fixed wording, and the rest keep their number so the cause can be looked up.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such file";
    case ERROR_ACCESS_DENIED: return "not a readable regular file";
    case ERROR_SHARING_VIOLATION: return "in use";
    default: return "cannot be opened (error " + std::to_string(error) + ")";
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument exits with 2 and prints no JSON, which sets it apart from the 1 used for
  // files that failed.
  if (argc < 2) {
    std::fprintf(stderr, "usage: tagdump FILE...\n");
    return 2;
  }
  int status = 0;
  std::string out = "[";
  for (int i = 1; i < argc; ++i) {
    std::string file = argv[i];
    out += i > 1 ? ", " : "";
    // This object stays open through both outcomes below and is closed once at the end of the
    // loop, so a failed file still leaves a well-formed entry.
    Object o(out, 0);
    o.Text("file", file);
    std::string error;
    {
      // Opened just to learn why a file cannot be read. The inner block ends the probe before the
      // readers go to the same path.
      tags::TagFile probe = tags::TagFile::OpenForRead(file);
      // The error code is fetched straight after the open, before another system call can replace
      // it.
      if (!probe.IsOpen()) error = OpenFailure(GetLastError());
    }
    if (error.empty()) {
      // The tag readers run here, before any of their results is written, because the choice
      // between members and "error" depends on all of them together.
      const std::pair<const char*, std::string> readers[] = {
          {"id3v2", DumpID3v2(file, 2)},
          {"id3v1", DumpID3v1(file, 2)},
          {"apev2", DumpAPEv2(file, 2)},
          {"ogg", DumpOGG(file, 2)},
          {"flacComments", DumpVorbis(file, 2, TVorbisContainer::Flac)},
          {"wma", DumpWMA(file, 2)}};
      std::string stream;
      const bool anyStream = DumpStream(file, 2, stream);
      bool any = anyStream;
      // A single recognising reader is enough: an MP3 without tags passes on its stream alone.
      for (const auto& [name, json] : readers) any = any || json != kAbsent;
      if (any) {
        o.Number("id3v2TagSize", ID3v2TagSize(file));
        o.Bool("hasID3v1Tag", HasID3v1Tag(file));
        for (const auto& [name, json] : readers) o.Raw(name, json);
        o.Raw("stream", stream);
      } else {
        error = "no tag or audio stream recognised";
      }
    }
    // Failed opens and unrecognised files meet here: the reason goes into the JSON and to stderr,
    // and the loop goes on. Status is never set back, so one bad file among ten still gives 1.
    if (!error.empty()) {
      o.Text("error", error);
      std::fprintf(stderr, "tagdump: %s: %s\n", file.c_str(), error.c_str());
      status = 1;
    }
    o.Close();
  }
  out += "]\n";
  // The array is written in one piece after the last file, so messages on stderr come before it
  // and never land inside it.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
