// The repair-and-compact dialog: making its controls, running the engine's repair or compact on a
// closed file with its password, and the time-stamped log.
#include "album/formRepairCompact.h"

#include <cmath>

#include "platform/gui/Dialogs.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Opening the dialog runs the prepared operation once through its first activation, and the two
// buttons set the operation and enter the same path. That path disables the buttons, checks the
// password of an encrypted file by opening it, closes the file again, hands it to the engine and
// returns to idle whatever happened. The path, password and operation held by the form are the
// shared state, so one of the preparations has to come before the dialog is shown. The engine
// reports back through the progress event while the call is still running.
constexpr int FormWidth = 520, FormHeight = 380;

// Owner frees the control, Parent only places it, so the returned pointer must not be deleted by
// the caller.
template <class T>
T* Make(TWinControl* Parent, TComponent* Owner, int Left, int Top, int Width, int Height) {
  auto* c = new T(Owner);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

TLabel* MakeLabel(TWinControl* Parent, TComponent* Owner, int Left, int Top, bool Bold, int PixelHeight = 0) {
  auto* l = Make<TLabel>(Parent, Owner, Left, Top, 0, 0);
  l->SetAutoSize(true);
  l->SetTransparent(true);
  l->SetParentFont(false);
  l->Font()->SetName("Tahoma");
  // A negative height asks for the character height in pixels; 0 means no pixel height was given
  // and falls back to 8 points.
  if (PixelHeight) l->Font()->SetHeight(-PixelHeight);
  else l->Font()->SetSize(8);
  l->Font()->SetStyle(Bold ? FontStyle(fsBold) : TFontStyles(0));
  return l;
}

// A point goes in wherever the number of digits still to come is a multiple of three: 1234567 gets
// one before the 2 (6 left) and before the 5 (3 left), giving 1.234.567. The test on i keeps 123
// from starting with a point.
std::string Grouped(std::int64_t N) {
  std::string digits = std::to_string(N), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string CompactRepairSizeText(const std::string& Path) {
  try {
    // Denying nothing to others lets the size be read while another handle has the file open, as
    // far as that handle's own sharing allows.
    TFileStream f(Path, fmOpenRead | fmShareDenyNone);
    return Grouped(f.Seek(0, soFromEnd)) + " Bytes.";
  } catch (const std::exception&) {
    return "Unknown";
  }
}

TFormCompactRepair::TFormCompactRepair(TComponent* AOwner) : TForm(AOwner) {
  SetName("FormCompactRepair");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetClientSize(FormWidth, FormHeight);

  PanelTop = Make<TPanel>(this, this, 0, 0, FormWidth, 100);
  PanelTop->SetAlign(alTop);
  PanelTop->SetBevelOuter(bvNone);
  PanelTop->SetColor(clWhite);
  PROGRESS = Make<TGauge>(PanelTop, this, 0, 0, 100, 100);
  PROGRESS->SetKind(gkPie);
  PROGRESS->SetForeColor(TColor(RGB(191, 220, 190)));
  PanelImg = Make<TPanel>(PanelTop, this, 0, 0, 100, 100);
  PanelImg->SetBevelOuter(bvNone);
  PanelImg->SetColor(clWhite);
  Gradient = Make<TFxGradient>(PanelTop, this, 100, 0, FormWidth - 100, 100);
  Gradient->SetStyle(gsHorizontal);
  Gradient->SetStartColor(clWhite);
  Gradient->SetEndColor(TColor(RGB(94, 164, 91)));
  lbInfo = MakeLabel(PanelTop, this, 112, 10, true, 16);
  lbVersion = MakeLabel(PanelTop, this, 112, 40, false);
  lbVersion->SetCaption("Database version:");
  // The caption has to be set on lbVersion first, because its auto-sized width decides where the
  // version number starts.
  LBVER = MakeLabel(PanelTop, this, 112 + lbVersion->Width() + 6, 40, true);
  lbFilename = MakeLabel(PanelTop, this, 112, 60, true);
  lbFilePAth = MakeLabel(PanelTop, this, 112, 78, false);

  // The log ends at 108 + 230 = 338, which leaves 9 pixels above the buttons at 347.
  MLOG = Make<TMemo>(this, this, 8, 108, FormWidth - 16, FormHeight - 108 - 42);
  MLOG->SetReadOnly(true);
  MLOG->SetScrollBars(ssVertical);
  MLOG->SetParentFont(false);
  MLOG->Font()->SetName("Courier New");
  MLOG->Font()->SetHeight(-13);
  MLOG->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});

  auto button = [this](const char* Caption, int Left, bool Right) {
    auto* b = Make<TButton>(this, this, Left, FormHeight - 33, 75, 25);
    b->SetCaption(Caption);
    b->SetAnchors(Right ? TAnchors{akRight, akBottom} : TAnchors{akLeft, akBottom});
    return b;
  };
  btRepair = button("Repair", 8, false);
  btRepair->SetName("btRepair");
  btRepair->OnClick = [this](TObject* Sender) { btRepairClick(Sender); };
  btCompact = button("Compact", 91, false);
  btCompact->SetName("btCompact");
  btCompact->OnClick = [this](TObject* Sender) { btCompactClick(Sender); };
  btOK = button("Close", FormWidth - 83, true);
  btOK->SetName("btOK");
  btOK->SetModalResult(mrOk);
  // Escape closes the dialog as Close does, whatever has the focus (the log would keep the
  // key), and not while an operation runs (the button is off then).
  btOK->SetCancel(true);
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
    if (Key != VK_ESCAPE || !Shift.Empty() || !btOK->Enabled()) return;
    btOK->Click();
    Key = 0;
  };
  // The buttons come first in the tab order, the log last.
  MLOG->SetTabOrder(3);

  MainDB = new TQorDatabase(this);
  MainDB->SetName("MainDB");
  MainDB->SetDatabaseName("MAINDB");
  MainDB->DatabaseFileMode = dfmLarge;
  MainDB->SetInMemory(false);
  MainDB->OnProgress = [this](TComponent* Sender, double Percent, TaaProgressProcess Process, bool& Cancel) {
    MainDBProgress(Sender, Percent, Process, Cancel);
  };
  ET = MakeVersionTable(this);

  LBVER->SetCaption(VersionTextOf(ET));
  // This needs the buttons, the gauge and MainDB to exist already, since it touches all of them.
  SetIdle();
  MLOG->Lines()->Clear();
  OnActivate = [this](TObject*) { FormActivate(); };
}

void TFormCompactRepair::SetProgramName(const std::string& Text) {
  lbInfo->SetCaption(Text);
  SetCaption(Text);
}

// Only stores the job and shows its names; the file is not opened until Run.
void TFormCompactRepair::Prepare(const std::string& Path, const std::string& Password, std::uint8_t Operation,
                                 const std::string& Caption) {
  FPath = Path;
  FPassword = Password;
  FOperation = Operation;
  SetCaption(Caption);
  lbFilename->SetCaption(ExtractFileName(Path));
  lbFilePAth->SetCaption(ExtractFilePath(Path));
}

void TFormCompactRepair::PrepareRepair(const std::string& Path, const std::string& Password) {
  Prepare(Path, Password, 1, "Repair Database");
}

void TFormCompactRepair::PrepareCompact(const std::string& Path, const std::string& Password) {
  Prepare(Path, Password, 2, "Compact Database");
}

void TFormCompactRepair::btRepairClick(TObject*) {
  MLOG->Lines()->Clear();
  FOperation = 1;
  Run();
}

void TFormCompactRepair::btCompactClick(TObject*) {
  MLOG->Lines()->Clear();
  FOperation = 2;
  Run();
}

void TFormCompactRepair::MainDBProgress(TComponent*, double PercentDone, TaaProgressProcess, bool&) {
  try {
    // Rounds to the nearest whole percent, halves upwards, so 49.5 shows as 50.
    PROGRESS->SetProgress(static_cast<int>(std::lround(PercentDone)));
  } catch (...) {
    // A progress display that fails must not stop the engine.
  }
}

void TFormCompactRepair::FormActivate() {
  // Later activations (after the password box, say) must not start the operation again.
  if (FActivated) return;
  // Set before the messages are pumped, because a second activation arriving in there would
  // otherwise start a nested run.
  FActivated = true;
  // Lets the dialog paint itself before the engine call occupies this thread.
  if (Application) Application->ProcessMessages();
  Repaint();
  Run();
}

void TFormCompactRepair::Log(const std::string& Line) { MLOG->Lines()->Add(Line); }

void TFormCompactRepair::LogTimed(const std::string& Line) {
  Log(FormatDateTime(LongTimeFormat, Time()) + " > " + Line);
}

void TFormCompactRepair::SetBusy() {
  // Visibility only: Show would show the hidden form as well.
  PanelImg->SetVisible(false);
  // RunOperation pumps messages, so an enabled button could start a second run inside the first or
  // close the dialog under it.
  for (TButton* b : {btRepair, btCompact, btOK}) b->SetEnabled(false);
  PROGRESS->SetProgress(0);
  if (Screen) Screen->SetCursor(crHourGlass);
}

void TFormCompactRepair::SetIdle() {
  PanelImg->SetVisible(true);
  for (TButton* b : {btRepair, btCompact, btOK}) b->SetEnabled(true);
  PROGRESS->SetProgress(0);
  // Closing here covers every way out of a run, including an exception thrown while the file was
  // open.
  MainDB->Close();
  if (Screen) Screen->SetCursor(crDefault);
}

// The box starts with the prepared password and, after a failed try, with the one just typed. On
// success the database is left open with the working password in MainDB; FPassword is not changed,
// so a later run asks again from the prepared one.
bool TFormCompactRepair::AskPassword(const std::string& FileName) {
  std::string password = FPassword;
  for (;;) {
    // The box hides what is typed, and the log never shows the password.
    dialogs::TInputForm box("Database authentification", "Enter current password: ", password);
    box.ValueEdit->SetPasswordChar(u'*');
    if (ExecuteDialogForm(box) != mrOk) return false;
    password = box.ValueEdit->Text();
    MainDB->Password = password;
    Log("try to open: " + FileName + " : ********");
    try {
      MainDB->Open();
      return true;
    } catch (const std::exception&) {
      MainDB->Close();
    }
  }
}

void TFormCompactRepair::RunOperation() {
  const std::string fileName = ExtractFileName(FPath);
  MainDB->Close();
  const std::string size = CompactRepairSizeText(FPath);
  MainDB->SetDatabaseFileName(FPath);
  MainDB->Password = FPassword;
  LogTimed("File name: " + fileName);
  LogTimed("File path: " + ExtractFilePath(FPath));
  LogTimed("File size: " + size);
  // The box appears only for an encrypted file; cancelling it skips the operation.
  const bool skip = MainDB->GetEncrypted() && !AskPassword(fileName);
  if (Application) Application->ProcessMessages();
  // The password test leaves the file open, and the engine's repair and compaction are to work on
  // a closed one. It comes before the early return so that both outcomes pass through it.
  MainDB->Close();
  if (skip) return;
  std::string log;
  // 1 means repair and any other value compaction; the preparations and buttons set only 1 or 2.
  if (FOperation == 1) {
    LogTimed("Start Repair...");
    if (MainDB->RepairDatabase(log, false)) LogTimed("All data repaired successfully!");
    else
      MessageBoxA(Handle(), ("Some problems found. Repair log:" + log).c_str(), Caption().c_str(),
                  MB_OK | MB_ICONWARNING);
  } else {
    LogTimed("Start Compact...");
    if (MainDB->CompactDatabase(log)) LogTimed("Database compacted successfully!");
    else
      MessageBoxA(Handle(), ("Some problems found. Compact log:" + log).c_str(), Caption().c_str(),
                  MB_OK | MB_ICONWARNING);
  }
}

// After a failure SetIdle runs before the error is shown, so the hourglass is gone by then, and
// once more below. The closing log lines are written after success, cancellation and a handled
// failure alike.
void TFormCompactRepair::Run() {
  SetBusy();
  try {
    RunOperation();
  } catch (...) {
    // The engine's own failures (a file that cannot be opened, say) are shown as any other
    // error; the dialog goes back to idle so that the user can close it or try again.
    SetIdle();
    if (Application) Application->HandleException(this);
  }
  SetIdle();
  Log("..................");
  Log("..................");
  // Measured after SetIdle has closed the database, for comparison with the size logged at the
  // start.
  LogTimed("File size: " + CompactRepairSizeText(FPath));
  Log("......................................");
}

int ExecuteCompactRepair(const std::string& ProgramName, const std::string& Path, const std::string& Password,
                         bool Compact) {
  TFormCompactRepair dialog(nullptr);
  // Comes before the preparation, which replaces the window caption set here; lbInfo keeps the
  // program name.
  dialog.SetProgramName(ProgramName);
  if (Compact) dialog.PrepareCompact(Path, Password);
  else dialog.PrepareRepair(Path, Password);
  return ExecuteDialogForm(dialog);
}
