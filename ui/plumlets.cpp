// Start-up: the application object, its title, the main window, the loop.
#include "platform/forms.h"
#include "ui/Unit1.h"

int main() {
  forms::Application->Initialize();
  forms::Application->SetTitle("TARNWICK");
  forms::Application->CreateForm(mainform);
  forms::Application->Run();
  return 0;
}
