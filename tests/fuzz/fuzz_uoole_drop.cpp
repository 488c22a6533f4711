// Blocks dropped on a text target by other programs: each offered format (chosen by the
// first byte) carries the first part of the input, the file group descriptor the rest.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinUser.h"
#include "shell/uoole.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  using namespace uoole;
  const std::uint8_t pick = data[0];
  const std::size_t half = (size - 1) / 2;
  const std::string block(reinterpret_cast<const char*>(data + 1), half);
  const std::string descriptor(reinterpret_cast<const char*>(data + 1 + half), size - 1 - half);

  // The readers alone, over a block of exactly these bytes.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
  if (!block.empty()) std::memcpy(GlobalLock(h), block.data(), block.size());
  GlobalUnlock(h);
  const std::string text = TextOfDroppedBlock(h, dtfText);
  if (text.size() > block.size() || text.find('\0') != std::string::npos) __builtin_trap();
  if (TextOfDroppedBlock(h, dtfCustom) != block) __builtin_trap();
  DroppedFilesText(static_cast<HDROP>(h));
  if (URLTitleOfDescriptor(h, pick & 1).size() > 260) __builtin_trap();
  GlobalFree(h);

  // A whole drop on a target that takes every kind.
  std::map<UINT, std::string> offer;
  const UINT kinds[] = {CF_URLFORMAT(), CF_NETSCAPEBOOKMARK(), CF_HTMLFORMAT(), CF_RICHTEXT(), CF_HDROP, CF_TEXT};
  for (int i = 0; i < 6; ++i)
    if (pick & (1 << i)) offer[kinds[i]] = block;
  offer[CF_FILEGROUPDESCRIPTOR()] = descriptor;
  auto object = ComPtr<IDataObject>::Adopt(CreateBlockDataObject(offer));
  TUOTextTarget target(nullptr);
  target.SetAcceptTextFormats({dtfURL, dtfIEHTML, dtfRichText, dtfText, dtfFiles});
  IDropTarget* drop = target.DropTarget();
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  drop->DragEnter(object.Get(), MK_LBUTTON, POINTL{}, &effect);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  drop->Drop(object.Get(), 0, POINTL{}, &effect);
  target.GetDroppedFiles();
  return 0;
}
