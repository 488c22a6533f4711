// A container with its four managers, and file reads and writes done the way the
// file API does them (page lists from the page maps, pages through the page manager).
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "db/storage/ESFSEngine.h"

// The managers refer to one another, so the members stand in the order they depend on each other:
// destruction runs from UFM back to PFM, and none outlives what it was built on.
struct TestContainer {
  std::string FileName;
  bool InMemory = false;
  std::string Password;
  std::unique_ptr<TPageFileManager> PFM;
  std::unique_ptr<TFreeSpaceManager> FSM;
  std::unique_ptr<TDIRManager> DIR;
  std::unique_ptr<TUserFilePageMapManager> UFM;

  static std::unique_ptr<TestContainer> Create(const std::string& Name, bool InMemory, std::int32_t PageSize,
                                               std::int32_t Extent, std::int64_t MaxPartSize = -1,
                                               const std::string& Password = "") {
    auto c = std::make_unique<TestContainer>();
    c->FileName = Name;
    c->InMemory = InMemory;
    c->Password = Password;
    c->PFM = std::make_unique<TPageFileManager>(Name, ESFS_MODE_CREATE, Password, "", "", InMemory, PageSize, Extent,
                                                MaxPartSize);
    c->Managers();
    return c;
  }

  // Page size and extent passed here are placeholders: an existing container's header supplies its
  // own geometry.
  static std::unique_ptr<TestContainer> Open(const std::string& Name, const std::string& Password = "",
                                             std::uint16_t Mode = 2) {
    auto c = std::make_unique<TestContainer>();
    c->FileName = Name;
    c->Password = Password;
    c->PFM = std::make_unique<TPageFileManager>(Name, Mode, Password, "", "", false, 4096, 8, -1);
    c->Managers();
    return c;
  }

  // Drops the managers from the last to the first and builds them in the opposite order, since DIR
  // and UFM are made from the FSM that is being replaced.
  void Managers() {
    UFM.reset();
    DIR.reset();
    FSM.reset();
    FSM = std::make_unique<TFreeSpaceManager>(*PFM);
    DIR = std::make_unique<TDIRManager>(*PFM, *FSM);
    UFM = std::make_unique<TUserFilePageMapManager>(*PFM, *FSM);
  }

  // Everything read again from the pages (a memory container cannot be reopened from disk).
  void Reload() {
    // The header comes first because the new managers are built from its page counts.
    PFM->LoadHeader();
    Managers();
  }

  std::int32_t DataSize() const { return PFM->GetPageDataSize(); }

  std::int32_t Find(const std::string& Path) const { return DIR->FindPath(Path); }

  TDIRItem Item(std::int32_t No) const {
    TDIRItem it;
    DIR->ReadItem(No, it);
    return it;
  }

  std::uint8_t EncryptionFor(const TDIRItem& It) const { return (It.HasPassword || PFM->IsPasswordSet()) ? 1 : 0; }

  // Writes at Pos; false when pages could not be had.
  bool Write(const std::string& Path, std::int64_t Pos, const std::string& Bytes) {
    std::int32_t no = Find(Path);
    if (no < 0) return false;
    TDIRItem it = Item(no);
    TIntegerArray pages(0, 10, 100);
    // With true this takes the missing pages and may set the map page in the local item. A failure
    // returns before WriteItem, so the directory keeps the old item.
    if (!UFM->GetPageList(it, true, pages, std::int64_t(Bytes.size()), Pos)) return false;
    const std::int64_t d = DataSize();
    TESFSPage page;
    std::size_t done = 0;
    for (std::int32_t i = 0; i < pages.Count && done < Bytes.size(); ++i) {
      // The list starts at the page that holds Pos, so the first page alone has an offset. With
      // 4064 data bytes, Pos 5000 begins at byte 936 of the file's second page.
      std::int64_t off = i == 0 ? Pos % d : 0;
      std::size_t n = std::size_t(std::min<std::int64_t>(d - off, std::int64_t(Bytes.size() - done)));
      PFM->InitPage(page);
      // A page covered in part is read first to keep its other bytes; a page covered whole needs
      // no read.
      if (off > 0 || std::int64_t(n) < d)
        if (!PFM->ReadPage(page, pages.Items[i], false, "", -1)) return false;
      std::memcpy(page.pData() + off, Bytes.data() + done, n);
      // The header is filled in after the read, which would overwrite these fields.
      page.Header.PageType = ptFileData;
      page.Header.EncryptionType = EncryptionFor(it);
      page.Header.ChecksumType = 0;
      if (!PFM->WritePage(page, pages.Items[i], "", -1)) return false;
      done += n;
    }
    // Writing inside the file must not shorten it: 10 bytes at 0 leave a size of 5000 as it was.
    it.Size = std::max(std::int64_t(it.Size), Pos + std::int64_t(done));
    DIR->WriteItem(no, it);
    return done == Bytes.size();
  }

  // Gives a marker in angle brackets for a missing file, page list or page, so a failed comparison
  // shows the cause. A damaged map page still throws from GetPageList.
  std::string Read(const std::string& Path) {
    std::int32_t no = Find(Path);
    if (no < 0) return "<missing>";
    TDIRItem it = Item(no);
    if (it.Size == 0) return "";
    TIntegerArray pages(0, 10, 100);
    if (!UFM->GetPageList(it, false, pages, it.Size, 0)) return "<no pages>";
    const std::int64_t d = DataSize();
    std::string out;
    TESFSPage page;
    // Stops by size as well as by Count, because a range ending on a page boundary can bring one
    // page more than its bytes fill.
    for (std::int32_t i = 0; i < pages.Count && std::int64_t(out.size()) < it.Size; ++i) {
      PFM->InitPage(page);
      if (!PFM->ReadPage(page, pages.Items[i], false, "", -1))
        return "<page error " + std::to_string(PFM->LastError()) + ">";
      std::size_t n = std::size_t(std::min<std::int64_t>(d, it.Size - std::int64_t(out.size())));
      out.append(reinterpret_cast<const char*>(page.pData()), n);
    }
    return out;
  }

  bool SetSize(const std::string& Path, std::int64_t NewSize) {
    std::int32_t no = Find(Path);
    if (no < 0) return false;
    TDIRItem it = Item(no);
    if (!UFM->SetFileSize(it, true, NewSize)) return false;
    it.Size = NewSize;
    DIR->WriteItem(no, it);
    return true;
  }

  // Gives the pages back before marking the item. The slot stays in the directory, where a later
  // CreateItem can take it.
  bool Delete(const std::string& Path) {
    std::int32_t no = Find(Path);
    if (no < 0) return false;
    TDIRItem it = Item(no);
    if (!UFM->SetFileSize(it, false, 0)) return false;
    it.Size = 0;
    it.Deleted = 1;
    DIR->WriteItem(no, it);
    return true;
  }
};
