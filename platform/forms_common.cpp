// The parts of the form toolkit that are the same on every platform.
#include "platform/forms.h"

#include <algorithm>

namespace forms {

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

void TComponent::DestroyComponents() {
  while (!Components_.empty()) {
    TComponent* Last = Components_.back();
    Components_.pop_back();
    Last->Owner_ = nullptr;  // already out of our list
    delete Last;
  }
}

void TApplication::FormCreated(TForm* Form) {
  if (MainForm_ == nullptr) MainForm_ = Form;
  if (Form->OnCreate) Form->OnCreate(Form);
}

namespace {
TApplication TheApplication;
}  // namespace

TApplication* Application = &TheApplication;

}  // namespace forms
