// The program block: the splash, the main window and the progress window, then the
// message loop until the main window closes.
#include <cstdio>
#include <memory>
#include <string>

#include "app/Program.h"
#include "app/form_main.h"
#include "app/form_search_splash.h"
#include "app/form_splash.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"

int main(int argc, char** argv) {
  // First, so that everything made below sees the parameters ("debug").
  SetCommandLine(argc, argv);
  if (const std::string why = CheckDisplay(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  StartLibraries();

  auto splash = std::make_unique<TSplashForm>(nullptr);
  splash->Show();
  splash->Update();
  Application->Title = "Norlith Tagvane";
  TFormMain* main = Application->CreateForm<TFormMain>();
  TFormSearchSplash* progress = Application->CreateForm<TFormSearchSplash>();
  main->SetProgressWindow(progress);
  splash->Hide();
  splash.reset();
  Application->Run();

  // The windows go before the libraries' resources they may still hold.
  main->SetProgressWindow(nullptr);
  delete progress;
  delete main;
  StopLibraries();
  return 0;
}
