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
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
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
  HDC screen = GetDC(nullptr);
  bool found = false;
  EnumFontFamiliesExW(screen, &query, NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

HFONT MakeFont(const TFont& Font, int Dpi) {
  std::wstring face = Widen(Font.Name);
  if (face.empty() || face.size() >= LF_FACESIZE || !FontExists(face)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    face = metrics.lfMessageFont.lfFaceName;
  }
  return CreateFontW(Scale(Font.Height, Dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

// A modal dialog or message box belongs to the form the user works in.
HWND ActiveOwner() {
  HWND active = GetActiveWindow();
  if (active) return active;
  TForm* main = Application->MainForm();
  return main ? static_cast<HWND>(main->NativeHandle()) : nullptr;
}

// The class name of a form's window: the form's own C++ type, without
// namespaces ("Tmainform").
std::wstring ClassNameOf(const TForm& Form) {
  const char* mangled = typeid(Form).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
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
      TForm* main = Application->MainForm();
      HWND form = main ? static_cast<HWND>(main->NativeHandle()) : nullptr;
      if (form && IsWindowVisible(form) && IsWindowEnabled(form)) SetActiveWindow(form);
      return 0;
    }
    case WM_CLOSE: {
      TForm* main = Application->MainForm();
      if (main) main->Close();
      return 0;
    }
  }
  return DefWindowProcW(Hwnd, Message, W, L);
}

LRESULT CALLBACK ApplicationProc(HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  LRESULT result = 0;
  Guarded([&] { result = ApplicationMessage(Hwnd, Message, W, L); });
  return result;
}

HICON ProgramIcon() {
  HICON icon = LoadIconW(Instance(), L"MAINICON");
  return icon ? icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

// Registers the window class for a form type once.
void RegisterFormClass(const std::wstring& Name) {
  static std::set<std::wstring> registered;
  if (!registered.insert(Name).second) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = Instance();
  wc.hIcon = ProgramIcon();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = Name.c_str();
  RegisterClassExW(&wc);
}

bool CreateApplicationWindow() {
  if (ApplicationWindow) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ApplicationProc;
  wc.hInstance = Instance();
  wc.hIcon = ProgramIcon();
  wc.lpszClassName = L"TApplication";
  RegisterClassExW(&wc);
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
  const bool docked = L.Label.Align == TAlign::alBottom;
  if (docked) {
    L.Left = 0;
    L.Width = F.ClientWidth;
  }
  if (L.Label.AutoSize && L.Hwnd) {
    std::wstring text = Widen(L.Caption);
    if (text.empty()) text = L" ";  // an empty label keeps one line's height
    HDC dc = GetDC(L.Hwnd);
    HGDIOBJ old = SelectObject(dc, F.FontHandle);
    RECT r{0, 0, Scale(L.Width, F.Dpi), 0};
    UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
    if (L.Label.WordWrap || docked) flags |= DT_WORDBREAK;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    SelectObject(dc, old);
    ReleaseDC(L.Hwnd, dc);
    if (!L.Label.WordWrap && !docked) L.Width = Unscale(r.right - r.left, F.Dpi);
    L.Height = Unscale(r.bottom - r.top, F.Dpi);
  }
  if (!docked || !L.Hwnd || !form.Hwnd) {
    PlaceControl(L);
    return;
  }
  // Docked: placed on the client area's real pixels, which design pixels
  // scaled back need not meet exactly at 150 %.
  L.Top = F.ClientHeight - L.Height;
  RECT client;
  GetClientRect(form.Hwnd, &client);
  const int height = Scale(L.Height, F.Dpi);
  RECT old;
  GetWindowRect(L.Hwnd, &old);
  MapWindowPoints(nullptr, form.Hwnd, reinterpret_cast<POINT*>(&old), 2);
  const RECT now{0, client.bottom - height, client.right, client.bottom};
  if (EqualRect(&old, &now)) return;
  // The text is centred on the new width, so none of the old picture may be
  // kept: not copied along (SWP_NOCOPYBITS), and the old place repainted.
  SetWindowPos(L.Hwnd, nullptr, now.left, now.top, now.right - now.left, height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  InvalidateRect(form.Hwnd, &old, TRUE);
  InvalidateRect(L.Hwnd, nullptr, TRUE);
}

DWORD LabelStyle(const TControl::Impl& L) {
  DWORD style = SS_NOPREFIX;
  if (L.Label.Alignment == TAlignment::taCenter)
    style |= SS_CENTER;
  else
    style |= L.Label.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  return style;
}

void ApplyLabelStyle(TControl::Impl& L) {
  if (!L.Hwnd) return;
  LONG_PTR style = GetWindowLongPtrW(L.Hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK | SS_NOPREFIX);
  SetWindowLongPtrW(L.Hwnd, GWL_STYLE, style | static_cast<LONG_PTR>(LabelStyle(L)));
  InvalidateRect(L.Hwnd, nullptr, TRUE);
  LayoutLabel(L);
}

// Puts the windowed controls into tab order, which is their Z order for the
// dialog manager; a label naming a control goes just before it, which is
// where accessibility tools look for a control's name.
void ApplyTabOrder(FormState& F) {
  HWND after = HWND_TOP;
  for (TWinControl* c : F.TabList) {
    for (TControl* other : F.Controls) {
      TControl::Impl& o = *other->Native();
      if (o.What == Kind::Label && o.Label.FocusControl == c && o.Hwnd) {
        SetWindowPos(o.Hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = o.Hwnd;
      }
    }
    HWND h = c->Native()->Hwnd;
    if (!h) continue;
    SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = h;
  }
}

void ApplyFont(FormState& F) {
  HFONT old = F.FontHandle;
  F.FontHandle = MakeFont(F.Font, F.Dpi);
  for (TControl* c : F.Controls)
    if (HWND h = c->Native()->Hwnd) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(F.FontHandle), TRUE);
  if (old) DeleteObject(old);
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
  std::vector<std::string> files;
  const UINT count = DragQueryFileW(Drop, DroppedFileCount, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    UINT length = DragQueryFileW(Drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    length = DragQueryFileW(Drop, i, name.data(), length + 1);
    if (length > 0) files.push_back(Narrow(name.data(), length));
  }
  return files;
}

LRESULT FormMessage(TControl::Impl& Form, HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  FormState& f = *Form.Form;
  auto& form = *static_cast<TForm*>(Form.Self);
  switch (Message) {
    case WM_COMMAND:
      if (HIWORD(W) == BN_CLICKED && L != 0) {
        Clicked(ControlOf(reinterpret_cast<HWND>(L)));
        return 0;
      }
      if (HIWORD(W) == FromAccelerator && L == 0) {
        Clicked(ControlOf(GetDlgItem(Hwnd, LOWORD(W))));
        return 0;
      }
      break;
    case DM_GETDEFID: {
      // Return presses the focused push button, as in a dialog: the dialog
      // manager asks for the default button when Return is pressed.
      HWND focus = GetFocus();
      if (focus && IsChild(Hwnd, focus) && dynamic_cast<TButton*>(ControlOf(focus)))
        return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
      return 0;
    }
    case FormShownMessage:
      if (form.OnShow) form.OnShow(&form);
      return 0;
    case WM_DROPFILES: {
      const std::vector<std::string> files = DroppedFiles(reinterpret_cast<HDROP>(W));
      if (form.OnDropFiles && !files.empty()) form.OnDropFiles(&form, files);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      const TForm::TSizeConstraints& least = form.Constraints();
      const RECT r = OuterRect(std::max(0, least.MinWidth - ClassicFrameWidth),
                               std::max(0, least.MinHeight - ClassicFrameHeight), f.Dpi);
      auto* info = reinterpret_cast<MINMAXINFO*>(L);
      if (least.MinWidth > 0) info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, r.right);
      if (least.MinHeight > 0) info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, r.bottom);
      return 0;
    }
    case WM_DRAWITEM: {
      // Bevels: a lowered etched line, shadow above highlight.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(L);
      TControl::Impl* b = ImplOf(item->hwndItem);
      if (!b || b->What != Kind::Bevel) break;
      RECT r = item->rcItem;
      FillRect(item->hDC, &r, Background(f));
      DrawEdge(item->hDC, &r, EDGE_ETCHED, BF_TOP);
      return TRUE;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(Hwnd, &r);
      FillRect(reinterpret_cast<HDC>(W), &r, Background(f));
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(W);
      SetTextColor(dc, ColorRef(f.Font.Color));
      SetBkColor(dc, ColorRef(f.Color));
      return reinterpret_cast<LRESULT>(Background(f));
    }
    case WM_SIZE:
      if (W != SIZE_MINIMIZED) ClientResized(Form, LOWORD(L), HIWORD(L));
      return 0;
    case WM_MOVE: {
      RECT r;
      GetWindowRect(Hwnd, &r);
      Form.Left = MulDiv(r.left, DesignDpi, f.Dpi);
      Form.Top = MulDiv(r.top, DesignDpi, f.Dpi);
      return 0;
    }
    case WM_DPICHANGED: {
      f.Dpi = HIWORD(W);
      const RECT* r = reinterpret_cast<const RECT*>(L);
      ApplyFont(f);
      for (TControl* c : f.Controls) PlaceControl(*c->Native());
      SetWindowPos(Hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE:
      // Focus comes back to the control that had it, as in a dialog.
      if (LOWORD(W) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Hwnd, focus)) f.SavedFocus = focus;
      } else if (!HIWORD(W)) {
        if (f.SavedFocus && IsWindow(f.SavedFocus) && IsWindowEnabled(f.SavedFocus))
          SetFocus(f.SavedFocus);
        else
          FocusFirst(Form);
      }
      return 0;
    case WM_SETCURSOR:
      if (BusyCursors > 0) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND: {
      // The low four bits of the command are Windows' own.
      constexpr WPARAM SysCommandBits = 0xFFF0;
      // The task bar button belongs to the application window: minimise that.
      if ((W & SysCommandBits) == SC_MINIMIZE && Form.Self == Application->MainForm() && ApplicationWindow) {
        ShowWindow(ApplicationWindow, SW_MINIMIZE);
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      // The form object outlives its closing; closing the main form ends the
      // message loop.
      ShowWindow(Hwnd, SW_HIDE);
      if (Form.Self == Application->MainForm()) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(Hwnd, GWLP_USERDATA, 0);
      Form.Hwnd = nullptr;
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
  LRESULT result = 0;
  Guarded([&] { result = FormMessage(*f, Hwnd, Message, W, L); });
  return result;
}

void EnsureFormWindow(TControl::Impl& F) {
  if (F.Hwnd) return;
  Application->Initialize();
  std::wstring cls = ClassNameOf(*static_cast<TForm*>(F.Self));
  RegisterFormClass(cls);
  F.Form->Dpi = SystemDpi();
  RECT r = FormRect(F, F.Form->Dpi);
  CreateWindowExW(FormExStyle, cls.c_str(), Widen(F.Caption).c_str(), FormStyle, r.left, r.top, r.right - r.left,
                  r.bottom - r.top, ApplicationWindow, nullptr, Instance(), &F);
  if (!F.Hwnd) return;
  int dpi = WindowDpi(F.Hwnd);
  if (dpi != F.Form->Dpi) {  // the monitor the window landed on has its own scale
    F.Form->Dpi = dpi;
    r = FormRect(F, dpi);
    SetWindowPos(F.Hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT client;
  GetClientRect(F.Hwnd, &client);
  ClientResized(F, client.right, client.bottom);
  ApplyFont(*F.Form);
  ApplyColor(F);
  if (!F.Enabled) EnableWindow(F.Hwnd, FALSE);
}

// The speed button is a flat BUTTON that never takes the focus: its mouse
// handling is ours, its drawing the BUTTON's.
LRESULT SpeedButtonMessage(TControl::Impl& S, HWND Hwnd, UINT Message, WPARAM W, LPARAM L) {
  auto inside = [&] {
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
      if (GetCapture() == Hwnd) SendMessageW(Hwnd, BM_SETSTATE, inside(), 0);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == Hwnd) {
        bool click = S.Speed.Pressed && inside();
        S.Speed.Pressed = false;
        ReleaseCapture();
        SendMessageW(Hwnd, BM_SETSTATE, FALSE, 0);
        if (click) SendMessageW(GetParent(Hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Hwnd), BN_CLICKED),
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
  LRESULT result = 0;
  Guarded([&] { result = SpeedButtonMessage(*s, Hwnd, Message, W, L); });
  return result;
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
  std::vector<ACCEL> keys;
  for (TControl* c : F.Controls) {
    auto* speed = dynamic_cast<TSpeedButton*>(c);
    if (speed && speed->ShortCutKey() && c->Native()->Hwnd)
      keys.push_back(ACCEL{FVIRTKEY | FCONTROL, static_cast<WORD>(speed->ShortCutKey()),
                           static_cast<WORD>(GetDlgCtrlID(c->Native()->Hwnd))});
  }
  if (!keys.empty()) F.ShortCuts = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

// What the message loop does with one message: a form's shortcut keys
// first, then its dialog keys (Tab, the arrows, Return on a button).
void Dispatch(MSG& Msg) {
  HWND root = Msg.hwnd ? GetAncestor(Msg.hwnd, GA_ROOT) : nullptr;
  bool isForm = root && reinterpret_cast<WNDPROC>(GetClassLongPtrW(root, GCLP_WNDPROC)) == FormProc;
  TControl::Impl* form = isForm ? ImplOf(root) : nullptr;
  if (form && form->Form) {
    if (form->Form->ShortCuts && TranslateAcceleratorW(root, form->Form->ShortCuts, &Msg)) return;
    if (IsDialogMessageW(root, &Msg)) return;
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
  const auto& list = ParentFormOf(*Native()).TabList;
  const auto found = std::find(list.begin(), list.end(), this);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void TWinControl::SetTabOrder(int TabOrder) {
  Impl& c = *Native();
  if (!c.Parent) return;
  FormState& f = ParentFormOf(c);
  auto& list = f.TabList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  TabOrder = std::clamp(TabOrder, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + TabOrder, this);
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
  HWND focus = GetFocus();
  if (!focus || !IsChild(f.Hwnd, focus)) FocusFirst(f);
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
  std::wstring list;
  for (const common::FilterEntry& entry : common::ParseFilter(Filter)) {
    std::string masks;
    for (const std::string& mask : entry.Masks) masks += (masks.empty() ? "" : ";") + mask;
    list += Widen(entry.Name);
    list.push_back(L'\0');
    list += Widen(masks);
    list.push_back(L'\0');
  }
  if (!list.empty()) list.push_back(L'\0');
  return list;
}

// Runs the open or the save dialog. A failure that is not a cancel (a
// proposed name the dialog refuses, say) runs it again without the name.
bool RunFileDialog(bool Save, const std::string& Filter, int& FilterIndex, std::string& FileName) {
  std::wstring filter = DialogFilter(Filter);
  std::wstring proposed = Widen(FileName);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<wchar_t> buffer(DialogNameBuffer, L'\0');
    if (attempt == 0) std::copy_n(proposed.begin(), std::min(proposed.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ActiveOwner();
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(std::max(FilterIndex, 1));
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!Save) ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    BOOL ok = Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (ok) {
      FileName = Narrow(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
      FilterIndex = static_cast<int>(ofn.nFilterIndex);
      return true;
    }
    if (CommDlgExtendedError() == 0 || proposed.empty()) return false;  // cancelled
  }
  return false;
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* Owner) : TComponent(Owner) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() { return RunFileDialog(false, Filter_, FilterIndex_, FileName_); }
bool TSaveDialog::Execute() { return RunFileDialog(true, Filter_, FilterIndex_, FileName_); }

void MessageDlg(const std::string& Text, TMsgDlgType Type) {
  UINT icon = Type == TMsgDlgType::mtError     ? MB_ICONERROR
              : Type == TMsgDlgType::mtWarning ? MB_ICONWARNING
                                               : MB_ICONINFORMATION;
  MessageBoxW(ActiveOwner(), Widen(Text).c_str(), Widen(Application->Title()).c_str(), MB_OK | icon);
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
  const std::wstring wide = Widen(Path);
  if (wide.empty()) return Path;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return Path;
  return Narrow(full.data(), n);
}

namespace {

// The arguments from the UTF-16 command line, without the program's name.
std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  return arguments;
}

}  // namespace

TStartStatus TApplication::Initialize(int, char** Argv) {
  if (Argv) common::SetArguments(CommandLineArguments());
  static bool dpiDeclared = false;
  if (!dpiDeclared) {
    dpiDeclared = true;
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
