// The window on Win32, driven through its real controls and the real common
// dialogs: a helper thread finds each dialog the window opens, fills in a
// file name and presses OK or Cancel, as a user would.
#include "convert/htm2txt.h"
#include "tests/window_scenarios.h"
#include "tests/zip_writer.h"
#include "platform/forms.h"
#include "platform/win32_text.h"
#include "tests/win32/whole_files.h"
#include "ui/Unit1.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

HWND Hwnd(const forms::TControl* Control) { return static_cast<HWND>(Control->NativeHandle()); }
HWND Form() { return Hwnd(mainform); }

std::wstring Wide(const std::string& Text) { return platform::win32::Widen(Text); }
std::string Utf8(const std::wstring& Text) { return platform::win32::Narrow(Text); }

std::wstring TextOf(HWND Window) {
  wchar_t buf[1024] = L"";
  GetWindowTextW(Window, buf, 1024);
  return buf;
}

std::wstring ClassOf(HWND Window) {
  wchar_t buf[256] = L"";
  GetClassNameW(Window, buf, 256);
  return buf;
}

// Handles the messages waiting for this thread, as the program's loop does.
void Pump(std::chrono::milliseconds For = 50ms) {
  auto end = std::chrono::steady_clock::now() + For;
  do {
    forms::Application->ProcessMessages();
    Sleep(5);
  } while (std::chrono::steady_clock::now() < end);
}

// Handles this thread's messages until Done answers true, or for at most
// Limit; answers whether it came. For what must come, however slow the
// machine, where a fixed pause would decide the verdict.
bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Pump(20ms);
  }
  return true;
}

void WriteFileBytes(const std::string& Path, const std::string& Bytes) { wholefile::Write(Wide(Path), Bytes); }
std::string ReadFileBytes(const std::string& Path) { return wholefile::Read(Wide(Path)); }

// A visible dialog box (#32770) of a process (this one by default), or nullptr.
struct FoundDialog {
  DWORD Process;
  HWND Window = nullptr;
};

BOOL CALLBACK NoteDialog(HWND Window, LPARAM Found) {
  auto* found = reinterpret_cast<FoundDialog*>(Found);
  DWORD pid = 0;
  GetWindowThreadProcessId(Window, &pid);
  if (pid == found->Process && IsWindowVisible(Window) && ClassOf(Window) == L"#32770") {
    found->Window = Window;
    return FALSE;
  }
  return TRUE;
}

HWND FindDialog(DWORD Process = GetCurrentProcessId()) {
  FoundDialog found{Process};
  EnumWindows(NoteDialog, reinterpret_cast<LPARAM>(&found));
  return found.Window;
}

// The text of a window of any process (GetWindowText reads only captions
// across processes).
std::wstring TextOfAny(HWND Window) {
  wchar_t buf[1024] = L"";
  SendMessageTimeoutW(Window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

// The file name box of Wine's and Windows' explorer-style file dialogs.
constexpr int FileNameBox = 0x47c;  // cmb13
// Their file type box.
constexpr int FileTypeBox = 0x470;  // cmb1
// The text of a message box.
constexpr int MessageText = 0xffff;

// Plays the user at the next dialogs the window opens, one after the other,
// on a thread of its own because each dialog runs modally inside a click. A
// dialog that does not close in time is cancelled, so a fault fails the test
// instead of hanging it.
class DialogHand {
 public:
  // What to do with a dialog: answers the command to press (IDOK or
  // IDCANCEL) after looking at it and filling it in.
  using Action = std::function<int(HWND Dialog)>;

  explicit DialogHand(std::vector<Action> Steps) : Thread_([this, Steps] { Run(Steps); }) {}
  explicit DialogHand(Action Step) : DialogHand(std::vector<Action>{Step}) {}
  ~DialogHand() { Join(); }
  // Waits until every dialog has been handled or given up.
  void Join() {
    if (Thread_.joinable()) Thread_.join();
  }

  // How many dialogs came, the caption of each and the text of its file name
  // box or message. Read after Join (the press that opened them returns first).
  std::size_t Seen() {
    Join();
    return Captions_.size();
  }
  // True once the thread is through, without waiting for it.
  bool Done() const { return Done_; }
  bool TimedOut() {
    Join();
    return TimedOut_;
  }
  const std::wstring& Caption(std::size_t Nth = 0) {
    Join();
    return Captions_.at(Nth);
  }
  const std::wstring& Text(std::size_t Nth = 0) {
    Join();
    return Texts_.at(Nth);
  }

 private:
  void Run(const std::vector<Action>& Steps) {
    Handle(Steps);
    Done_ = true;
  }
  void Handle(const std::vector<Action>& Steps) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    for (const Action& step : Steps) {
      HWND dialog = nullptr;
      while (!(dialog = FindDialog()) && std::chrono::steady_clock::now() < deadline) Sleep(20);
      if (!dialog) {
        TimedOut_ = true;
        return;
      }
      Sleep(100);  // let the dialog finish setting itself up
      Captions_.push_back(TextOf(dialog));
      HWND text = GetDlgItem(dialog, FileNameBox);
      if (!text) text = GetDlgItem(dialog, MessageText);
      Texts_.push_back(text ? TextOf(text) : L"");
      int command = step(dialog);
      PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
      while (IsWindow(dialog) && IsWindowVisible(dialog) && std::chrono::steady_clock::now() < deadline) Sleep(20);
      if (IsWindow(dialog) && IsWindowVisible(dialog)) {
        TimedOut_ = true;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
      }
    }
  }

  bool TimedOut_ = false;
  std::atomic<bool> Done_{false};
  std::vector<std::wstring> Captions_, Texts_;
  std::thread Thread_;
};

DialogHand::Action Choose(const std::string& Path) {
  return [Path](HWND dialog) {
    SetDlgItemTextW(dialog, FileNameBox, Wide(Path).c_str());
    return IDOK;
  };
}
int Cancel(HWND) { return IDCANCEL; }
int PressOk(HWND) { return IDOK; }

// Keys as a user presses them, from the thread that plays the user.
void TypeKeys(std::initializer_list<std::pair<WORD, bool>> Keys) {
  for (auto [key, down] : Keys) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(INPUT));
    Sleep(30);
  }
  Sleep(150);
}

// What a file dialog's type box showed and what the keys made of it.
struct SeenTypes {
  std::vector<std::wstring> Names;
  int AtStart = -1;
  bool Reached = false;  // Alt+T put the focus in the type box
  int Chosen = -1;
  std::wstring NameAfter;  // the file name box once the type was chosen
};

void LookAtTypes(HWND Dialog, SeenTypes* Seen) {
  HWND types = GetDlgItem(Dialog, FileTypeBox);
  const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t name[256] = L"";
    if (SendMessageW(types, CB_GETLBTEXTLEN, i, 0) < 256) SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
    Seen->Names.push_back(name);
  }
  Seen->AtStart = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
}

// Chooses the file type at Index (from 0) with the keyboard, as a user does:
// Alt+T to the type box, then the arrow keys; then presses OK.
DialogHand::Action ChooseType(int Index, SeenTypes* Seen) {
  return [Index, Seen](HWND dialog) {
    LookAtTypes(dialog, Seen);
    HWND types = GetDlgItem(dialog, FileTypeBox);
    SetForegroundWindow(dialog);
    TypeKeys({{VK_MENU, true}, {'T', true}, {'T', false}, {VK_MENU, false}});
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &focus);
    Seen->Reached = focus.hwndFocus == types;
    auto current = [&] { return static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0)); };
    for (int presses = 0; Seen->Reached && current() != Index && presses < 4; ++presses) {
      const WORD key = current() < Index ? VK_DOWN : VK_UP;
      TypeKeys({{key, true}, {key, false}});
    }
    Seen->Chosen = current();
    Seen->NameAfter = TextOf(GetDlgItem(dialog, FileNameBox));
    return IDOK;
  };
}

// A press of a button through the button's own window procedure; it returns
// when the click's handler has, dialogs and all.
void Press(const forms::TControl* Button) { SendMessageW(Hwnd(Button), BM_CLICK, 0, 0); }

void SendKeys(std::initializer_list<std::pair<WORD, bool>> Keys) {
  std::vector<INPUT> inputs;
  for (auto [key, down] : Keys) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump(150ms);
}
void Tab() { SendKeys({{VK_TAB, true}, {VK_TAB, false}}); }
void ShiftTab() { SendKeys({{VK_SHIFT, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_SHIFT, false}}); }

// Each test gets an empty folder, and the window as the program starts.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    Dir = Utf8(tmp) + "plumlets-window-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryW(Wide(Dir).c_str(), nullptr);
    Page = Dir + "\\page.htm";
    WriteFileBytes(Page, "<html><title>Tea</title><p>Green &amp; black");
    // The start state again, for a run of every test in one process.
    mainform->Edit1->SetText("");
    mainform->SaveDialog1->SetFileName("");
    mainform->SaveDialog1->SetFilterIndex(1);
    mainform->FormCreate(mainform);
    SetForegroundWindow(Form());
    Pump();
  }
  void TearDown() override {
    for (const char* name : {"page.htm", "page.htm.txt", "other.txt", "reading.expected"})
      DeleteFileW(Wide(Dir + "\\" + name).c_str());
    RemoveDirectoryW(Wide(Dir).c_str());
  }

  // Picks the page with the "..." button, as the user does first.
  void Browse(const std::string& Path) {
    DialogHand hand(Choose(Path));
    Press(mainform->SpeedButton1);
    Pump();
    ASSERT_EQ(hand.Seen(), 1u);
    ASSERT_FALSE(hand.TimedOut());
  }

  std::string Dir, Page;
  const std::string PageText = "Title: Tea\r\n\r\nContent:\r\n\r\nGreen & black";
};

TEST_F(Window, StartsAsDesigned) {
  EXPECT_EQ(ClassOf(Form()), L"Tmainform");
  EXPECT_EQ(Utf8(TextOf(Form())), windowcases::Caption);
  EXPECT_EQ(TextOf(Hwnd(mainform->Edit1)), L"");
  EXPECT_FALSE(IsWindowEnabled(Hwnd(mainform->Button1)));
  EXPECT_EQ(GetFocus(), Hwnd(mainform->Edit1));

  // The task bar shows the application's title: the form's owner carries it.
  HWND owner = GetWindow(Form(), GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(Utf8(TextOf(owner)), windowcases::ApplicationTitle);
  EXPECT_TRUE(IsWindowVisible(owner));
  EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr);

  // The program's icon on the window (this test program carries it too).
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(GetClassLongPtrW(Form(), GCLP_HICON), reinterpret_cast<ULONG_PTR>(icon));

  // The client area is the design's 440 x 287 at the window's scale.
  HDC dc = GetDC(Form());
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(Form(), dc);
  if (const char* expected = std::getenv("PLUMLETS_EXPECT_DPI")) {
    EXPECT_EQ(dpi, std::atoi(expected));
  }
  RECT client;
  GetClientRect(Form(), &client);
  EXPECT_EQ(client.right, MulDiv(windowcases::ClientWidth, dpi, 96));
  EXPECT_EQ(client.bottom, MulDiv(windowcases::ClientHeight, dpi, 96));

  // The font, and the kind of window behind each control.
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Hwnd(mainform->Label1), WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(Utf8(font.lfFaceName), windowcases::FontName);
  EXPECT_EQ(font.lfHeight, MulDiv(windowcases::FontHeight, dpi, 96));
  EXPECT_EQ(ClassOf(Hwnd(mainform->Edit1)), L"Edit");
  EXPECT_TRUE(GetWindowLongW(Hwnd(mainform->Edit1), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_EQ(ClassOf(Hwnd(mainform->Button1)), L"Button");
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Button1))), windowcases::ConvertButton);
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->SpeedButton1))), windowcases::BrowseButton);

  // The bevel is an etched line: shadow, then highlight, and nothing below.
  HWND bevel = Hwnd(mainform->Bevel1);
  RedrawWindow(bevel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT line;
  GetClientRect(bevel, &line);
  EXPECT_EQ(line.bottom, 2);
  HDC bevelDc = GetDC(bevel);
  EXPECT_EQ(GetPixel(bevelDc, 10, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(bevelDc, 10, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  ReleaseDC(bevel, bevelDc);
}

// Every caption fits its label: no line is cut off at the bottom.
TEST_F(Window, CaptionsAreWhole) {
  for (forms::TLabel* label : {mainform->Label1, mainform->Label2, mainform->Label3, mainform->Label5, mainform->Label6}) {
    SCOPED_TRACE(label->Name());
    HWND h = Hwnd(label);
    std::wstring text = TextOf(h);
    EXPECT_EQ(Utf8(text), label->Caption());
    RECT box;
    GetClientRect(h, &box);
    HDC dc = GetDC(h);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    RECT need{0, 0, box.right, 0};
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ReleaseDC(h, dc);
    EXPECT_LE(need.bottom, box.bottom);
    EXPECT_LE(need.right, box.right);
  }
}

// Ctrl+O opens the browse dialog from the path box, and the focus comes back
// there; the "..." button still takes no focus.
TEST_F(Window, CtrlOOpensTheBrowseDialog) {
  SetFocus(Hwnd(mainform->Edit1));
  Pump();
  DialogHand hand(Choose(Page));
  SendKeys({{VK_CONTROL, true}, {'O', true}, {'O', false}, {VK_CONTROL, false}});
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!hand.Done() && std::chrono::steady_clock::now() < deadline) Pump(20ms);
  ASSERT_EQ(hand.Seen(), 1u) << "Ctrl+O opened no dialog";
  PumpUntil([this] { return GetFocus() == Hwnd(mainform->Edit1) && Utf8(TextOf(Hwnd(mainform->Edit1))) == Page; });
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), Page) << "the key went into the path box instead";
  EXPECT_EQ(mainform->SaveDialog1->FileName(), Page + ".txt");
  EXPECT_TRUE(IsWindowEnabled(Hwnd(mainform->Button1)));
  EXPECT_EQ(GetFocus(), Hwnd(mainform->Edit1));
}

// Return presses the focused button; in the path box it presses nothing.
TEST_F(Window, ReturnPressesTheFocusedButton) {
  Browse(Page);
  SetFocus(Hwnd(mainform->Button1));
  Pump();
  {
    DialogHand save(Cancel);
    SendKeys({{VK_RETURN, true}, {VK_RETURN, false}});
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!save.Done() && std::chrono::steady_clock::now() < deadline) Pump(20ms);
    ASSERT_EQ(save.Seen(), 1u) << "Return pressed nothing";
    EXPECT_EQ(save.Text(), L"page.htm.txt");
  }
  SetFocus(Hwnd(mainform->Edit1));
  Pump();
  SendKeys({{VK_RETURN, true}, {VK_RETURN, false}});
  Pump(200ms);
  EXPECT_EQ(FindDialog(), nullptr) << "Return in the path box opened a window";
}

// The window can grow but not shrink below its design, where the footer
// would be drawn over the controls.
TEST_F(Window, TheWindowKeepsItsDesignedSizeAsItsLeast) {
  HDC dc = GetDC(Form());
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(Form(), dc);
  mainform->SetBounds(192, 107, 448, 314);
  Pump();
  RECT designed;
  GetWindowRect(Form(), &designed);
  MINMAXINFO limits{};
  SendMessageW(Form(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, designed.right - designed.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, designed.bottom - designed.top);
  for (int by : {-100, 60}) {
    SCOPED_TRACE(by);
    SetWindowPos(Form(), nullptr, 0, 0, designed.right - designed.left + by, designed.bottom - designed.top + by,
                 SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    RECT client;
    GetClientRect(Form(), &client);
    EXPECT_EQ(client.right, MulDiv(440, dpi, 96) + std::max(by, 0));
    EXPECT_EQ(client.bottom, MulDiv(287, dpi, 96) + std::max(by, 0));
  }
  mainform->SetBounds(192, 107, 448, 314);
}

// A drop of files as Explorer hands it over: a DROPFILES block of UTF-16
// names, which the form frees.
void DropOnTheForm(const std::vector<std::wstring>& Files) {
  std::wstring names;
  for (const std::wstring& file : Files) names += file + L'\0';
  names += L'\0';
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(drop + 1));
  GlobalUnlock(block);
  SendMessageW(Form(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

// A page dropped onto the window is picked as the open dialog picks it;
// what cannot be picked is named in a message and changes nothing.
TEST_F(Window, DroppedPageIsPicked) {
  EXPECT_TRUE(GetWindowLongW(Form(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the window takes no drops";
  const std::string other = Dir + "\\\xC3\xBC" "ber \xE6\x97\xA5\xE6\x9C\xAC.html";  // "über 日本.html"
  WriteFileBytes(other, "<p>x");
  DropOnTheForm({Wide(Page)});
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), Page);
  EXPECT_EQ(mainform->OpenDialog1->FileName(), Page);
  EXPECT_EQ(mainform->SaveDialog1->FileName(), Page + ".txt");
  EXPECT_TRUE(IsWindowEnabled(Hwnd(mainform->Button1)));

  DropOnTheForm({Wide(other), Wide(Page)});
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), other) << "the first of several";
  EXPECT_EQ(mainform->SaveDialog1->FileName(), other + ".txt");

  DialogHand hand(PressOk);
  DropOnTheForm({Wide(Dir)});
  ASSERT_EQ(hand.Seen(), 1u) << "no message came";
  EXPECT_EQ(Utf8(hand.Caption()), windowcases::ApplicationTitle);
  EXPECT_NE(hand.Text().find(Wide("\"" + Dir + "\" is a folder")), std::wstring::npos) << Utf8(hand.Text());
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), other);
  DeleteFileW(Wide(other).c_str());
}

void SaveScreenshot(const std::string& What);

// The form's client area as it is on the screen now, one COLORREF a pixel.
struct ClientPixels {
  int Width = 0, Height = 0;
  std::vector<COLORREF> Pixels;
  COLORREF At(int X, int Y) const { return Pixels[static_cast<std::size_t>(Y) * Width + X]; }
};

ClientPixels GrabClient() {
  ClientPixels shot;
  RECT client;
  GetClientRect(Form(), &client);
  shot.Width = client.right;
  shot.Height = client.bottom;
  HDC dc = GetDC(Form());
  HDC mem = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shot.Width;
  info.bmiHeader.biHeight = -shot.Height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, shot.Width, shot.Height, dc, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* bgrx = static_cast<const uint32_t*>(bits);
  for (int i = 0; i < shot.Width * shot.Height; ++i) {
    const uint32_t p = bgrx[i];
    shot.Pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(Form(), dc);
  return shot;
}

// The columns of a band of rows that hold anything but the window's
// background: the first and one past the last, or {0, 0} for a blank band.
std::pair<int, int> InkColumns(const ClientPixels& Shot, RECT Band) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  int first = INT_MAX, last = -1;
  for (int y = std::max<int>(Band.top, 0); y < std::min<int>(Band.bottom, Shot.Height); ++y)
    for (int x = std::max<int>(Band.left, 0); x < std::min<int>(Band.right, Shot.Width); ++x)
      if (Shot.At(x, y) != face) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return last < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

RECT FooterRect() {
  RECT label;
  GetWindowRect(Hwnd(mainform->Label5), &label);
  MapWindowPoints(nullptr, Form(), reinterpret_cast<POINT*>(&label), 2);
  return label;
}

// Each size the window takes: the footer spans the bottom edge and its text
// is drawn once, centred, with nothing left at its old place (Wine once kept
// the old text and drew the new one cut off beside it after a maximize).
TEST_F(Window, FooterStaysOnTheBottomEdgeWhenResized) {
  HWND footer = Hwnd(mainform->Label5);
  // At the screen's corner, so that the widened window stays on the screen
  // (the virtual screen is 1024 x 768), where its pixels can be read.
  mainform->SetBounds(0, 0, 448, 314);
  Pump();
  struct Step {
    const char* Name;
    std::function<void()> Resize;
  };
  auto grow = [](int By) {
    return [By] {
      RECT outer;
      GetWindowRect(Form(), &outer);
      SetWindowPos(Form(), nullptr, 0, 0, outer.right - outer.left + By, outer.bottom - outer.top + By,
                   SWP_NOMOVE | SWP_NOZORDER);
    };
  };
  const Step steps[] = {
      {"as designed", [] {}},
      {"widened", grow(120)},
      {"narrowed again", grow(-80)},
      {"maximized", [] { ShowWindow(Form(), SW_MAXIMIZE); }},
      {"restored", [] { ShowWindow(Form(), SW_RESTORE); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    const RECT before = FooterRect();
    step.Resize();
    Pump(300ms);
    RECT client;
    GetClientRect(Form(), &client);
    const RECT label = FooterRect();
    EXPECT_EQ(label.left, 0);
    EXPECT_EQ(label.right, client.right);
    EXPECT_EQ(label.bottom, client.bottom);
    EXPECT_TRUE(GetWindowLongW(footer, GWL_STYLE) & SS_CENTER);
    // The other controls stay where they were designed.
    EXPECT_EQ(mainform->Button1->Left(), 224);

    const ClientPixels shot = GrabClient();
    const auto [first, last] = InkColumns(shot, label);
    ASSERT_LT(first, last) << "the footer shows no text";
    HDC dc = GetDC(footer);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(footer, WM_GETFONT, 0, 0)));
    const std::wstring text = TextOf(footer);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ReleaseDC(footer, dc);
    EXPECT_LE(last - first, extent.cx + 2) << "the footer's text is drawn more than once";
    EXPECT_NEAR((first + last) / 2.0, client.right / 2.0, 3.0) << "the footer's text is off-centre";
    // Where the footer stood before, if that is now open ground: blank.
    RECT old = before;
    if (old.bottom <= label.top && old.bottom <= client.bottom) {
      const auto [oldFirst, oldLast] = InkColumns(shot, old);
      EXPECT_EQ(oldFirst, oldLast) << "the footer's text is still drawn at its old place, from column " << oldFirst;
    }
    if (step.Name == std::string("maximized")) SaveScreenshot("maximized");
  }
  mainform->SetBounds(192, 107, 448, 314);
}

TEST_F(Window, BrowseFillsThePathProposesTheTextFileAndConverts) {
  {
    DialogHand hand(Choose(Page));
    Press(mainform->SpeedButton1);
    ASSERT_TRUE(hand.Seen());
    EXPECT_FALSE(hand.TimedOut());
  }
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), Page);
  EXPECT_TRUE(IsWindowEnabled(Hwnd(mainform->Button1)));

  DialogHand save(PressOk);
  Press(mainform->Button1);
  ASSERT_TRUE(save.Seen());
  EXPECT_EQ(save.Text(), L"page.htm.txt");
  EXPECT_EQ(ReadFileBytes(Page + ".txt"), PageText);
  EXPECT_EQ(FindDialog(), nullptr) << "success is silent";
  EXPECT_TRUE(IsWindowEnabled(Hwnd(mainform->Button1)));
}

TEST_F(Window, SaveDialogKeepsTheChosenName) {
  Browse(Page);
  const std::string other = Dir + "\\other.txt";
  {
    DialogHand save(Choose(other));
    Press(mainform->Button1);
  }
  EXPECT_EQ(ReadFileBytes(other), PageText);
  EXPECT_EQ(ReadFileBytes(Page + ".txt"), "<missing>");
  DialogHand again(Cancel);
  Press(mainform->Button1);
  EXPECT_EQ(again.Text(), L"other.txt");
}

// The save dialog's file type says which text is written: the page's own
// text first and chosen at start, reading text second. Each shows every file
// and leaves the name as it is; the last choice comes up again next time.
TEST_F(Window, SaveDialogTypeChoosesTheText) {
  WriteFileBytes(Page, windowcases::ArticlePage);
  const std::vector<std::string> texts = windowcases::TypeTexts(Page, Dir + "\\expected.txt");
  std::vector<std::wstring> types;
  for (const std::string& type : windowcases::SaveTypes) types.push_back(Wide(type));
  Browse(Page);
  int before = 0;  // the type chosen at start
  for (const windowcases::TypeStep& c : windowcases::TypeSteps) {
    SCOPED_TRACE(c.Name);
    DeleteFileW(Wide(Page + ".txt").c_str());
    SeenTypes seen;
    {
      DialogHand save(ChooseType(c.Type, &seen));
      Press(mainform->Button1);
      ASSERT_EQ(save.Seen(), 1u);
      EXPECT_FALSE(save.TimedOut());
    }
    EXPECT_EQ(seen.Names, types);
    EXPECT_EQ(seen.AtStart, before);
    EXPECT_TRUE(seen.Reached) << "Alt+T did not reach the type box";
    EXPECT_EQ(seen.Chosen, c.Type);
    EXPECT_EQ(Utf8(seen.NameAfter), "page.htm.txt") << "the type changed the name";
    EXPECT_EQ(mainform->SaveDialog1->FilterIndex(), c.Type + 1);
    EXPECT_EQ(ReadFileBytes(Page + ".txt"), texts[c.Type]);
    before = c.Type;
  }
  SeenTypes next;
  DialogHand again([&next](HWND dialog) {
    LookAtTypes(dialog, &next);
    return IDCANCEL;
  });
  Press(mainform->Button1);
  ASSERT_EQ(again.Seen(), 1u);
  EXPECT_EQ(next.AtStart, 0);
  EXPECT_EQ(mainform->OpenDialog1->FilterIndex(), 1) << "the open dialog's type followed the save dialog's";
}

TEST_F(Window, CancelledBrowseChangesNothing) {
  {
    DialogHand hand(Cancel);
    Press(mainform->SpeedButton1);
    ASSERT_TRUE(hand.Seen());
  }
  EXPECT_EQ(TextOf(Hwnd(mainform->Edit1)), L"");
  EXPECT_FALSE(IsWindowEnabled(Hwnd(mainform->Button1)));

  Browse(Page);
  {
    DialogHand hand(Cancel);
    Press(mainform->SpeedButton1);
  }
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), Page);
  EXPECT_TRUE(IsWindowEnabled(Hwnd(mainform->Button1)));
  DialogHand save(Cancel);
  Press(mainform->Button1);
  EXPECT_EQ(save.Text(), L"page.htm.txt");
  EXPECT_EQ(ReadFileBytes(Page + ".txt"), "<missing>");
}

TEST_F(Window, OpenDialogOffersWebPagesFirst) {
  DialogHand hand([](HWND dialog) {
    // The file type box of the explorer-style dialog.
    HWND types = GetDlgItem(dialog, 0x470);  // cmb1
    const wchar_t* const expected[] = {L"Web-Pages (*.htm;*.html)", L"E-books (*.epub)",
                                       L"Documents (*.doc;*.docx;*.odt)", L"Spreadsheets (*.xls;*.xlsx;*.ods)",
                                       L"PDF documents (*.pdf)",
                                       L"All Files (*.*)"};
    for (int i = 0; i < 6; ++i) {
      wchar_t name[128] = L"";
      SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
      EXPECT_STREQ(name, expected[i]) << "type " << i;
    }
    EXPECT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
    return IDCANCEL;
  });
  Press(mainform->SpeedButton1);
  EXPECT_TRUE(hand.Seen());
}

// A book or an office document dropped onto the window gives its reading
// text whichever type the save dialog shows; one that cannot be read is
// named in a message, and its old text is left as it was.
TEST_F(Window, ABookGivesItsReadingText) {
  std::vector<std::string> made;
  for (const windowcases::DroppedDocument& d : windowcases::DroppedDocuments()) {
    SCOPED_TRACE(d.Name);
    const std::string book = Dir + "\\" + d.Name;
    made.push_back(book);
    WriteFileBytes(book, d.Bytes);
    DropOnTheForm({Wide(book)});
    EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), book);
    for (int type : {0, 1, 2}) {
      SCOPED_TRACE(type);
      DeleteFileW(Wide(book + ".txt").c_str());
      SeenTypes seen;
      {
        DialogHand save(ChooseType(type, &seen));
        Press(mainform->Button1);
        ASSERT_EQ(save.Seen(), 1u);
      }
      EXPECT_EQ(ReadFileBytes(book + ".txt"), d.Text);
    }
    mainform->SaveDialog1->SetFilterIndex(1);
  }

  const std::string broken = Dir + "\\broken.epub";
  WriteFileBytes(broken, windowcases::BrokenBookBytes);
  WriteFileBytes(broken + ".txt", "old text");
  DropOnTheForm({Wide(broken)});
  DialogHand hand({PressOk, PressOk});  // the save dialog, then the message box
  Press(mainform->Button1);
  ASSERT_EQ(hand.Seen(), 2u);
  EXPECT_NE(hand.Text(1).find(Wide(windowcases::BrokenBookSays(broken))), std::wstring::npos) << Utf8(hand.Text(1));
  EXPECT_NE(hand.Text(1).find(Wide(windowcases::NothingWritten)), std::wstring::npos) << Utf8(hand.Text(1));
  EXPECT_EQ(ReadFileBytes(broken + ".txt"), "old text");

  const std::string hostile = Dir + "\\hostile.epub";
  WriteFileBytes(hostile, windowcases::HostileBookBytes());
  WriteFileBytes(hostile + ".txt", "old text");
  DropOnTheForm({Wide(hostile)});
  DialogHand said({PressOk, PressOk});
  Press(mainform->Button1);
  ASSERT_EQ(said.Seen(), 2u);
  EXPECT_NE(said.Text(1).find(Wide(windowcases::HostileBookSays)), std::wstring::npos) << Utf8(said.Text(1));
  EXPECT_LT(said.Text(1).size(), windowcases::HostileMessageLimit);
  EXPECT_EQ(ReadFileBytes(hostile + ".txt"), "old text");
  DeleteFileW(Wide(hostile).c_str());
  DeleteFileW(Wide(hostile + ".txt").c_str());
  for (const std::string& book : made) {
    DeleteFileW(Wide(book).c_str());
    DeleteFileW(Wide(book + ".txt").c_str());
  }
  DeleteFileW(Wide(broken).c_str());
  DeleteFileW(Wide(broken + ".txt").c_str());
}

// A PDF dropped onto the window gives its reading text whichever type the
// save dialog shows; one of images only is named in a message, and its old
// text is left as it was.
TEST_F(Window, APdfGivesItsReadingText) {
  const std::string paper = Dir + "\\paper.pdf";
  WriteFileBytes(paper, windowcases::SmallPdf());
  DropOnTheForm({Wide(paper)});
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), paper);
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    DeleteFileW(Wide(paper + ".txt").c_str());
    SeenTypes seen;
    {
      DialogHand save(ChooseType(type, &seen));
      Press(mainform->Button1);
      ASSERT_EQ(save.Seen(), 1u);
    }
    EXPECT_EQ(ReadFileBytes(paper + ".txt"), windowcases::PdfText);
  }
  mainform->SaveDialog1->SetFilterIndex(1);

  const std::string scan = Dir + "\\scan.pdf";
  WriteFileBytes(scan, windowcases::ImagePdf());
  WriteFileBytes(scan + ".txt", "old text");
  DropOnTheForm({Wide(scan)});
  DialogHand hand({PressOk, PressOk});  // the save dialog, then the message box
  Press(mainform->Button1);
  ASSERT_EQ(hand.Seen(), 2u);
  EXPECT_NE(hand.Text(1).find(Wide(windowcases::ImagePdfSays(scan))), std::wstring::npos) << Utf8(hand.Text(1));
  EXPECT_NE(hand.Text(1).find(Wide(windowcases::NothingWritten)), std::wstring::npos) << Utf8(hand.Text(1));
  EXPECT_EQ(ReadFileBytes(scan + ".txt"), "old text");
  for (const std::string& f : {paper, paper + ".txt", scan, scan + ".txt"}) DeleteFileW(Wide(f).c_str());
}

// The message names the page and gives the system's reason; an existing
// text is left as it was.
TEST_F(Window, FailedConversionIsExplained) {
  Browse(Page);
  WriteFileBytes(Page + ".txt", "old text");
  DeleteFileW(Wide(Page).c_str());
  DialogHand hand({PressOk, PressOk});  // the save dialog, then the message box
  Press(mainform->Button1);
  ASSERT_EQ(hand.Seen(), 2u);
  EXPECT_EQ(Utf8(hand.Caption(1)), windowcases::ApplicationTitle);
  EXPECT_NE(hand.Text(1).find(Wide(Page)), std::wstring::npos) << Utf8(hand.Text(1));
  EXPECT_NE(hand.Text(1).find(L"could not be opened: "), std::wstring::npos) << Utf8(hand.Text(1));
  EXPECT_NE(hand.Text(1).find(L"so nothing was written"), std::wstring::npos) << Utf8(hand.Text(1));
  EXPECT_EQ(ReadFileBytes(Page + ".txt"), "old text");
}

TEST_F(Window, TabMovesThroughEditAndButtonOnly) {
  Browse(Page);
  SetFocus(Hwnd(mainform->Edit1));
  Pump();
  Tab();
  EXPECT_EQ(GetFocus(), Hwnd(mainform->Button1));
  Tab();
  EXPECT_EQ(GetFocus(), Hwnd(mainform->Edit1));
  ShiftTab();
  EXPECT_EQ(GetFocus(), Hwnd(mainform->Button1));
  ShiftTab();
  EXPECT_EQ(GetFocus(), Hwnd(mainform->Edit1));
}

// A control's place in the Tab order follows the controls before it as
// they go.
TEST(TabOrder, FollowsTheControlsThatGo) {
  forms::TForm form(nullptr);
  auto* first = new forms::TEdit(&form);
  auto* second = new forms::TEdit(&form);
  auto* button = new forms::TButton(&form);
  button->SetTabOrder(0);
  EXPECT_EQ(button->TabOrder(), 0);
  EXPECT_EQ(first->TabOrder(), 1);
  EXPECT_EQ(second->TabOrder(), 2);
  delete first;
  EXPECT_EQ(button->TabOrder(), 0);
  EXPECT_EQ(second->TabOrder(), 1);
}

TEST_F(Window, SpeedButtonClickedWithTheMouseLeavesTheFocus) {
  SetFocus(Hwnd(mainform->Edit1));
  Pump();
  RECT r;
  GetWindowRect(Hwnd(mainform->SpeedButton1), &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  DialogHand hand(Cancel);
  INPUT clicks[2]{};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, clicks, sizeof(INPUT));
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!hand.Done() && std::chrono::steady_clock::now() < deadline) Pump(20ms);
  EXPECT_EQ(hand.Seen(), 1u) << "the mouse click opened no dialog";
  EXPECT_TRUE(PumpUntil([] { return GetFocus() == Hwnd(mainform->Edit1); })) << "the focus did not come back";
}

TEST_F(Window, TypedPathDoesNotEnableTheButton) {
  SetFocus(Hwnd(mainform->Edit1));
  SendKeys({{'A', true}, {'A', false}});
  EXPECT_EQ(TextOf(Hwnd(mainform->Edit1)), L"a");
  EXPECT_FALSE(IsWindowEnabled(Hwnd(mainform->Button1)));
}

// What a click's handler throws stops at the window procedure: a message box
// says so, and the window goes on working.
TEST_F(Window, AThrowingHandlerIsShownAndTheWindowGoesOn) {
  const forms::TNotifyEvent button = mainform->Button1->OnClick, speed = mainform->SpeedButton1->OnClick;
  mainform->Button1->SetEnabled(true);
  for (const windowcases::ThrowingHandler& c : windowcases::ThrowingHandlers) {
    mainform->Button1->OnClick = [&c](forms::TObject*) { c.Throw(); };
    mainform->SpeedButton1->OnClick = [&c](forms::TObject*) { c.Throw(); };
    for (forms::TControl* pressed : {static_cast<forms::TControl*>(mainform->Button1),
                                     static_cast<forms::TControl*>(mainform->SpeedButton1)}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + pressed->Name());
      DialogHand hand(PressOk);
      Press(pressed);
      ASSERT_EQ(hand.Seen(), 1u) << "no message came";
      EXPECT_EQ(Utf8(hand.Caption()), windowcases::ApplicationTitle);
      EXPECT_NE(hand.Text().find(Wide(c.Says)), std::wstring::npos) << Utf8(hand.Text());
    }
  }
  mainform->Button1->OnClick = button;
  mainform->SpeedButton1->OnClick = speed;
  Browse(Page);
  EXPECT_EQ(Utf8(TextOf(Hwnd(mainform->Edit1))), Page);
}

// The folder this test program was built into, wherever it is run from.
std::wstring BuildFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n > 0 && n < MAX_PATH ? n : 0);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return folder;
}

// Saves the window as the user sees it, frame included, for a person to look
// at: screenshot[-WHAT][-DPIdpi].bmp beside this test program in its build
// folder (build-win/tests/win32/).
void SaveScreenshot(const std::string& What) {
  RECT r;
  GetWindowRect(Form(), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The window's own surface, frame included: what Wine shows of it.
  HDC screen = GetWindowDC(Form());
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;  // bottom-up, as BMP files store rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;  // no alpha byte for a viewer to misread
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP shot = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, shot);
  EXPECT_TRUE(BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY));
  GdiFlush();
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  const int stride = (w * 3 + 3) & ~3;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * h);
  HDC info_dc = GetDC(Form());
  const int dpi = GetDeviceCaps(info_dc, LOGPIXELSY);
  ReleaseDC(Form(), info_dc);
  std::string name = "screenshot";
  if (!What.empty()) (name += '-') += What;
  if (dpi != 96) (name += '-') += std::to_string(dpi) + "dpi";
  name += ".bmp";
  const std::wstring path = BuildFolder() + Wide(name);
  FILE* out = _wfopen(path.c_str(), L"wb");
  EXPECT_NE(out, nullptr) << Utf8(path);
  if (out) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    std::fwrite(bits, 1, static_cast<std::size_t>(stride * h), out);
    std::fclose(out);
  }
  SelectObject(mem, old);
  DeleteObject(shot);
  DeleteDC(mem);
  ReleaseDC(Form(), screen);
}

TEST_F(Window, Screenshot) {
  mainform->SetBounds(192, 107, 448, 314);
  RedrawWindow(Form(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(300ms);
  SaveScreenshot("");
}

// At 144 dpi (150 %) everything scales: this program again, as a second
// process started after the setting changed, with the tests that measure.
TEST_F(Window, ScalesAt144Dpi) {
  HKEY desktop;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &desktop),
            ERROR_SUCCESS);
  DWORD old = 96, size = sizeof old;
  bool had = RegQueryValueExW(desktop, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old), &size) ==
             ERROR_SUCCESS;
  DWORD dpi = 144;
  RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) +
                     L"\" --gtest_filter=Window.StartsAsDesigned:Window.CaptionsAreWhole:"
                     L"Window.FooterStaysOnTheBottomEdgeWhenResized:Window.Screenshot";
  SetEnvironmentVariableW(L"PLUMLETS_EXPECT_DPI", L"144");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"PLUMLETS_EXPECT_DPI", nullptr);
  DWORD code = 99;
  if (started) {
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (had)
    RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), sizeof old);
  else
    RegDeleteValueW(desktop, L"LogPixels");
  RegCloseKey(desktop);
  ASSERT_TRUE(started);
  EXPECT_EQ(code, 0u) << "the window tests failed at 144 dpi (their output is above)";
}

// The program itself: ui\plumlets.exe from the build folder (the test's
// working folder) starts with its window, carries its icon and version, and
// ends when the window is closed.
struct FoundForm {
  DWORD Process;
  HWND Window = nullptr;
};

BOOL CALLBACK NoteProgramForm(HWND Window, LPARAM Found) {
  auto* found = reinterpret_cast<FoundForm*>(Found);
  DWORD pid = 0;
  GetWindowThreadProcessId(Window, &pid);
  if (pid == found->Process && IsWindowVisible(Window) && ClassOf(Window) == L"Tmainform") {
    found->Window = Window;
    return FALSE;
  }
  return TRUE;
}

// ui\plumlets.exe started with Arguments in Folder, ended (its window closed,
// or the process stopped) when this goes.
class RunningProgram {
 public:
  RunningProgram(const std::wstring& Arguments, const std::wstring& Folder) {
    wchar_t program[MAX_PATH];
    GetFullPathNameW(L"ui\\plumlets.exe", MAX_PATH, program, nullptr);
    std::wstring cmd = L"\"" + std::wstring(program) + L"\" " + Arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Folder.empty() ? nullptr : Folder.c_str(), &si, &Pi_))
      Pi_ = PROCESS_INFORMATION{};
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (!Pi_.hProcess) return;
    if (Form_) PostMessageW(Form_, WM_CLOSE, 0, 0);
    if (!Form_ || WaitForSingleObject(Pi_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(Pi_.hProcess, 1);
    CloseHandle(Pi_.hThread);
    CloseHandle(Pi_.hProcess);
  }

  bool Started() const { return Pi_.hProcess != nullptr; }

  HWND WaitForForm() {
    FoundForm found{Pi_.dwProcessId};
    for (int i = 0; i < 500 && !found.Window; ++i) {
      Sleep(20);
      EnumWindows(NoteProgramForm, reinterpret_cast<LPARAM>(&found));
    }
    return Form_ = found.Window;
  }

  HWND WaitForDialog() {
    HWND dialog = nullptr;
    for (int i = 0; i < 500 && !(dialog = FindDialog(Pi_.dwProcessId)); ++i) Sleep(20);
    if (dialog) Sleep(100);  // let it finish setting itself up
    return dialog;
  }

  HWND Dialog() const { return FindDialog(Pi_.dwProcessId); }

 private:
  PROCESS_INFORMATION Pi_{};
  HWND Form_ = nullptr;
};

// "plumlets PAGE", as Explorer starts it for a page dropped onto the program
// or opened with it: the page, named in UTF-16, starts picked as the open
// dialog picks it, and nothing is converted; a page that cannot be picked is
// named in a message over the window.
TEST(Program, StartsWithThePageGivenPicked) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring dir = std::wstring(tmp) + L"plumlets-program-page";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring name = L"p\u00E1gina \u00FCn\u00EF \u65E5\u672C.htm";  // "página ünï 日本.htm"
  const std::wstring page = dir + L"\\" + name;
  wholefile::Write(page, "<title>T</title>x");
  struct Case {
    const char* Name;
    std::wstring Argument, Folder;
    bool Picked;
    const wchar_t* Says;
  };
  const Case cases[] = {
      {"full path", L"\"" + page + L"\"", L"", true, nullptr},
      {"relative to the current folder", L"\"" + name + L"\"", dir, true, nullptr},
      {"missing", L"\"" + dir + L"\\gone.htm\"", L"", false, L"does not exist"},
      {"a folder", L"\"" + dir + L"\"", L"", false, L"is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RunningProgram program(c.Argument, c.Folder);
    ASSERT_TRUE(program.Started());
    HWND form = program.WaitForForm();
    ASSERT_NE(form, nullptr) << "the program showed no window";
    HWND edit = FindWindowExW(form, nullptr, L"Edit", nullptr);
    HWND button = FindWindowExW(form, nullptr, L"Button", L"Make a Plumlet from Web-Page");
    if (!c.Picked) {
      HWND message = program.WaitForDialog();
      ASSERT_NE(message, nullptr) << "no message came";
      EXPECT_EQ(Utf8(TextOfAny(message)), windowcases::ApplicationTitle);
      const std::wstring text = TextOfAny(GetDlgItem(message, MessageText));
      EXPECT_NE(text.find(c.Says), std::wstring::npos) << Utf8(text);
      EXPECT_NE(text.find(c.Argument), std::wstring::npos) << "the message names the page: " << Utf8(text);
      PostMessageW(message, WM_COMMAND, IDOK, 0);
      Sleep(200);
      EXPECT_EQ(TextOfAny(edit), L"");
      EXPECT_FALSE(IsWindowEnabled(button));
      continue;
    }
    for (auto end = std::chrono::steady_clock::now() + 20s;
         TextOfAny(edit) != page && std::chrono::steady_clock::now() < end;)
      Sleep(20);
    EXPECT_EQ(TextOfAny(edit), page);
    Sleep(300);  // room for a window that should not come
    EXPECT_EQ(program.Dialog(), nullptr) << "a window came up that should not have";
    EXPECT_TRUE(IsWindowEnabled(button));
    // The save dialog proposes the page's name plus ".txt".
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND save = program.WaitForDialog();
    ASSERT_NE(save, nullptr) << "the button opened no save dialog";
    EXPECT_EQ(TextOfAny(GetDlgItem(save, FileNameBox)), name + L".txt");
    PostMessageW(save, WM_COMMAND, IDCANCEL, 0);
    Sleep(200);
    EXPECT_EQ(wholefile::Read(page + L".txt"), "<missing>") << "a conversion started by itself";
  }
  DeleteFileW(page.c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(Program, StartsWithItsWindowAndEndsWhenItCloses) {
  const wchar_t* program = L"ui\\plumlets.exe";
  HMODULE image = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr) << "no ui\\plumlets.exe in the working folder";
  EXPECT_NE(FindResourceW(image, L"MAINICON", reinterpret_cast<LPCWSTR>(RT_GROUP_ICON)), nullptr);
  FreeLibrary(image);

  DWORD size = GetFileVersionInfoSizeW(program, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> version(size);
  ASSERT_TRUE(GetFileVersionInfoW(program, 0, size, version.data()));
  wchar_t* product = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_STREQ(product, L"Plumlets");

  std::wstring cmd = program;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  FoundForm found{pi.dwProcessId};
  for (int i = 0; i < 500 && !found.Window; ++i) {
    Sleep(20);
    EnumWindows(NoteProgramForm, reinterpret_cast<LPARAM>(&found));
  }
  ASSERT_NE(found.Window, nullptr) << "the program showed no window";
  EXPECT_EQ(TextOf(found.Window), L"Plumlets, by Norvane");
  EXPECT_EQ(Utf8(TextOf(GetWindow(found.Window, GW_OWNER))), windowcases::ApplicationTitle);
  RECT r;
  GetWindowRect(found.Window, &r);
  HDC dc = GetDC(found.Window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(found.Window, dc);
  EXPECT_EQ(r.left, MulDiv(192, dpi, 96));
  EXPECT_EQ(r.top, MulDiv(107, dpi, 96));

  PostMessageW(found.Window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0) << "closing the window did not end the program";
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  if (code == STILL_ACTIVE) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace

// The window as the program starts it, then the tests.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // no window for ctest's listing
  forms::Application->Initialize();
  forms::Application->SetTitle("TARNWICK");
  forms::Application->CreateForm(mainform);
  mainform->Show();
  Pump(200ms);
  return RUN_ALL_TESTS();
}
