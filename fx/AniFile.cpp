// Animated cursor files: parsing, frames and hand-over to other pictures.
#include "fx/AniFile.h"

#include <algorithm>
#include <cstring>

#include "fx/FxGraph.h"
#include "fx/FxUtils.h"
#include "fx/IcoList.h"

namespace {

// Reads animated cursors from a RIFF stream into frames and copies those frames into other picture
// classes. Loading takes the rest of the stream into memory, and Parse walks its chunks: the
// header chunk makes the frames, later chunks fill in their details, and each icon resource goes
// to the frames whose sequence index equals its running number. Frames that got no icon are
// dropped at the end, and a file that leaves none is a read error. The largest palette size met on
// the way is kept in MaxColors, which later sets the colour depth of the bitmap strip. Frames that
// name the same icon share one icon object after a load, whereas Assign gives each frame its own
// copy.
[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }

// Little-endian, byte by byte, so P needs no alignment. The top byte is widened to unsigned before
// the shift, which keeps it out of the sign bit of an int.
std::uint32_t U32(const std::uint8_t* P) {
  return P[0] | P[1] << 8 | P[2] << 16 | static_cast<std::uint32_t>(P[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | P[1] << 8); }

// The file's bytes with a read position; reads never run past the end.
class Cursor {
public:
  // Only a reference is kept, so the vector must outlive the cursor.
  explicit Cursor(const std::vector<std::uint8_t>& B) : b_(B) {}
  size_t Left() const { return b_.size() - pos_; }
  const std::uint8_t* Here() const { return b_.data() + pos_; }
  // All or nothing: a skip past the end returns false and leaves the position alone. The 64-bit
  // count takes a padded 32-bit size without wrapping.
  bool Skip(std::uint64_t N) {
    if (N > Left()) return false;
    pos_ += static_cast<size_t>(N);
    return true;
  }
  size_t Pos() const { return pos_; }
  // The limit keeps pos_ at or below the size; Left would wrap round to a huge value otherwise.
  void SetPos(size_t P) { pos_ = std::min(P, b_.size()); }
  // Chunk header: identifier and size.
  bool Header(char Id[4], std::uint32_t& Size) {
    // False with fewer than 8 bytes left, which is how the chunk loops in Parse end normally.
    if (Left() < 8) return false;
    std::memcpy(Id, Here(), 4);
    Size = U32(Here() + 4);
    pos_ += 8;
    return true;
  }

private:
  const std::vector<std::uint8_t>& b_;
  size_t pos_ = 0;
};

// Compares exactly four bytes without a terminator, so the blank in "seq " counts.
bool Is(const char* Id, const char* Name) { return std::memcmp(Id, Name, 4) == 0; }
// RIFF chunks are padded to an even length that their size field does not include: size 5 takes up
// 6 bytes. The widening comes before the addition, so the largest odd size does not wrap to 0.
std::uint64_t Padded(std::uint32_t Size) { return static_cast<std::uint64_t>(Size) + (Size & 1); }

}  // namespace

void TIconFrame::Assign(const TPersistent* Source) {
  if (const auto* f = dynamic_cast<const TIconFrame*>(Source)) {
    // Without this check the reset below would drop the very icon that is to be copied.
    if (f == this) return;
    FrameIcon.reset();
    if (f->FrameIcon) {
      FrameIcon = std::make_shared<TIcon>();
      FrameIcon->Assign(f->FrameIcon.get());
    }
    FromIconResource = f->FromIconResource;
    std::memcpy(ChunkTag, f->ChunkTag, 4);
    ChunkSize = f->ChunkSize;
    CursorHotspot = f->CursorHotspot;
    DisplayRate = f->DisplayRate;
    SequenceIndex = f->SequenceIndex;
    return;
  }
  TPersistent::Assign(Source);
}

void TAnimatedCursorImage::ClearFrames() {
  IconFrames.clear();
  InfoName.clear();
  InfoArtist.clear();
  AniHeader = TAniHeader{};
  MaxColors = 0;
}

void TAnimatedCursorImage::Assign(const TPersistent* Source) {
  if (!Source) {
    ClearFrames();
    return;
  }
  if (const auto* a = dynamic_cast<const TAnimatedCursorImage*>(Source)) {
    if (a == this) return;
    ClearFrames();
    // A copy that fails half-way is emptied before the exception goes on, so no partial set of
    // frames remains.
    try {
      AniHeader = a->AniHeader;
      InfoName = a->InfoName;
      InfoArtist = a->InfoArtist;
      MaxColors = a->MaxColors;
      for (const auto& f : a->IconFrames) {
        // The header is copied before this loop because the new frame takes its rate from it; the
        // frame's Assign then overwrites both constructor values with those of the source.
        IconFrames.push_back(std::make_unique<TIconFrame>(-1, static_cast<std::int32_t>(AniHeader.DisplayRate)));
        IconFrames.back()->Assign(f.get());
      }
    } catch (...) {
      ClearFrames();
      throw;
    }
    return;
  }
  TPersistent::Assign(Source);
}

void TAnimatedCursorImage::ReduceBitmapColors(TBitmap* Bitmap, int Colors) {
  if (!Bitmap || Colors <= 0) return;
  auto s = ConvertToColorCount(Bitmap, Colors);
  // Rewound because LoadFromStream reads from the current position.
  s->SetPosition(0);
  Bitmap->LoadFromStream(*s);
}

void TAnimatedCursorImage::AssignTo(TPersistent* Dest) const {
  if (auto* icon = dynamic_cast<TIcon*>(Dest)) {
    // Without a first frame the destination icon keeps its old picture and no error is raised.
    if (!IconFrames.empty() && IconFrames[0]->FrameIcon) icon->Assign(IconFrames[0]->FrameIcon.get());
    return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(Dest)) {
    if (IconFrames.empty() || !IconFrames[0]->FrameIcon) return;
    // The destination's own brush colour becomes the background, so it shows wherever an icon is
    // transparent.
    const TColor brush = bmp->Canvas()->Brush()->Color();
    TBitmap strip;
    strip.SetMonochrome(false);
    strip.Canvas()->Brush()->SetColor(brush);
    const int w = IconFrames[0]->FrameIcon->Width(), h = IconFrames[0]->FrameIcon->Height();
    // All cells have the first frame's size: five frames of 32 by 32 make a strip of 160 by 32,
    // with frame 3 drawn at x = 96.
    strip.SetSize(w * FrameCount(), h);
    strip.Canvas()->FillRect(RECT{0, 0, w * FrameCount(), h});
    for (int i = 0; i < FrameCount(); ++i)
      if (IconFrames[static_cast<size_t>(i)]->FrameIcon)
        strip.Canvas()->Draw(i * w, 0, IconFrames[static_cast<size_t>(i)]->FrameIcon.get());
    // The strip gets 16 colours at the least: a MaxColors of 0 or 2 gives 16, one of 256 stays
    // 256.
    ReduceBitmapColors(&strip, std::max<int>(MaxColors, 16));
    bmp->Assign(&strip);
    return;
  }
  if (auto* list = dynamic_cast<TIconList*>(Dest)) {
    list->BeginUpdate();
    try {
      list->Clear();
      // A frame left without an icon by a load that failed part-way stays a nil entry.
      for (const auto& f : IconFrames)
        if (f->FrameIcon) list->Add(f->FrameIcon.get());
        else list->AdoptIcon(nullptr);
    } catch (...) {
      list->EndUpdate();
      throw;
    }
    list->EndUpdate();
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TAnimatedCursorImage::LoadFromStream(TStream& Stream) {
  // A position past the end gives a negative count, which is taken as 0. With nothing left to
  // read, Parse is not called and the frames already held stay.
  const std::int64_t n = Stream.Size() - Stream.Position();
  std::vector<std::uint8_t> bytes(static_cast<size_t>(std::max<std::int64_t>(n, 0)));
  Stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  if (!bytes.empty()) Parse(bytes);
}

void TAnimatedCursorImage::LoadFromFile(const std::string& FileName) {
  try {
    TFileStream f(FileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(f);
  } catch (...) {
    // Unlike LoadFromStream, a failed load from a file leaves no frames, also when the file cannot
    // be opened.
    ClearFrames();
    throw;
  }
}

void TAnimatedCursorImage::SaveToStream(TStream&) { ShowNotImplementedAndAbort(); }

// Checks the directory of one icon or cursor resource, notes its palette size and hotspot, then
// lets TIcon decode a copy. The result is null for a resource that is too short, of another type,
// undecodable or empty. MaxColors may have been raised even then.
std::shared_ptr<TIcon> TAnimatedCursorImage::ReadIconResource(const std::uint8_t* P, std::uint32_t N, bool& FromIcon,
                                                              POINT& Hotspot) {
  if (N < 6) return nullptr;
  std::string copy(reinterpret_cast<const char*>(P), N);
  const std::uint16_t type = U16(P + 2);
  if (type == 1) {
    FromIcon = true;
  } else if (type == 2) {
    FromIcon = false;
    copy[2] = 1;  // the icon class reads cursors as icons
  } else {
    return nullptr;
  }
  const std::uint16_t count = U16(P + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Six bytes of header, then 16 for each entry: entry 2 starts at 38. A directory cut short
    // ends the loop, whatever its count says.
    const std::uint64_t at = 6 + 16ull * i;
    if (at + 16 > N) break;
    const std::uint8_t* e = P + at;
    const std::uint32_t size = U32(e + 8), offset = U32(e + 12);
    // An entry whose image lies outside the resource is passed over.
    if (offset >= N || size > N - offset || size < 16) continue;
    // Bytes 14 and 15 of a bitmap header hold the bits per pixel; the minimum size of 16 checked
    // above keeps this read inside the image.
    const std::uint16_t bits = U16(P + offset + 14);
    const std::uint16_t colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    MaxColors = std::max(MaxColors, colors);
    // In a cursor these two entry fields are the hotspot. The last usable entry wins, and for a
    // real icon the value is replaced by the centre below.
    Hotspot = POINT{U16(e + 4), U16(e + 6)};
  }
  auto icon = std::make_shared<TIcon>();
  try {
    TStringStream s(copy);
    icon->LoadFromStream(s);
  } catch (const Exception&) {
    return nullptr;
  }
  if (icon->Empty()) return nullptr;
  if (FromIcon) Hotspot = POINT{icon->Width() / 2, icon->Height() / 2};
  return icon;
}

void TAnimatedCursorImage::Parse(const std::vector<std::uint8_t>& Bytes) {
  Cursor c(Bytes);
  char id[4];
  std::uint32_t size = 0;
  // The signature is checked before ClearFrames, so a stream of another kind leaves the present
  // frames untouched.
  if (!c.Header(id, size) || !Is(id, "RIFF") || c.Left() < 4 || !Is(reinterpret_cast<const char*>(c.Here()), "ACON"))
    ReadError();
  c.Skip(4);
  ClearFrames();
  size_t nextRate = 0, nextSeq = 0;
  // Counts the icons over the whole file, so numbering goes on if there is a second frame list.
  int iconNumber = 0;
  while (c.Header(id, size)) {
    if (Is(id, "anih")) {
      // Only the first 36 bytes are the header; a shorter chunk leaves zeros.
      AniHeader = TAniHeader{};
      const size_t take = std::min<size_t>({size, 36, c.Left()});
      std::memcpy(&AniHeader, c.Here(), take);
      // The file ended inside the header, so there is nothing more to read; the check after the
      // loop decides whether that is an error.
      if (take < std::min<size_t>(size, 36)) break;
      if (!c.Skip(Padded(size))) c.Skip(c.Left());
      if (!(AniHeader.Flags & 1) || AniHeader.StepCount == 0) ReadError();
      // Counts the rest of the file cannot hold (an icon takes 8 bytes at the least, a
      // step 4) are refused before frames are made for them.
      if (AniHeader.FrameCount > c.Left() / 8 || AniHeader.StepCount > c.Left() / 4) ReadError();
      // A repeated header chunk starts again with new frames. Each begins with its own position as
      // the icon number, so without other orders frame 0 shows icon 0, frame 1 icon 1 and so on.
      IconFrames.clear();
      for (std::uint32_t i = 0; i < AniHeader.FrameCount; ++i)
        IconFrames.push_back(std::make_unique<TIconFrame>(static_cast<std::int32_t>(i),
                                                          static_cast<std::int32_t>(AniHeader.DisplayRate)));
    } else if (Is(id, "rate") || Is(id, "seq ")) {
      std::uint8_t v[4] = {};
      std::memcpy(v, c.Here(), std::min<size_t>({size, 4, c.Left()}));
      size_t& next = Is(id, "rate") ? nextRate : nextSeq;
      if (next < IconFrames.size()) {
        if (Is(id, "rate")) IconFrames[next]->DisplayRate = static_cast<std::int32_t>(U32(v));
        else IconFrames[next]->SequenceIndex = static_cast<std::int32_t>(U32(v));
        ++next;
      }
      if (!c.Skip(Padded(size))) break;
    } else if (Is(id, "LIST")) {
      if (c.Left() < 4) break;
      char type[4];
      std::memcpy(type, c.Here(), 4);
      c.Skip(4);
      // The list's size includes the four bytes of its type. A size below 4 makes this negative,
      // and the inner loops then do not run.
      std::int64_t left = static_cast<std::int64_t>(Padded(size)) - 4;
      // Whatever ends a list early, the next chunk is read after the list.
      const std::uint64_t listEnd = c.Pos() + static_cast<std::uint64_t>(std::max<std::int64_t>(left, 0));
      if (listEnd > Bytes.size()) break;
      if (Is(type, "fram")) {
        // A chunk header takes 8 bytes, so fewer than that cannot hold another one.
        while (left > 7) {
          char sub[4];
          std::uint32_t subSize = 0;
          if (!c.Header(sub, subSize)) break;
          if (Is(sub, "icon")) {
            if (subSize > c.Left()) break;
            bool fromIcon = false;
            POINT hot{};
            auto icon = ReadIconResource(c.Here(), subSize, fromIcon, hot);
            // An icon that cannot be read ends this list; the icons after it in the list are not
            // taken.
            if (!icon) break;
            bool used = false;
            for (auto& f : IconFrames)
              if (f->SequenceIndex == iconNumber) {
                f->FrameIcon = icon;
                std::memcpy(f->ChunkTag, sub, 4);
                f->ChunkSize = subSize;
                f->CursorHotspot = hot;
                f->FromIconResource = fromIcon;
                used = true;
              }
            if (!used) {
              // No frame asked for this icon, so it gets one of its own at the end. The index -1
              // can never equal a later icon number, as those count up from 0.
              auto f = std::make_unique<TIconFrame>(-1, static_cast<std::int32_t>(AniHeader.DisplayRate));
              f->FrameIcon = icon;
              std::memcpy(f->ChunkTag, sub, 4);
              f->ChunkSize = subSize;
              f->CursorHotspot = hot;
              f->FromIconResource = fromIcon;
              IconFrames.push_back(std::move(f));
            }
            ++iconNumber;
          }
          if (!c.Skip(Padded(subSize))) break;
          // Header plus padded data: an icon of 766 bytes uses up 774, one of 765 as well.
          left -= 8 + static_cast<std::int64_t>(Padded(subSize));
        }
      } else if (Is(type, "INFO")) {
        while (left > 7) {
          char sub[4];
          std::uint32_t subSize = 0;
          if (!c.Header(sub, subSize)) break;
          left -= 8;
          if (static_cast<std::int64_t>(subSize) > left || subSize > c.Left()) break;
          if (Is(sub, "INAM") || Is(sub, "IART")) {
            // Built from a pointer and a length, so zero bytes within the text are kept.
            std::string text(reinterpret_cast<const char*>(c.Here()), std::min<size_t>(subSize, 255));
            (Is(sub, "INAM") ? InfoName : InfoArtist) = std::move(text);
          }
          if (!c.Skip(Padded(subSize))) break;
          left -= static_cast<std::int64_t>(Padded(subSize));
        }
      }
      c.SetPos(static_cast<size_t>(listEnd));
    } else if (!c.Skip(Padded(size))) {
      break;
    }
  }
  // Goes backwards so that an erase does not shift frames still to be visited.
  for (size_t i = IconFrames.size(); i-- > 0;)
    if (!IconFrames[i]->FrameIcon) IconFrames.erase(IconFrames.begin() + static_cast<std::ptrdiff_t>(i));
  // From here on the step count is the number of frames held, no longer the file's own figure.
  AniHeader.StepCount = static_cast<std::uint32_t>(IconFrames.size());
  if (IconFrames.empty()) ReadError();
}

UINT IconClipboardFormat() {
  // The initialiser of a local static runs on the first call only; later calls return the same
  // number.
  static const UINT format = [] {
    const UINT f = RegisterClipboardFormatA("Tagvane Icon");
    TPicture::RegisterClipboardFormat(f, [] { return std::make_unique<TIcon>(); });
    return f;
  }();
  return format;
}
