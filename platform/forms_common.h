// What the backends of platform/forms.h share (forms_common.cpp); included by
// forms_qt.cpp and forms_win32.cpp only, never by the program.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace forms::common {

// The classic frame a form's outer size is given for (see forms.h).
inline constexpr int ClassicBorder = 4;       // each side, and below the caption bar's frame
inline constexpr int ClassicCaptionBar = 19;  // the caption bar's height
inline constexpr int ClassicFrameWidth = 2 * ClassicBorder;
inline constexpr int ClassicFrameHeight = ClassicCaptionBar + 2 * ClassicBorder;

// The screen density that design pixels are given at.
inline constexpr int DesignDpi = 96;

// One entry of a file dialog's "Name|pattern|Name|pattern" filter: the name
// shown, and the masks of its pattern (split at ';', trimmed, none empty).
struct FilterEntry {
  std::string Name;
  std::vector<std::string> Masks;
};

// The entries in order; a name without a pattern after it is dropped.
std::vector<FilterEntry> ParseFilter(const std::string& Filter);

// Shows a button's or speed button's caption on its native control; each
// backend defines it.
void ShowCaption(TControl& Button, const std::string& Caption);

// Makes the speed button's ShortCutKey work on its form; each backend
// defines it.
void ApplyShortCut(TSpeedButton& Button);

// Keeps the program's arguments (UTF-8, without the program's name) for
// ParamCount and ParamStr.
void SetArguments(std::vector<std::string> Arguments);

// Says in a message box that Thrown stopped an event handler. Never throws.
void ReportThrown(std::exception_ptr Thrown) noexcept;

// Runs Body where the platform's event dispatch called into the toolkit (a
// window procedure, a Qt event handler or signal): whatever it throws stops
// here and is shown. Answers whether Body ran to its end.
template <class F>
bool Guarded(F&& Body) noexcept {
  try {
    Body();
    return true;
  } catch (...) {
    ReportThrown(std::current_exception());
    return false;
  }
}

}  // namespace forms::common
