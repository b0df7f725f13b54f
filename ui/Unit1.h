// Unit1: the program's one window, Tmainform, held in mainform.
//
// The user names a page with the "..." button, presses "Make a Plumlet from
// Web-Page", confirms where the text goes, and the page is converted.
#pragma once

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
  void SpeedButton1Click(forms::TObject* Sender);
  void Button1Click(forms::TObject* Sender);

 private:
  void ApplyEnablingRule();
};

extern Tmainform* mainform;
