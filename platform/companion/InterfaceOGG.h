// The companion tag library's calls: Vorbis comments of Ogg Vorbis files and of FLAC
// files (8-bit UTF-8 texts), FLAC pictures, and the content attributes of Windows Media files (UTF-16 texts).
//
// Both halves keep one open file per thread between their begin and end calls, as
// the program uses them from one thread at a time. Records handed out point into the
// library's own memory and stay valid as stated at each call. A file is only ever
// changed by writing a complete new copy beside it and putting that in its place, so
// a failed write leaves the file as it was. No call raises: a file that cannot be
// read or written, or anything the library underneath raises, is a false, 0 or empty
// result.
#pragma once

#include <cstdint>
#include <memory>

namespace core {
class FileBlocks;
}

// --- Ogg Vorbis ---------------------------------------------------------------------

// Stream figures of the file opened by OGG_BeginReadTags.
struct TOGGHeaderInfo {
  std::int32_t Status = 0;  // 1: a readable Ogg Vorbis stream
  std::int32_t Channels = 0;
  std::int32_t SampleRate = 0;  // Hz
  std::int32_t BitRate = 0;  // bit/s: the nominal rate, else the average
  std::int32_t FileSize = 0;  // bytes (files beyond 2 GiB report 2 GiB - 1)
  std::int32_t Duration = 0;  // seconds, rounded
};

// The comments of the file opened by OGG_BeginReadTags, in file order. `Tags` holds
// `Count` zero-terminated entries one after another, normally "NAME=value"; an entry
// stored without '=' comes as it is. A zero byte inside an entry ends it.
struct TOGGTagsInfo {
  std::int32_t Count = 0;
  const char* Tags = nullptr;
  const char* Vendor = nullptr;  // zero-terminated
};

// Opens the file for reading; true when it holds a readable Vorbis stream. The
// previous read, if any, ends first.
bool OGG_BeginReadTags(const char* FileName);
// Never null. Valid until OGG_EndReadTags or the next OGG_BeginReadTags; without an
// open read they describe no file (status 0, no comments, empty vendor).
const TOGGHeaderInfo* OGG_GetHeaderInfo();
const TOGGTagsInfo* OGG_GetTagsInfo();
void OGG_EndReadTags();
// Why the thread's last OGG_BeginReadTags or OGG_EndWriteTags refused the file for the
// caps on its header pages ("Ogg headers span more than 16384 pages", "Ogg headers hold
// more than 16 MiB"); empty when it did not. Valid until the next of those calls.
const char* OGG_GetCapError();

// Starts a new, empty comment set.
void OGG_BeginWriteTags();
// Adds "Name=Value" to the set, in call order; a null Value adds Name alone (an
// entry kept without '='). Names and values are UTF-8 and taken as they are.
void OGG_AddTag(const char* Name, const char* Value);
// Replaces every comment of the file by the set and clears the set. The vendor
// string, the other header packets and the audio pages stay as they were. False when
// the file is not an Ogg Vorbis file, is read-only or cannot be rewritten, the reason in
// GetLastError (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_FILE_INVALID when the file
// changed meanwhile, ERROR_INVALID_DATA when it is not what the writer expects).
bool OGG_EndWriteTags(const char* FileName);

// --- FLAC -------------------------------------------------------------------------

// One PICTURE block of a FLAC file. Texts are zero-terminated; Data holds Length bytes.
struct TFLACPictureInfo {
  std::int32_t Type = 0;  // the ID3v2 picture types: 3 is the front cover
  const char* MIMEType = nullptr;
  const char* Description = nullptr;  // UTF-8
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t ColorDepth = 0;
  std::int32_t Colors = 0;
  const char* Data = nullptr;
  std::uint32_t Length = 0;
};

// Opens the file for reading its stream figures, the entries of its VORBIS_COMMENT
// block (as OGG_GetTagsInfo gives Vorbis comments) and its PICTURE blocks; true when
// it is a readable FLAC stream (behind an ID3v2 tag or not). The previous read, if
// any, ends first. A file without a comment block has no comments and an empty vendor.
bool FLAC_BeginReadTags(const char* FileName);
// Never null; valid until FLAC_EndReadTags or the next FLAC_BeginReadTags. The header
// record's status is 1 for a readable FLAC stream, its bit rate the average.
const TOGGHeaderInfo* FLAC_GetHeaderInfo();
const TOGGTagsInfo* FLAC_GetTagsInfo();
// The PICTURE blocks in file order; null beyond the count.
std::int32_t FLAC_GetPictureCount();
const TFLACPictureInfo* FLAC_GetPicture(std::int32_t Index);
void FLAC_EndReadTags();

// Starts a new, empty set of comments and pictures.
void FLAC_BeginWriteTags();
// As OGG_AddTag.
void FLAC_AddTag(const char* Name, const char* Value);
// Adds a picture to the set, in call order; its texts and data are copied.
void FLAC_AddPicture(const TFLACPictureInfo& Picture);
// Replaces the file's VORBIS_COMMENT and PICTURE blocks by the set and clears the set.
// Every byte in front of the "fLaC" marker (an ID3v2 tag), the STREAMINFO block, the
// other metadata blocks, the audio frames and whatever follows them stay as they were;
// the vendor string is kept. The padding takes up a change in size so that the audio
// does not move; only when it is too small is the file rebuilt, with fresh padding. A
// set that gives the metadata the file already has leaves the file untouched. False
// when the file is not a FLAC file, is read-only or cannot be rewritten, the reason in
// GetLastError as for OGG_EndWriteTags.
bool FLAC_EndWriteTags(const char* FileName);

// --- Windows Media --------------------------------------------------------------------

// Attribute value types.
inline constexpr std::int32_t WMA_TYPE_DWORD = 0;  // 32-bit unsigned number
inline constexpr std::int32_t WMA_TYPE_STRING = 1;  // UTF-16, zero-terminated
inline constexpr std::int32_t WMA_TYPE_BINARY = 2;
inline constexpr std::int32_t WMA_TYPE_BOOL = 3;  // 32-bit, non-zero is true
inline constexpr std::int32_t WMA_TYPE_QWORD = 4;  // 64-bit unsigned number
inline constexpr std::int32_t WMA_TYPE_WORD = 5;  // 16-bit unsigned number
inline constexpr std::int32_t WMA_TYPE_GUID = 6;  // 16 bytes

// One attribute. Values are in the machine's own byte order; a string's length
// counts its bytes with the terminator.
struct TWMATagInfo {
  std::int32_t Type = 0;
  const char16_t* Name = nullptr;  // zero-terminated
  std::uint32_t Reserved = 0;
  const void* Value = nullptr;
  std::uint32_t Length = 0;  // bytes
};

// Opens the file's attributes. Returns the file size in bytes (4 GiB - 1 for larger
// files), 0 when the file cannot be opened as a Windows Media file. An open file is
// closed first, its changes dropped.
std::uint32_t WMA_Begin(const char16_t* FileName);
// The same over a file the caller has opened for reading, so that the caller's own
// reads and these share one read of the file; a later write goes to FileName.
std::uint32_t WMA_Begin(const char16_t* FileName, std::shared_ptr<core::FileBlocks> Blocks);
// Number of attributes: the title, author, copyright, description and rating when
// they are not empty, then every other attribute (a name with several values counts
// once per value). 0 without an open file.
std::int32_t WMA_GetTagsCount();
// The attribute at Index, or null beyond the count. Valid until the next
// WMA_SetTag, WMA_End or WMA_Begin.
const TWMATagInfo* WMA_GetTagByIndex(std::uint16_t Index);
// Sets the attribute: the value becomes the name's only one, under every spelling of
// it (names match without regard to case; the file's first spelling is kept, and the
// content description's five texts lose any attribute of their name in another case). A null Value with Length 0 deletes every value of the name (true also
// when it had none). False without an open file, for an unknown type or a length the
// type cannot have.
bool WMA_SetTag(const char16_t* Name, std::int32_t Type, const void* Value, std::uint16_t Length);
// Writes the changes, if any, and closes the file. True when there was an open file
// and its changes, if any, were written; else the reason in GetLastError as for
// OGG_EndWriteTags.
bool WMA_End();
