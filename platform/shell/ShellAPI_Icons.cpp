// The system image list (built-in classic icons drawn at 16 and 32 pixels) and
// SHGetFileInfo.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/gui/CommCtrl.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellIcons.h"

namespace {

using shell::ItemData;
using shell::ItemKind;

// Draws the shell's built-in icons and answers SHGetFileInfo with them. An icon number is also the
// image's position in both system lists, so IconOfFile and IconOfItem choose a number and the
// lists, made together on first use, supply the picture. SHGetFileInfoW turns a name, path or item
// list into one item and its place, then fills in what the flags ask for; the narrow form calls it
// and converts the texts. This key colour fills the background before each drawing and is cut out
// afterwards, so no drawing may use it.
constexpr COLORREF IconsKey = RGB(255, 0, 255);  // the transparent colour of the drawings
constexpr COLORREF IconsBlack = RGB(0, 0, 0), IconsWhite = RGB(255, 255, 255), IconsGray = RGB(192, 192, 192),
                   IconsDark = RGB(128, 128, 128), IconsFolder = RGB(255, 220, 96), IconsFolderEdge = RGB(128, 96, 0),
                   IconsNavy = RGB(0, 0, 128), IconsTeal = RGB(0, 128, 128), IconsGreen = RGB(0, 160, 0),
                   IconsSky = RGB(128, 192, 255), IconsRed = RGB(192, 0, 0), IconsYellow = RGB(255, 255, 0);

// Drawing on a 16-unit grid, scaled to the icon's size.
class IconPainter {
public:
  IconPainter(HDC dc, int scale) : Dc(dc), K(scale) {}
  // As usual in GDI, the right and bottom edges lie outside: Box(1, 5, 15, 14, ...) covers columns
  // 1 to 14 at scale 1 and columns 2 to 29 at scale 2.
  void Box(int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
    Use(fill, edge);
    Rectangle(Dc, l * K, t * K, r * K, b * K);
  }
  void Shape(std::initializer_list<POINT> points, COLORREF fill, COLORREF edge) {
    std::vector<POINT> scaled;
    for (POINT p : points) scaled.push_back(POINT{p.x * K, p.y * K});
    Use(fill, edge);
    Polygon(Dc, scaled.data(), static_cast<int>(scaled.size()));
  }
  void Oval(int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
    Use(fill, edge);
    Ellipse(Dc, l * K, t * K, r * K, b * K);
  }
  // Selecting the DC's first pen and brush back returns the painter's last ones, which can then be
  // deleted. The DC must therefore outlive the painter.
  ~IconPainter() {
    if (Pen) DeleteObject(SelectObject(Dc, OldPen));
    if (Brush) DeleteObject(SelectObject(Dc, OldBrush));
  }

private:
  // Selects the new pen and brush before deleting the previous pair, as an object must not be
  // deleted while a DC holds it. The first call keeps the DC's own pair instead, for the
  // destructor to put back.
  void Use(COLORREF fill, COLORREF edge) {
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(Dc, pen), oldBrush = SelectObject(Dc, brush);
    if (Pen) DeleteObject(oldPen);
    else OldPen = oldPen;
    if (Brush) DeleteObject(oldBrush);
    else OldBrush = oldBrush;
    Pen = pen;
    Brush = brush;
  }
  HDC Dc;
  int K;
  HPEN Pen = nullptr;
  HBRUSH Brush = nullptr;
  HGDIOBJ OldPen = nullptr, OldBrush = nullptr;
};

void IconsPage(IconPainter& p) {
  p.Shape({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}, IconsWhite, IconsBlack);
  p.Shape({{10, 1}, {10, 4}, {13, 4}}, IconsGray, IconsBlack);
}

// Later shapes paint over earlier ones, so the order within a case matters. A number without a
// case stays blank, hence transparent, but still takes its place in the list.
void IconsDraw(IconPainter& p, int index) {
  using namespace shell;
  switch (index) {
    case IconDocument: IconsPage(p); break;
    case IconFolder:
      p.Shape({{1, 3}, {6, 3}, {7, 5}, {1, 5}}, IconsFolder, IconsFolderEdge);
      p.Box(1, 5, 15, 14, IconsFolder, IconsFolderEdge);
      break;
    case IconFolderOpen:
      p.Shape({{1, 3}, {6, 3}, {7, 5}, {13, 5}, {13, 7}, {1, 7}}, IconsFolder, IconsFolderEdge);
      p.Box(1, 5, 3, 14, IconsFolder, IconsFolderEdge);
      p.Shape({{4, 7}, {16, 7}, {13, 14}, {1, 14}}, IconsFolder, IconsFolderEdge);
      break;
    case IconAudio:
      IconsPage(p);
      p.Box(8, 5, 9, 12, IconsBlack, IconsBlack);
      p.Box(8, 5, 11, 7, IconsBlack, IconsBlack);
      p.Oval(5, 10, 9, 13, IconsNavy, IconsBlack);
      break;
    case IconPicture:
      IconsPage(p);
      p.Box(5, 6, 12, 13, IconsSky, IconsBlack);
      p.Shape({{5, 12}, {8, 8}, {11, 12}}, IconsGreen, IconsGreen);
      p.Oval(9, 7, 11, 9, IconsYellow, IconsYellow);
      break;
    case IconProgram:
      p.Box(1, 3, 15, 13, IconsWhite, IconsBlack);
      p.Box(1, 3, 15, 5, IconsNavy, IconsBlack);
      break;
    case IconDrive:
      p.Box(1, 6, 15, 12, IconsGray, IconsBlack);
      p.Box(12, 8, 14, 10, IconsGreen, IconsGreen);
      break;
    case IconRemovable:
      p.Box(1, 5, 15, 12, IconsGray, IconsBlack);
      p.Box(3, 7, 10, 9, IconsDark, IconsBlack);
      p.Box(12, 9, 14, 11, IconsGreen, IconsGreen);
      break;
    case IconComputer:
      p.Box(2, 1, 14, 10, IconsGray, IconsBlack);
      p.Box(3, 2, 13, 9, IconsTeal, IconsTeal);
      p.Box(5, 10, 11, 12, IconsGray, IconsBlack);
      p.Box(1, 12, 15, 15, IconsGray, IconsBlack);
      break;
    case IconHome:
      p.Box(3, 8, 13, 15, IconsWhite, IconsBlack);
      p.Shape({{1, 8}, {8, 1}, {15, 8}}, IconsRed, IconsBlack);
      p.Box(7, 10, 10, 15, IconsFolderEdge, IconsBlack);
      break;
    case IconTrash:
    case IconTrashFull:
      p.Shape({{3, 5}, {13, 5}, {12, 15}, {4, 15}}, IconsGray, IconsBlack);
      p.Box(2, 3, 14, 5, IconsDark, IconsBlack);
      if (index == IconTrashFull) {
        p.Shape({{4, 3}, {7, 0}, {9, 3}}, IconsWhite, IconsBlack);
        p.Shape({{8, 3}, {11, 1}, {12, 3}}, IconsWhite, IconsBlack);
      }
      break;
    case IconLinkOverlay:
      p.Box(0, 9, 7, 16, IconsWhite, IconsBlack);
      p.Shape({{2, 14}, {2, 12}, {3, 11}, {3, 10}, {6, 12}, {3, 14}, {3, 13}}, IconsBlack, IconsBlack);
      break;
    default: break;
  }
}

struct IconsLists {
  HIMAGELIST Small = nullptr, Large = nullptr;
};

// Returns null when the list cannot be created. The size should be a multiple of 16, because size
// / 16 is the drawing scale: 32 gives 2, but 24 would give 1 and leave part of the image blank.
HIMAGELIST IconsMake(int size) {
  HIMAGELIST list = ImageList_Create(size, size, ILC_MASK | ILC_COLOR32, shell::IconCount, 4);
  if (!list) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  // Adding in ascending order makes each image's position equal its icon number; leaving one out
  // would shift those after it.
  for (int i = 0; i < shell::IconCount; ++i) {
    HBITMAP bm = CreateCompatibleBitmap(nullptr, size, size);
    HGDIOBJ old = SelectObject(dc, bm);
    HBRUSH key = CreateSolidBrush(IconsKey);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, key);
    DeleteObject(key);
    {
      // The inner block ends the painter, and with it its pen and brush, before the DC moves on to
      // the next bitmap.
      IconPainter painter(dc, size / 16);
      IconsDraw(painter, i);
    }
    SelectObject(dc, old);
    ImageList_AddMasked(list, bm, IconsKey);
    DeleteObject(bm);
  }
  DeleteDC(dc);
  ImageList_SetOverlayImage(list, shell::IconLinkOverlay, 1);
  return list;
}

// Both lists are made at the first call, whichever is wanted, and other threads wait meanwhile.
// They are shared from then on, and one that could not be made stays null without another attempt.
const IconsLists& IconsSystem() {
  static std::once_flag once;
  static IconsLists lists;
  std::call_once(once, [] {
    lists.Small = IconsMake(16);
    lists.Large = IconsMake(32);
  });
  return lists;
}

// Compares what follows the last dot in lower case, so the given extensions must be lower case
// too: "a.tar.MP3" is tested as "mp3". A name whose only dot stands in front, like ".mp3", has no
// extension.
bool IconsExtensionIn(const std::string& name, std::initializer_list<const char*> extensions) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; });
}

// The negative height asks for rows from the top down, so pixel (x, y) is at y * size + x.
std::vector<std::uint32_t> IconsPixels(HBITMAP bm, int size) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = size;
  bmi.bmiHeader.biHeight = -size;
  bmi.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(size) * size);
  GetDIBits(nullptr, bm, 0, static_cast<UINT>(size), px.data(), &bmi, DIB_RGB_COLORS);
  return px;
}

// An icon of an image with the link arrow over it: the arrow's opaque pixels replace the
// image's, and the mask is what either leaves opaque.
HICON IconsWithOverlay(HIMAGELIST list, int index, int size) {
  HICON base = ImageList_GetIcon(list, index, ILD_TRANSPARENT);
  HICON arrow = ImageList_GetIcon(list, shell::IconLinkOverlay, ILD_TRANSPARENT);
  ICONINFO b{}, a{};
  HICON result = nullptr;
  if (base && arrow && GetIconInfo(base, &b) && GetIconInfo(arrow, &a)) {
    std::vector<std::uint32_t> color = IconsPixels(b.hbmColor, size), mask = IconsPixels(b.hbmMask, size);
    const std::vector<std::uint32_t> arrowColor = IconsPixels(a.hbmColor, size),
                                     arrowMask = IconsPixels(a.hbmMask, size);
    for (std::size_t i = 0; i < color.size(); ++i) {
      // In an icon's mask 0 means opaque. The top byte is ignored because the mask's value is in
      // the three colour bytes.
      if ((arrowMask[i] & 0xFFFFFF) == 0) {
        color[i] = arrowColor[i];
        mask[i] = 0;
      }
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = size;
    bmi.bmiHeader.biHeight = -size;
    bmi.bmiHeader.biBitCount = 32;
    SetDIBits(nullptr, b.hbmColor, 0, static_cast<UINT>(size), color.data(), &bmi, DIB_RGB_COLORS);
    SetDIBits(nullptr, b.hbmMask, 0, static_cast<UINT>(size), mask.data(), &bmi, DIB_RGB_COLORS);
    result = CreateIconIndirect(&b);
  }
  // GetIconInfo makes new bitmaps that its caller must delete. Both structures start zeroed, so
  // after a failed step the handles that were not set are skipped.
  for (HBITMAP bm : {b.hbmColor, b.hbmMask, a.hbmColor, a.hbmMask})
    if (bm) DeleteObject(bm);
  if (base) DestroyIcon(base);
  if (arrow) DestroyIcon(arrow);
  return result;
}

}  // namespace

namespace shell {

// The order decides: folders come first, and a known audio or picture extension beats the program
// flag, so an executable "song.mp3" shows as audio.
int IconOfFile(const std::string& name, bool folder, bool program, bool open) {
  if (folder) return open ? IconFolderOpen : IconFolder;
  if (IconsExtensionIn(
          name,
          {"mp3", "mp2", "flac", "ogg", "oga", "opus", "wma", "wav", "m4a", "aac", "ape", "mpc", "wv", "aiff", "mid"}))
    return IconAudio;
  if (IconsExtensionIn(name, {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "ico", "svg"}))
    return IconPicture;
  if (program || IconsExtensionIn(name, {"exe", "com", "bat"})) return IconProgram;
  return IconDocument;
}

int IconOfItem(const FolderPlace& place, const ItemData& item, bool open) {
  switch (item.Kind) {
    case ItemKind::Home: return IconHome;
    case ItemKind::Computer: return IconComputer;
    // The bin is listed on each call, so the icon follows its present content; if it cannot be
    // listed, it shows as empty.
    case ItemKind::Trash: {
      std::vector<ItemData> inside;
      FolderPlace trash;
      trash.Where = FolderPlace::Trash;
      return ChildrenOf(trash, &inside) && !inside.empty() ? IconTrashFull : IconTrash;
    }
    case ItemKind::Volume: return AttributesOfItem(item) & SFGAO_REMOVABLE ? IconRemovable : IconDrive;
    case ItemKind::File:
    case ItemKind::TrashItem: {
      bool program = false;
      if (!item.IsFolder()) {
        const std::string path = ChildPath(place, item);
        struct stat st;
        // stat follows links, so a link to a program counts as one. The owner's execute bit is
        // tested, not whether the current user may run the file.
        program = !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
      }
      return IconOfFile(item.Name, item.IsFolder(), program, open);
    }
  }
  return IconDocument;
}

}  // namespace shell

// The handle is the shared list itself, so the caller must not destroy it.
HIMAGELIST ShellSystemImageList(bool small) {
  const IconsLists& lists = IconsSystem();
  return small ? lists.Small : lists.Large;
}

// Returns 0 on failure, else 1 or, with SHGFI_SYSICONINDEX, the image list. `info` may be null
// when just the return value is wanted; too small a size is refused before anything is written.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
  if (info && size < sizeof(SHFILEINFOW)) return 0;
  ItemData item;
  shell::FolderPlace place;
  bool root = false, byName = false;
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    // Judged by the name alone: nothing is read.
    const std::string name = path ? shell::Narrow(path) : std::string();
    const auto slash = name.find_last_of("/\\");
    item.Name = slash == std::string::npos ? name : name.substr(slash + 1);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) item.Flags |= shell::ItemFolder;
    item.Attributes = attributes;
    byName = true;
  } else {
    // `owned` holds a list parsed here; one passed in by the caller goes into `pidl` alone and so
    // is not freed.
    LPITEMIDLIST owned = nullptr;
    LPCITEMIDLIST pidl = nullptr;
    if (flags & SHGFI_PIDL) {
      pidl = reinterpret_cast<LPCITEMIDLIST>(path);
    } else if (path) {
      IShellFolder* desktop = nullptr;
      if (FAILED(SHGetDesktopFolder(&desktop))) return 0;
      const HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, path, nullptr, &owned, nullptr);
      desktop->Release();
      if (FAILED(hr)) return 0;
      pidl = owned;
    }
    std::vector<ItemData> items;
    const bool known = pidl && shell::ItemsOf(pidl, &items);
    ILFree(owned);
    if (!known) return 0;
    // A list without items is the desktop itself, which has no parent and gets fixed values below.
    root = items.empty();
    if (!root) {
      item = items.back();
      // The last item is the one asked about and the rest name its folder: of three items, the
      // first two become the parent. A single item leaves an empty list, the desktop.
      items.pop_back();
      LPITEMIDLIST parent = shell::MakeIDList(items);
      const bool placed = parent && shell::PlaceOfFolder(parent, &place);
      ILFree(parent);
      if (!placed) return 0;
    }
  }
  const bool open = flags & SHGFI_OPENICON;
  int index;
  DWORD itemAttributes;
  std::u16string displayName, typeName;
  if (root) {
    index = shell::IconFolder;
    itemAttributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET;
    displayName = u"Desktop";
    typeName = u"System Folder";
  } else {
    // By name there is no file to test for an execute bit, so `program` is false and the extension
    // alone can give the program icon.
    index = byName ? shell::IconOfFile(item.Name, item.IsFolder(), false, open) : shell::IconOfItem(place, item, open);
    itemAttributes = shell::AttributesOfItem(item);
    displayName = byName ? shell::Widen(item.Name) : shell::DisplayNameOfItem(place, item, SHGDN_INFOLDER);
    typeName = shell::TypeNameOfItem(item);
  }
  const bool link = item.Flags & shell::ItemLink;
  const bool small = flags & SHGFI_SMALLICON;
  if (info) {
    info->iIcon = index;
    if (flags & SHGFI_ATTRIBUTES) info->dwAttributes = itemAttributes;
    if (flags & SHGFI_DISPLAYNAME) {
      // Leaves room for the terminator: 300 units are cut to MAX_PATH - 1, which is 259.
      const std::u16string cut = displayName.substr(0, MAX_PATH - 1);
      std::copy(cut.begin(), cut.end(), info->szDisplayName);
      info->szDisplayName[cut.size()] = 0;
    }
    if (flags & SHGFI_TYPENAME) {
      const std::u16string type = typeName.substr(0, 79);
      std::copy(type.begin(), type.end(), info->szTypeName);
      info->szTypeName[type.size()] = 0;
    }
    if (flags & SHGFI_ICON) {
      HIMAGELIST list = ShellSystemImageList(small);
      // A link gets the arrow even when the caller did not ask for it. The pixel size must match
      // the list chosen above. The icon is the caller's to destroy.
      info->hIcon = (flags & SHGFI_LINKOVERLAY) || link ? IconsWithOverlay(list, index, small ? 16 : 32)
                                                        : ImageList_GetIcon(list, index, ILD_TRANSPARENT);
    }
  }
  if (flags & SHGFI_SYSICONINDEX) return reinterpret_cast<DWORD_PTR>(ShellSystemImageList(small));
  return 1;
}

DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags) {
  if (info && size < sizeof(SHFILEINFOA)) return 0;
  std::u16string widePath;
  LPCWSTR arg = nullptr;
  if (flags & SHGFI_PIDL) {
    // An item list passes through untouched, since it is not text that could be widened.
    arg = reinterpret_cast<LPCWSTR>(path);
  } else if (path) {
    widePath = shell::Widen(path);
    arg = widePath.c_str();
  }
  SHFILEINFOW wide;
  const DWORD_PTR result = SHGetFileInfoW(arg, attributes, info ? &wide : nullptr, sizeof wide, flags);
  if (info && result) {
    info->hIcon = wide.hIcon;
    info->iIcon = wide.iIcon;
    info->dwAttributes = wide.dwAttributes;
    // Cut again, now in bytes, because narrowed text can be longer than the wide text it came
    // from; with its terminator it fills at most MAX_PATH bytes.
    const std::string name = shell::Narrow(wide.szDisplayName).substr(0, MAX_PATH - 1);
    std::memcpy(info->szDisplayName, name.c_str(), name.size() + 1);
    const std::string type = shell::Narrow(wide.szTypeName).substr(0, 79);
    std::memcpy(info->szTypeName, type.c_str(), type.size() + 1);
  }
  return result;
}
