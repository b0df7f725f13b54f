// The toolkit started where there is no display: Initialize answers so to
// its caller, which decides what to do, instead of ending the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/forms.h"

namespace {

TEST(Start, NoDisplayIsAnsweredNotFatal) {
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(Name);
  EXPECT_EQ(forms::Application->Initialize(), forms::TStartStatus::NoDisplay);
  EXPECT_EQ(forms::Application->Initialize(), forms::TStartStatus::NoDisplay) << "asked again";
  EXPECT_NE(forms::StartStatusText(forms::TStartStatus::NoDisplay).find("xvfb-run"), std::string::npos);
  EXPECT_EQ(forms::StartStatusText(forms::TStartStatus::Started), "");

  // Once there is somewhere to show a window, the same call starts.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(forms::Application->Initialize(), forms::TStartStatus::Started);
}

}  // namespace
