// The open and save dialogs, the folder chooser and the input box.
#include "platform/gui/Dialogs.h"

#include <QGuiApplication>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/core/Locale.h"
#include "platform/gui/internal/GdiInternal.h"

namespace {

// Builds the file, folder and text-input dialogs as ordinary forms and runs them for the public
// calls at the end. Execute, BrowseForFolder, SelectDirectory and InputQuery fill in a form, pass
// it to ExecuteDialogForm, and copy results back to the caller after mrOk. ExecuteDialogForm lets
// an installed answerer stand in for the user, and otherwise shows the form modally or cancels
// when there is no display. Both browsing forms read the disk through ListFolder and keep the
// current folder as a path string. Strings are UTF-8 throughout and are widened here for matching,
// collation and the wide Windows-style calls.
std::u16string DlgWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

std::mutex& AnswererLock() {
  static std::mutex m;
  return m;
}
// Read and written under AnswererLock. Being a function-local static, it is built on first use, so
// it can be set before main without depending on initialisation order.
TDialogAnswerer& TheAnswerer() {
  static TDialogAnswerer a;
  return a;
}

// The application object has to exist before the question is asked, because the platform name
// belongs to the plugin that the application loads.
bool NoDisplay() {
  gdi::EnsureGuiApplication();
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// "*" and "?" against a name, case ignored, in UTF-16 units.
bool WildMatch(std::u16string_view pattern, std::u16string_view name) {
  // Greedy match with one point of return: star is the last "*" seen and mark is where the name
  // part it leaves over begins. On a mismatch the star takes one more unit and matching resumes
  // just after it. "*.txt" against "a.b.txt" fails at "b" after matching the first dot, moves mark
  // on to 3, and then matches ".txt". Earlier stars need no retry, so no recursion is needed.
  size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  auto same = [](char16_t a, char16_t b) {
    // Units from 0xD800 up, surrogates among them, match by equality alone, since towlower on half
    // a pair would mean nothing.
    return a == b || (a < 0xD800 && b < 0xD800 && std::towlower(a) == std::towlower(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up, so the match holds if nothing but stars was left of the pattern.
  return p == pattern.size();
}

// Patterns are separated by semicolons and may have spaces in front: "*.cpp; *.h" tries "*.cpp"
// and then "*.h". Empty pieces match nothing, so an empty pattern list returns false.
bool MatchesAny(const std::string& patterns, const std::string& name) {
  std::u16string ps = DlgWide(patterns), n = DlgWide(name);
  size_t start = 0;
  while (start <= ps.size()) {
    size_t end = ps.find(u';', start);
    if (end == std::u16string::npos) end = ps.size();
    std::u16string one = ps.substr(start, end - start);
    while (!one.empty() && one.front() == u' ') one.erase(0, 1);
    // "*.*" means every name, with or without a dot.
    if (one == u"*.*" || (!one.empty() && WildMatch(one, n))) return true;
    // For the last piece end equals the size, so this steps past it and ends the loop.
    start = end + 1;
  }
  return false;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "/a/b/" gives "/a", "/a" gives "/", and "/" gives itself, so going up from the top stays there.
// A name without a slash comes back unchanged.
std::string ParentOf(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  size_t slash = f.rfind('/');
  if (slash == std::string::npos) return f;
  return slash == 0 ? "/" : f.substr(0, slash);
}

// The error_code overload keeps this from throwing; a path that cannot be examined counts as not
// being a directory.
bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

// Equal names, and a comparison that fails, both answer false, which std::sort needs from its
// ordering for equal elements.
bool LessByCollation(const std::string& a, const std::string& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, DlgWide(a), DlgWide(b)) == CSTR_LESS_THAN;
}

// The visible entries of a folder: subfolders and files, each sorted; false when the
// folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>& dirs, std::vector<std::string>& files) {
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(folder), ec), end;
  if (ec) return false;
  // An error midway ends the walk but still returns true with the entries read so far; false is
  // kept for a folder that could not be opened.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // Names starting with a dot are hidden. TFolderDialogForm relies on this: a ".." in its list
    // is the entry it added itself.
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    // is_directory follows symbolic links, so a link to a folder is listed as a folder. An entry
    // whose type cannot be read lands among the files.
    if (it->is_directory(e2)) dirs.push_back(name);
    else files.push_back(name);
  }
  std::sort(dirs.begin(), dirs.end(), LessByCollation);
  std::sort(files.begin(), files.end(), LessByCollation);
  return true;
}

template <class T>
T* Make(TWinControl* parent, int x, int y, int w, int h) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  return c;
}

// The result given here is what a click closes the form with. mrNone leaves the form open, so that
// an OnClick handler can decide.
TButton* MakeButton(TWinControl* parent, const std::string& caption, int x, int y, TModalResult result) {
  TButton* b = Make<TButton>(parent, x, y, 75, 23);
  b->SetCaption(caption);
  b->SetModalResult(result);
  return b;
}

void SetUpDialogForm(TForm& f, const std::string& caption, int width, int height) {
  f.SetBorderStyle(bsDialog);
  f.SetBorderIcons(TBorderIcons{biSystemMenu});
  f.SetPosition(poScreenCenter);
  f.SetCaption(caption);
  f.SetColor(clBtnFace);
  f.SetClientSize(width, height);
}

// Draws a folder entry with a small yellow folder before its name.
void DrawFolderEntry(TListBox* list, int index, RECT r, bool folder) {
  TCanvas* c = list->Canvas();
  c->FillRect(r);
  int x = r.left + 2;
  if (folder) {
    HDC dc = c->Handle();
    RECT tab{x, r.top + 3, x + 6, r.top + 5}, body{x, r.top + 5, x + 14, r.bottom - 2};
    HBRUSH yellow = CreateSolidBrush(RGB(240, 200, 80)), edge = CreateSolidBrush(RGB(128, 96, 0));
    FillRect(dc, &tab, yellow);
    FillRect(dc, &body, yellow);
    FrameRect(dc, &body, edge);
    // The brushes are GDI objects made for each draw, so they must be freed here or repainting
    // would use up handles.
    DeleteObject(yellow);
    DeleteObject(edge);
  }
  // The indent applies to files too, so their names line up with those of the folders.
  x += 18;
  std::u16string t = DlgWide(list->Items()->Strings(index));
  SetBkMode(c->Handle(), TRANSPARENT);
  TextOutW(c->Handle(), x, r.top + 1, t.c_str(), static_cast<int>(t.size()));
}

}  // namespace

// Returns the answerer that was set before, so a caller can put it back afterwards.
TDialogAnswerer SetDialogAnswerer(TDialogAnswerer Answerer) {
  std::lock_guard lock(AnswererLock());
  std::swap(TheAnswerer(), Answerer);
  return Answerer;
}

int ExecuteDialogForm(TCustomForm& Dialog) {
  TDialogAnswerer a;
  {
    std::lock_guard lock(AnswererLock());
    // Copied under the lock and called without it: the answerer may itself open a dialog or change
    // the answerer, and the mutex is not recursive.
    a = TheAnswerer();
  }
  if (a) {
    // Clears a result left from an earlier run. The form is then shown without a modal loop, and
    // pending messages run before and after the answerer so that its OnShow and the effects of the
    // answers are handled.
    Dialog.SetModalResult(mrNone);
    Dialog.Show();
    if (Application) Application->ProcessMessages();
    int r = a(Dialog);
    if (Application) Application->ProcessMessages();
    Dialog.Hide();
    return r;
  }
  // With no screen nobody could close a modal form, so the call would never return. The answerer
  // is tried first, which keeps dialogs usable offscreen.
  if (NoDisplay()) return mrCancel;
  return Dialog.ShowModal();
}

namespace dialogs {

// ---------------------------------------------------------------------------------
// TFileDialogForm

TFileDialogForm::TFileDialogForm(bool Save, const std::string& Title) : TForm(nullptr), FSave(Save) {
  SetUpDialogForm(*this, Title.empty() ? (Save ? "Save As" : "Open") : Title, 430, 290);
  auto* lookIn = Make<TLabel>(this, 8, 12, 60, 15);
  lookIn->SetCaption(Save ? "Save &in:" : "Look &in:");
  FolderEdit = Make<TEdit>(this, 72, 8, 270, 21);
  FolderEdit->SetReadOnly(true);
  FolderEdit->SetTabStop(false);
  lookIn->SetFocusControl(FolderEdit);
  UpButton = Make<TButton>(this, 348, 7, 74, 23);
  UpButton->SetCaption("&Up");
  UpButton->OnClick = [this](TObject*) { ShowFolder(ParentOf(FFolder)); };
  FileList = Make<TListBox>(this, 8, 38, 414, 164);
  FileList->SetStyle(lbOwnerDrawFixed);
  FileList->SetItemHeight(18);
  FileList->OnDrawItem = [this](TWinControl*, int Index, RECT Rect, TOwnerDrawState) {
    DrawFolderEntry(FileList, Index, Rect, IsFolderItem(Index));
  };
  FileList->OnClick = [this](TObject*) { ListClicked(); };
  FileList->OnDblClick = [this](TObject*) { ListDoubleClicked(); };
  auto* nameLabel = Make<TLabel>(this, 8, 214, 80, 15);
  nameLabel->SetCaption("File &name:");
  NameEdit = Make<TEdit>(this, 96, 210, 240, 21);
  nameLabel->SetFocusControl(NameEdit);
  auto* typeLabel = Make<TLabel>(this, 8, 244, 80, 15);
  typeLabel->SetCaption("Files of &type:");
  TypeCombo = Make<TComboBox>(this, 96, 240, 240, 21);
  TypeCombo->SetStyle(csDropDownList);
  typeLabel->SetFocusControl(TypeCombo);
  TypeCombo->OnChange = [this](TObject*) { Refill(); };
  // mrNone because OkClicked decides whether the form closes: the name may turn out to be a
  // folder, a pattern or a file that fails a check.
  OkButton = MakeButton(this, Save ? "&Save" : "&Open", 347, 209, mrNone);
  OkButton->SetDefault(true);
  OkButton->OnClick = [this](TObject*) { OkClicked(); };
  CancelButton = MakeButton(this, "Cancel", 347, 239, mrCancel);
  CancelButton->SetCancel(true);
  // The focus goes to the name once the form shows.
  OnShow = [this](TObject*) { SetActiveControl(NameEdit); };
}

void TFileDialogForm::SetMultiSelect(bool Value) {
  FileList->SetMultiSelect(Value);
  FileList->SetExtendedSelect(true);
}

// The filter is label and pattern in turn, split at "|". "Text|*.txt|All|*.*" gives two entries,
// and Index 2 picks "All". FPatterns and the combo's items must stay the same length and order,
// because the combo's index is used to look up the pattern.
void TFileDialogForm::SetFilter(const std::string& Filter, int Index) {
  TypeCombo->Items()->Clear();
  FPatterns.clear();
  size_t start = 0;
  std::vector<std::string> parts;
  while (start <= Filter.size() && !Filter.empty()) {
    size_t bar = Filter.find('|', start);
    if (bar == std::string::npos) bar = Filter.size();
    parts.push_back(Filter.substr(start, bar - start));
    start = bar + 1;
  }
  // A label at the end without a pattern is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TypeCombo->Items()->Add(parts[i]);
    FPatterns.push_back(parts[i + 1]);
  }
  if (FPatterns.empty()) {
    TypeCombo->Items()->Add("All files");
    FPatterns.push_back("*");
  }
  // Index counts from 1 and the combo from 0. With two entries, 0 becomes 1 and selects item 0,
  // while 9 becomes 2 and selects item 1.
  TypeCombo->SetItemIndex(std::clamp(Index, 1, static_cast<int>(FPatterns.size())) - 1);
}

// Counts from 1 like the Index of SetFilter; no selection (-1) is reported as 1.
int TFileDialogForm::FilterIndex() const { return std::max(0, TypeCombo->ItemIndex()) + 1; }

bool TFileDialogForm::ShowFolder(const std::string& Folder) {
  std::vector<std::string> dirs, files;
  // The folder is read once here to prove it can be shown, before any state changes; on false the
  // form still shows the old folder. Refill then reads it again with the filter.
  if (!ListFolder(Folder, dirs, files)) return false;
  FFolder = Folder;
  FolderEdit->SetText(Folder);
  Refill();
  return true;
}

// Works because Refill puts all folders ahead of the files, so the first FFolderCount rows are
// folders.
bool TFileDialogForm::IsFolderItem(int Index) const { return Index >= 0 && Index < FFolderCount; }

std::string TFileDialogForm::FullPath(const std::string& Name) const {
  return !Name.empty() && Name[0] == '/' ? Name : JoinPath(FFolder, Name);
}

void TFileDialogForm::Refill() {
  std::vector<std::string> dirs, files;
  ListFolder(FFolder, dirs, files);
  // Needs a valid entry in FPatterns for the combo's selection, which is why code that adds to one
  // must add to the other.
  std::string patterns = FPatterns.empty() ? "*" : FPatterns[static_cast<size_t>(FilterIndex() - 1)];
  FileList->Items()->BeginUpdate();
  FileList->Items()->Clear();
  for (const auto& d : dirs) FileList->Items()->Add(d);
  // Must follow the folders and match their number: drawing, clicks and double-clicks all tell
  // folders from files by this count. Folders are not filtered by the patterns.
  FFolderCount = static_cast<int>(dirs.size());
  for (const auto& f : files)
    if (MatchesAny(patterns, f)) FileList->Items()->Add(f);
  FileList->Items()->EndUpdate();
}

void TFileDialogForm::ListClicked() {
  std::string names;
  int count = 0;
  // Starting after the folders keeps a selected folder out of the file name.
  for (int i = FFolderCount; i < FileList->Count(); ++i) {
    if (!FileList->Selected(i)) continue;
    std::string n = FileList->Items()->Strings(i);
    names += (count ? " " : "") + (FileList->MultiSelect() ? "\"" + n + "\"" : n);
    ++count;
  }
  // A single pick needs no quotes, so the pair added above is cut off again: "a.txt" in quotes
  // becomes plain a.txt, while two picks stay as "a.txt" "b.txt".
  if (count == 1 && FileList->MultiSelect()) names = names.substr(1, names.size() - 2);
  // With no file selected, what the user typed is left alone.
  if (count) NameEdit->SetText(names);
}

void TFileDialogForm::ListDoubleClicked() {
  int i = FileList->ItemIndex();
  if (i < 0) return;
  if (IsFolderItem(i)) {
    ShowFolder(JoinPath(FFolder, FileList->Items()->Strings(i)));
    return;
  }
  NameEdit->SetText(FileList->Items()->Strings(i));
  OkClicked();
}

// Sorts out what the name means before accepting it. Empty text opens the selected folder, a
// folder name goes there, a wildcard filters the list, and the rest are files to check. The form
// closes only at the end; the earlier returns leave it open for another try.
void TFileDialogForm::OkClicked() {
  std::string text = NameEdit->Text();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) {
    int i = FileList->ItemIndex();
    if (IsFolderItem(i)) ShowFolder(JoinPath(FFolder, FileList->Items()->Strings(i)));
    return;
  }
  // Several names in quotes: "a" "b".
  std::vector<std::string> names;
  if (text.front() == '"' && Options.Contains(ofAllowMultiSelect)) {
    size_t p = 0;
    // For the text "a" "b" the quotes sit at 0, 2, 4 and 6: the first round takes a and moves p to
    // 3, the second takes b and moves p to 7, where no quote is left. An opening quote without a
    // partner ends the loop.
    while ((p = text.find('"', p)) != std::string::npos) {
      size_t q = text.find('"', p + 1);
      if (q == std::string::npos) break;
      names.push_back(text.substr(p + 1, q - p - 1));
      p = q + 1;
    }
  } else {
    names.push_back(text);
  }
  if (names.size() == 1) {
    std::string full = FullPath(names[0]);
    if (IsDirectory(full)) {
      ShowFolder(full);
      NameEdit->SetText("");
      return;
    }
    // A pattern typed as the name filters the list.
    if (names[0].find_first_of("*?") != std::string::npos) {
      // Added to both lists to keep them in step, then selected so that Refill uses it. The text
      // may hold several patterns, such as "*.cpp;*.h".
      FPatterns.push_back(names[0]);
      TypeCombo->Items()->Add(names[0]);
      TypeCombo->SetItemIndex(TypeCombo->Items()->Count() - 1);
      Refill();
      return;
    }
  }
  std::vector<std::string> chosen;
  for (auto n : names) {
    // Only the part after the last slash is searched for a dot, so a dot in a folder name does not
    // count: with DefaultExt "txt", "/a.d/notes" becomes "/a.d/notes.txt". This comes before the
    // checks so that they test the final name.
    std::string base = n.substr(n.rfind('/') == std::string::npos ? 0 : n.rfind('/') + 1);
    if (!DefaultExt.empty() && base.find('.') == std::string::npos) n += "." + DefaultExt;
    std::string full = FullPath(n);
    // Applies to opening only, since saving may name a new file.
    if (!FSave && Options.Contains(ofFileMustExist) && !Exists(full)) {
      std::u16string msg = DlgWide(n + "\nFile not found.\nPlease verify the correct file name was given.");
      std::u16string cap = DlgWide(Caption());
      MessageBoxW(Handle(), msg.c_str(), cap.c_str(), MB_OK | MB_ICONWARNING);
      return;
    }
    if (Options.Contains(ofPathMustExist) && !IsDirectory(ParentOf(full))) {
      std::u16string msg = DlgWide(n + "\nPath does not exist.\nCheck the path and try again.");
      std::u16string cap = DlgWide(Caption());
      MessageBoxW(Handle(), msg.c_str(), cap.c_str(), MB_OK | MB_ICONWARNING);
      return;
    }
    // Any answer but Yes returns to the open dialog, so another name can be given.
    if (FSave && Options.Contains(ofOverwritePrompt) && Exists(full)) {
      std::u16string msg = DlgWide(full + " already exists.\nDo you want to replace it?");
      std::u16string cap = DlgWide(Caption());
      if (MessageBoxW(Handle(), msg.c_str(), cap.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return;
    }
    chosen.push_back(full);
  }
  // Assigned once all names have passed, so a check that fails on the second name does not leave
  // the first one behind in Chosen.
  Chosen = chosen;
  SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------
// TFolderDialogForm

TFolderDialogForm::TFolderDialogForm(const std::string& Root, const std::string& Caption)
    : TForm(nullptr), FRoot(Root.empty() ? "/" : Root) {
  SetUpDialogForm(*this, "Browse for Folder", 320, 300);
  CaptionLabel = Make<TLabel>(this, 8, 8, 304, 30);
  // Auto-sizing goes off first and the bounds are set again, so the label keeps its 304 by 30 box
  // and the caption wraps inside it.
  CaptionLabel->SetAutoSize(false);
  CaptionLabel->SetBounds(8, 8, 304, 30);
  CaptionLabel->SetWordWrap(true);
  CaptionLabel->SetCaption(Caption);
  PathEdit = Make<TEdit>(this, 8, 40, 304, 21);
  PathEdit->SetReadOnly(true);
  FolderList = Make<TListBox>(this, 8, 68, 304, 190);
  FolderList->SetStyle(lbOwnerDrawFixed);
  FolderList->SetItemHeight(18);
  FolderList->OnDrawItem = [this](TWinControl*, int Index, RECT Rect, TOwnerDrawState) {
    DrawFolderEntry(FolderList, Index, Rect, true);
  };
  FolderList->OnClick = [this](TObject*) {
    int i = FolderList->ItemIndex();
    if (i < 0) return;
    std::string name = FolderList->Items()->Strings(i);
    // One click selects without entering: the list still shows FCurrent while FSelected moves to
    // the entry. A double-click goes through ShowFolder and changes both.
    Select(name == ".." ? ParentOf(FCurrent) : JoinPath(FCurrent, name));
  };
  FolderList->OnDblClick = [this](TObject*) {
    int i = FolderList->ItemIndex();
    if (i < 0) return;
    std::string name = FolderList->Items()->Strings(i);
    ShowFolder(name == ".." ? ParentOf(FCurrent) : JoinPath(FCurrent, name));
  };
  OkButton = MakeButton(this, "OK", 156, 268, mrOk);
  OkButton->SetDefault(true);
  CancelButton = MakeButton(this, "Cancel", 237, 268, mrCancel);
  CancelButton->SetCancel(true);
  OnShow = [this](TObject*) { SetActiveControl(FolderList); };
}

void TFolderDialogForm::Select(const std::string& Folder) {
  // Stops a second OnSelChanged when a folder is first clicked and then entered, as ShowFolder
  // selects it again.
  if (FSelected == Folder) return;
  FSelected = Folder;
  PathEdit->SetText(Folder);
  if (OnSelChanged) OnSelChanged(Folder);
}

void TFolderDialogForm::ShowFolder(const std::string& Folder) {
  std::vector<std::string> dirs, files;
  // An unreadable folder leaves the list, FCurrent and the selection as they were.
  if (!ListFolder(Folder, dirs, files)) return;
  FCurrent = Folder;
  FolderList->Items()->BeginUpdate();
  FolderList->Items()->Clear();
  // Never above the root.
  auto under = [this](const std::string& f) {
    // The slash test keeps a shared prefix from passing as a parent: with root "/home", "/home/x"
    // is under it but "/homes" is not. A root that ends in a slash, such as "/", needs no such
    // test. The size check comes first so that f[FRoot.size()] is a real character.
    return f == FRoot ||
        (f.size() > FRoot.size() && f.compare(0, FRoot.size(), FRoot) == 0 &&
         (FRoot.back() == '/' || f[FRoot.size()] == '/'));
  };
  // A folder outside the root, which SelectDirectory may start in, gets no ".." because its parent
  // fails the test.
  if (Folder != FRoot && under(ParentOf(Folder))) FolderList->Items()->Add("..");
  for (const auto& d : dirs) FolderList->Items()->Add(d);
  FolderList->Items()->EndUpdate();
  Select(Folder);
}

// ---------------------------------------------------------------------------------
// TInputForm

TInputForm::TInputForm(const std::string& Caption, const std::string& Prompt, const std::string& Value)
    : TForm(nullptr) {
  // Wide enough for the prompt and the caption.
  HDC dc = CreateCompatibleDC(nullptr);
  // The text is measured in the form's own font; the old font goes back before DeleteDC, because a
  // font must not stay selected in a context being deleted.
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  SIZE a{}, b{};
  std::u16string p = DlgWide(Prompt), c = DlgWide(Caption);
  GetTextExtentPoint32W(dc, p.c_str(), static_cast<int>(p.size()), &a);
  GetTextExtentPoint32W(dc, c.c_str(), static_cast<int>(c.size()), &b);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The 16 covers the 8 pixel margins on both sides. A prompt 400 wide with a short caption gives
  // 416; one 200 wide gives 216, raised to 240. Text needing more than 600 does not widen the form
  // further.
  int width = std::clamp(static_cast<int>(std::max(a.cx, b.cx + 40)) + 16, 240, 600);
  SetUpDialogForm(*this, Caption, width, 102);
  PromptLabel = Make<TLabel>(this, 8, 8, width - 16, 15);
  PromptLabel->SetCaption(Prompt);
  ValueEdit = Make<TEdit>(this, 8, 28, width - 16, 21);
  ValueEdit->SetText(Value);
  PromptLabel->SetFocusControl(ValueEdit);
  // Centres two 75 wide buttons with 8 between them: at width 240, OK starts at 41 and Cancel at
  // 124, ending at 199 with 41 left over.
  int bx = (width - 2 * 75 - 8) / 2;
  OkButton = MakeButton(this, "OK", bx, 66, mrOk);
  OkButton->SetDefault(true);
  CancelButton = MakeButton(this, "Cancel", bx + 83, 66, mrCancel);
  CancelButton->SetCancel(true);
  OnShow = [this](TObject*) {
    SetActiveControl(ValueEdit);
    // Selecting the whole value lets typing replace it at once.
    ValueEdit->SelectAll();
  };
}

}  // namespace dialogs

// ---------------------------------------------------------------------------------
// The framework's dialogs

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  dialogs::TFileDialogForm form(IsSave(), Title);
  form.Options = Options;
  form.DefaultExt = DefaultExt;
  form.SetMultiSelect(Options.Contains(ofAllowMultiSelect));
  // The filter has to be set before a folder is shown, because Refill picks the files by it.
  form.SetFilter(Filter, FilterIndex);
  // The folder: the initial one, the current file's, or the working folder.
  std::string start = InitialDir;
  std::string base = FileName;
  if (!FileName.empty() && FileName.find('/') != std::string::npos) {
    // InitialDir wins over the file's folder, but the name is cut from the path either way:
    // "/a/b.txt" leaves "b.txt" in the name box.
    if (start.empty()) start = ParentOf(FileName);
    base = FileName.substr(FileName.rfind('/') + 1);
  }
  std::error_code ec;
  // The working folder is also the fallback when the chosen folder cannot be read.
  if (start.empty() || !form.ShowFolder(start)) form.ShowFolder(std::filesystem::current_path(ec).string());
  form.NameEdit->SetText(base);
  if (OnShow) OnShow(this);
  int r = ExecuteDialogForm(form);
  if (OnClose) OnClose(this);
  // Copied back even after a cancel, unlike the file names, which change only on success.
  FilterIndex = form.FilterIndex();
  // An answerer can return mrOk without OkClicked having run, so Chosen is tested too; front()
  // below needs at least one name.
  if (r != mrOk || form.Chosen.empty()) return false;
  FFiles->Clear();
  for (const auto& f : form.Chosen) FFiles->Add(f);
  FileName = form.Chosen.front();
  return true;
}

bool BrowseForFolder(const std::string& Root, const std::string& Caption, std::string& Folder,
                     TFolderSelChanged OnSelChanged) {
  dialogs::TFolderDialogForm form(Root, Caption);
  // Set before ShowFolder so that the callback also hears about the starting folder.
  form.OnSelChanged = std::move(OnSelChanged);
  form.ShowFolder(Root.empty() ? "/" : Root);
  int r = ExecuteDialogForm(form);
  // Nothing is selected if the root could not be read, and that counts as a cancel. Folder is not
  // touched on failure.
  if (r != mrOk || form.Selected().empty()) return false;
  Folder = form.Selected();
  return true;
}

bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory) {
  dialogs::TFolderDialogForm form(Root, Caption);
  // The path line takes a typed folder, also one that is not there yet.
  form.PathEdit->SetReadOnly(false);
  const std::string top = Root.empty() ? "/" : Root;
  // Starts in the caller's folder when it exists, otherwise at the root.
  form.ShowFolder(!Directory.empty() && IsDirectory(Directory) ? Directory : top);
  if (ExecuteDialogForm(form) != mrOk) return false;
  std::string folder = form.PathEdit->Text();
  while (!folder.empty() && folder.back() == ' ') folder.pop_back();
  if (folder.empty()) return false;
  // A relative name is taken from the selected folder: "new" typed with "/home/x" selected becomes
  // "/home/x/new".
  if (folder.front() != '/') folder = JoinPath(form.Selected().empty() ? top : form.Selected(), folder);
  if (!IsDirectory(folder)) {
    const std::u16string msg = DlgWide("The folder \"" + folder + "\" does not exist.\nCreate it?");
    const std::u16string cap = DlgWide(Caption);
    if (MessageBoxW(nullptr, msg.c_str(), cap.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    std::error_code ec;
    // Creates missing parents as well. Failure comes back through ec instead of an exception, and
    // the folder is tested again before it is reported.
    std::filesystem::create_directories(std::filesystem::path(folder), ec);
    if (ec || !IsDirectory(folder)) return false;
  }
  Directory = folder;
  return true;
}

// Value is both the starting text and the result, and keeps its old content on a cancel.
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) {
  dialogs::TInputForm form(ACaption, APrompt, Value);
  if (ExecuteDialogForm(form) != mrOk) return false;
  Value = form.ValueEdit->Text();
  return true;
}

// A cancel gives the default back, so the caller cannot tell it from accepting the default;
// InputQuery makes that difference visible.
std::string InputBox(const std::string& ACaption, const std::string& APrompt, const std::string& ADefault) {
  std::string v = ADefault;
  return InputQuery(ACaption, APrompt, v) ? v : ADefault;
}
