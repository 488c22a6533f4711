// The container's page file: its header, journalled writes and their recovery, and reading, writing
// and encrypting pages and runs of pages.
#include <algorithm>
#include <cstring>
#include <random>
#include <limits>
#include <unistd.h>

#include "db/storage/ESFSEngine.h"
#include "db/storage/ESFSEngine_Common.h"
#include "db/storage/ESFSFileCtrl_Os.h"
#include "platform/rtl/SysUtils.h"

std::int32_t MinPageSize = 2048;

namespace {

const char Signature[8] = {'A', 'A', 'S', 'F', 'S', 'S', 'G', 'N'};
// 2.13 as an IEEE single.
const std::uint8_t VersionBytes[4] = {0xEC, 0x51, 0x08, 0x40};
// Largest page size an existing container may declare; beyond it the header is
// taken as damaged rather than trusted with a huge allocation.
constexpr std::int32_t MaxPageSize = 1 << 20;

std::string FileNameOnly(const std::string& S) {
  std::size_t p = S.find_last_of("\\/");
  return p == std::string::npos ? S : S.substr(p + 1);
}

// The refusal of a container that is damaged: the file and what is wrong with it, for the
// user (who may hold a copy) and for whoever repairs it.
std::string Damaged(const std::string& FileName, const std::string& What) {
  return "The container \"" + FileName + "\" is damaged: " + What + ".";
}

// Why the host file's first part header was not found, from the bytes the file starts with.
std::string BadStartOf(const std::string& FileName) {
  std::string bytes(std::size_t(ESFSPartHeaderSize + ESFSHeaderSize), '\0');
  const std::intptr_t handle = esfsos::OpenFile(FileName, true, false, false);
  if (handle == -1) return "it cannot be read";
  const std::int32_t got = esfsos::ReadFileAt(handle, 0, bytes.data(), std::int32_t(bytes.size()));
  esfsos::CloseFile(handle);
  bytes.resize(std::size_t(std::max(got, 0)));
  if (bytes.empty()) return "it is empty";
  if (bytes.size() < std::size_t(ESFSPartHeaderSize))
    return "it is cut short (" + std::to_string(bytes.size()) + " bytes, less than its headers)";
  if (bytes.find_first_not_of('\0') == std::string::npos) return "its header is zeroed";
  if (bytes.compare(0, 8, "AAMVHFSS") != 0) return "it does not start with a container's signature";
  return "its file header does not check out";
}

}  // namespace

std::uint32_t TPageFileManager::HeaderChecksumOf(const TESFSHeader& H) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&H);
  std::uint32_t x = 0;
  for (int off = 12; off < ESFSHeaderSize; off += 4) {
    std::uint32_t w;
    std::memcpy(&w, b + off, 4);
    x ^= w;
  }
  return x;
}

TPageFileManager::TPageFileManager(const std::string& FileName, std::uint16_t Mode, const std::string& Password,
                                   const std::string& Question, const std::string& Answer, bool InMemory,
                                   std::int32_t PageSize, std::int32_t ExtentPageCount, std::int64_t MaxPartSize) {
  if (PageSize < MinPageSize)
    throw Exception("TPageFileManager.Create - page size should be >= " + std::to_string(MinPageSize) + "bytes .");
  if (ExtentPageCount <= 0) throw Exception("TPageFileManager.Create - extent page count should be >= 1 Page.");
  this->FileName = FileName;
  this->InMemory = InMemory;
  this->Password = Password;
  ReadOnly = (Mode & 3) == 0;
  Exclusive = (Mode & 0x10) != 0;

  if (Mode == ESFS_MODE_CREATE) {
    // A container another process writes now is not made anew under it.
    if (!InMemory && esfsos::FileExists(FileName)) {
      if (!esfsos::TakeWriterLock(FileName))
        throw Exception("File " + FileNameOnly(FileName) + " is open for writing in another program.");
      WriterLock.Name = FileName;
    }
    HugeFile = std::make_unique<TESFSHugeFile>(FileName, ReadOnly, Exclusive, InMemory, MaxPartSize);
    HugeFile->Open(true, false);
    if (!InMemory && WriterLock.Name.empty() && esfsos::TakeWriterLock(FileName)) WriterLock.Name = FileName;
    if (!InMemory) {
      // A journal left beside an earlier container of this name is not ours.
      TESFSPageJournal::Remove(FileName);
      Journal = std::make_unique<TESFSPageJournal>(FileName);
    }
    std::memset(&Header, 0, sizeof Header);
    std::memcpy(Header.Signature, Signature, 8);
    std::memcpy(Header.Version, VersionBytes, 4);
    Header.PageSize = PageSize;
    Header.ExtentPageCount = ExtentPageCount;
    Header.FirstExtentPage = 1;
    Header.TotalPageCount = 1;
    // The identity that ties the journal's entries to this container (only a disk
    // container has a journal).
    if (!InMemory) {
      std::random_device random;
      for (std::size_t i = 0; i < sizeof(TESFSIdentity); i += 4) {
        const std::uint32_t word = random();
        std::memcpy(Header.Reserved + i, &word, 4);
      }
      if (Journal) Journal->Tie = IdentityOf(Header);
    }
    if (!Password.empty()) {
      Header.PasswordSet = 1;
      esfscommon::BuildPasswordBlock(Header.PasswordBlock, Password, Question, Answer);
    }
    SaveHeader();
  } else {
    if (!esfsos::FileExists(FileName)) throw Exception("File '" + FileName + "' not found");
    // While another process writes the container it is only read here: its journal then
    // holds a write under way, not a killed writer's, and is neither played back nor
    // removed, and no page of it is written over with what this open last read.
    if (!InMemory && !ReadOnly) {
      if (esfsos::TakeWriterLock(FileName)) WriterLock.Name = FileName;
      else ReadOnly = WrittenElsewhere = true;
    }
    HugeFile = std::make_unique<TESFSHugeFile>(FileName, ReadOnly, Exclusive, InMemory, -1);
    if (!HugeFile->Open(false, true)) {
      HugeFile.reset();
      throw Exception(Damaged(FileName, InMemory ? "its file header does not check out" : BadStartOf(FileName)));
    }
    TESFSPageJournal::TEntry entry;
    const bool torn = !InMemory && TESFSPageJournal::ReadEntry(FileName, entry);
    if (torn && entry.Offset == 0 && !entry.Run && !entry.Set) RecoverHeaderWrite(entry);
    LoadHeader();
    // An entry of another container's journal (a journal copied in beside this one) is
    // not played into it, nor is the journal removed or written over: the open is refused.
    const TESFSIdentity none{};
    if (torn && entry.Tie != none && entry.Tie != IdentityOf(Header)) {
      HugeFile.reset();
      throw Exception("The journal " + TESFSPageJournal::NameFor(FileNameOnly(FileName)) + " beside " +
                      FileNameOnly(FileName) +
                      " belongs to another container; it was left in place. Move it away to open the container.");
    }
    if (torn && (entry.Run || entry.Set)) RecoverPageRunWrite(entry);
    else if (torn && entry.Offset != 0) RecoverPageWrite(entry);
    // The file only grows before its header counts the new pages: one shorter than its pages
    // was cut, and what lay past the cut would read as failing pages, or not at all.
    // (A container of the header alone holds only the header's bytes of page 0.)
    const std::int64_t needed =
        Header.TotalPageCount > 1 ? std::int64_t(Header.TotalPageCount) * Header.PageSize : ESFSHeaderSize;
    const std::int64_t held = HugeFile->GetSize();
    if (held < needed) {
      HugeFile.reset();
      throw Exception(Damaged(FileName,
                              "it is cut short (its header counts " + std::to_string(Header.TotalPageCount) +
                                  " pages, " + std::to_string(needed) + " bytes; it holds " + std::to_string(held) +
                                  ")"));
    }
    if (!InMemory && !ReadOnly) {
      TESFSPageJournal::Remove(FileName);
      Journal = std::make_unique<TESFSPageJournal>(FileName);
      Journal->Tie = IdentityOf(Header);
    }
  }
  if (Header.PasswordSet == 1) esfscommon::UnwrapDataKey(Header.PasswordBlock, Password, DataKey);
}

TPageFileManager::~TPageFileManager() = default;

TPageFileManager::TWriterLock::~TWriterLock() {
  if (!Name.empty()) esfsos::ReleaseWriterLock(Name);
}

bool TPageFileManager::HeaderIsSane() const {
  const TESFSHeader& h = Header;
  if (h.PageSize < ESFSPageHeaderSize + ESFSDirItemSize || h.PageSize > MaxPageSize) return false;
  std::int64_t dataBits = std::int64_t(h.PageSize - ESFSPageHeaderSize) * 8;
  if (h.ExtentPageCount < 1 || h.ExtentPageCount > dataBits) return false;
  if (h.FirstExtentPage != 1) return false;
  if (h.GAMPageCount < 0 || h.PFSPageCount < 0 || h.DirPageCount < 0 || h.DirItemCount < 0) return false;
  if (h.TotalPageCount < 1) return false;
  if (h.DirPageCount > h.TotalPageCount) return false;
  return true;
}

bool TPageFileManager::ReadHeader(std::int64_t Offset) {
  HugeFile->Seek(0, Offset);
  HugeFile->ReadBuffer(&Header, ESFSHeaderSize);
  PatchFromJournal(Offset, &Header, ESFSHeaderSize);
  if (std::memcmp(Header.Signature, Signature, 8) != 0) return false;
  if (Header.HeaderChecksum != HeaderChecksumOf(Header)) return false;
  return HeaderIsSane();
}

void TPageFileManager::LoadHeader() {
  std::string fault;
  try {
    if (ReadHeader(0)) return;
    fault = std::memcmp(Header.Signature, Signature, 8) != 0 ? "its header has no container signature"
        : Header.HeaderChecksum != HeaderChecksumOf(Header)  ? "its header's checksum does not match"
                                                             : "its header holds values out of range";
  } catch (const Exception&) {
    fault = "it is cut short inside its header";
  }
  throw Exception(Damaged(FileName, fault));
}

void TPageFileManager::SaveHeader() {
  if (ReadOnly) return;
  Header.HeaderChecksum = HeaderChecksumOf(Header);
  if (WriteJournalled(0, &Header, ESFSHeaderSize) != ESFSHeaderSize)
    throw Exception("TPageFileManager.SaveHeader - can not write the header.");
}

std::int32_t TPageFileManager::WriteJournalled(std::int64_t Offset, const void* Data, std::int32_t Count, bool Run) {
  if (!Journal || !Journalled) {
    if (Journal && BeforeWrite) BeforeWrite(Offset, Data, Count);
    HugeFile->Seek(0, Offset);
    return HugeFile->Write(Data, Count);
  }
  // The entry stays until the next one replaces it, which saves a write each time: it
  // is the newest image of its page until then, because a page only changes kind (a
  // freed map page taken for data) after a journalled write to the free-space maps.
  if (!Journal->Record(Offset, Header.PageSize, Data, Count, Run)) return -1;
  if (BeforeWrite) BeforeWrite(Offset, Data, Count);
  HugeFile->Seek(0, Offset);
  return HugeFile->Write(Data, Count);
}

// The journal is only trusted for a header that does not check out itself, and only
// with an image that does: a journal beside a container copied over another cannot
// spoil a sound header.
void TPageFileManager::RecoverHeaderWrite(const TESFSPageJournal::TEntry& Entry) {
  if (Entry.Image.size() != std::size_t(ESFSHeaderSize)) return;
  TESFSHeader image;
  std::memcpy(&image, Entry.Image.data(), sizeof image);
  if (std::memcmp(image.Signature, Signature, 8) != 0 || image.HeaderChecksum != HeaderChecksumOf(image) ||
      image.PageSize != Entry.PageSize)
    return;
  try {
    if (ReadHeader(0)) return;
  } catch (const Exception&) {
    // A header that does not check out is exactly the case the image is for.
  }
  if (ReadOnly) {
    Overlays.push_back({0, Entry.Image});
    return;
  }
  HugeFile->Seek(0, 0);
  HugeFile->WriteBuffer(Entry.Image.data(), ESFSHeaderSize);
}

// A run or a set is the writes of its pages at once: a kill may leave any of them old,
// new or torn, so each is judged on its own.
void TPageFileManager::RecoverPageRunWrite(const TESFSPageJournal::TEntry& Entry) {
  const std::int64_t stride = Header.PageSize + (Entry.Set ? 8 : 0);
  if (Entry.PageSize != Header.PageSize || Entry.Image.size() % std::size_t(stride) != 0) return;
  TESFSPageJournal::TEntry page;
  page.PageSize = Entry.PageSize;
  for (std::size_t at = 0; at < Entry.Image.size(); at += std::size_t(stride)) {
    const std::uint8_t* image = Entry.Image.data() + at;
    if (Entry.Set) {
      std::memcpy(&page.Offset, image, 8);
      image += 8;
    } else {
      page.Offset = Entry.Offset + std::int64_t(at);
    }
    page.Image.assign(image, image + Header.PageSize);
    RecoverPageWrite(page);
  }
}

// Likewise for a page: the stored page must fail its checksum and the image pass it.
void TPageFileManager::RecoverPageWrite(const TESFSPageJournal::TEntry& Entry) {
  const std::int32_t size = std::int32_t(Entry.Image.size());
  if (Entry.PageSize != Header.PageSize || Entry.Offset % Header.PageSize != 0) return;
  const std::int64_t pageNo = Entry.Offset / Header.PageSize;
  if (pageNo < 1 || pageNo >= Header.TotalPageCount || size < ESFSPageHeaderSize || size > Header.PageSize) return;
  auto verifies = [&](const std::uint8_t* Image) {
    TESFSPageHeader h;
    std::memcpy(&h, Image, sizeof h);
    return esfscommon::VerifyBlockChecksum(Image + ESFSPageHeaderSize, std::uint32_t(size - ESFSPageHeaderSize),
                                           h.ChecksumType, h.DataChecksum);
  };
  if (size > ESFSPageHeaderSize && !verifies(Entry.Image.data())) return;
  std::vector<std::uint8_t> stored(std::size_t(size), 0);
  try {
    HugeFile->Seek(0, Entry.Offset);
    if (HugeFile->Read(stored.data(), size) != size) return;
  } catch (const Exception&) {
    // A page that cannot be read is left for the page read itself to report.
    return;
  }
  if (stored == Entry.Image) return;
  if (size > ESFSPageHeaderSize && verifies(stored.data())) return;
  if (ReadOnly) {
    Overlays.push_back({Entry.Offset, Entry.Image});
    return;
  }
  HugeFile->Seek(0, Entry.Offset);
  HugeFile->WriteBuffer(Entry.Image.data(), size);
}

void TPageFileManager::PatchFromJournal(std::int64_t Offset, void* Buffer, std::int32_t Count) const {
  if (Count <= 0) return;
  for (const auto& [at, image] : Overlays) {
    const std::int64_t from = std::max(Offset, at);
    const std::int64_t to = std::min(Offset + Count, at + std::int64_t(image.size()));
    if (from >= to) continue;
    std::memcpy(static_cast<std::uint8_t*>(Buffer) + (from - Offset), image.data() + (from - at),
                std::size_t(to - from));
  }
}

void TPageFileManager::InitPage(TESFSPage& Page) const {
  std::memset(&Page.Header, 0, sizeof Page.Header);
  Page.Header.NextPageNo = -1;
  Page.Header.EncryptionType = 0;
  Page.Header.ChecksumType = 0;
  Page.Data.assign(std::size_t(GetPageDataSize()), 0);
}

void TPageFileManager::DonePage(TESFSPage& Page) {
  Page.Data.clear();
  Page.Data.shrink_to_fit();
}

TESFSStatus TPageFileManager::ReadPage(TESFSPage& Page, std::int32_t PageNo, bool NoDecrypt, const std::string& Key,
                                       std::int32_t Size) {
  const std::string& key = Key.empty() ? DataKey : Key;
  if (Size < 0 || Size > GetPageDataSize()) Size = GetPageDataSize();
  // Page 0 is the header; pages past the end do not exist.
  if (PageNo < 1 || PageNo >= Header.TotalPageCount)
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_READ, "page " + std::to_string(PageNo) + " does not exist"));
  try {
    HugeFile->Seek(0, GetPageOffset(PageNo));
    if (HugeFile->Read(&Page.Header, ESFSPageHeaderSize) < ESFSPageHeaderSize)
      return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_READ));
    PatchFromJournal(GetPageOffset(PageNo), &Page.Header, ESFSPageHeaderSize);
  } catch (const Exception& e) {
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_READ, e.Message));
  }
  if (Size == 0) return Note({});
  if (Page.pData() == nullptr || std::int32_t(Page.Data.size()) < Size)
    throw Exception("TPageFileManager.ReadPage - pData is nil.");
  try {
    if (HugeFile->Read(Page.pData(), Size) < Size) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_DATA_READ));
    PatchFromJournal(GetPageOffset(PageNo) + ESFSPageHeaderSize, Page.pData(), Size);
  } catch (const Exception& e) {
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_DATA_READ, e.Message));
  }
  if (!esfscommon::VerifyBlockChecksum(Page.pData(), std::uint32_t(Size), Page.Header.ChecksumType,
                                       Page.Header.DataChecksum))
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_CHECKSUM));
  if (!NoDecrypt) {
    TESFSStatus decoded = DecodeBuffer(Page.pData(), Size, key, Page.Header.EncryptionType);
    if (!decoded) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_DECRYPT, decoded.Message()));
  }
  return Note({});
}

std::int32_t TPageFileManager::ReadPageRun(std::int32_t PageNo, std::int32_t Count, const std::string& Key,
                                           std::vector<std::uint8_t>& Raw, bool NoDecrypt) {
  const std::string& key = Key.empty() ? DataKey : Key;
  if (Count <= 0 || PageNo < 1 || std::int64_t(PageNo) + Count > Header.TotalPageCount) return 0;
  const std::int64_t stride = Header.PageSize;
  const std::int32_t size = GetPageDataSize();
  if (stride * Count > std::numeric_limits<std::int32_t>::max()) return 0;
  // Raw only grows: the callers keep it from run to run, and a shrink would have the next,
  // longer run zero-fill its bytes again only to read over them.
  if (Raw.size() < std::size_t(stride * Count)) Raw.resize(std::size_t(stride * Count));
  std::int32_t got = 0;
  try {
    HugeFile->Seek(0, GetPageOffset(PageNo));
    got = HugeFile->Read(Raw.data(), std::int32_t(stride * Count));
  } catch (const Exception&) {
    // The page-by-page read reports what went wrong.
    return 0;
  }
  PatchFromJournal(GetPageOffset(PageNo), Raw.data(), got);
  const std::int32_t whole = std::int32_t(got / stride);
  for (std::int32_t k = 0; k < whole; ++k) {
    std::uint8_t* image = Raw.data() + std::size_t(k) * std::size_t(stride);
    TESFSPageHeader h;
    std::memcpy(&h, image, ESFSPageHeaderSize);
    std::uint8_t* data = image + ESFSPageHeaderSize;
    if (!esfscommon::VerifyBlockChecksum(data, std::uint32_t(size), h.ChecksumType, h.DataChecksum) ||
        (!NoDecrypt && !DecodeBuffer(data, size, key, h.EncryptionType)))
      return k;
  }
  return whole;
}

TESFSStatus TPageFileManager::WritePage(TESFSPage& Page, std::int32_t PageNo, const std::string& Key,
                                        std::int32_t Size) {
  const std::string& key = Key.empty() ? DataKey : Key;
  if (Size < 0 || Size > GetPageDataSize()) Size = GetPageDataSize();
  // A page number from damaged maps must never overwrite the header or land past the end.
  if (PageNo < 1 || PageNo >= Header.TotalPageCount)
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, "page " + std::to_string(PageNo) + " does not exist"));
  bool withData = Page.pData() != nullptr && Size > 0;
  if (withData) {
    if (std::int32_t(Page.Data.size()) < Size) throw Exception("TPageFileManager.WritePage - pData is too small.");
    TESFSStatus encoded = EncodeBuffer(Page.pData(), Size, key, Page.Header.EncryptionType);
    if (!encoded) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_ENCRYPT, encoded.Message()));
    Page.Header.DataChecksum = esfscommon::BlockChecksum(Page.pData(), std::uint32_t(Size), Page.Header.ChecksumType);
  }
  // Header and data go out in one write, so a process killed in between cannot leave
  // a new header over old data.
  std::vector<std::uint8_t> image(std::size_t(ESFSPageHeaderSize) + (withData ? std::size_t(Size) : 0));
  std::memcpy(image.data(), &Page.Header, ESFSPageHeaderSize);
  if (withData) std::memcpy(image.data() + ESFSPageHeaderSize, Page.pData(), std::size_t(Size));
  try {
    // Every page goes through the journal, file data included: a torn data page fails
    // its checksum as a whole, so it would take with it the bytes of the page that the
    // write did not change (other records, other BLOBs of a table file).
    const std::int32_t n = WriteJournalled(GetPageOffset(PageNo), image.data(), std::int32_t(image.size()));
    if (n < ESFSPageHeaderSize) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE));
    if (n < std::int32_t(image.size())) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_DATA_WRITE));
  } catch (const Exception& e) {
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, e.Message));
  }
  return Note({});
}

TESFSStatus TPageFileManager::SealPages(std::uint8_t* Images, std::int32_t Count, const std::string& Key) {
  const std::int64_t stride = Header.PageSize;
  const std::int32_t size = GetPageDataSize();
  for (std::int32_t k = 0; k < Count; ++k) {
    std::uint8_t* image = Images + std::size_t(k) * std::size_t(stride);
    TESFSPageHeader h;
    std::memcpy(&h, image, ESFSPageHeaderSize);
    std::uint8_t* data = image + ESFSPageHeaderSize;
    TESFSStatus encoded = EncodeBuffer(data, size, Key, h.EncryptionType);
    if (!encoded) return TESFSStatus::Error(ESFS_ERR_PAGE_ENCRYPT, encoded.Message());
    h.DataChecksum = esfscommon::BlockChecksum(data, std::uint32_t(size), h.ChecksumType);
    std::memcpy(image, &h, ESFSPageHeaderSize);
  }
  return {};
}

TESFSStatus TPageFileManager::WritePageRun(std::int32_t PageNo, std::int32_t Count, std::uint8_t* Images,
                                           const std::string& Key, bool Fresh) {
  const std::string& key = Key.empty() ? DataKey : Key;
  if (Count <= 0) return Note({});
  if (PageNo < 1 || std::int64_t(PageNo) + Count > Header.TotalPageCount)
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, "page " + std::to_string(PageNo) + " does not exist"));
  if (std::int64_t(Header.PageSize) * Count > TESFSPageJournal::MaxImageSize && Count > 1)
    throw Exception("TPageFileManager.WritePageRun - the run is too long.");
  if (TESFSStatus sealed = SealPages(Images, Count, key); !sealed) return Note(sealed);
  return WriteRawPages(PageNo, Count, Images, Fresh);
}

TESFSStatus TPageFileManager::WritePageSet(const std::int32_t* PageNos, std::int32_t Count, std::uint8_t* Images,
                                           const std::string& Key) {
  const std::string& key = Key.empty() ? DataKey : Key;
  if (Count <= 0) return Note({});
  const std::int64_t stride = Header.PageSize;
  if (std::int64_t(Count) * (stride + 8) > TESFSPageJournal::MaxImageSize && Count > 1)
    throw Exception("TPageFileManager.WritePageSet - the set is too large.");
  for (std::int32_t k = 0; k < Count; ++k)
    if (PageNos[k] < 1 || PageNos[k] >= Header.TotalPageCount)
      return Note(
          TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, "page " + std::to_string(PageNos[k]) + " does not exist"));
  if (TESFSStatus sealed = SealPages(Images, Count, key); !sealed) return Note(sealed);
  try {
    if (Journal && Journalled && Count > 1) {
      // One entry for all the pages, then each run of neighbours in place.
      SetOffsets.resize(std::size_t(Count));
      for (std::int32_t k = 0; k < Count; ++k) SetOffsets[std::size_t(k)] = GetPageOffset(PageNos[k]);
      if (!Journal->RecordSet(Header.PageSize, SetOffsets.data(), Images, Count))
        return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, "the journal entry could not be written"));
    }
    for (std::int32_t k = 0; k < Count;) {
      std::int32_t n = 1;
      while (k + n < Count && PageNos[k + n] == PageNos[k] + n) ++n;
      const std::uint8_t* run = Images + std::size_t(k) * std::size_t(stride);
      const std::int32_t bytes = std::int32_t(stride * n);
      std::int32_t put;
      if (Journal && Journalled && Count > 1) {
        if (BeforeWrite) BeforeWrite(GetPageOffset(PageNos[k]), run, bytes);
        HugeFile->Seek(0, GetPageOffset(PageNos[k]));
        put = HugeFile->Write(run, bytes);
      } else {
        put = WriteJournalled(GetPageOffset(PageNos[k]), run, bytes, n > 1);
      }
      if (put < ESFSPageHeaderSize) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE));
      if (put < bytes) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_DATA_WRITE));
      k += n;
    }
  } catch (const Exception& e) {
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, e.Message));
  }
  return Note({});
}

TESFSStatus TPageFileManager::WriteRawPages(std::int32_t PageNo, std::int32_t Count, const std::uint8_t* Images,
                                            bool Fresh) {
  if (Count <= 0) return Note({});
  if (PageNo < 1 || std::int64_t(PageNo) + Count > Header.TotalPageCount)
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, "page " + std::to_string(PageNo) + " does not exist"));
  const std::int64_t total = std::int64_t(Header.PageSize) * Count;
  if (total > TESFSPageJournal::MaxImageSize && Count > 1)
    throw Exception("TPageFileManager.WritePageRun - the run is too long.");
  try {
    std::int32_t n;
    if (Fresh && Journal) {
      // Pages no committed byte lives in: a torn write takes nothing from anyone, so they
      // need no image in the journal (whose entry stays that of the last journalled write).
      if (BeforeWrite) BeforeWrite(GetPageOffset(PageNo), Images, std::int32_t(total));
      HugeFile->Seek(0, GetPageOffset(PageNo));
      n = HugeFile->Write(Images, std::int32_t(total));
    } else {
      n = WriteJournalled(GetPageOffset(PageNo), Images, std::int32_t(total), Count > 1);
    }
    if (n < ESFSPageHeaderSize) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE));
    if (n < total) return Note(TESFSStatus::Error(ESFS_ERR_PAGE_DATA_WRITE));
  } catch (const Exception& e) {
    return Note(TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_WRITE, e.Message));
  }
  return Note({});
}

TESFSStatus TPageFileManager::EncodeBuffer(void* Buffer, std::int32_t Size, const std::string& Key,
                                           std::uint8_t EncryptionType) {
  if (EncryptionType == 0) return {};
  if (EncryptionType != 1) throw Exception("TPageFileManager.EncodeBuffer - Unknown encryption type");
  try {
    esfscommon::Encrypt(Key, Buffer, Size);
  } catch (const std::exception& e) {
    return TESFSStatus::Error(ESFS_ERR_PAGE_ENCRYPT, e.what());
  }
  return {};
}

TESFSStatus TPageFileManager::DecodeBuffer(void* Buffer, std::int32_t Size, const std::string& Key,
                                           std::uint8_t EncryptionType) {
  if (EncryptionType == 0) return {};
  if (EncryptionType != 1)
    return TESFSStatus::Error(ESFS_ERR_PAGE_DECRYPT, "unknown encryption type " + std::to_string(EncryptionType));
  try {
    esfscommon::Decrypt(Key, Buffer, Size);
  } catch (const std::exception& e) {
    return TESFSStatus::Error(ESFS_ERR_PAGE_DECRYPT, e.what());
  }
  return {};
}

TESFSStatus TPageFileManager::AddPages(std::int32_t Count) {
  if (Count < 0) return TESFSStatus::Error(ESFS_ERR_NO_SPACE, "negative page count");
  if (std::int64_t(Header.TotalPageCount) + Count > INT32_MAX)
    return TESFSStatus::Error(ESFS_ERR_NO_SPACE, "the container cannot hold more pages");
  std::int64_t newLength = (std::int64_t(Header.TotalPageCount) + Count) * Header.PageSize;
  std::int64_t oldLength = HugeFile->GetSize();
  std::int32_t oldTotal = Header.TotalPageCount;
  TESFSStatus failure = TESFSStatus::Error(ESFS_ERR_NO_SPACE, "the container file did not grow");
  try {
    HugeFile->SetSize(newLength);
    if (HugeFile->GetSize() == newLength) {
      Header.TotalPageCount += Count;
      SaveHeader();
      return {};
    }
  } catch (const std::exception& e) {
    failure = TESFSStatus::Error(ESFS_ERR_NO_SPACE, e.what());
  }
  // Give back whatever part of the growth did happen.
  Header.TotalPageCount = oldTotal;
  try {
    HugeFile->SetSize(oldLength);
  } catch (const std::exception& e) {
    // The growth's own failure is the one to report; this only adds to its text.
    failure = TESFSStatus::Error(ESFS_ERR_NO_SPACE, failure.Message() + "; shrinking back: " + e.what());
  }
  return failure;
}

bool TPageFileManager::RenameFile(const std::string& NewName) {
  // Between writes the journal holds nothing live: it is made again under the new name.
  if (Journal) Journal->Close();
  bool ok = HugeFile->RenameFile(NewName);
  if (ok) FileName = HugeFile->FileName;
  if (Journal) Journal = std::make_unique<TESFSPageJournal>(FileName);
  return ok;
}

bool TPageFileManager::DeleteFile() {
  if (Journal) Journal->Close();
  HugeFile->Close();
  return HugeFile->DeleteFiles();
}

void TPageFileManager::Flush() { HugeFile->Flush(); }

std::int64_t TPageFileManager::GetFreeSpace() {
  if (InMemory) return std::int64_t(sysconf(_SC_AVPHYS_PAGES)) * std::int64_t(sysconf(_SC_PAGESIZE));
  return esfsos::GetFreeBytes(FileName);
}
