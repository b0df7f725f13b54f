// The parts of the form toolkit that are the same on every platform.
#include "platform/forms_common.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/command.h"
#include "platform/forms.h"

namespace forms {

// Component lifetime, button clicks, filter parsing and error reporting meet here, with the native
// work left to functions each backend defines. Construction links a component into its owner's
// list and destruction unlinks it, so deleting an owner takes its whole tree with it. Arguments
// stored through SetArguments are what ParamCount and ParamStr read, so they answer 0 and "" until
// then. Exceptions caught by Guarded arrive in ReportThrown and end in a MessageDlg.
TComponent::TComponent(TComponent* Owner) : Owner_(Owner) {
  if (Owner_ != nullptr) Owner_->Components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (Owner_ != nullptr) {
    auto& Siblings = Owner_->Components_;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
  }
}

// The list is read afresh on each pass, because a destructor may itself remove other components
// from it. A second call finds it empty and does nothing, so derived destructors can run this
// before the base one does.
void TComponent::DestroyComponents() {
  while (!Components_.empty()) {
    TComponent* Last = Components_.back();
    Components_.pop_back();
    Last->Owner_ = nullptr;  // already out of our list
    delete Last;
  }
}

// ---------------------------------------------------------------------------
// Buttons: the caption is kept here, shown by the backend; a click runs
// OnClick only while the button is enabled.

void TButton::SetCaption(const std::string& Caption) {
  Caption_ = Caption;
  common::ShowCaption(*this, Caption_);
}

void TButton::Click() {
  if (Enabled() && OnClick) OnClick(this);
}

void TSpeedButton::SetCaption(const std::string& Caption) {
  Caption_ = Caption;
  common::ShowCaption(*this, Caption_);
}

void TSpeedButton::Click() {
  if (Enabled() && OnClick) OnClick(this);
}

void TSpeedButton::SetShortCutKey(char Key) {
  // Lower case is folded first, so 's' is stored as 'S'; anything outside A to Z, such as '1',
  // becomes 0 and clears the shortcut.
  if (Key >= 'a' && Key <= 'z') Key = static_cast<char>(Key - 'a' + 'A');
  ShortCutKey_ = Key >= 'A' && Key <= 'Z' ? Key : 0;
  common::ApplyShortCut(*this);
}

// ---------------------------------------------------------------------------
// What the backends share

namespace common {

namespace {
std::vector<std::string> Arguments;
}  // namespace

void SetArguments(std::vector<std::string> Given) { Arguments = std::move(Given); }

namespace {
std::string Trimmed(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}
}  // namespace

// For example, "Text|*.txt; *.md|All" splits into three parts and gives one entry, Text with the
// masks *.txt and *.md; "All" has no pattern and is dropped.
std::vector<FilterEntry> ParseFilter(const std::string& Filter) {
  std::vector<std::string> Parts;
  std::size_t Start = 0;
  while (!Filter.empty()) {
    const std::size_t Bar = Filter.find('|', Start);
    Parts.push_back(Filter.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start));
    if (Bar == std::string::npos) break;
    Start = Bar + 1;
  }
  std::vector<FilterEntry> Entries;
  for (std::size_t I = 0; I + 1 < Parts.size(); I += 2) {
    FilterEntry Entry{Parts[I], {}};
    const std::string& Pattern = Parts[I + 1];
    std::size_t From = 0;
    // From ends one past the size, which stops the loop: in "*.a;*.b" (7 characters) it goes 0, 4,
    // 8.
    while (From <= Pattern.size()) {
      const std::size_t Semicolon = std::min(Pattern.find(';', From), Pattern.size());
      std::string Mask = Trimmed(Pattern.substr(From, Semicolon - From));
      if (!Mask.empty()) Entry.Masks.push_back(std::move(Mask));
      From = Semicolon + 1;
    }
    Entries.push_back(std::move(Entry));
  }
  return Entries;
}

void ReportThrown(std::exception_ptr Thrown) noexcept {
  // The outer try also covers building the text, which can itself fail when memory is short; an
  // exception escaping this noexcept function would end the program.
  try {
    std::string Text;
    try {
      std::rethrow_exception(Thrown);
    } catch (const std::bad_alloc&) {
      Text = "The computer ran out of memory, so the last action was not finished. The window stays open.";
    } catch (const std::exception& Error) {
      Text = std::string("An unexpected error stopped the last action (") + Error.what() +
             "). The window stays open.";
    } catch (...) {
      Text = "An unexpected error stopped the last action. The window stays open.";
    }
    MessageDlg(Text, TMsgDlgType::mtError);
  } catch (...) {
    // Not even the message could be shown; the program still goes on.
  }
}

}  // namespace common

int ParamCount() { return static_cast<int>(common::Arguments.size()); }

std::string ParamStr(int Index) {
  if (Index < 1 || Index > ParamCount()) return "";
  return common::Arguments[static_cast<std::size_t>(Index - 1)];
}

TFileKind FileKind(const std::string& Path) {
  if (Path.empty()) return TFileKind::Missing;
  switch (platform::LookAt(Path).Kind) {
    case platform::PathKind::Missing:
      return TFileKind::Missing;
    case platform::PathKind::RegularFile:
      return TFileKind::Regular;
    case platform::PathKind::Folder:
      return TFileKind::Folder;
    case platform::PathKind::Other:
      break;
  }
  return TFileKind::Other;
}

// ---------------------------------------------------------------------------
// The application

void TApplication::FormCreated(TForm* Form) {
  // Set before OnCreate runs, so the handler can already reach the main form through Application.
  if (MainForm_ == nullptr) MainForm_ = Form;
  if (Form->OnCreate) Form->OnCreate(Form);
}

namespace {
// Defined after Arguments in this file, so it is destroyed before them, and forms torn down at
// exit can still call ParamStr.
TApplication TheApplication;
}  // namespace

TApplication* Application = &TheApplication;

}  // namespace forms
