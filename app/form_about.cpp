// The About box: its texts and the home-page link, opened in the user's browser.
#include "app/form_about.h"

#include <cctype>

#include "app/res/AppImages.h"
#include "platform/gui/Dialogs.h"
#include "platform/shell/ShellAPI.h"

// Builds the About box in code, fills it and opens its link. The constructor lays out the controls
// with empty name, build and link labels; SetInfo must follow to give them their texts, and also
// decides through IsRealAddress whether the last label looks like a link. A click passes that
// label's caption to OpenLink, which applies the same test again, so look and behaviour agree.
TFormAbout::TFormAbout(TComponent* AOwner) : TForm(AOwner) {
  SetName("FormAbout");
  SetCaption("About");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetClientSize(380, 186);
  OnKeyPress = [this](TObject* Sender, char16_t& Key) { FormKeyPress(Sender, Key); };

  FxGradient1 = new TFxGradient(this);
  FxGradient1->SetParent(this);
  FxGradient1->SetBounds(0, 0, 380, 56);
  FxGradient1->SetStyle(gsHorizontal);
  FxGradient1->SetStartColor(clWhite);
  FxGradient1->SetEndColor(TColor(RGB(190, 208, 246)));
  LabelName = new TLabel(this);
  LabelName->SetParent(this);
  // The label lies over the gradient as a sibling on the form, so it must be transparent for the
  // gradient to show behind the text.
  LabelName->SetTransparent(true);
  LabelName->SetParentFont(false);
  LabelName->Font()->SetName("Tahoma");
  LabelName->Font()->SetSize(16);
  LabelName->Font()->SetStyle(FontStyle(fsBold));
  LabelName->Font()->SetColor(TColor(RGB(20, 36, 82)));
  LabelName->SetBounds(16, 14, 348, 28);

  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetBounds(16, 72, 64, 64);
  app::LoadPicture(*Image1->Picture()->Bitmap(), app::RES_ABOUT);

  LabelBuild = new TLabel(this);
  LabelBuild->SetParent(this);
  LabelBuild->SetBounds(96, 78, 268, 14);
  LabelHomepage = new TLabel(this);
  LabelHomepage->SetParent(this);
  LabelHomepage->SetCaption("Homepage:");
  LabelHomepage->SetLeft(96);
  LabelHomepage->SetTop(104);
  label_homepage = new TLabel(this);
  label_homepage->SetParent(this);
  label_homepage->SetParentFont(false);
  label_homepage->Font()->SetName("Tahoma");
  label_homepage->Font()->SetSize(8);
  label_homepage->Font()->SetStyle(FontStyle(fsUnderline));
  label_homepage->Font()->SetColor(clBlue);
  label_homepage->SetCursor(crHandPoint);
  label_homepage->SetAutoSize(true);
  // The link starts 6 pixels after the measured end of "Homepage:", so that caption must be set
  // before its width is read here.
  label_homepage->SetLeft(LabelHomepage->Left() + LabelHomepage->Width() + 6);
  label_homepage->SetTop(104);
  label_homepage->OnClick = [this](TObject* Sender) { label_homepageClick(Sender); };

  ButtonOK = new TButton(this);
  ButtonOK->SetParent(this);
  ButtonOK->SetCaption("OK");
  ButtonOK->SetModalResult(mrOk);
  ButtonOK->SetDefault(true);
  ButtonOK->SetBounds(289, 150, 75, 25);
}

void TFormAbout::SetInfo(const std::string& Name, const std::string& Build, const std::string& Link,
                         const std::string& Date) {
  SetCaption("About");
  LabelName->SetCaption(Name);
  LabelBuild->SetCaption("Build: " + Build + " ( " + Date + " )");
  label_homepage->SetCaption(Link);
  // Both looks are set in full each time, so SetInfo can be called again with another kind of
  // address.
  const bool link = IsRealAddress(Link);
  label_homepage->Font()->SetStyle(link ? FontStyle(fsUnderline) : TFontStyles());
  label_homepage->Font()->SetColor(link ? clBlue : clWindowText);
  label_homepage->SetCursor(link ? crHandPoint : crDefault);
}

bool IsRealAddress(const std::string& Link) {
  std::string host;
  if (const size_t scheme = Link.find("://"); scheme != std::string::npos) {
    host = Link.substr(scheme + 3);
    // Without any of these characters the search gives npos, and substr keeps the whole text.
    host = host.substr(0, host.find_first_of("/?#"));
    // A user name before the host is cut first, so that a colon inside it is not taken for the
    // port's.
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (const size_t port = host.rfind(':'); port != std::string::npos) host.erase(port);
  } else if (Link.rfind("mailto:", 0) == 0) {
    // The 7 is the length of "mailto:". For "mailto:a?subject=x" the '?' is at 8, so one character
    // is taken. Without a '?', npos - 7 is still far beyond the end and the rest is taken.
    const std::string to = Link.substr(7, Link.find('?') - 7);
    // No recipient: a new message the user addresses.
    if (to.empty()) return true;
    const size_t at = to.rfind('@');
    if (at == std::string::npos) return false;
    host = to.substr(at + 1);
  } else {
    // Text of any other form is not examined: only an empty one is refused.
    return !Link.empty();
  }
  // Host names ignore case and may end in a dot, so "site.INVALID." is compared as "site.invalid".
  // The cast to unsigned char is needed because tolower is undefined for negative values.
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  const std::string reserved = ".invalid";
  // The bare name and names ending in ".invalid" are refused. "a.invalid" has 9 characters, so its
  // last 8 are compared from position 1; "notinvalid" passes because the dot is part of the
  // comparison.
  return host != "invalid" &&
      !(host.size() > reserved.size() && host.compare(host.size() - reserved.size(), reserved.size(), reserved) == 0);
}

bool TFormAbout::OpenLink(const std::string& Link) {
  if (!IsRealAddress(Link)) return false;
  // Handle is read only when the window already exists, so that OpenLink does not create one just
  // to name a parent.
  const auto result = reinterpret_cast<std::uintptr_t>(
      ShellExecuteA(HandleAllocated() ? Handle() : nullptr, "open", Link.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success by a value above 32; lower ones are error codes.
  return result > 32;
}

void TFormAbout::label_homepageClick(TObject*) { OpenLink(label_homepage->Caption()); }

void TFormAbout::FormKeyPress(TObject*, char16_t& Key) {
  if (Key == u'\r') {
    SetModalResult(mrOk);
    // A zero key marks the press as handled.
    Key = 0;
  } else if (Key == 27) {
    SetModalResult(mrCancel);
    Key = 0;
  }
}

int ExecuteAbout() {
  // The form has no owner and lives on the stack, so it is freed on return, once the modal result
  // has been taken.
  TFormAbout about(nullptr);
  about.SetInfo(ABOUT_PRODUCT_NAME, ABOUT_BUILD, TAGVANE_HOMEPAGE, ABOUT_BUILD_DATE);
  return ExecuteDialogForm(about);
}
