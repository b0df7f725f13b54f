// forms: the small form toolkit the window is written against.
//
// This header is the contract that every backend implements: forms_qt.cpp
// (Qt 6 Widgets, Linux) and forms_win32.cpp (Win32). Nothing here names a
// type of either platform; texts are UTF-8 std::string, events are
// std::function taking the sender.
//
// The shape follows the classic component toolkit the window was designed
// in: a global Application, forms that own their components, controls placed
// with SetBounds in the form's client area, and properties read with X() and
// written with SetX(). Rules every backend keeps:
//  - Positions and sizes are pixels at 96 dpi, in and out. The backend scales
//    them to the screen's scale factor; getters answer design pixels.
//  - A form's outer size is given for the toolkit's classic frame (4-pixel
//    borders and a 19-pixel caption bar, so 448 x 314 outside is 440 x 287
//    inside). The backend keeps that client area whole whatever frame the
//    desktop draws, because the controls are laid out in it.
//  - A component is owned and destroyed by its Owner; controls are created on
//    their parent form, which is also their owner.
//  - Controls take the form's font unless they get their own. A font name the
//    system lacks falls back to the desktop's ordinary sans-serif face at the
//    same size.
//  - Dialogs and message boxes are modal and return when the user is done.
//  - No exception leaves the toolkit, and none unwinds through the
//    platform's event dispatch: what an event handler throws is caught where
//    the toolkit called it, shown in a message box, and the program goes on.
//
// forms_common.cpp holds what does not depend on the platform (TComponent's
// ownership, the buttons' captions and clicks, the dialog filter's parsing,
// the catching of what handlers throw, the Application object); both
// backends link it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
// Files dropped onto a form: full paths, UTF-8, in the order the desktop gave.
using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<std::string>& Files)>;

// Colours as in the classic toolkit: 0x00BBGGRR for a plain colour, or one of
// the system colours below, which follow the desktop's palette.
using TColor = uint32_t;
inline constexpr TColor clBtnFace = 0xFF00000F;     // face of buttons and dialogs
inline constexpr TColor clWindowText = 0xFF000008;  // ordinary text

struct TFont {
  std::string Name = "MS Sans Serif";
  // Negative: the character height in pixels at 96 dpi (-11 is 8 points).
  // Positive: the cell height, leading included.
  int Height = -11;
  TColor Color = clWindowText;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  // Destroys the owned components first, newest first.
  ~TComponent() override;

  TComponent* Owner() const { return Owner_; }
  const std::string& Name() const { return Name_; }
  void SetName(const std::string& Name) { Name_ = Name; }
  // The components this one owns, oldest first.
  const std::vector<TComponent*>& Components() const { return Components_; }

 protected:
  // Destroys the owned components now, newest first. A backend's control
  // calls it before it destroys its own native object, so the owned ones go
  // while their parent still exists.
  void DestroyComponents();

 private:
  TComponent* Owner_;
  std::string Name_;
  std::vector<TComponent*> Components_;
};

class TWinControl;
class TForm;

// Something drawn in a form's client area.
class TControl : public TComponent {
 public:
  ~TControl() override;

  // The form the control sits on; nullptr for a form.
  TForm* Parent() const;

  void SetBounds(int Left, int Top, int Width, int Height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

  bool Enabled() const;
  void SetEnabled(bool Enabled);

  // The backend's own object behind this control, for tests and for other
  // platform code: QWidget* under Qt, HWND under Win32.
  void* NativeHandle() const;

  // Each backend defines Impl as it needs.
  struct Impl;
  Impl* Native() const { return Impl_.get(); }

 protected:
  TControl(TComponent* Owner, std::unique_ptr<Impl> Native);

 private:
  std::unique_ptr<Impl> Impl_;
};

// A control that can hold the keyboard focus.
class TWinControl : public TControl {
 public:
  // Position in the Tab key's order among the form's controls, from 0.
  int TabOrder() const;
  void SetTabOrder(int TabOrder);

 protected:
  using TControl::TControl;
};

// Docking: none, or along the parent form's bottom edge.
enum class TAlign { alNone, alBottom };
enum class TAlignment { taLeftJustify, taCenter };

// Every control is created on its parent form (not null), which owns it.
class TLabel : public TControl {
 public:
  explicit TLabel(TForm* Parent);

  const std::string& Caption() const;
  void SetCaption(const std::string& Caption);
  // Auto-size (on by default) fits the label to its text: the width and
  // height without word wrap, the height alone with it.
  bool AutoSize() const;
  void SetAutoSize(bool AutoSize);
  bool WordWrap() const;
  void SetWordWrap(bool WordWrap);
  // alBottom docks the label to the bottom edge of its parent across the
  // whole width, and it follows the parent's size from then on.
  TAlign Align() const;
  void SetAlign(TAlign Align);
  TAlignment Alignment() const;
  void SetAlignment(TAlignment Alignment);
  // The control this label names: the caption becomes the control's
  // accessible name.
  void SetFocusControl(TWinControl* Control);
};

// A single-line edit.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TForm* Parent);

  std::string Text() const;
  void SetText(const std::string& Text);
};

// A push button. With the keyboard focus, Space or Return presses it.
class TButton : public TWinControl {
 public:
  explicit TButton(TForm* Parent);

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& Caption);
  // Runs OnClick as a press would, if the button is enabled.
  void Click();

  TNotifyEvent OnClick;

 private:
  std::string Caption_;
};

// A button that never takes the keyboard focus and is not in the Tab order,
// as in the classic toolkit.
class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TForm* Parent);

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& Caption);
  void Click();
  // Ctrl with this letter ('A' to 'Z') clicks the button while its form is
  // the active window, wherever the focus is in it; 0 for no shortcut.
  char ShortCutKey() const { return ShortCutKey_; }
  void SetShortCutKey(char Key);

  TNotifyEvent OnClick;

 private:
  std::string Caption_;
  char ShortCutKey_ = 0;
};

enum class TBevelShape { bsTopLine };

// A sunken line with no behaviour, drawn along the bevel's top edge.
class TBevel : public TControl {
 public:
  explicit TBevel(TForm* Parent);

  TBevelShape Shape() const;
  void SetShape(TBevelShape Shape);
};

// A top-level window.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  const std::string& Caption() const;
  void SetCaption(const std::string& Caption);
  TColor Color() const;
  void SetColor(TColor Color);
  const TFont& Font() const;
  void SetFont(const TFont& Font);

  // The client area in design pixels; with SetBounds it is the outer size
  // less the classic frame (see the top of this header).
  int ClientWidth() const;
  int ClientHeight() const;

  // The smallest outer size the user can give the form, in design pixels for
  // the classic frame as SetBounds takes them (so the client area keeps at
  // least that less the frame); 0 for no limit.
  struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
  };
  const TSizeConstraints& Constraints() const { return Constraints_; }
  void SetConstraints(const TSizeConstraints& Constraints);

  // Shows the form, then (from the message loop, once it is on the screen)
  // runs OnShow.
  void Show();
  void Close();

  // Runs once, after the form's constructor, from TApplication::CreateForm.
  TNotifyEvent OnCreate;
  // Runs after each Show, from the message loop, with the form on the screen.
  TNotifyEvent OnShow;
  // Runs from the message loop when files are dropped onto the form. The form
  // takes drops while this is set at Show.
  TDropFilesEvent OnDropFiles;

 private:
  TSizeConstraints Constraints_;
};

// File dialogs. Filter holds "Name|pattern|Name|pattern", a pattern being one
// or more masks joined by ';' ("*.*" matches every file). FilterIndex counts
// from 1. FileName is the full path: proposed before Execute, chosen after.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* Owner);
  ~TOpenDialog() override;

  const std::string& Filter() const { return Filter_; }
  void SetFilter(const std::string& Filter) { Filter_ = Filter; }
  int FilterIndex() const { return FilterIndex_; }
  void SetFilterIndex(int FilterIndex) { FilterIndex_ = FilterIndex; }
  const std::string& FileName() const { return FileName_; }
  void SetFileName(const std::string& FileName) { FileName_ = FileName; }

  // Shows the dialog modally. Answers true when the user confirmed a file,
  // which is then in FileName (and the chosen filter in FilterIndex); false
  // when they cancelled, with nothing changed. The open dialog accepts only
  // a file that exists.
  virtual bool Execute();

 protected:
  std::string Filter_;
  int FilterIndex_ = 1;
  std::string FileName_;
};

// Accepts any name, and replaces an existing file without asking.
class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  bool Execute() override;
};

enum class TMsgDlgType { mtInformation, mtWarning, mtError };

// A modal message box with one OK button, captioned with the application's
// title, over the active form.
void MessageDlg(const std::string& Text, TMsgDlgType Type);

// While one lives, the mouse pointer shows the busy cursor everywhere in the
// application, even when the window does not get to repaint.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// What a path names, for a file that reaches the program from outside its
// dialogs (its arguments, a drop). Symbolic links are followed.
enum class TFileKind { Missing, Regular, Folder, Other };
TFileKind FileKind(const std::string& Path);

// Path made absolute against the current folder, with "." and ".." taken
// out, in the spelling the open dialog gives ("" stays "").
std::string ExpandFileName(const std::string& Path);

enum class TStartStatus {
  Started,
  NoDisplay,            // no display to show a window on (Linux: no DISPLAY nor WAYLAND_DISPLAY)
  NoApplicationWindow,  // the system refused the application's own window
};

// Why the toolkit did not start, for a person, in a line or two; "" for Started.
std::string StartStatusText(TStartStatus Status);

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Starts the backend (connects to the display) and keeps the program's
  // arguments for ParamStr: Argc and Argv as main got them (Windows reads the
  // same arguments from its UTF-16 command line instead, as UTF-8). Safe to
  // call again; arguments given again replace the kept ones, and a call
  // without Argv keeps them. After a failure no form may be created, and
  // StartStatusText words the reason.
  TStartStatus Initialize(int Argc = 0, char** Argv = nullptr);
  // The name the desktop shows for the program (task bar or dock entry).
  const std::string& Title() const { return Title_; }
  void SetTitle(const std::string& Title);

  // Creates a form owned by the application, stores it in Reference, then
  // runs its OnCreate. The first form created is the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = new T(this);
    FormCreated(Reference);
  }
  TForm* MainForm() const { return MainForm_; }

  // Shows the main form and runs the message loop until it is closed.
  void Run();
  // Handles the events waiting now, as the message loop would, and returns.
  void ProcessMessages();

 private:
  void FormCreated(TForm* Form);
  std::string Title_;
  TForm* MainForm_ = nullptr;
  friend class TForm;
};

// The one application object, as the classic toolkit has it.
extern TApplication* Application;

// The program's arguments, without its own name: how many, and the Nth from
// 1 in UTF-8 ("" past the last).
int ParamCount();
std::string ParamStr(int Index);

}  // namespace forms
