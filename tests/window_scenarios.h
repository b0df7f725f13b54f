// What the window tests on Qt (tests/window_test.cpp) and on Win32
// (tests/win32/window_win32_test.cpp) both check, in one place: the design's
// words and sizes, the save dialog's types and the steps through them, the
// book dropped on the window and what it gives, the handlers that throw and
// what the message says. Each suite drives its own toolkit through them.
#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace windowcases {

// The window as designed.
inline constexpr const char* Caption = "Plumlets, by Norvane";
inline constexpr const char* ApplicationTitle = "TARNWICK";  // the task bar's, and every message box's
inline constexpr int ClientWidth = 440, ClientHeight = 287;  // at 96 dpi
inline constexpr const char* FontName = "MS Sans Serif";
inline constexpr int FontHeight = -11;
inline constexpr const char* ConvertButton = "Make a Plumlet from Web-Page";
inline constexpr const char* BrowseButton = "...";

// The save dialog's types, in order; the first is chosen at start.
inline const std::vector<std::string> SaveTypes = {"Text as on the page (*.*)", "Text for reading, UTF-8 (*.*)"};

// Saving the page three times over, each time choosing a type in the save
// dialog: the text follows the type, and the dialog opens the next time on
// the type chosen last.
struct TypeStep {
  const char* Name;
  int Type;  // from 0, in SaveTypes
};
inline constexpr TypeStep TypeSteps[] = {
    {"reading text", 1},
    {"reading text again", 1},
    {"back to the text as on the page", 0},
};

// A small book dropped on the window gives its reading text whatever type is
// chosen; a file named .epub that is no zip gives this message and leaves
// the old text.
inline constexpr const char* BookTitle = "Small";
inline constexpr const char* BookChapter = "<p>One <b>fine</b> line.</p><br/><p>Two.</p>";
inline constexpr const char* BookText = "Title: Small\r\n\r\nContent:\r\nOne fine line.\r\n\r\nTwo.\r\n";
inline constexpr const char* BrokenBookBytes = "<p>not a zip";
inline std::string BrokenBookSays(const std::string& Path) { return "\"" + Path + "\" cannot be read (it is not a zip file)"; }

// Every message about a conversion that failed ends so.
inline constexpr const char* NothingWritten = "so nothing was written";

// A button's handler that throws: the window shows a message with these
// words and goes on.
struct ThrowingHandler {
  const char* Name;
  std::function<void()> Throw;
  const char* Says;
};
inline const ThrowingHandler ThrowingHandlers[] = {
    {"a standard exception", [] { throw std::runtime_error("disk on fire"); }, "(disk on fire)"},
    {"out of memory", [] { throw std::bad_alloc(); }, "ran out of memory"},
    {"anything else", [] { throw 42; }, "An unexpected error"},
};

}  // namespace windowcases
