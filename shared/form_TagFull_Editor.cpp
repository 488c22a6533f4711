// The full tag-field editor: making its rows, its stored geometry, the field mask, and moving a
// TTagFull in and out of the controls.
#include "shared/form_TagFull_Editor.h"

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"
#include "uni/UniControls.h"

namespace {

constexpr int FormWidth = 470, FormHeight = 420;
// BoxWidth does double duty: it is the default box width and also the value by which Row
// recognises a box that stretches with the window.
constexpr int LabelLeft = 10, BoxLeft = 110, BoxWidth = 330, RowHeight = 27;
constexpr const char* PictureFilter =
    "All pictures|*.jpg;*.jpeg;*.png;*.bmp;*.ico|JPEG Image File|*.jpg;*.jpeg|Portable Network Graphics|*.png|"
    "Bitmaps|*.bmp|Icons|*.ico";

// T needs a constructor that takes the owner. The control gets its parent before its bounds, which
// count from the parent's client area.
template <class T>
T* Make(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width, int Height) {
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

TLabel* MakeLabel(TWinControl* Parent, TComponent* Owner, const char* Caption, int Left, int Top) {
  auto* l = new TLabel(Owner);
  l->SetParent(Parent);
  l->SetCaption(Caption);
  // The label ends 4 pixels before the boxes: at Left 10 it is 110 - 10 - 4 = 96 wide. The 3
  // pixels added to the top bring its text level with the text in a 21 pixel box.
  l->SetBounds(Left, Top + 3, BoxLeft - Left - 4, 16);
  return l;
}

// A labelled box in the row of a page: the label at the left, the box stretching with
// the window.
template <class T>
T* Row(TWinControl* Page, TComponent* Owner, const char* Name, const char* Caption, int RowIndex,
       int Width = BoxWidth) {
  // Row 0 starts at 10 and row 4 at 10 + 4 * 27 = 118.
  const int top = 10 + RowIndex * RowHeight;
  MakeLabel(Page, Owner, Caption, LabelLeft, top);
  const bool stretching = Width == BoxWidth;
  // The width is measured from the page as it is now, so the page must already have its real size;
  // the anchors set below then keep the distance to the right edge.
  if (stretching) Width = Page->ClientWidth() - BoxLeft - LabelLeft;
  T* box = Make<T>(Page, Owner, Name, BoxLeft, top, Width, 21);
  if (stretching) box->SetAnchors(TAnchors{akLeft, akTop, akRight});
  return box;
}

// The fields shown in a labelled row of a page (the others have pages of their own).
bool ShownInRow(const TTagFieldInfo& Row) {
  return Row.EditorBox == TTagEditorBox::Combo || Row.EditorBox == TTagEditorBox::Edit;
}

// The first two characters of a geometry line name the value.
enum GeometryKey { gkTop = 1, gkLeft, gkHeight, gkWidth };

// The key is padded to two digits because ReadGeometry cuts the line at fixed places: key 1 with
// value 50 gives "01:50", read back as characters 0 and 1 for the key and everything from
// character 3 for the value.
std::string GeometryLine(int Key, int Value) {
  return (Key < 10 ? "0" : "") + std::to_string(Key) + ":" + std::to_string(Value) + "\r\n";
}

// Characters above 127 of rich text given as UTF-16 go to the RTF reader as \u escapes,
// so that the reader's code page cannot change them; other text goes as UTF-8.
std::string RichStreamBytes(const std::u16string& Text) {
  const std::size_t b = Text.find_first_not_of(u" \t\r\n");
  // The test for npos has to come first, since compare throws when its start lies past the end of
  // the text. Blanks before the "{\rtf" mark are allowed.
  if (b == std::u16string::npos || Text.compare(b, 5, u"{\\rtf") != 0) return WideToUTF8(Text);
  std::string bytes;
  bytes.reserve(Text.size());
  for (char16_t c : Text) {
    if (c < 0x80) bytes += static_cast<char>(c);
    else bytes += "{\\uc0\\u" + std::to_string(static_cast<std::int16_t>(c)) + "}";
  }
  return bytes;
}

// The field of a combo box is a window of its own whose keys the framework's control never
// sees, so the form's key preview would miss Enter, Esc and Ctrl+1…6 typed there. Its
// window procedure is wrapped to offer them to the form first.
std::map<HWND, WNDPROC>& ComboEditProcs() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* procs = new std::map<HWND, WNDPROC>;
  return *procs;
}

LRESULT ComboEditKeys(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto& procs = ComboEditProcs();
  auto it = procs.find(Wnd);
  if (it == procs.end()) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  // The procedure is copied out before the message is looked at, because the erase below
  // invalidates the iterator and the call at the end still needs it.
  const WNDPROC previous = it->second;
  if (Msg == WM_NCDESTROY) {
    // Windows reuses handle values. An entry left behind would make HookComboKeys take a later
    // window with the same handle for one already hooked.
    procs.erase(it);
  } else if (Msg == WM_KEYDOWN) {
    // The edit field's parent window is the combo box itself, which is how the control and then
    // its form are found. When either lookup fails, the message goes on to the previous procedure
    // untouched.
    TWinControl* combo = FindControl(GetParent(Wnd));
    if (auto* form = dynamic_cast<TFormTagFull_Editor*>(combo ? GetParentForm(combo) : nullptr)) {
      WORD key = static_cast<WORD>(WParam);
      form->FormKeyDown(combo, key, KeyDataToShiftState(LParam));
      // FormKeyDown sets the key to 0 when it has used it, and the field then does not see the
      // key. A WM_CHAR for the same key press can still arrive, and the branch below offers it to
      // FormKeyPress.
      if (key == 0) return 0;
    }
  } else if (Msg == WM_CHAR) {
    TWinControl* combo = FindControl(GetParent(Wnd));
    if (auto* form = dynamic_cast<TFormTagFull_Editor*>(combo ? GetParentForm(combo) : nullptr)) {
      char16_t key = static_cast<char16_t>(WParam);
      form->FormKeyPress(combo, key);
      if (key == 0) return 0;
    }
  }
  // A procedure got from SetWindowLongPtrW may be a special handle instead of a plain address, so
  // it has to be called through CallWindowProcW.
  return CallWindowProcW(previous, Wnd, Msg, WParam, LParam);
}

}  // namespace

// The number before the first "/", or the whole text when there is none: "5/12" gives 5. Empty or
// non-numeric text gives 0.
int TagFullLeadingNumber(const std::u16string& Text) {
  const std::u16string head = Text.substr(0, Text.find(u'/'));
  return StrToIntDef(WideToUTF8(head), 0);
}

// The order matters: the page control and its sheets come first, then each sheet is made active
// and filled, so that Row and textBox measure real client sizes. The stored geometry is not read
// here but on the first showing.
TFormTagFull_Editor::TFormTagFull_Editor(TComponent* AOwner) : TForm(AOwner) {
  SetName("FormTagFull_Editor");
  SetCaption("Editor");
  SetBorderStyle(bsSizeable);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetClientSize(FormWidth, FormHeight);
  OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  OnKeyPress = [this](TObject* Sender, char16_t& Key) { FormKeyPress(Sender, Key); };
  OnShow = [this](TObject*) {
    // Hooking is repeated on every showing, because a combo box whose window was made again has a
    // new edit field; fields already hooked are skipped. The geometry is read only once, so
    // showing the form again does not undo a move by the user.
    HookComboKeys();
    if (FShown) return;
    FShown = true;
    ReadGeometry();
  };

  PanelTop = Make<TPanel>(this, this, "PanelTop", 0, 0, FormWidth, 40);
  PanelTop->SetAlign(alTop);
  PanelTop->SetBevelOuter(bvNone);
  Gradient = Make<TFxGradient>(PanelTop, this, "Gradient", 0, 0, FormWidth, 40);
  Gradient->SetAlign(alClient);
  Gradient->SetStyle(gsHorizontal);
  Gradient->SetStartColor(clWhite);
  Gradient->SetEndColor(TColor(RGB(205, 215, 254)));
  LBNAME = new TLabel(this);
  LBNAME->SetName("LBNAME");
  LBNAME->SetParent(PanelTop);
  LBNAME->SetTransparent(true);
  LBNAME->SetParentFont(false);
  LBNAME->Font()->SetName("Tahoma");
  LBNAME->Font()->SetSize(12);
  LBNAME->Font()->SetStyle(FontStyle(fsBold));
  LBNAME->SetBounds(12, 10, FormWidth - 24, 22);
  LBNAME->SetCaption("Editor");

  btOK = Make<TButton>(this, this, "btOK", FormWidth - 170, FormHeight - 33, 75, 25);
  btOK->SetCaption("OK");
  btOK->SetModalResult(mrOk);
  btOK->SetAnchors(TAnchors{akRight, akBottom});
  btCancel = Make<TButton>(this, this, "btCancel", FormWidth - 87, FormHeight - 33, 75, 25);
  btCancel->SetCaption("Cancel");
  btCancel->SetModalResult(mrCancel);
  btCancel->SetAnchors(TAnchors{akRight, akBottom});

  // The pages start 6 pixels below the 40 pixel top panel and leave 42 pixels at the bottom for
  // the buttons.
  PAGES = Make<THuePageControl>(this, this, "PAGES", 6, 46, FormWidth - 12, FormHeight - 46 - 42);
  PAGES->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  // A tab's place here is its page number throughout: filling, EditorPage in the field table, and
  // Ctrl+1 to Ctrl+6, which pick pages 0 to 5. Moving a tab means changing those and the digit in
  // its caption as well.
  static constexpr const char* names[6] = {"TabCommon", "TabAdvanced", "TabComment", "TabLyrics", "TabArt", "TabWeb"};
  static constexpr const char* captions[6] = {"Common (1)", "Advanced (2)", "Comment (3)",
                                              "Lyrics (4)", "Art (5)",      "Web (6)"};
  for (int i = 0; i < 6; ++i) {
    Tabs[i] = PAGES->NewPage();
    Tabs[i]->SetName(names[i]);
    Tabs[i]->SetCaption(UTF8ToWide(captions[i]));
  }
  // A sheet takes its size when it is shown; its boxes keep their distances to its edges
  // from the moment they are anchored, so each sheet is shown once before it is filled.
  auto filling = [this](int Index) {
    PAGES->SetActivePageIndex(Index);
    return Tabs[Index];
  };

  // The fields' labelled rows of a page, top to bottom, as the tag field table places them.
  auto fieldRows = [this](int Page) {
    std::vector<const TTagFieldInfo*> rows;
    for (const TTagFieldInfo& row : TagFields())
      if (ShownInRow(row) && row.EditorPage == Page) rows.push_back(&row);
    // A box is placed by its EditorRow, not by its position in this list, so the sort settles only
    // the order in which the boxes are made.
    std::sort(rows.begin(), rows.end(),
              [](const TTagFieldInfo* a, const TTagFieldInfo* b) { return a->EditorRow < b->EditorRow; });
    for (const TTagFieldInfo* row : rows) {
      const std::string name = std::string("ed") + row->Name;
      // A table width of 0 becomes BoxWidth, which also makes Row stretch the box.
      const int width = row->EditorWidth ? row->EditorWidth : BoxWidth;
      FBoxes[static_cast<std::size_t>(row->Field)] = row->EditorBox == TTagEditorBox::Combo
          ? static_cast<TWinControl*>(
                Row<TUniComboBox>(Tabs[Page], this, name.c_str(), row->Label, row->EditorRow, width))
          : Row<TUniEdit>(Tabs[Page], this, name.c_str(), row->Label, row->EditorRow, width);
    }
  };
  // Both lambdas give a null pointer when the table assigns the field another kind of box. The
  // named pointers below are used without a check, so a change of EditorBox in the table has to be
  // matched in these assignments.
  auto combo = [this](TTagField Field) { return dynamic_cast<TUniComboBox*>(FieldBox(Field)); };
  auto edit = [this](TTagField Field) { return dynamic_cast<TUniEdit*>(FieldBox(Field)); };

  THueTabSheet* common = filling(0);
  fieldRows(0);
  edArtist = combo(tfArtist);
  edAlbum = combo(tfAlbum);
  edTrack = combo(tfTrack);
  edTitle = combo(tfTitle);
  edYear = combo(tfYear);
  edGenre = combo(tfGenre);
  edBPM = edit(tfBPM);
  edComposer = edit(tfComposer);
  edConductor = edit(tfConductor);
  edBand = edit(tfBand);
  // The release day and month sit beside the year.
  const int dateTop = 10 + 4 * RowHeight;
  // Day and month are placed by hand at the height of row 4, 118 pixels, and do not follow the
  // table if it moves the year. They start 92 pixels into the box column, so the year's box must
  // be narrower than that.
  auto* dayLabel = new TLabel(this);
  dayLabel->SetParent(common);
  dayLabel->SetCaption("Day");
  dayLabel->SetBounds(BoxLeft + 92, dateTop + 3, 28, 16);
  edDay = Make<TUniComboBox>(common, this, "edDay", BoxLeft + 122, dateTop, 60, 21);
  // The user can type into this box, so the day is exchanged as text and not as an item index.
  edDay->Items()->Add(u"<no>");
  for (int d = 1; d <= 31; ++d) edDay->Items()->Add(UTF8ToWide(std::to_string(d)));
  auto* monthLabel = new TLabel(this);
  monthLabel->SetParent(common);
  monthLabel->SetCaption("Month");
  monthLabel->SetBounds(BoxLeft + 192, dateTop + 3, 36, 16);
  edmonth = Make<TUniComboBox>(common, this, "edmonth", BoxLeft + 230, dateTop, 70, 21);
  edmonth->SetStyle(csDropDownList);
  // An item's index is the month number, with "<no>" as 0; SetDialogFields and GetDialogFields
  // pass the index straight through, so the order is fixed.
  for (const char16_t* m :
       {u"<no>", u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"})
    edmonth->Items()->Add(m);
  edmonth->SetItemIndex(0);

  filling(1);
  fieldRows(1);
  edLyricist = edit(tfLyricist);
  edMood = edit(tfMood);
  edOrArtist = edit(tfOrArtist);
  edOrAlbum = edit(tfOrAlbum);
  edOrLyricist = edit(tfOrLyricist);
  edRecDate = edit(tfRecDate);
  edRemixed = edit(tfRemixed);
  edSubtitle = edit(tfSubtitle);
  edCopyright = edit(tfCopyright);

  // The pages' text boxes fill what their title row leaves.
  const int belowTitle = 10 + RowHeight;
  // The box takes its size from its parent, so it must already sit on a page that has been shown.
  // It starts at 37 pixels, below the title row, and leaves 10 pixels free at the other three
  // edges.
  auto textBox = [&](auto* Box) {
    TWinControl* page = Box->Parent();
    Box->SetBounds(LabelLeft, belowTitle, page->ClientWidth() - 2 * LabelLeft,
                   page->ClientHeight() - belowTitle - LabelLeft);
    Box->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
    Box->SetScrollBars(ssBoth);
  };
  // The title boxes are not in the tag field table and so not in FBoxes; clearing, enabling and
  // colouring them is done by name elsewhere.
  edTitleComment = Row<TUniEdit>(filling(2), this, "edTitleComment", "Comment Title:", 0);
  mComment = Make<TFxRichEdit>(Tabs[2], this, "mComment", 0, 0, 10, 10);
  textBox(mComment);
  mComment->Lines()->StreamMode = TRichStreamModes{smUnicode};
  edTitleLyrics = Row<TUniEdit>(filling(3), this, "edTitleLyrics", "Lyrics Title", 0);
  mLyrics = Make<TUniMemo>(Tabs[3], this, "mLyrics", 0, 0, 10, 10);
  textBox(mLyrics);

  THueTabSheet* art = filling(4);
  edArtTitle = Row<TUniEdit>(art, this, "edArtTitle", "Art title", 0);
  // The panel keeps its 230 pixel width and grows only downwards, ending at 240, so the buttons
  // that start at 250 stay clear of it.
  PanelImg =
      Make<TPanel>(art, this, "PanelImg", LabelLeft, belowTitle, 230, art->ClientHeight() - belowTitle - LabelLeft);
  PanelImg->SetBevelOuter(bvLowered);
  PanelImg->SetAnchors(TAnchors{akLeft, akTop, akBottom});
  IMG = Make<TImage>(PanelImg, this, "IMG", 0, 0, 10, 10);
  IMG->SetAlign(alClient);
  IMG->SetCenter(true);
  IMG->SetStretch(true);
  IMG->SetProportional(true);
  auto pictureButton = [&](const char* Name, const char* Caption, int Index) {
    auto* b = Make<TButton>(art, this, Name, LabelLeft + 240, belowTitle + Index * 31, 80, 25);
    b->SetCaption(Caption);
    return b;
  };
  btLoad = pictureButton("btLoad", "Load...", 0);
  btLoad->OnClick = [this](TObject* Sender) { btLoadClick(Sender); };
  btSave = pictureButton("btSave", "Save...", 1);
  btSave->OnClick = [this](TObject* Sender) { btSaveClick(Sender); };
  btClear = pictureButton("btClear", "Clear", 2);
  btClear->OnClick = [this](TObject* Sender) { btClearClick(Sender); };

  filling(5);
  fieldRows(5);
  edLink = edit(tfLink);
  // Row 1 is taken by hand here, so the field table must leave it free on this page.
  edLinkTitle = Row<TUniEdit>(Tabs[5], this, "edLinkTitle", "Link title", 1);

  // This box is never shown to the user; it is the converter that RichToPlain works with.
  RE_RTF = Make<TUniRichEdit>(this, this, "RE_RTF", 0, 0, 100, 40);
  RE_RTF->SetVisible(false);

  PAGES->SetActivePageIndex(0);
  // The geometry file's folder is there before anyone writes to it.
  const std::string setup = ProgramDataFolder() + "Setup";
  // CreateDirectoryA makes one level at a time, so "Setup" comes before "TagFields". The results
  // are ignored: an existing folder also counts as a failure, and a real one only costs the stored
  // geometry.
  CreateDirectoryA(setup.c_str(), nullptr);
  CreateDirectoryA((setup + "/TagFields").c_str(), nullptr);
  Recolour();
}

// The body runs before the base class is torn down, so the window's position can still be asked
// for. WriteGeometry swallows its exceptions, as nothing may escape from a destructor.
TFormTagFull_Editor::~TFormTagFull_Editor() { WriteGeometry(); }

std::string TFormTagFull_Editor::GeometryFileName() { return ProgramDataFolder() + "Setup/TagFields/Default.set"; }

// The month box is left out because a csDropDownList combo has no edit field to type in. A new
// editable combo box has to be added to this list to get the form's keys.
void TFormTagFull_Editor::HookComboKeys() {
  for (TUniComboBox* c : {edArtist, edAlbum, edTrack, edTitle, edYear, edGenre, edDay}) {
    HWND edit = c->EditHandle();
    // Hooking a field twice would store ComboEditKeys as its own previous procedure, and it would
    // then call itself without end.
    if (!edit || ComboEditProcs().count(edit)) continue;
    ComboEditProcs()[edit] =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditKeys)));
  }
}

void TFormTagFull_Editor::ReadGeometry() {
  TStringList lines;
  try {
    if (!FileExists(GeometryFileName())) return;
    lines.LoadFromFile(GeometryFileName());
  } catch (const Exception&) {
    return;  // unreadable: the designed geometry stays
  }
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = lines.Strings(i);
    // The shortest line with a value has four characters, such as "01:5".
    if (line.size() < 4) continue;
    const int key = StrToIntDef(line.substr(0, 2), 0);
    int value = 0;
    try {
      // A value that is no number skips just its own line. The other lines still count, and for a
      // repeated key the last one wins.
      value = StrToInt(line.substr(3));
    } catch (const Exception&) {
      continue;
    }
    // A stored place is kept: the form no longer centres itself on showing.
    if (key == gkTop || key == gkLeft) SetPosition(poDesigned);
    // For example "03:420" gives key 3 and sets the height to 420. A key that is unknown or no
    // number, which reads as 0, is ignored.
    switch (key) {
      case gkTop: SetTop(value); break;
      case gkLeft: SetLeft(value); break;
      case gkHeight: SetHeight(value); break;
      case gkWidth: SetWidth(value); break;
      default: break;
    }
  }
}

void TFormTagFull_Editor::WriteGeometry() {
  try {
    const std::string text = GeometryLine(gkTop, Top()) + GeometryLine(gkLeft, Left()) +
        GeometryLine(gkHeight, Height()) + GeometryLine(gkWidth, Width());
    // fmCreate empties an existing file, so the four lines replace the old ones.
    TFileStream f(GeometryFileName(), fmCreate);
    f.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  } catch (const std::exception&) {
    // A folder that cannot be written to only loses the window's place.
  }
}

void TFormTagFull_Editor::Recolour() {
  // These are the boxes FBoxes does not hold; the loop adds the table's boxes and skips fields
  // that have none. The colour is taken from the enabled state at this moment, so it has to be
  // refreshed after every change of that state.
  std::vector<TWinControl*> boxes{mComment,       mLyrics,       edDay,       edmonth,
                                  edTitleComment, edTitleLyrics, edLinkTitle, edArtTitle};
  for (TWinControl* box : FBoxes)
    if (box) boxes.push_back(box);
  for (TWinControl* box : boxes) box->SetColor(box->Enabled() ? TagFullEnabledColor : TagFullDisabledColor);
}

// Besides applying the mask, this empties and disables the title, day and month boxes.
// SetDialogFields therefore has to be called after it, or what it set is lost.
void TFormTagFull_Editor::SetFieldMask(const TTagFieldMask& Mask) {
  for (const TTagFieldInfo& row : TagFields())
    if (TWinControl* box = FieldBox(row.Field)) box->SetEnabled(Mask[row.Field]);
  // The fields with pages of their own.
  const std::pair<TWinControl*, int> pages[] = {
      {mComment, tfComment}, {mLyrics, tfLyrics}, {btLoad, tfImage}, {btSave, tfImage}, {btClear, tfImage}};
  // The three picture buttons share one flag, since the picture has no box of its own to disable.
  for (auto [box, flag] : pages) box->SetEnabled(Mask[flag]);
  for (TUniEdit* e : {edTitleComment, edTitleLyrics, edLinkTitle, edArtTitle}) {
    e->SetEnabled(false);
    e->SetText(u"");
  }
  edmonth->SetEnabled(false);
  edmonth->SetItemIndex(0);
  edDay->SetEnabled(false);
  edDay->SetText(u"0");
  Recolour();
}

void TFormTagFull_Editor::SetDialogFields(const TDialogDatabaseFields& Fields) {
  edDay->SetEnabled(Fields.DayEnabled);
  edmonth->SetEnabled(Fields.MonthEnabled);
  edTitleComment->SetEnabled(Fields.TitleCommentEnabled);
  edArtTitle->SetEnabled(Fields.ArtTitleEnabled);
  edLinkTitle->SetEnabled(Fields.LinkTitleEnabled);
  edTitleLyrics->SetEnabled(Fields.TitleLyricsEnabled);
  edDay->SetText(UTF8ToWide(std::to_string(Fields.Values.Day)));
  // Month is used as the item index, so 0 selects "<no>" and 1 to 12 select the months.
  edmonth->SetItemIndex(Fields.Values.Month);
  edTitleComment->SetText(Fields.Values.TitleComment);
  edArtTitle->SetText(Fields.Values.ArtTitle);
  edLinkTitle->SetText(Fields.Values.LinkTitle);
  edTitleLyrics->SetText(Fields.Values.TitleLyrics);
  Recolour();
}

// Everything of the previous record is dropped first, including the mark that its picture was
// cleared, which GetTagFull would otherwise apply to this one. The title boxes are not touched.
void TFormTagFull_Editor::SetTagFull(const TTagFull& Tag) {
  for (TWinControl* box : FBoxes)
    if (box) SetControlWideText(box, u"");
  mComment->Clear();
  mLyrics->SetText(u"");
  IMG->Picture()->SetGraphic(nullptr);
  FPictureFile.clear();
  FPictureCleared = false;

  for (const TTagFieldInfo& row : TagFields()) {
    TWinControl* box = FieldBox(row.Field);
    if (!box) continue;
    // The table holds a pointer to the TTagFull member of each field, and the member's type picks
    // the conversion at compile time. The last branch takes the bounded string type, whose text
    // comes from str(). A number of 0 shows as "0".
    std::visit(
        [&](auto member) {
          const auto& value = Tag.*member;
          using Member = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<Member, std::u16string>) SetControlWideText(box, value);
          else if constexpr (std::is_same_v<Member, std::int32_t>)
            SetControlWideText(box, UTF8ToWide(std::to_string(value)));
          else if constexpr (std::is_same_v<Member, std::string>) SetControlWideText(box, UTF8ToWide(value));
          else SetControlWideText(box, UTF8ToWide(value.str()));
        },
        row.Member);
  }
  if (!Tag.Comment.empty()) {
    // Rich text shows formatted; text the reader refuses goes in as it is.
    TStringStream stream(RichStreamBytes(Tag.Comment));
    try {
      mComment->Lines()->LoadFromStream(stream);
    } catch (const Exception&) {
      mComment->Clear();
    }
  }
  mLyrics->SetText(RichToPlain(Tag.Lyrics));
  // Image is used as a file name here. Without an extension nothing is loaded and FPictureFile
  // stays empty, so GetTagFull hands the caller's Image back unchanged.
  if (Tag.ExistsArt && !ExtractFileExt(Tag.Image).empty()) {
    FPictureFile = Tag.Image;
    LoadPicture();
  }
}

// Tag is read into, not rebuilt: fields with no box, and not handled by name below the loop, keep
// what the caller put there. Disabled boxes are read like the others.
void TFormTagFull_Editor::GetTagFull(TTagFull& Tag) {
  for (const TTagFieldInfo& row : TagFields()) {
    TWinControl* box = FieldBox(row.Field);
    if (!box) continue;
    const std::u16string text = ControlWideText(box);
    std::visit(
        [&](auto member) {
          auto& value = Tag.*member;
          using Member = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<Member, std::u16string>) {
            value = text;
          } else if constexpr (std::is_same_v<Member, std::int32_t>) {
            value = TagFullLeadingNumber(text);
          } else if constexpr (std::is_same_v<Member, std::string>) {
            value = WideToUTF8(text);
          } else {
            // Twelve characters, a surrogate pair kept whole or left out.
            std::size_t cut = 0;
            // A high surrogate with another unit after it counts as one character and moves the
            // cut by 2, so twelve such pairs give a cut of 24. At the very end of the text it
            // moves the cut by 1, which keeps the cut inside the text.
            for (int n = 0; n < 12 && cut < text.size(); ++n)
              cut += (cut + 1 < text.size() && text[cut] >= 0xD800 && text[cut] <= 0xDBFF) ? 2 : 1;
            value = WideToUTF8(text.substr(0, cut));
          }
        },
        row.Member);
  }
  // The number goes with the track text: "3/12" leaves the text whole and gives 3.
  Tag.TrackNum = TagFullLeadingNumber(edTrack->Text());
  const std::u16string lyrics = mLyrics->Text();
  // Lyrics of nothing but blanks count as none, and the text is emptied so that it agrees with the
  // flag.
  Tag.ExistsLyrics = !WideTrim(lyrics).empty();
  Tag.Lyrics = Tag.ExistsLyrics ? lyrics : std::u16string();
  // A held picture file wins over the cleared mark. With neither, the user did not touch the
  // picture and Tag.Image stays as the caller passed it.
  if (!FPictureFile.empty()) {
    Tag.Image = FPictureFile;
  } else if (FPictureCleared) {
    // The user removed the picture: the record must say so, or the caller keeps it.
    Tag.Image.clear();
    Tag.ExistsArt = false;
  }
  // The comment goes back as plain text, so formatting shown by SetTagFull is not kept in the tag.
  Tag.Comment = RichToPlain(UTF8ToWide(mComment->Text()));
}

void TFormTagFull_Editor::GetCommentText(std::u16string& Text) { Text = UTF8ToWide(mComment->Lines()->Text()); }

void TFormTagFull_Editor::GetDialogFields(TDialogDatabaseFields& Fields) {
  // The whole record is reset, so the enabled flags the caller passed to SetDialogFields are lost
  // if the same record is used here.
  Fields = TDialogDatabaseFields{};
  Fields.Values.TitleComment = edTitleComment->Text();
  Fields.Values.ArtTitle = edArtTitle->Text();
  Fields.Values.LinkTitle = edLinkTitle->Text();
  Fields.Values.TitleLyrics = edTitleLyrics->Text();
  // ItemIndex is -1 when nothing is selected, which counts as no month.
  Fields.Values.Month = std::max(0, edmonth->ItemIndex());
  // "<no>" and an empty box are no numbers and give day 0.
  Fields.Values.Day = StrToIntDef(WideToUTF8(edDay->Text()), 0);
}

void TFormTagFull_Editor::SetPicture(const std::string& FileName, const std::u16string& Title) {
  FPictureFile = FileName;
  FPictureCleared = false;
  // The title goes in before the picture is loaded, because LoadPicture puts the file name into a
  // title that is still blank.
  edArtTitle->SetText(Title);
  LoadPicture();
}

int TFormTagFull_Editor::GetActivePage() const { return PAGES->ActivePageIndex(); }

void TFormTagFull_Editor::SetActivePage(int Index) {
  // An index past the last page leaves the current page, while a negative one ends in the handler
  // below and selects the first: with six pages, 6 changes nothing and -1 goes to page 0.
  if (Index >= PAGES->PageCount()) return;
  try {
    if (Index < 0) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    PAGES->SetActivePageIndex(Index);
  } catch (const Exception&) {
    PAGES->SetActivePageIndex(0);
  }
}

void TFormTagFull_Editor::SetTitle(const std::string& Text) {
  SetCaption(Text);
  LBNAME->SetCaption(Text);
}

// FPictureFile must be set beforehand and keeps its value when loading fails, so GetTagFull still
// returns that name. The title is filled only after a successful load and only when blank.
bool TFormTagFull_Editor::LoadPicture() {
  try {
    IMG->Picture()->LoadFromFile(FPictureFile);
  } catch (const std::exception&) {
    return false;
  }
  if (WideTrim(edArtTitle->Text()).empty()) edArtTitle->SetText(UTF8ToWide(ExtractFileName(FPictureFile)));
  return true;
}

// RE_RTF is shared by the calls and left in plain mode by each, so the next call has to switch
// that off before it puts its text in, and on again before reading the result.
std::u16string TFormTagFull_Editor::RichToPlain(const std::u16string& Text) {
  RE_RTF->SetPlainText(false);
  RE_RTF->SetText(Text);
  RE_RTF->SetPlainText(true);
  return RE_RTF->Text();
}

void TFormTagFull_Editor::btLoadClick(TObject*) {
  TOpenDialog dialog(this);
  dialog.Filter = PictureFilter;
  dialog.Title = "Load picture";
  if (!dialog.Execute()) return;
  FPictureFile = dialog.FileName;
  FPictureCleared = false;
  LoadPicture();
}

void TFormTagFull_Editor::btSaveClick(TObject*) {
  if (!IMG->Picture()->Graphic()) return;
  TSaveDialog dialog(this);
  dialog.Filter = PictureFilter;
  dialog.Title = "Save picture";
  // ExtractFileExt returns the extension with its dot and DefaultExt takes it without: ".jpg"
  // becomes "jpg". The empty case is split off because substr(1) throws on an empty string.
  dialog.DefaultExt = ExtractFileExt(FPictureFile).empty() ? "" : ExtractFileExt(FPictureFile).substr(1);
  dialog.Options.Include(ofOverwritePrompt);
  if (!dialog.Execute()) return;
  IMG->Picture()->SaveToFile(dialog.FileName);
}

void TFormTagFull_Editor::btClearClick(TObject*) {
  IMG->Picture()->SetGraphic(nullptr);
  FPictureFile.clear();
  // Without this mark GetTagFull could not tell a removed picture from an untouched one. Loading
  // or setting a picture, or a new record, takes it back.
  FPictureCleared = true;
  edArtTitle->SetText(u"");
}

void TFormTagFull_Editor::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  // A digit still waiting from an earlier key press is forgotten, so it cannot swallow a character
  // typed later.
  FPageDigit = 0;
  if (Key == VK_RETURN) {
    // The two text boxes take Enter as a line break.
    TWinControl* focused = ActiveControl();
    // Key stays as it is here, so the text box still receives the Enter.
    if (focused == mComment || focused == mLyrics) return;
    SetModalResult(mrOk);
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Key = 0;
  } else if (Shift.Contains(ssCtrl) && Key >= '1' && Key <= '6') {
    SetActivePage(Key - '1');
    // Setting Key to 0 stops the key press, but its character may still come as a separate
    // message; FormKeyPress uses the remembered digit to drop it.
    FPageDigit = static_cast<char16_t>(Key);
    Key = 0;
  }
}

void TFormTagFull_Editor::FormKeyPress(TObject*, char16_t& Key) {
  // Only the digit that switched the page is dropped, so it does not end up in the focused box.
  // The mark goes with whichever character comes first, so a "3" typed afterwards is entered as
  // usual.
  if (FPageDigit && Key == FPageDigit) Key = 0;
  FPageDigit = 0;
}
