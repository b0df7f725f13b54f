// Start-up: the application object, its title, the main window, the loop.
// A page named as the first argument ("plumlets PAGE", as the desktop opens
// a page with the program) starts picked.
#include <cstdio>

#include "platform/forms.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  const forms::TStartStatus Started = forms::Application->Initialize(argc, argv);
  if (Started != forms::TStartStatus::Started) {
    std::fprintf(stderr, "%s\n", forms::StartStatusText(Started).c_str());
    return 1;
  }
  forms::Application->SetTitle("TARNWICK");
  forms::Application->CreateForm(mainform);
  forms::Application->Run();
  return 0;
}
