// The Windows Media half: attributes through TagLib's ASF reader and writer. Changes
// are kept in memory and written by WMA_End to a copy that then replaces the file.
#include "platform/companion/InterfaceOGG.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include "platform/companion/Companion_Internal.h"
#include "platform/core/Errors.h"
#include "platform/core/CodePages.h"

namespace {

using TagLib::ASF::Attribute;

// The content description object's five texts travel as attributes of these names.
enum class Described { None, Title, Author, Copyright, Description, Rating };

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

Described DescribedField(const std::u16string& name) {
  if (SameName(name, u"Title")) return Described::Title;
  if (SameName(name, u"Author")) return Described::Author;
  if (SameName(name, u"Copyright")) return Described::Copyright;
  if (SameName(name, u"Description")) return Described::Description;
  if (SameName(name, u"Rating")) return Described::Rating;
  return Described::None;
}

std::u16string ToWide(const TagLib::String& s) {
  std::u16string out;
  const TagLib::ByteVector bytes = s.data(TagLib::String::UTF16LE);
  out.reserve(bytes.size() / 2);
  for (unsigned int i = 0; i + 1 < bytes.size(); i += 2)
    out +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

TagLib::String FromWide(std::u16string_view s) {
  TagLib::ByteVector bytes;
  for (char16_t c : s) {
    bytes.append(static_cast<char>(c & 0xFF));
    bytes.append(static_cast<char>(c >> 8));
  }
  return TagLib::String(bytes, TagLib::String::UTF16LE);
}

struct Record {
  std::u16string Name;
  std::vector<unsigned char> Value;
  TWMATagInfo Info;
};

template <class T>
std::vector<unsigned char> Bytes(T value) {
  std::vector<unsigned char> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

std::vector<unsigned char> StringBytes(const TagLib::String& s) {
  std::u16string wide = ToWide(s);
  std::vector<unsigned char> out((wide.size() + 1) * sizeof(char16_t));
  std::memcpy(out.data(), wide.c_str(), out.size());
  return out;
}

void AddRecord(std::vector<Record>& records, const std::u16string& name, const Attribute& a) {
  Record r;
  r.Name = name;
  switch (a.type()) {
    case Attribute::UnicodeType:
      r.Info.Type = WMA_TYPE_STRING;
      r.Value = StringBytes(a.toString());
      break;
    case Attribute::BytesType: {
      r.Info.Type = WMA_TYPE_BINARY;
      const TagLib::ByteVector v = a.toByteVector();
      r.Value.assign(v.begin(), v.end());
      break;
    }
    case Attribute::BoolType:
      r.Info.Type = WMA_TYPE_BOOL;
      r.Value = Bytes<std::uint32_t>(a.toBool() ? 1 : 0);
      break;
    case Attribute::DWordType:
      r.Info.Type = WMA_TYPE_DWORD;
      r.Value = Bytes<std::uint32_t>(a.toUInt());
      break;
    case Attribute::QWordType:
      r.Info.Type = WMA_TYPE_QWORD;
      r.Value = Bytes<std::uint64_t>(a.toULongLong());
      break;
    case Attribute::WordType:
      r.Info.Type = WMA_TYPE_WORD;
      r.Value = Bytes<std::uint16_t>(a.toUShort());
      break;
    case Attribute::GuidType: {
      r.Info.Type = WMA_TYPE_GUID;
      const TagLib::ByteVector v = a.toByteVector();
      r.Value.assign(v.begin(), v.end());
      break;
    }
    default: return;
  }
  records.push_back(std::move(r));
}

struct Session {
  std::string Path;  // as given; resolved when the changes are written
  std::unique_ptr<companion::BlockIOStream> Stream;
  std::unique_ptr<TagLib::ASF::File> File;
  bool Changed = false;
  bool RecordsStale = true;
  std::vector<Record> Records;

  TagLib::ASF::Tag* Tag() const { return File ? File->tag() : nullptr; }

  void Close() {
    File.reset();
    Stream.reset();
    Records.clear();
    Changed = false;
    RecordsStale = true;
    Path.clear();
  }

  void Refresh() {
    if (!RecordsStale) return;
    Records.clear();
    RecordsStale = false;
    const TagLib::ASF::Tag* tag = Tag();
    if (!tag) return;
    const std::pair<const char16_t*, TagLib::String> described[] = {{u"Title", tag->title()},
                                                                    {u"Author", tag->artist()},
                                                                    {u"Copyright", tag->copyright()},
                                                                    {u"Description", tag->comment()},
                                                                    {u"Rating", tag->rating()}};
    for (const auto& [name, value] : described)
      if (!value.isEmpty()) AddRecord(Records, name, Attribute(value));
    for (const auto& [name, list] : tag->attributeListMap()) {
      const std::u16string wide = ToWide(name);
      for (const Attribute& a : list) AddRecord(Records, wide, a);
    }
    for (Record& r : Records) {
      r.Info.Name = r.Name.c_str();
      r.Info.Value = r.Value.data();
      r.Info.Length = static_cast<std::uint32_t>(r.Value.size());
    }
  }
};

thread_local Session session;

// --- Which value of a name is its main one ---------------------------------------------
//
// A name with several values keeps one in the extended content description object and
// the others in the metadata objects of the header extension. TagLib lists them in
// file order and writes the first of its list into the description object, so the
// value it lists first would change with every save. The value the description object
// holds is the name's main one: it is put first when a file is opened, which keeps it
// first, and kept in that object, through any number of saves.

constexpr unsigned char kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kExtendedContentGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                    0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

std::uint64_t LE(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Where the attribute record at `k` ends (6 + name + value bytes in the extended content
// description, 12 + name + value in the metadata objects), or 0 when it does not lie
// wholly before `end`: TagLib reads only such records.
std::uint64_t RecordEnd(const unsigned char* p, std::uint64_t k, std::uint64_t end, bool description) {
  std::uint64_t next;
  if (description) {
    if (k + 2 > end) return 0;
    const std::uint64_t nameLength = LE(p + k, 2);
    if (k + 2 + nameLength + 4 > end) return 0;
    next = k + 2 + nameLength + 4 + LE(p + k + 2 + nameLength + 2, 2);
  } else {
    if (k + 12 > end) return 0;
    next = k + 12 + LE(p + k + 4, 2) + LE(p + k + 8, 4);
  }
  return next > end ? 0 : next;
}

constexpr unsigned char kMetadataGuid[16] = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                             0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr unsigned char kMetadataLibraryGuid[16] = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                                    0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

// False when an attribute object in the header declares more records than its own
// size can hold (at least 6 bytes each in the extended content description, 12 in the
// metadata objects). TagLib reads the declared count regardless of the object's size,
// up to 65535 records past its end, which costs it long for a few hundred bytes of
// garbage. As TagLib may reach such an object by sizes that are themselves broken,
// every place in the header that carries one of the three identifiers is checked.
constexpr const char* kCountPastObject = "WMA attribute count larger than its object";

bool AttributeCountsFit(TagLib::IOStream& stream) {
  stream.seek(0);
  const TagLib::ByteVector head = stream.readBlock(30);
  if (head.size() < 30 || std::memcmp(head.data(), kHeaderGuid, 16) != 0) return true;  // TagLib refuses it
  const auto* h = reinterpret_cast<const unsigned char*>(head.data());
  constexpr std::uint64_t kLongestHeader = 16u << 20;
  const std::uint64_t headerEnd =
      std::min({LE(h + 16, 8), static_cast<std::uint64_t>(stream.length()), kLongestHeader});
  stream.seek(0);
  const TagLib::ByteVector bytes = stream.readBlock(static_cast<unsigned long>(headerEnd));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const struct {
    const unsigned char* guid;
    std::uint64_t recordBytes;
  } kinds[] = {{kExtendedContentGuid, 6}, {kMetadataGuid, 12}, {kMetadataLibraryGuid, 12}};
  for (std::size_t at = 0; at + 26 <= n; ++at) {
    for (const auto& kind : kinds) {
      if (std::memcmp(p + at, kind.guid, 16) != 0) continue;
      const std::uint64_t size = LE(p + at + 16, 8);
      const std::uint64_t count = LE(p + at + 24, 2);
      if (count * kind.recordBytes > (size < 26 ? 0 : size - 26)) return false;
    }
  }
  return true;
}

// The file as TagLib reads it, with each attribute object's record count cut to the
// records wholly in the file. An object may declare a size past the end of a short file
// and more records than the file holds: TagLib would make a record of nothing for each one
// past the end (65,535 of them from a few hundred bytes). TagLib reads an object's
// identifier, its size, then its count, wherever its walk through the header takes it:
// the count is cut as it is read. Over the file read (BlockIOStream) and over a rewrite's
// copy (CopyIOStream), so that the writer keeps the records the reader showed and no more.
template <class Base>
class WholeRecordsOver : public Base {
public:
  using Base::Base;
  using Base::length;
  using Base::seek;
  using Base::tell;

  TagLib::ByteVector readBlock(unsigned long length) override {
    const long from = tell();
    TagLib::ByteVector data = Base::readBlock(length);
    if (length == 16 && data.size() == 16) {
      const bool description = std::memcmp(data.data(), kExtendedContentGuid, 16) == 0;
      const bool metadata =
          std::memcmp(data.data(), kMetadataGuid, 16) == 0 || std::memcmp(data.data(), kMetadataLibraryGuid, 16) == 0;
      objectAt_ = description || metadata ? from : -1;
      description_ = description;
    } else if (length == 2 && data.size() == 2 && objectAt_ >= 0 && from == objectAt_ + 24) {
      const std::uint64_t declared = LE(reinterpret_cast<const unsigned char*>(data.data()), 2);
      const std::uint64_t whole = WholeRecords(declared);
      if (whole < declared) {
        data[0] = static_cast<char>(whole & 0xFF);
        data[1] = static_cast<char>(whole >> 8);
      }
      seek(from + 2);
      objectAt_ = -1;
    } else if (length != 8) {
      objectAt_ = -1;  // only the size is read between the identifier and the count
    }
    return data;
  }

private:
  long objectAt_ = -1;  // where the attribute object whose count comes next starts
  bool description_ = false;

  // The records of the object at objectAt_ that lie wholly in it and in the file.
  std::uint64_t WholeRecords(std::uint64_t declared) {
    constexpr std::uint64_t kLongestObject = 16u << 20;
    seek(objectAt_ + 16);
    const TagLib::ByteVector sizeBytes = Base::readBlock(8);
    if (sizeBytes.size() < 8) return 0;
    const std::uint64_t size =
        std::min({LE(reinterpret_cast<const unsigned char*>(sizeBytes.data()), 8),
                  static_cast<std::uint64_t>(std::max<long>(length() - objectAt_, 0)), kLongestObject});
    if (size < 26) return 0;
    seek(objectAt_);
    const TagLib::ByteVector bytes = Base::readBlock(static_cast<unsigned long>(size));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t end = bytes.size();
    std::uint64_t whole = 0, k = 26;
    while (whole < declared) {
      const std::uint64_t next = RecordEnd(p, k, end, description_);
      if (next == 0) break;
      k = next;
      ++whole;
    }
    return whole;
  }
};
using WholeRecordsStream = WholeRecordsOver<companion::BlockIOStream>;

// Name (as stored) → value bytes of the extended content description object.
std::vector<std::pair<std::u16string, std::vector<unsigned char>>> DescriptionValues(TagLib::IOStream& stream) {
  std::vector<std::pair<std::u16string, std::vector<unsigned char>>> out;
  stream.seek(0);
  const TagLib::ByteVector head = stream.readBlock(30);
  if (head.size() < 30 || std::memcmp(head.data(), kHeaderGuid, 16) != 0) return out;
  const auto* h = reinterpret_cast<const unsigned char*>(head.data());
  const long long headerEnd =
      static_cast<long long>(std::min<std::uint64_t>(LE(h + 16, 8), static_cast<std::uint64_t>(stream.length())));
  const std::uint32_t objects = static_cast<std::uint32_t>(LE(h + 24, 4));
  long long at = 30;
  for (std::uint32_t i = 0; i < objects && at + 24 <= headerEnd; ++i) {
    stream.seek(at);
    const TagLib::ByteVector object = stream.readBlock(24);
    if (object.size() < 24) break;
    const std::uint64_t size = LE(reinterpret_cast<const unsigned char*>(object.data()) + 16, 8);
    if (size < 24 || size > static_cast<std::uint64_t>(headerEnd - at)) break;
    if (std::memcmp(object.data(), kExtendedContentGuid, 16) == 0) {
      const TagLib::ByteVector body = stream.readBlock(static_cast<unsigned long>(size - 24));
      const auto* p = reinterpret_cast<const unsigned char*>(body.data());
      const std::size_t n = body.size();
      std::size_t k = 2;
      const std::size_t count = n >= 2 ? LE(p, 2) : 0;
      for (std::size_t d = 0; d < count && k + 2 <= n; ++d) {
        const std::size_t nameLength = LE(p + k, 2);
        k += 2;
        if (nameLength > n - k || n - k - nameLength < 4) break;
        std::u16string name(nameLength / 2, u'\0');
        for (std::size_t c = 0; c < name.size(); ++c) name[c] = static_cast<char16_t>(LE(p + k + 2 * c, 2));
        name.resize(std::char_traits<char16_t>::length(name.c_str()));
        k += nameLength + 2;  // name, value type
        const std::size_t valueLength = LE(p + k, 2);
        k += 2;
        if (valueLength > n - k) break;
        out.emplace_back(name, std::vector<unsigned char>(p + k, p + k + valueLength));
        k += valueLength;
      }
      break;
    }
    at += static_cast<long long>(size);
  }
  return out;
}

// The attribute's value as the description object stores it.
bool StoredAs(const Attribute& a, const std::vector<unsigned char>& bytes) {
  switch (a.type()) {
    case Attribute::UnicodeType: {
      std::u16string text(bytes.size() / 2, u'\0');
      for (std::size_t c = 0; c < text.size(); ++c) text[c] = static_cast<char16_t>(LE(bytes.data() + 2 * c, 2));
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      return text == ToWide(a.toString());
    }
    case Attribute::BytesType: {
      const TagLib::ByteVector v = a.toByteVector();
      return v.size() == bytes.size() && std::equal(v.begin(), v.end(), reinterpret_cast<const char*>(bytes.data()));
    }
    case Attribute::BoolType:
      return bytes.size() >= 2 &&
          (LE(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 4))) != 0) == (a.toBool() != 0);
    case Attribute::DWordType: return bytes.size() == 4 && LE(bytes.data(), 4) == a.toUInt();
    case Attribute::QWordType: return bytes.size() == 8 && LE(bytes.data(), 8) == a.toULongLong();
    case Attribute::WordType: return bytes.size() == 2 && LE(bytes.data(), 2) == a.toUShort();
    default: return false;
  }
}

void PutMainValuesFirst(TagLib::IOStream& stream, TagLib::ASF::Tag& tag) {
  bool repeated = false;
  for (const auto& entry : tag.attributeListMap()) repeated = repeated || entry.second.size() > 1;
  if (!repeated) return;  // the usual case: nothing to order, no second look at the header
  for (const auto& [name, bytes] : DescriptionValues(stream)) {
    const TagLib::String key = FromWide(name);
    if (!tag.contains(key)) continue;
    TagLib::ASF::AttributeList values = tag.attribute(key);
    if (values.size() < 2) continue;
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it->stream() != 0 || it->language() != 0 || !StoredAs(*it, bytes)) continue;
      if (it != values.begin()) {
        const Attribute main = *it;
        values.erase(it);
        values.prepend(main);
        tag.setAttribute(key, values);
      }
      break;
    }
  }
}

std::uint32_t ReadLE(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, static_cast<std::size_t>(bytes));
  return v;
}

// The value of a set call as an attribute; false for a type it cannot be.
bool MakeAttribute(std::int32_t type, const void* value, std::uint16_t length, Attribute& out) {
  const auto* p = static_cast<const unsigned char*>(value);
  switch (type) {
    case WMA_TYPE_STRING: {
      if (length % 2 != 0) return false;
      std::u16string text(length / 2, u'\0');
      if (length) std::memcpy(text.data(), p, length);
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      out = Attribute(FromWide(text));
      return true;
    }
    case WMA_TYPE_BINARY: out = Attribute(TagLib::ByteVector(reinterpret_cast<const char*>(p), length)); return true;
    case WMA_TYPE_BOOL:
      if (length != 4 && length != 2) return false;
      out = Attribute(ReadLE(p, length) != 0);
      return true;
    case WMA_TYPE_DWORD:
      if (length != 4) return false;
      out = Attribute(static_cast<unsigned int>(ReadLE(p, 4)));
      return true;
    case WMA_TYPE_QWORD: {
      if (length != 8) return false;
      unsigned long long v;
      std::memcpy(&v, p, 8);
      out = Attribute(v);
      return true;
    }
    case WMA_TYPE_WORD:
      if (length != 2) return false;
      out = Attribute(static_cast<unsigned short>(ReadLE(p, 2)));
      return true;
    default: return false;
  }
}

void SetDescribed(TagLib::ASF::Tag& tag, Described field, const TagLib::String& value) {
  switch (field) {
    case Described::Title: tag.setTitle(value); break;
    case Described::Author: tag.setArtist(value); break;
    case Described::Copyright: tag.setCopyright(value); break;
    case Described::Description: tag.setComment(value); break;
    case Described::Rating: tag.setRating(value); break;
    case Described::None: break;
  }
}

// Every name of the map that matches, in any case.
std::vector<TagLib::String> MatchingNames(const TagLib::ASF::Tag& tag, const std::u16string& name) {
  std::vector<TagLib::String> out;
  for (const auto& entry : tag.attributeListMap())
    if (SameName(ToWide(entry.first), name)) out.push_back(entry.first);
  return out;
}

constexpr unsigned char kContentDescriptionGuid[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                   0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

void PutLE(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// TagLib writes each of the content description object's five texts with its terminator,
// an empty one as a terminator alone, which readers list as an attribute holding "": a
// save of the title alone would give a file an empty Copyright and Rating it never had.
// The saved copy gets those texts as nothing at all (length 0, which the object allows).
// False when the copy cannot be read or rewritten.
bool DropEmptyDescriptions(const std::string& Copy) {
  // Through the copy's own stream: a write that fails here must fail the save.
  companion::CopyIOStream stream(Copy);
  if (!stream.isOpen()) {
    SetLastError(ErrorFromErrno(stream.Error()));
    return false;
  }
  const long long length = stream.length();
  stream.seek(0);
  const TagLib::ByteVector head = stream.readBlock(30);
  if (head.size() != 30 || std::memcmp(head.data(), kHeaderGuid, 16) != 0) return false;
  const std::uint64_t headerSize = LE(reinterpret_cast<const unsigned char*>(head.data()) + 16, 8);
  if (headerSize < 30 || headerSize > static_cast<std::uint64_t>(length) || headerSize > (1u << 30)) return false;
  stream.seek(0);
  const TagLib::ByteVector block = stream.readBlock(static_cast<unsigned long>(headerSize));
  if (block.size() != headerSize) return false;
  std::string header(block.data(), block.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
  std::size_t description = std::string::npos, descriptionSize = 0, properties = std::string::npos;
  for (std::size_t pos = 30; pos + 24 <= header.size();) {
    const std::uint64_t size = LE(bytes + pos + 16, 8);
    if (size < 24 || size > header.size() - pos) break;
    if (std::memcmp(bytes + pos, kContentDescriptionGuid, 16) == 0) {
      description = pos;
      descriptionSize = static_cast<std::size_t>(size);
    } else if (std::memcmp(bytes + pos, kFilePropertiesGuid, 16) == 0 && size >= 48) {
      properties = pos;
    }
    pos += static_cast<std::size_t>(size);
  }
  if (description == std::string::npos || descriptionSize < 34) return true;
  std::size_t text = description + 34;
  std::string lengths, texts;
  bool dropped = false;
  for (int i = 0; i < 5; ++i) {
    const std::size_t n = static_cast<std::size_t>(LE(bytes + description + 24 + 2 * i, 2));
    if (text + n > description + descriptionSize) return true;  // not as TagLib writes it: left alone
    const bool empty = n == 2 && bytes[text] == 0 && bytes[text + 1] == 0;
    dropped = dropped || empty;
    lengths += std::string(2, '\0');
    PutLE(lengths, lengths.size() - 2, empty ? 0 : n, 2);
    if (!empty) texts.append(header, text, n);
    text += n;
  }
  if (!dropped) return true;
  std::string object(header, description, 24);
  object += lengths + texts;
  object.append(header, text, description + descriptionSize - text);  // anything after the texts
  PutLE(object, 16, object.size(), 8);
  const std::size_t removed = descriptionSize - object.size();
  header.replace(description, descriptionSize, object);
  PutLE(header, 16, header.size(), 8);
  // The file size the properties name follows, when it was the file's.
  if (properties != std::string::npos) {
    const std::size_t at = (properties > description ? properties - removed : properties) + 40;
    if (LE(reinterpret_cast<const unsigned char*>(header.data()) + at, 8) == static_cast<std::uint64_t>(length))
      PutLE(header, at, static_cast<std::uint64_t>(length) - removed, 8);
  }
  stream.insert(TagLib::ByteVector(header.data(), static_cast<unsigned int>(header.size())), 0,
                static_cast<unsigned long>(headerSize));
  const bool shrunk = stream.length() == length - static_cast<long long>(removed);
  if (!stream.Close()) {
    SetLastError(ErrorFromErrno(stream.Error()));
    return false;
  }
  return shrunk;
}

// --- Objects where their sizes put them ---------------------------------------------
//
// TagLib reads the content description, the extended content description and the
// header extension with the metadata objects inside it field by field, and takes the next
// object from where those fields end, not from where the object's size ends it. In a
// header where the two differ, TagLib reads objects out of another object's padding or
// text (a stream properties object among them) and a save writes them out as objects of
// their own, which changes what every reader takes the stream to be. Such a header is
// not written. Sizes are those of the header as read; a walk stops at its end.

constexpr unsigned char kHeaderExtensionGuid[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr const char* kObjectNotFilled = "WMA header object whose contents do not end where its size does";

// Where `count` attribute records starting at `k` end (records of 6 + name + value bytes
// in the extended content description, 12 + name + value in the metadata objects), as
// TagLib reads them: only records wholly before `end`. Never past `end`.
std::uint64_t RecordsEnd(const unsigned char* p, std::uint64_t k, std::uint64_t end, std::uint64_t count,
                         bool description) {
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t next = RecordEnd(p, k, end, description);
    if (next == 0) break;
    k = next;
  }
  return k;
}

// True when the object at `at` of `size` bytes ends, as TagLib reads it, at its size:
// in the header (`inHeaderExtension` false) or inside the header extension, where TagLib
// reads other objects than at the top.
bool ObjectFilled(const unsigned char* p, std::uint64_t at, std::uint64_t size, bool inHeaderExtension) {
  const std::uint64_t end = at + size;
  auto is = [&](const unsigned char* guid) { return std::memcmp(p + at, guid, 16) == 0; };
  if (inHeaderExtension) {
    if (!is(kMetadataGuid) && !is(kMetadataLibraryGuid)) return true;
    return size >= 26 && RecordsEnd(p, at + 26, end, LE(p + at + 24, 2), false) == end;
  }
  if (is(kContentDescriptionGuid)) {
    if (size < 34) return false;
    std::uint64_t texts = 0;
    for (int i = 0; i < 5; ++i) texts += LE(p + at + 24 + 2 * i, 2);
    return 34 + texts == size;
  }
  if (is(kExtendedContentGuid)) return size >= 26 && RecordsEnd(p, at + 26, end, LE(p + at + 24, 2), true) == end;
  if (is(kHeaderExtensionGuid)) {
    if (size < 46 || 46 + LE(p + at + 42, 4) != size) return false;
    for (std::uint64_t k = at + 46; k < end;) {
      if (k + 24 > end) return false;
      const std::uint64_t inner = LE(p + k + 16, 8);
      if (inner < 24 || inner > end - k || !ObjectFilled(p, k, inner, true)) return false;
      k += inner;
    }
  }
  return true;  // read by its size
}

bool ObjectsWhereTheirSizesSay(TagLib::IOStream& stream) {
  stream.seek(0);
  const TagLib::ByteVector head = stream.readBlock(30);
  if (head.size() < 30 || std::memcmp(head.data(), kHeaderGuid, 16) != 0) return false;
  const auto* h = reinterpret_cast<const unsigned char*>(head.data());
  const std::uint64_t declared = LE(h + 16, 8);
  // A header past the end of the file is refused where the copy is written, by its name.
  if (declared > static_cast<std::uint64_t>(stream.length())) return true;
  stream.seek(0);
  const TagLib::ByteVector bytes = stream.readBlock(static_cast<unsigned long>(declared));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint64_t n = bytes.size();
  const std::uint64_t objects = LE(h + 24, 4);
  std::uint64_t at = 30;
  for (std::uint64_t i = 0; i < objects; ++i) {
    if (at + 24 > n) return false;
    const std::uint64_t size = LE(p + at + 16, 8);
    if (size < 24 || size > n - at || !ObjectFilled(p, at, size, false)) return false;
    at += size;
  }
  return true;
}

bool Commit() {
  const TagLib::ASF::Tag& edited = *session.Tag();
  if (!ObjectsWhereTheirSizesSay(*session.Stream)) {
    SetLastErrorDetail(ERROR_FILE_CORRUPT, kObjectNotFilled);
    return false;
  }
  return companion::RewriteThroughCopy(companion::DiskPath(session.Path), [&](const std::string& copy) {
    {
      WholeRecordsOver<companion::CopyIOStream> stream(copy);
      bool saved = false;
      {
        TagLib::ASF::File file(&stream, false);
        if (!file.isValid() || file.readOnly()) return false;
        TagLib::ASF::Tag* tag = file.tag();
        tag->setTitle(edited.title());
        tag->setArtist(edited.artist());
        tag->setCopyright(edited.copyright());
        tag->setComment(edited.comment());
        tag->setRating(edited.rating());
        tag->attributeListMap() = edited.attributeListMap();
        saved = file.save();
      }
      if (!stream.Close()) {
        // EINVAL: a range the header named lies past the end of the file.
        if (stream.Error() == EINVAL)
          SetLastErrorDetail(ERROR_FILE_CORRUPT, "WMA object size past the end of the file");
        else SetLastError(ErrorFromErrno(stream.Error()));
        return false;
      }
      if (!saved) return false;
    }
    if (!DropEmptyDescriptions(copy)) return false;
    // The copy must read as WMA_Begin reads a file: a save may not leave a file the
    // program then refuses (a value can hold what looks like an object with too many records).
    std::shared_ptr<core::FileBlocks> blocks = companion::OpenForReading(copy);
    if (!blocks) return false;
    WholeRecordsStream stream(std::move(blocks), copy);
    if (!AttributeCountsFit(stream)) {
      SetLastErrorDetail(ERROR_FILE_CORRUPT, kCountPastObject);
      return false;
    }
    stream.seek(0);
    TagLib::ASF::File check(&stream, false);
    return check.isValid() && check.tag() != nullptr;
  });
}

}  // namespace

namespace {

std::uint32_t BeginSession(const std::string& name, std::shared_ptr<core::FileBlocks> blocks) {
  if (!blocks) {
    session.Close();
    return 0;
  }
  session.Path = name;
  session.Stream = std::make_unique<WholeRecordsStream>(std::move(blocks), name);
  if (!AttributeCountsFit(*session.Stream)) {
    SetLastErrorDetail(ERROR_FILE_CORRUPT, kCountPastObject);
    session.Close();
    return 0;
  }
  session.Stream->seek(0);
  session.File = std::make_unique<TagLib::ASF::File>(session.Stream.get(), false);
  if (!session.File->isValid() || !session.File->tag()) {
    SetLastErrorDetail(ERROR_BAD_FORMAT, "not a readable WMA file");
    session.Close();
    return 0;
  }
  PutMainValuesFirst(*session.Stream, *session.File->tag());
  const long long size = session.File->length();
  if (size <= 0) {
    session.Close();
    return 0;
  }
  return static_cast<std::uint32_t>(std::min<long long>(size, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::uint32_t WMA_Begin(const char16_t* FileName) {
  session.Close();
  if (!FileName) return 0;
  try {
    companion::SilenceTagLib();
    const std::string name = WideToAnsi(FileName);
    return BeginSession(name, companion::OpenForReading(name));
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    session.Close();
    return 0;
  }
}

std::uint32_t WMA_Begin(const char16_t* FileName, std::shared_ptr<core::FileBlocks> Blocks) {
  session.Close();
  if (!FileName || !Blocks) return 0;
  try {
    companion::SilenceTagLib();
    return BeginSession(WideToAnsi(FileName), std::move(Blocks));
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    session.Close();
    return 0;
  }
}

std::int32_t WMA_GetTagsCount() {
  try {
    session.Refresh();
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    return 0;
  }
  return static_cast<std::int32_t>(
      std::min<std::size_t>(session.Records.size(), std::numeric_limits<std::int32_t>::max()));
}

const TWMATagInfo* WMA_GetTagByIndex(std::uint16_t Index) {
  try {
    session.Refresh();
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    return nullptr;
  }
  if (Index >= session.Records.size()) return nullptr;
  return &session.Records[Index].Info;
}

bool WMA_SetTag(const char16_t* Name, std::int32_t Type, const void* Value, std::uint16_t Length) {
  TagLib::ASF::Tag* tag = session.Tag();
  if (!tag || !Name || !*Name) return false;
  if (!Value && Length != 0) return false;
  try {
    const std::u16string name = Name;
    const Described field = DescribedField(name);
    const std::vector<TagLib::String> existing = MatchingNames(*tag, name);
    if (!Value) {
      if (field != Described::None) SetDescribed(*tag, field, TagLib::String());
      for (const TagLib::String& n : existing) tag->removeItem(n);
    } else {
      Attribute attribute;
      if (!MakeAttribute(Type, Value, Length, attribute)) return false;
      // The value given is the name's only one: readers list every value of every
      // spelling, so a further value, or one under the name in other letter case
      // ("TITLE" beside the description's "Title"), would go on showing the old text.
      if (field != Described::None) {
        // These five exist only as texts.
        if (Type != WMA_TYPE_STRING) return false;
        SetDescribed(*tag, field, attribute.toString());
        for (const TagLib::String& n : existing) tag->removeItem(n);
      } else {
        // The file's spelling stays, and so does the object the first value was kept in.
        const TagLib::String spelling = existing.empty() ? FromWide(name) : existing.front();
        if (!existing.empty()) {
          const Attribute first = tag->attribute(existing.front()).front();
          attribute.setStream(first.stream());
          attribute.setLanguage(first.language());
        }
        for (const TagLib::String& n : existing) tag->removeItem(n);
        tag->setAttribute(spelling, attribute);
      }
    }
    session.Changed = true;
    session.RecordsStale = true;
    return true;
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    return false;
  }
}

bool WMA_End() {
  if (!session.File) return false;
  bool ok = true;
  try {
    if (session.Changed) ok = Commit();
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    ok = false;
  }
  session.Close();
  return ok;
}
