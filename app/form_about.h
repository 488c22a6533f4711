// TFormAbout: the About box, with the product name, the build line and the home page
// link, which opens in the user's browser; and the About command that shows it.
#pragma once

#include <string>

#include "engine/Homepage.h"
#include "fx/FxGrad.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

// What the About command shows; the home page is TAGVANE_HOMEPAGE (engine/Homepage.h).
inline constexpr const char* ABOUT_PRODUCT_NAME = "Norlith Tagvane 2";
inline constexpr const char* ABOUT_BUILD = "020";
inline constexpr const char* ABOUT_BUILD_DATE = "05 Jan 2004";

// False for an address that leads nowhere: one under the reserved ".invalid" domain (the
// host of "scheme://host/…", or the domain of "mailto:name@domain"), or an empty one. A
// "mailto:" without a recipient is real (a new message).
bool IsRealAddress(const std::string& Link);

// A fixed dialog centred on the screen with key preview: the gradient heading
// FxGradient1 holding LabelName, the picture ABOUT, LabelBuild, "Homepage:" with the
// link label_homepage beside it, and the button "OK". Enter closes it with OK, Escape
// with Cancel. Its controls are owned by the form. Made, shown and freed on the thread
// that runs the windows; a missing picture raises EResNotFound from the constructor.
class TFormAbout : public TForm {
public:
  explicit TFormAbout(TComponent* AOwner);
  std::string ClassName() const override { return "TFormAbout"; }

  TFxGradient* FxGradient1 = nullptr;
  TLabel* LabelName = nullptr;
  TImage* Image1 = nullptr;
  TLabel* LabelBuild = nullptr;
  TLabel* LabelHomepage = nullptr;
  TLabel* label_homepage = nullptr;
  TButton* ButtonOK = nullptr;

  // Caption "About"; LabelName the name; LabelBuild "Build: " + build + " ( " + date +
  // " )"; the link label the link, looking and acting as a link only for a real address
  // (else plain text, which a click leaves alone).
  void SetInfo(const std::string& Name, const std::string& Build, const std::string& Link, const std::string& Date);
  // Asks the shell to open the link ("open", this window as parent, shown normally);
  // false when the shell could not, or the address is not a real one (nothing asked).
  bool OpenLink(const std::string& Link);
  // The link's click: OpenLink with the label's text.
  void label_homepageClick(TObject* Sender);
  // Enter: OK; Escape: Cancel.
  void FormKeyPress(TObject* Sender, char16_t& Key);
};

// The About command: the window made, filled with the texts above, shown modally (through
// ExecuteDialogForm, so tests can answer it) and freed. Returns its modal result.
int ExecuteAbout();
