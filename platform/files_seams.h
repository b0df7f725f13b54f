// Test seams of the file layer. Only the test build of the layer has them
// (the library plumlets_files_seams, compiled with PLUMLETS_FILE_SEAMS); in
// the shipped program the calls below are empty and hold no state.
#pragma once

#ifdef PLUMLETS_FILE_SEAMS
#include <functional>
#endif

namespace platform {

// The steps of a run at which a test may act, each just before it is taken.
enum class FileStep {
  OpeningText,    // BeginText, before the text file is begun
  OpeningSource,  // OpenSource, before the page is opened
};

#ifdef PLUMLETS_FILE_SEAMS

// Makes the Nth ReadSource call from now on fail (1 = the next one); 0 turns
// it off. Lets tests reach the read-failure path, which the kernel offers no
// portable way to provoke.
void FailNthReadForTesting(int Nth);

// Runs Action at every step from now on (an empty one turns it off), so a
// test can change the disk between the steps of a run.
void OnFileStepForTesting(std::function<void(FileStep)> Action);

namespace seams {
bool ReadFails();
void Reached(FileStep Step);
}  // namespace seams

#else

namespace seams {
inline bool ReadFails() { return false; }
inline void Reached(FileStep) {}
}  // namespace seams

#endif

}  // namespace platform
