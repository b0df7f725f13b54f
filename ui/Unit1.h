// Unit1: the program's one window, Tmainform, held in mainform.
//
// The user names a page with the "..." button (or Ctrl+O), presses "Make a
// Plumlet from Web-Page", confirms where the text goes, and the page is
// converted. A page given on the command line, or dropped onto the window,
// is picked as the "..." button's dialog picks it.
#pragma once

#include <string>
#include <vector>

#include "platform/forms.h"

class Tmainform : public forms::TForm {
 public:
  // The components, in the order in which the window holds them.
  forms::TLabel* Label1;
  forms::TLabel* Label2;
  forms::TLabel* Label3;
  forms::TSpeedButton* SpeedButton1;
  forms::TLabel* Label5;
  forms::TBevel* Bevel1;
  forms::TLabel* Label6;
  forms::TEdit* Edit1;
  forms::TButton* Button1;
  forms::TOpenDialog* OpenDialog1;
  forms::TSaveDialog* SaveDialog1;

  explicit Tmainform(forms::TComponent* Owner);

  void FormCreate(forms::TObject* Sender);
  void FormShow(forms::TObject* Sender);
  void FormDropFiles(forms::TObject* Sender, const std::vector<std::string>& Files);
  void SpeedButton1Click(forms::TObject* Sender);
  void Button1Click(forms::TObject* Sender);

 private:
  void ApplyEnablingRule();
  // Picks Page as the open dialog does when it is confirmed; answers ""
  // then, or the message that says why Page was not picked.
  std::string PickPage(const std::string& Page);

  // Why the page given on the command line was not picked, shown once the
  // window is on the screen.
  std::string StartMessage_;

  // The page picked from a name given as bytes (the command line, a drop),
  // and the name as the box shows it, which may differ where the bytes are
  // not UTF-8.
  std::string PickedPage_;
  std::string PickedShown_;
};

extern Tmainform* mainform;
