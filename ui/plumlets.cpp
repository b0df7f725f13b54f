// Start-up: the application object, its title, the main window, the loop.
#include <cstdio>

#include "platform/forms.h"
#include "ui/Unit1.h"

int main() {
  const forms::TStartStatus Started = forms::Application->Initialize();
  if (Started != forms::TStartStatus::Started) {
    std::fprintf(stderr, "%s\n", forms::StartStatusText(Started).c_str());
    return 1;
  }
  forms::Application->SetTitle("TARNWICK");
  forms::Application->CreateForm(mainform);
  forms::Application->Run();
  return 0;
}
