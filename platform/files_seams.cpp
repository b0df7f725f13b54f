// The test seams of platform/files_seams.h, linked into test programs only.
#include "platform/files_seams.h"

#include <utility>

namespace platform {

namespace {
int ReadsUntilFailure = 0;
std::function<void(FileStep)> StepAction;
}  // namespace

void FailNthReadForTesting(int Nth) { ReadsUntilFailure = Nth > 0 ? Nth : 0; }

void OnFileStepForTesting(std::function<void(FileStep)> Action) { StepAction = std::move(Action); }

namespace seams {

bool ReadFails() { return ReadsUntilFailure > 0 && --ReadsUntilFailure == 0; }

void Reached(FileStep Step) {
  if (StepAction) StepAction(Step);
}

}  // namespace seams

}  // namespace platform
