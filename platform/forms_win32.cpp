// The form toolkit over Win32: each control is a window of a standard class
// (STATIC, EDIT, BUTTON), each form a top-level window whose class is named
// after the form's own type (so the window is of class Tmainform), and the
// application a hidden owner window that carries the title the task bar shows.
#include "platform/forms.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cxxabi.h>

#include <algorithm>
#include <cwchar>
#include <cstdlib>
#include <optional>
#include <set>
#include <typeinfo>

#include "platform/forms_common.h"
#include "platform/win32_text.h"

namespace forms {

using platform::win32::Narrow;
using platform::win32::Widen;

namespace {

using common::ClassicFrameHeight;
using common::ClassicFrameWidth;
using common::DesignDpi;
using common::Guarded;

// Control identifiers start clear of IDOK (1) and IDCANCEL (2), which the
// dialog manager sends for Return and Escape.
constexpr int FirstControlId = 100;

// What only a form carries.
struct FormState {
  TColor Color = clBtnFace;
  TFont Font;
  HFONT FontHandle = nullptr;
  HBRUSH Brush = nullptr;  // the background, for a colour that is not a system one
  int Dpi = DesignDpi;
  int ClientWidth = 0, ClientHeight = 0;  // design pixels
  std::vector<TControl*> Controls;         // in creation order
  std::vector<TWinControl*> TabList;       // in tab order
  HWND SavedFocus = nullptr;               // restored when the form is activated again
  int NextId = FirstControlId;
  HACCEL ShortCuts = nullptr;  // the speed buttons' Ctrl keys
};

// What a label carries beside the fields of every control.
struct LabelState {
  bool AutoSize = true;
  bool WordWrap = false;
  TAlign Align = TAlign::alNone;
  TAlignment Alignment = TAlignment::taLeftJustify;
  TWinControl* FocusControl = nullptr;
};

// What a speed button carries: the BUTTON's own procedure, and whether the
// mouse that went down on it is still over it.
struct SpeedButtonState {
  WNDPROC ButtonProc = nullptr;
  bool Pressed = false;
};

}  // namespace

struct TControl::Impl {
  enum class Kind { Form, Label, Edit, Button, SpeedButton, Bevel };
  Impl(Kind What, TForm* Parent) : What(What), Parent(Parent) {
    if (What == Kind::Form) Form = std::make_unique<FormState>();
  }

  // Every control and form.
  Kind What;
  TForm* Parent;  // the form a control sits on; nullptr for a form
  TControl* Self = nullptr;
  HWND Hwnd = nullptr;
  int Left = 0, Top = 0, Width = 0, Height = 0;  // design pixels (96 dpi)
  bool Enabled = true;
  std::string Caption;  // of a label or a form

  // The state of one kind.
  LabelState Label;
  TBevelShape Shape = TBevelShape::bsTopLine;
  SpeedButtonState Speed;
  std::unique_ptr<FormState> Form;  // forms only
};

namespace {

using Kind = TControl::Impl::Kind;

constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// The high byte marks one of the system colours of forms.h, the low byte
// then being its COLOR_ index for GetSysColor.
constexpr TColor SystemColorFlag = 0xFF000000;
constexpr TColor SystemColorIndex = 0xFF;
constexpr TColor PlainColorBits = 0x00FFFFFF;

// The etched line a top-line bevel draws: a shadow row and a light row.
constexpr int EtchedLineHeight = 2;

// The longest path Windows takes (a \\?\ path of 32767 UTF-16 units) and its
// NUL: the file dialogs' name buffer holds any name the user can choose.
constexpr std::size_t DialogNameBuffer = 32768;

// Posted to a form by Show, so that OnShow runs from the message loop.
constexpr UINT FormShownMessage = WM_APP;

// DragQueryFileW's index that asks how many files were dropped.
constexpr UINT DroppedFileCount = 0xFFFFFFFF;

// The notification code of WM_COMMAND sent by an accelerator.
constexpr WORD FromAccelerator = 1;

// A form before SetBounds: the classic toolkit's default outer size.
constexpr int DefaultFormWidth = 320;
constexpr int DefaultFormHeight = 240;

int Scale(int Design, int Dpi) { return MulDiv(Design, Dpi, DesignDpi); }
// Back to design pixels, rounding up so that scaling again covers the pixels.
int Unscale(int Pixels, int Dpi) { return (Pixels * DesignDpi + Dpi - 1) / Dpi; }

TControl::Impl& ParentOf(const TControl::Impl& C) { return *C.Parent->Native(); }
FormState& ParentFormOf(const TControl::Impl& C) { return *ParentOf(C).Form; }

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Our controls and forms keep their Impl in the window's user data.
TControl::Impl* ImplOf(HWND Hwnd) {
  return reinterpret_cast<TControl::Impl*>(GetWindowLongPtrW(Hwnd, GWLP_USERDATA));
}

// Entry points that older Windows lacks are looked up, not linked.
template <class F>
F SystemEntry(const wchar_t* Module, const char* Name) {
  HMODULE m = GetModuleHandleW(Module);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, Name))) : nullptr;
}

int SystemDpi() {
  HDC Screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  return dpi > 0 ? dpi : DesignDpi;
}

int WindowDpi(HWND Hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto GetDpi = SystemEntry<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  UINT dpi = GetDpi && Hwnd ? GetDpi(Hwnd) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

// Per-monitor awareness where Windows has it, system awareness otherwise.
// Wine already reports every process aware and refuses the v2 context; the
// fallbacks make that harmless.
void DeclareDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  using SetAwareFn = BOOL(WINAPI*)();
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE(_V2), which older headers lack.
  constexpr intptr_t PerMonitorAwareV2 = -4;
  constexpr intptr_t PerMonitorAware = -3;
  if (auto SetContext = SystemEntry<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (SetContext(reinterpret_cast<HANDLE>(PerMonitorAwareV2))) return;
    if (SetContext(reinterpret_cast<HANDLE>(PerMonitorAware))) return;
  }
  if (auto SetAware = SystemEntry<SetAwareFn>(L"user32.dll", "SetProcessDPIAware")) SetAware();
}

COLORREF ColorRef(TColor Color) {
  if (Color & SystemColorFlag) return GetSysColor(static_cast<int>(Color & SystemColorIndex));
  return static_cast<COLORREF>(Color & PlainColorBits);
}

int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM Found) {
  *reinterpret_cast<bool*>(Found) = true;
  return 0;
}

bool FontExists(const std::wstring& Face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(query.lfFaceName, Face.c_str(), LF_FACESIZE);
  HDC Screen = GetDC(nullptr);
  bool Found = false;
  EnumFontFamiliesExW(Screen, &query, NoteFontFound, reinterpret_cast<LPARAM>(&Found), 0);
  ReleaseDC(nullptr, Screen);
  return Found;
}

HFONT MakeFont(const TFont& Font, int Dpi) {
  std::wstring Face = Widen(Font.Name);
  if (Face.empty() || Face.size() >= LF_FACESIZE || !FontExists(Face)) {
    NONCLIENTMETRICSW Metrics{};
    Metrics.cbSize = sizeof Metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0);
    Face = Metrics.lfMessageFont.lfFaceName;
  }
  return CreateFontW(Scale(Font.Height, Dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     Face.c_str());
}

// A modal dialog or message box belongs to the form the user works in.
HWND ActiveOwner() {
  HWND Active = GetActiveWindow();
  if (Active) return Active;
  TForm* Main = Application->MainForm();
  return Main ? static_cast<HWND>(Main->NativeHandle()) : nullptr;
}

// The class name of a form's window: the form's own C++ type, without
// namespaces ("Tmainform").
std::wstring ClassNameOf(const TForm& Form) {
  const char* Mangled = typeid(Form).name();
  int Status = 0;
  char* plain = abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status);
  std::string name = Status == 0 && plain ? plain : Mangled;
  std::free(plain);
  std::size_t colons = name.rfind("::");
  if (colons != std::string::npos) name.erase(0, colons + 2);
  return Widen(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// The application's hidden owner window and the forms' window procedure.

namespace {

HWND ApplicationWindow = nullptr;
int BusyCursors = 0;  // live TBusyCursor objects

LRESULT CALLBACK FormProc(HWND Hwnd, UINT Message, WPARAM W, LPARAM L);

LRESULT ApplicationMessage(HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
    case WM_SETFOCUS: {
      // The task bar button activates this window: pass that on to the form.
      TForm* Main = Application->MainForm();
      HWND form = Main ? static_cast<HWND>(Main->NativeHandle()) : nullptr;
      if (form && IsWindowVisible(form) && IsWindowEnabled(form)) SetActiveWindow(form);
      return 0;
    }
    case WM_CLOSE: {
      TForm* Main = Application->MainForm();
      if (Main) Main->Close();
      return 0;
    }
  }
  return DefWindowProcW(Hwnd, Message, W, L);
}

LRESULT CALLBACK ApplicationProc(HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  LRESULT Result = 0;
  Guarded([&] { Result = ApplicationMessage(Hwnd, Message, W, L); });
  return Result;
}

HICON ProgramIcon() {
  HICON Icon = LoadIconW(Instance(), L"MAINICON");
  return Icon ? Icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

// Registers the window class for a form type once.
void RegisterFormClass(const std::wstring& Name) {
  static std::set<std::wstring> registered;
  if (!registered.insert(Name).second) return;
  WNDCLASSEXW Wc{};
  Wc.cbSize = sizeof Wc;
  Wc.style = CS_DBLCLKS;
  Wc.lpfnWndProc = FormProc;
  Wc.hInstance = Instance();
  Wc.hIcon = ProgramIcon();
  Wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  Wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  Wc.lpszClassName = Name.c_str();
  RegisterClassExW(&Wc);
}

bool CreateApplicationWindow() {
  if (ApplicationWindow) return true;
  WNDCLASSEXW Wc{};
  Wc.cbSize = sizeof Wc;
  Wc.lpfnWndProc = ApplicationProc;
  Wc.hInstance = Instance();
  Wc.hIcon = ProgramIcon();
  Wc.lpszClassName = L"TApplication";
  RegisterClassExW(&Wc);
  // Visible but of no size and without a frame to draw: it is the program's
  // one task bar button, and the forms it owns have none of their own.
  ApplicationWindow = CreateWindowExW(0, L"TApplication", Widen(Application->Title()).c_str(),
                                      WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr, nullptr,
                                      Instance(), nullptr);
  if (!ApplicationWindow) return false;
  ShowWindow(ApplicationWindow, SW_SHOWNOACTIVATE);
  return true;
}

// The window rectangle around a client area of design size Width x Height at
// Dpi, with the window's top left corner at 0, 0.
RECT OuterRect(int Width, int Height, int Dpi) {
  RECT r{0, 0, Scale(Width, Dpi), Scale(Height, Dpi)};
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static auto AdjustForDpi = SystemEntry<AdjustFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (!AdjustForDpi || !AdjustForDpi(&r, FormStyle, FALSE, FormExStyle, static_cast<UINT>(Dpi)))
    AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
  OffsetRect(&r, -r.left, -r.top);
  return r;
}

// Outer window rectangle for a form's design bounds at Dpi.
RECT FormRect(const TControl::Impl& F, int Dpi) {
  RECT r = OuterRect(F.Width - ClassicFrameWidth, F.Height - ClassicFrameHeight, Dpi);
  OffsetRect(&r, Scale(F.Left, Dpi), Scale(F.Top, Dpi));
  return r;
}

void EnsureFormWindow(TControl::Impl& F);

void PlaceControl(TControl::Impl& C) {
  if (!C.Hwnd) return;
  const int dpi = ParentFormOf(C).Dpi;
  int height = Scale(C.Height, dpi);
  // A top-line bevel is only its line: its window must not cover what lies
  // below the line (Label6 overlaps Bevel1).
  if (C.What == Kind::Bevel) height = std::min(height, EtchedLineHeight);
  SetWindowPos(C.Hwnd, nullptr, Scale(C.Left, dpi), Scale(C.Top, dpi), Scale(C.Width, dpi), height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Fits an auto-sized label to its text, and keeps a bottom-docked label on
// the bottom edge across the whole width.
void LayoutLabel(TControl::Impl& L) {
  TControl::Impl& form = ParentOf(L);
  FormState& F = *form.Form;
  const bool Docked = L.Label.Align == TAlign::alBottom;
  if (Docked) {
    L.Left = 0;
    L.Width = F.ClientWidth;
  }
  if (L.Label.AutoSize && L.Hwnd) {
    std::wstring text = Widen(L.Caption);
    if (text.empty()) text = L" ";  // an empty label keeps one line's height
    HDC Dc = GetDC(L.Hwnd);
    HGDIOBJ Old = SelectObject(Dc, F.FontHandle);
    RECT r{0, 0, Scale(L.Width, F.Dpi), 0};
    UINT Flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
    if (L.Label.WordWrap || Docked) Flags |= DT_WORDBREAK;
    DrawTextW(Dc, text.c_str(), static_cast<int>(text.size()), &r, Flags);
    SelectObject(Dc, Old);
    ReleaseDC(L.Hwnd, Dc);
    if (!L.Label.WordWrap && !Docked) L.Width = Unscale(r.right - r.left, F.Dpi);
    L.Height = Unscale(r.bottom - r.top, F.Dpi);
  }
  if (!Docked || !L.Hwnd || !form.Hwnd) {
    PlaceControl(L);
    return;
  }
  // Docked: placed on the client area's real pixels, which design pixels
  // scaled back need not meet exactly at 150 %.
  L.Top = F.ClientHeight - L.Height;
  RECT Client;
  GetClientRect(form.Hwnd, &Client);
  const int height = Scale(L.Height, F.Dpi);
  RECT Old;
  GetWindowRect(L.Hwnd, &Old);
  MapWindowPoints(nullptr, form.Hwnd, reinterpret_cast<POINT*>(&Old), 2);
  const RECT Now{0, Client.bottom - height, Client.right, Client.bottom};
  if (EqualRect(&Old, &Now)) return;
  // The text is centred on the new width, so none of the old picture may be
  // kept: not copied along (SWP_NOCOPYBITS), and the old place repainted.
  SetWindowPos(L.Hwnd, nullptr, Now.left, Now.top, Now.right - Now.left, height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  InvalidateRect(form.Hwnd, &Old, TRUE);
  InvalidateRect(L.Hwnd, nullptr, TRUE);
}

DWORD LabelStyle(const TControl::Impl& L) {
  DWORD Style = SS_NOPREFIX;
  if (L.Label.Alignment == TAlignment::taCenter)
    Style |= SS_CENTER;
  else
    Style |= L.Label.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  return Style;
}

void ApplyLabelStyle(TControl::Impl& L) {
  if (!L.Hwnd) return;
  LONG_PTR Style = GetWindowLongPtrW(L.Hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK | SS_NOPREFIX);
  SetWindowLongPtrW(L.Hwnd, GWL_STYLE, Style | static_cast<LONG_PTR>(LabelStyle(L)));
  InvalidateRect(L.Hwnd, nullptr, TRUE);
  LayoutLabel(L);
}

// Puts the windowed controls into tab order, which is their Z order for the
// dialog manager; a label naming a control goes just before it, which is
// where accessibility tools look for a control's name.
void ApplyTabOrder(FormState& F) {
  HWND After = HWND_TOP;
  for (TWinControl* c : F.TabList) {
    for (TControl* other : F.Controls) {
      TControl::Impl& o = *other->Native();
      if (o.What == Kind::Label && o.Label.FocusControl == c && o.Hwnd) {
        SetWindowPos(o.Hwnd, After, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        After = o.Hwnd;
      }
    }
    HWND h = c->Native()->Hwnd;
    if (!h) continue;
    SetWindowPos(h, After, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    After = h;
  }
}

void ApplyFont(FormState& F) {
  HFONT Old = F.FontHandle;
  F.FontHandle = MakeFont(F.Font, F.Dpi);
  for (TControl* c : F.Controls)
    if (HWND h = c->Native()->Hwnd) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(F.FontHandle), TRUE);
  if (Old) DeleteObject(Old);
  for (TControl* c : F.Controls)
    if (c->Native()->What == Kind::Label) LayoutLabel(*c->Native());
}

void ApplyColor(TControl::Impl& Form) {
  FormState& F = *Form.Form;
  if (F.Brush) DeleteObject(F.Brush);
  F.Brush = (F.Color & SystemColorFlag) ? nullptr : CreateSolidBrush(ColorRef(F.Color));
  if (Form.Hwnd) InvalidateRect(Form.Hwnd, nullptr, TRUE);
}

HBRUSH Background(const FormState& F) {
  return F.Brush ? F.Brush : GetSysColorBrush(static_cast<int>(F.Color & SystemColorIndex));
}

// A new size of the client area, in pixels: the design size follows, and so
// does a bottom-docked label.
void ClientResized(TControl::Impl& Form, int Width, int Height) {
  FormState& F = *Form.Form;
  F.ClientWidth = Unscale(Width, F.Dpi);
  F.ClientHeight = Unscale(Height, F.Dpi);
  Form.Width = F.ClientWidth + ClassicFrameWidth;
  Form.Height = F.ClientHeight + ClassicFrameHeight;
  for (TControl* c : F.Controls)
    if (c->Native()->What == Kind::Label && c->Native()->Label.Align == TAlign::alBottom) LayoutLabel(*c->Native());
}

void FocusFirst(TControl::Impl& Form) {
  for (TWinControl* c : Form.Form->TabList) {
    HWND h = c->Native()->Hwnd;
    if (h && IsWindowVisible(h) && IsWindowEnabled(h)) {
      SetFocus(h);
      return;
    }
  }
  SetFocus(Form.Hwnd);
}

TControl* ControlOf(HWND Child) {
  TControl::Impl* impl = Child ? ImplOf(Child) : nullptr;
  return impl ? impl->Self : nullptr;
}

// A click on one of the form's buttons, from the BUTTON itself.
void Clicked(TControl* Control) {
  if (auto* button = dynamic_cast<TButton*>(Control))
    button->Click();
  else if (auto* speed = dynamic_cast<TSpeedButton*>(Control))
    speed->Click();
}

// The files of a drop, in the order given, as full UTF-8 paths.
std::vector<std::string> DroppedFiles(HDROP Drop) {
  struct Finish {
    HDROP Drop;
    ~Finish() { DragFinish(Drop); }
  } finish{Drop};
  std::vector<std::string> Files;
  const UINT Count = DragQueryFileW(Drop, DroppedFileCount, nullptr, 0);
  for (UINT i = 0; i < Count; ++i) {
    UINT Length = DragQueryFileW(Drop, i, nullptr, 0);
    std::wstring name(Length + 1, L'\0');
    Length = DragQueryFileW(Drop, i, name.data(), Length + 1);
    if (Length > 0) Files.push_back(Narrow(name.data(), Length));
  }
  return Files;
}

// ---------------------------------------------------------------------------
// The form's messages, one handler each. A handler answers the message's
// result, or nothing to leave the message to DefWindowProcW.

// One message to a form, with what its handlers read.
struct FormEvent {
  TControl::Impl& Form;
  FormState& State;
  TForm& Self;
  HWND Hwnd;
  WPARAM W;
  LPARAM L;
};

using Answer = std::optional<LRESULT>;

// A click on a button, or a speed button's Ctrl key from the accelerator
// table.
Answer OnCommand(const FormEvent& E) {
  if (HIWORD(E.W) == BN_CLICKED && E.L != 0) {
    Clicked(ControlOf(reinterpret_cast<HWND>(E.L)));
    return 0;
  }
  if (HIWORD(E.W) == FromAccelerator && E.L == 0) {
    Clicked(ControlOf(GetDlgItem(E.Hwnd, LOWORD(E.W))));
    return 0;
  }
  return {};
}

// Return presses the focused push button, as in a dialog: the dialog
// manager asks for the default button when Return is pressed.
Answer OnGetDefaultId(const FormEvent& E) {
  HWND Focus = GetFocus();
  if (Focus && IsChild(E.Hwnd, Focus) && dynamic_cast<TButton*>(ControlOf(Focus)))
    return MAKELRESULT(GetDlgCtrlID(Focus), DC_HASDEFID);
  return 0;
}

Answer OnShown(const FormEvent& E) {
  if (E.Self.OnShow) E.Self.OnShow(&E.Self);
  return 0;
}

Answer OnDropFiles(const FormEvent& E) {
  const std::vector<std::string> Files = DroppedFiles(reinterpret_cast<HDROP>(E.W));
  if (E.Self.OnDropFiles && !Files.empty()) E.Self.OnDropFiles(&E.Self, Files);
  return 0;
}

// The form's least size, from its constraints in design pixels.
Answer OnGetMinMaxInfo(const FormEvent& E) {
  const TForm::TSizeConstraints& Least = E.Self.Constraints();
  const RECT Outer = OuterRect(std::max(0, Least.MinWidth - ClassicFrameWidth),
                               std::max(0, Least.MinHeight - ClassicFrameHeight), E.State.Dpi);
  auto* Info = reinterpret_cast<MINMAXINFO*>(E.L);
  if (Least.MinWidth > 0) Info->ptMinTrackSize.x = std::max<LONG>(Info->ptMinTrackSize.x, Outer.right);
  if (Least.MinHeight > 0) Info->ptMinTrackSize.y = std::max<LONG>(Info->ptMinTrackSize.y, Outer.bottom);
  return 0;
}

// Bevels: a lowered etched line, shadow above highlight.
Answer OnDrawItem(const FormEvent& E) {
  const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(E.L);
  TControl::Impl* Bevel = ImplOf(Item->hwndItem);
  if (!Bevel || Bevel->What != Kind::Bevel) return {};
  RECT Area = Item->rcItem;
  FillRect(Item->hDC, &Area, Background(E.State));
  DrawEdge(Item->hDC, &Area, EDGE_ETCHED, BF_TOP);
  return TRUE;
}

Answer OnEraseBackground(const FormEvent& E) {
  RECT Client;
  GetClientRect(E.Hwnd, &Client);
  FillRect(reinterpret_cast<HDC>(E.W), &Client, Background(E.State));
  return 1;
}

// Labels and buttons drawn in the form's font colour on its background.
Answer OnControlColor(const FormEvent& E) {
  HDC Dc = reinterpret_cast<HDC>(E.W);
  SetTextColor(Dc, ColorRef(E.State.Font.Color));
  SetBkColor(Dc, ColorRef(E.State.Color));
  return reinterpret_cast<LRESULT>(Background(E.State));
}

Answer OnSize(const FormEvent& E) {
  if (E.W != SIZE_MINIMIZED) ClientResized(E.Form, LOWORD(E.L), HIWORD(E.L));
  return 0;
}

Answer OnMove(const FormEvent& E) {
  RECT Window;
  GetWindowRect(E.Hwnd, &Window);
  E.Form.Left = MulDiv(Window.left, DesignDpi, E.State.Dpi);
  E.Form.Top = MulDiv(Window.top, DesignDpi, E.State.Dpi);
  return 0;
}

// Moved to a screen of another density: the font and every control scaled,
// the window to the size Windows proposes.
Answer OnDpiChanged(const FormEvent& E) {
  E.State.Dpi = HIWORD(E.W);
  const RECT* Proposed = reinterpret_cast<const RECT*>(E.L);
  ApplyFont(E.State);
  for (TControl* Control : E.State.Controls) PlaceControl(*Control->Native());
  SetWindowPos(E.Hwnd, nullptr, Proposed->left, Proposed->top, Proposed->right - Proposed->left,
               Proposed->bottom - Proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

// Focus comes back to the control that had it, as in a dialog.
Answer OnActivate(const FormEvent& E) {
  if (LOWORD(E.W) == WA_INACTIVE) {
    HWND Focus = GetFocus();
    if (Focus && IsChild(E.Hwnd, Focus)) E.State.SavedFocus = Focus;
  } else if (!HIWORD(E.W)) {
    if (E.State.SavedFocus && IsWindow(E.State.SavedFocus) && IsWindowEnabled(E.State.SavedFocus))
      SetFocus(E.State.SavedFocus);
    else
      FocusFirst(E.Form);
  }
  return 0;
}

Answer OnSetCursor(const FormEvent&) {
  if (BusyCursors == 0) return {};
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  return TRUE;
}

// The task bar button belongs to the application window: minimise that.
Answer OnSysCommand(const FormEvent& E) {
  // The low four bits of the command are Windows' own.
  constexpr WPARAM SysCommandBits = 0xFFF0;
  if ((E.W & SysCommandBits) == SC_MINIMIZE && E.Form.Self == Application->MainForm() && ApplicationWindow) {
    ShowWindow(ApplicationWindow, SW_MINIMIZE);
    return 0;
  }
  return {};
}

// The form object outlives its closing; closing the main form ends the
// message loop.
Answer OnClose(const FormEvent& E) {
  ShowWindow(E.Hwnd, SW_HIDE);
  if (E.Form.Self == Application->MainForm()) PostQuitMessage(0);
  return 0;
}

Answer OnNcDestroy(const FormEvent& E) {
  SetWindowLongPtrW(E.Hwnd, GWLP_USERDATA, 0);
  E.Form.Hwnd = nullptr;
  return {};
}

// Which handler takes which message.
struct FormHandler {
  UINT Message;
  Answer (*Handle)(const FormEvent&);
};
constexpr FormHandler FormHandlers[] = {
    {WM_COMMAND, OnCommand},
    {DM_GETDEFID, OnGetDefaultId},
    {FormShownMessage, OnShown},
    {WM_DROPFILES, OnDropFiles},
    {WM_GETMINMAXINFO, OnGetMinMaxInfo},
    {WM_DRAWITEM, OnDrawItem},
    {WM_ERASEBKGND, OnEraseBackground},
    {WM_CTLCOLORSTATIC, OnControlColor},
    {WM_CTLCOLORBTN, OnControlColor},
    {WM_SIZE, OnSize},
    {WM_MOVE, OnMove},
    {WM_DPICHANGED, OnDpiChanged},
    {WM_ACTIVATE, OnActivate},
    {WM_SETCURSOR, OnSetCursor},
    {WM_SYSCOMMAND, OnSysCommand},
    {WM_CLOSE, OnClose},
    {WM_NCDESTROY, OnNcDestroy},
};

LRESULT FormMessage(TControl::Impl& Form, HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  for (const FormHandler& Handler : FormHandlers) {
    if (Handler.Message != Message) continue;
    const FormEvent Event{Form, *Form.Form, *static_cast<TForm*>(Form.Self), Hwnd, W, L};
    if (const Answer Result = Handler.Handle(Event)) return *Result;
    break;
  }
  return DefWindowProcW(Hwnd, Message, W, L);
}

LRESULT CALLBACK FormProc(HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto* f = static_cast<TControl::Impl*>(reinterpret_cast<CREATESTRUCTW*>(L)->lpCreateParams);
    f->Hwnd = Hwnd;
    SetWindowLongPtrW(Hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
  }
  TControl::Impl* f = ImplOf(Hwnd);
  if (!f) return DefWindowProcW(Hwnd, Message, W, L);
  LRESULT Result = 0;
  Guarded([&] { Result = FormMessage(*f, Hwnd, Message, W, L); });
  return Result;
}

void EnsureFormWindow(TControl::Impl& F) {
  if (F.Hwnd) return;
  Application->Initialize();
  std::wstring Cls = ClassNameOf(*static_cast<TForm*>(F.Self));
  RegisterFormClass(Cls);
  F.Form->Dpi = SystemDpi();
  RECT r = FormRect(F, F.Form->Dpi);
  CreateWindowExW(FormExStyle, Cls.c_str(), Widen(F.Caption).c_str(), FormStyle, r.left, r.top, r.right - r.left,
                  r.bottom - r.top, ApplicationWindow, nullptr, Instance(), &F);
  if (!F.Hwnd) return;
  int dpi = WindowDpi(F.Hwnd);
  if (dpi != F.Form->Dpi) {  // the monitor the window landed on has its own scale
    F.Form->Dpi = dpi;
    r = FormRect(F, dpi);
    SetWindowPos(F.Hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT Client;
  GetClientRect(F.Hwnd, &Client);
  ClientResized(F, Client.right, Client.bottom);
  ApplyFont(*F.Form);
  ApplyColor(F);
  if (!F.Enabled) EnableWindow(F.Hwnd, FALSE);
}

// The speed button is a flat BUTTON that never takes the focus: its mouse
// handling is ours, its drawing the BUTTON's.
LRESULT SpeedButtonMessage(TControl::Impl& S, HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  auto Inside = [&] {
    POINT p{static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))};
    RECT r;
    GetClientRect(Hwnd, &r);
    return PtInRect(&r, p) != 0;
  };
  switch (Message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetCapture(Hwnd);
      S.Speed.Pressed = true;
      SendMessageW(Hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == Hwnd) SendMessageW(Hwnd, BM_SETSTATE, Inside(), 0);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == Hwnd) {
        bool Click = S.Speed.Pressed && Inside();
        S.Speed.Pressed = false;
        ReleaseCapture();
        SendMessageW(Hwnd, BM_SETSTATE, FALSE, 0);
        if (Click) SendMessageW(GetParent(Hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Hwnd), BN_CLICKED),
                                reinterpret_cast<LPARAM>(Hwnd));
      }
      return 0;
    case WM_CAPTURECHANGED:
      S.Speed.Pressed = false;
      SendMessageW(Hwnd, BM_SETSTATE, FALSE, 0);
      break;
    case WM_SETFOCUS:
      if (W) SetFocus(reinterpret_cast<HWND>(W));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;  // never a tab stop, never the default button
  }
  return CallWindowProcW(S.Speed.ButtonProc, Hwnd, Message, W, L);
}

LRESULT CALLBACK SpeedButtonProc(HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  TControl::Impl* s = ImplOf(Hwnd);
  if (!s) return DefWindowProcW(Hwnd, Message, W, L);
  LRESULT Result = 0;
  Guarded([&] { Result = SpeedButtonMessage(*s, Hwnd, Message, W, L); });
  return Result;
}

// What each kind of control is made of.
struct ChildWindow {
  const wchar_t* Class;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int Width = 0, Height = 0;  // the classic toolkit's default size
};

ChildWindow ChildWindowFor(const TControl::Impl& C) {
  switch (C.What) {
    case Kind::Label:
      return {L"STATIC", LabelStyle(C), 0, 65, 13};
    case Kind::Edit:
      return {L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, 121, 21};
    case Kind::Button:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, 75, 25};
    case Kind::SpeedButton:
      return {L"BUTTON", BS_PUSHBUTTON | BS_FLAT, 0, 23, 22};
    case Kind::Bevel:
      return {L"STATIC", SS_OWNERDRAW, 0, 50, 50};  // drawn at WM_DRAWITEM
    case Kind::Form:
      break;
  }
  return {L"STATIC"};
}

// A control's window on its parent form, created at once with the
// toolkit's default size.
std::unique_ptr<TControl::Impl> MakeChild(TForm* Parent, Kind What) {
  auto c = std::make_unique<TControl::Impl>(What, Parent);
  TControl::Impl& form = *Parent->Native();
  EnsureFormWindow(form);
  FormState& f = *form.Form;
  ChildWindow kind = ChildWindowFor(*c);
  c->Width = kind.Width;
  c->Height = kind.Height;
  c->Hwnd = CreateWindowExW(kind.ExStyle, kind.Class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.Style,
                            Scale(c->Left, f.Dpi), Scale(c->Top, f.Dpi), Scale(c->Width, f.Dpi),
                            Scale(c->Height, f.Dpi), form.Hwnd,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(f.NextId++)), Instance(), nullptr);
  SetWindowLongPtrW(c->Hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c.get()));
  SendMessageW(c->Hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f.FontHandle), FALSE);
  if (What == Kind::SpeedButton)
    c->Speed.ButtonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(c->Hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpeedButtonProc)));
  return c;
}

// Registers a new control with its form, in creation and tab order.
void Adopt(TControl* Control) {
  TControl::Impl& c = *Control->Native();
  c.Self = Control;
  if (!c.Parent) return;
  FormState& f = ParentFormOf(c);
  f.Controls.push_back(Control);
  if (c.What == Kind::Edit || c.What == Kind::Button)  // the windowed kinds; still being built here
    f.TabList.push_back(static_cast<TWinControl*>(Control));
  if (c.What == Kind::Label) LayoutLabel(c);
}

// The speed buttons' Ctrl keys as the form's accelerator table, which the
// message loop reads.
void ApplyShortCuts(FormState& F) {
  if (F.ShortCuts) DestroyAcceleratorTable(F.ShortCuts);
  F.ShortCuts = nullptr;
  std::vector<ACCEL> Keys;
  for (TControl* c : F.Controls) {
    auto* speed = dynamic_cast<TSpeedButton*>(c);
    if (speed && speed->ShortCutKey() && c->Native()->Hwnd)
      Keys.push_back(ACCEL{FVIRTKEY | FCONTROL, static_cast<WORD>(speed->ShortCutKey()),
                           static_cast<WORD>(GetDlgCtrlID(c->Native()->Hwnd))});
  }
  if (!Keys.empty()) F.ShortCuts = CreateAcceleratorTableW(Keys.data(), static_cast<int>(Keys.size()));
}

// What the message loop does with one message: a form's shortcut keys
// first, then its dialog keys (Tab, the arrows, Return on a button).
void Dispatch(MSG& Msg) {
  HWND Root = Msg.hwnd ? GetAncestor(Msg.hwnd, GA_ROOT) : nullptr;
  bool IsForm = Root && reinterpret_cast<WNDPROC>(GetClassLongPtrW(Root, GCLP_WNDPROC)) == FormProc;
  TControl::Impl* form = IsForm ? ImplOf(Root) : nullptr;
  if (form && form->Form) {
    if (form->Form->ShortCuts && TranslateAcceleratorW(Root, form->Form->ShortCuts, &Msg)) return;
    if (IsDialogMessageW(Root, &Msg)) return;
  }
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
}

void PutText(HWND Hwnd, const std::string& Text) {
  if (Hwnd) SetWindowTextW(Hwnd, Widen(Text).c_str());
}

std::string GetText(HWND Hwnd) {
  if (!Hwnd) return {};
  int n = GetWindowTextLengthW(Hwnd);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(Hwnd, text.data(), n + 1);
  return Narrow(text.data(), static_cast<std::size_t>(n));
}

}  // namespace

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* Owner, std::unique_ptr<Impl> Native) : TComponent(Owner), Impl_(std::move(Native)) {
  Adopt(this);
}

TControl::~TControl() {
  Impl& c = *Impl_;
  if (c.Parent) {
    FormState& f = ParentFormOf(c);
    f.Controls.erase(std::remove(f.Controls.begin(), f.Controls.end(), this), f.Controls.end());
    f.TabList.erase(std::remove(f.TabList.begin(), f.TabList.end(), this), f.TabList.end());
    for (TControl* other : f.Controls)
      if (other->Native()->Label.FocusControl == this) other->Native()->Label.FocusControl = nullptr;
    if (f.SavedFocus == c.Hwnd) f.SavedFocus = nullptr;
  }
  if (c.Hwnd) {
    SetWindowLongPtrW(c.Hwnd, GWLP_USERDATA, 0);
    if (c.Speed.ButtonProc) SetWindowLongPtrW(c.Hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c.Speed.ButtonProc));
    DestroyWindow(c.Hwnd);
  }
}

TForm* TControl::Parent() const { return Impl_->Parent; }

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  Impl& c = *Impl_;
  c.Left = Left;
  c.Top = Top;
  c.Width = Width;
  c.Height = Height;
  if (c.What == Kind::Form) {
    c.Form->ClientWidth = Width - ClassicFrameWidth;
    c.Form->ClientHeight = Height - ClassicFrameHeight;
    if (c.Hwnd) {
      RECT r = FormRect(c, c.Form->Dpi);
      SetWindowPos(c.Hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (c.What == Kind::Label && c.Label.Align != TAlign::alNone) {
    LayoutLabel(c);  // docked: the edge decides
  } else {
    // A label fits itself to its text when its caption, wrapping or font
    // changes, not here: bounds set before the caption are the ones to wrap in.
    PlaceControl(c);
  }
}

int TControl::Left() const { return Impl_->Left; }
int TControl::Top() const { return Impl_->Top; }
int TControl::Width() const { return Impl_->Width; }
int TControl::Height() const { return Impl_->Height; }

bool TControl::Enabled() const { return Impl_->Enabled; }
void TControl::SetEnabled(bool Enabled) {
  Impl_->Enabled = Enabled;
  if (Impl_->Hwnd) EnableWindow(Impl_->Hwnd, Enabled);
}

void* TControl::NativeHandle() const {
  if (Impl_->What == Kind::Form) EnsureFormWindow(*Impl_);
  return Impl_->Hwnd;
}

// ---------------------------------------------------------------------------
// TWinControl

int TWinControl::TabOrder() const {
  if (!Native()->Parent) return -1;
  const auto& List = ParentFormOf(*Native()).TabList;
  const auto Found = std::find(List.begin(), List.end(), this);
  return Found == List.end() ? -1 : static_cast<int>(Found - List.begin());
}

void TWinControl::SetTabOrder(int TabOrder) {
  Impl& c = *Native();
  if (!c.Parent) return;
  FormState& f = ParentFormOf(c);
  auto& List = f.TabList;
  List.erase(std::remove(List.begin(), List.end(), this), List.end());
  TabOrder = std::clamp(TabOrder, 0, static_cast<int>(List.size()));
  List.insert(List.begin() + TabOrder, this);
  ApplyTabOrder(f);
}

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TForm* Parent) : TControl(Parent, MakeChild(Parent, Impl::Kind::Label)) {}

const std::string& TLabel::Caption() const { return Native()->Caption; }
void TLabel::SetCaption(const std::string& Caption) {
  Native()->Caption = Caption;
  PutText(Native()->Hwnd, Caption);
  LayoutLabel(*Native());
}

bool TLabel::AutoSize() const { return Native()->Label.AutoSize; }
void TLabel::SetAutoSize(bool AutoSize) {
  Native()->Label.AutoSize = AutoSize;
  LayoutLabel(*Native());
}

bool TLabel::WordWrap() const { return Native()->Label.WordWrap; }
void TLabel::SetWordWrap(bool WordWrap) {
  Native()->Label.WordWrap = WordWrap;
  ApplyLabelStyle(*Native());
}

TAlign TLabel::Align() const { return Native()->Label.Align; }
void TLabel::SetAlign(TAlign Align) {
  Native()->Label.Align = Align;
  LayoutLabel(*Native());
}

TAlignment TLabel::Alignment() const { return Native()->Label.Alignment; }
void TLabel::SetAlignment(TAlignment Alignment) {
  Native()->Label.Alignment = Alignment;
  ApplyLabelStyle(*Native());
}

void TLabel::SetFocusControl(TWinControl* Control) {
  Native()->Label.FocusControl = Control;
  ApplyTabOrder(ParentFormOf(*Native()));
}

// ---------------------------------------------------------------------------
// TEdit, TButton, TSpeedButton, TBevel

TEdit::TEdit(TForm* Parent) : TWinControl(Parent, MakeChild(Parent, Impl::Kind::Edit)) {}

std::string TEdit::Text() const { return GetText(Native()->Hwnd); }
void TEdit::SetText(const std::string& Text) { PutText(Native()->Hwnd, Text); }

void common::ShowCaption(TControl& Button, const std::string& Caption) { PutText(Button.Native()->Hwnd, Caption); }

TButton::TButton(TForm* Parent) : TWinControl(Parent, MakeChild(Parent, Impl::Kind::Button)) {}

TSpeedButton::TSpeedButton(TForm* Parent) : TControl(Parent, MakeChild(Parent, Impl::Kind::SpeedButton)) {}

void common::ApplyShortCut(TSpeedButton& Button) { ApplyShortCuts(ParentFormOf(*Button.Native())); }

TBevel::TBevel(TForm* Parent) : TControl(Parent, MakeChild(Parent, Impl::Kind::Bevel)) {}

TBevelShape TBevel::Shape() const { return Native()->Shape; }
void TBevel::SetShape(TBevelShape Shape) {
  Native()->Shape = Shape;
  if (Native()->Hwnd) InvalidateRect(Native()->Hwnd, nullptr, TRUE);
  PlaceControl(*Native());
}

// ---------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* Owner) : TWinControl(Owner, std::make_unique<Impl>(Impl::Kind::Form, nullptr)) {
  Impl& f = *Native();
  f.Width = DefaultFormWidth;
  f.Height = DefaultFormHeight;
  f.Form->ClientWidth = f.Width - ClassicFrameWidth;
  f.Form->ClientHeight = f.Height - ClassicFrameHeight;
}

TForm::~TForm() {
  if (Application->MainForm_ == this) Application->MainForm_ = nullptr;
  // The controls go while their parent window still exists.
  DestroyComponents();
  Impl& f = *Native();
  if (f.Hwnd) {
    HWND h = f.Hwnd;
    f.Hwnd = nullptr;
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    DestroyWindow(h);
  }
  if (f.Form->FontHandle) DeleteObject(f.Form->FontHandle);
  if (f.Form->Brush) DeleteObject(f.Form->Brush);
  if (f.Form->ShortCuts) DestroyAcceleratorTable(f.Form->ShortCuts);
}

const std::string& TForm::Caption() const { return Native()->Caption; }
void TForm::SetCaption(const std::string& Caption) {
  Native()->Caption = Caption;
  PutText(Native()->Hwnd, Caption);
}

TColor TForm::Color() const { return Native()->Form->Color; }
void TForm::SetColor(TColor Color) {
  Native()->Form->Color = Color;
  ApplyColor(*Native());
}

const TFont& TForm::Font() const { return Native()->Form->Font; }
void TForm::SetFont(const TFont& Font) {
  Native()->Form->Font = Font;
  if (Native()->Hwnd) ApplyFont(*Native()->Form);
}

int TForm::ClientWidth() const { return Native()->Form->ClientWidth; }
int TForm::ClientHeight() const { return Native()->Form->ClientHeight; }

void TForm::SetConstraints(const TSizeConstraints& Constraints) {
  Constraints_ = Constraints;
  Impl& f = *Native();
  if (!f.Hwnd) return;
  // Windows applies the limits on the next size change: make one.
  RECT r;
  GetWindowRect(f.Hwnd, &r);
  SetWindowPos(f.Hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
  Impl& f = *Native();
  EnsureFormWindow(f);
  if (!f.Hwnd) return;
  DragAcceptFiles(f.Hwnd, OnDropFiles ? TRUE : FALSE);
  ShowWindow(f.Hwnd, SW_SHOW);
  SetForegroundWindow(f.Hwnd);
  HWND Focus = GetFocus();
  if (!Focus || !IsChild(f.Hwnd, Focus)) FocusFirst(f);
  PostMessageW(f.Hwnd, FormShownMessage, 0, 0);
}

void TForm::Close() {
  if (Native()->Hwnd) SendMessageW(Native()->Hwnd, WM_CLOSE, 0, 0);
}

// ---------------------------------------------------------------------------
// Dialogs

namespace {

// The NUL-separated list with a double NUL at its end that the common
// dialogs read: each name, then its masks joined by ';'.
std::wstring DialogFilter(const std::string& Filter) {
  std::wstring List;
  for (const common::FilterEntry& entry : common::ParseFilter(Filter)) {
    std::string Masks;
    for (const std::string& mask : entry.Masks) Masks += (Masks.empty() ? "" : ";") + mask;
    List += Widen(entry.Name);
    List.push_back(L'\0');
    List += Widen(Masks);
    List.push_back(L'\0');
  }
  if (!List.empty()) List.push_back(L'\0');
  return List;
}

// Runs the open or the save dialog. A failure that is not a cancel (a
// proposed name the dialog refuses, say) runs it again without the name.
bool RunFileDialog(bool Save, const std::string& Filter, int& FilterIndex, std::string& FileName) {
  const std::wstring Filters = DialogFilter(Filter);
  std::wstring Proposed = Widen(FileName);
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    std::vector<wchar_t> Buffer(DialogNameBuffer, L'\0');
    if (Attempt == 0) std::copy_n(Proposed.begin(), std::min(Proposed.size(), Buffer.size() - 1), Buffer.begin());
    OPENFILENAMEW Dialog{};
    Dialog.lStructSize = sizeof Dialog;
    Dialog.hwndOwner = ActiveOwner();
    Dialog.lpstrFilter = Filters.empty() ? nullptr : Filters.c_str();
    Dialog.nFilterIndex = static_cast<DWORD>(std::max(FilterIndex, 1));
    Dialog.lpstrFile = Buffer.data();
    Dialog.nMaxFile = static_cast<DWORD>(Buffer.size());
    Dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!Save) Dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    BOOL Ok = Save ? GetSaveFileNameW(&Dialog) : GetOpenFileNameW(&Dialog);
    if (Ok) {
      FileName = Narrow(Buffer.data(), wcsnlen(Buffer.data(), Buffer.size()));
      FilterIndex = static_cast<int>(Dialog.nFilterIndex);
      return true;
    }
    if (CommDlgExtendedError() == 0 || Proposed.empty()) return false;  // cancelled
  }
  return false;
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* Owner) : TComponent(Owner) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() { return RunFileDialog(false, Filter_, FilterIndex_, FileName_); }
bool TSaveDialog::Execute() { return RunFileDialog(true, Filter_, FilterIndex_, FileName_); }

void MessageDlg(const std::string& Text, TMsgDlgType Type) {
  UINT Icon = Type == TMsgDlgType::mtError     ? MB_ICONERROR
              : Type == TMsgDlgType::mtWarning ? MB_ICONWARNING
                                               : MB_ICONINFORMATION;
  MessageBoxW(ActiveOwner(), Widen(Text).c_str(), Widen(Application->Title()).c_str(), MB_OK | Icon);
}

TBusyCursor::TBusyCursor() {
  ++BusyCursors;
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
}

TBusyCursor::~TBusyCursor() {
  if (--BusyCursors == 0) SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

// ---------------------------------------------------------------------------
// TApplication

std::string StartStatusText(TStartStatus Status) {
  switch (Status) {
    case TStartStatus::Started:
      return "";
    case TStartStatus::NoDisplay:
      return "There is no desktop to show the window on.";
    case TStartStatus::NoApplicationWindow:
      break;
  }
  return "Windows could not make the program's window.";
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  DestroyComponents();
  if (ApplicationWindow) DestroyWindow(ApplicationWindow);
  ApplicationWindow = nullptr;
}

std::string ExpandFileName(const std::string& Path) {
  const std::wstring Wide = Widen(Path);
  if (Wide.empty()) return Path;
  DWORD n = GetFullPathNameW(Wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Path;
  std::wstring Full(n, L'\0');
  n = GetFullPathNameW(Wide.c_str(), n, Full.data(), nullptr);
  if (n == 0 || n >= Full.size()) return Path;
  return Narrow(Full.data(), n);
}

namespace {

// The arguments from the UTF-16 command line, without the program's name.
std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> Arguments;
  int Count = 0;
  LPWSTR* Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Wide) return Arguments;
  for (int i = 1; i < Count; ++i) Arguments.push_back(Narrow(Wide[i], wcslen(Wide[i])));
  LocalFree(Wide);
  return Arguments;
}

}  // namespace

TStartStatus TApplication::Initialize(int, char** Argv) {
  if (Argv) common::SetArguments(CommandLineArguments());
  static bool DpiDeclared = false;
  if (!DpiDeclared) {
    DpiDeclared = true;
    DeclareDpiAware();
  }
  return CreateApplicationWindow() ? TStartStatus::Started : TStartStatus::NoApplicationWindow;
}

void TApplication::SetTitle(const std::string& Title) {
  Title_ = Title;
  PutText(ApplicationWindow, Title);
}

void TApplication::Run() {
  if (MainForm_) MainForm_->Show();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {  // left for the loop that waits for it
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

}  // namespace forms
