// File services the conversion needs: a page opened for sequential reading
// with writers kept off (as OpenSource says), and a text written whole or not
// at all (as BeginText says). Paths are UTF-8 byte strings. Nothing here throws: a
// path that cannot be made ready (memory ran out) fails like a missing file.
// One implementation per platform (files_posix.cpp, files_win32.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A page open for reading. Size is taken once, at open (UnknownSize, -1, for
// standard input). Error says why the last call on it failed, in words for a
// person: the system's own ("Permission denied") or the layer's ("is not a
// regular file").
struct SourceFile {
  intptr_t Handle = -1;
  int64_t Size = 0;
  bool Borrowed = false;  // standard input: not closed by CloseSource
  uint64_t Volume = 0, Index = 0;  // the open page's identity, where known
  std::string Error;
};

// Opens the page read-only. It must be a regular file on a disk, judged on the
// open handle, not on the name: a pipe, a device, a socket or a folder fails
// with "is not a regular file" (POSIX opens without blocking, so a pipe with
// no writer cannot hang the open; Windows asks GetFileType). Others may read
// the page while it is open. Writers are kept off as far as the platform
// can: on Windows the page is shared for reading only, so no program can open
// it for writing while it is open; on POSIX two shared locks on the whole
// page are held (a flock and an open-file-description read lock), so a
// writer cannot take an exclusive flock or a POSIX write lock (fcntl, lockf)
// while it is open, and a writer that takes no lock is not stopped. Answers
// false when the page is missing, not a regular file, the path is empty, or
// the page is locked: another program holds an exclusive flock or a POSIX
// write lock on it (POSIX), or has it open for writing or without sharing it
// for reading (Windows).
bool OpenSource(const std::string& Path, SourceFile& File);

// Standard input as a page of unknown size.
void UseStandardInput(SourceFile& File);

// Reads up to Count bytes. Answers the number read (0 at the end of the file)
// or -1 when the read failed or the runs were stopped (StopRuns).
int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count);

// Reads up to Count bytes from Offset on (a book's zip is read out of order).
// Answers the number read (fewer only at the end of the file) or -1 when the
// read failed. Where the next ReadSource reads from afterwards is not said.
int32_t ReadSourceAt(SourceFile& File, int64_t Offset, char* Buffer, int32_t Count);

void CloseSource(SourceFile& File);

// Where a text's path came from, which decides what it may replace.
enum class TextPath {
  Named,    // the user named it (-o, the window's save dialog): a symbolic
            // link (a reparse point) there is followed and the file it
            // points to is replaced, the link kept; a device, a pipe or a
            // terminal there is written directly; a name for one of the
            // program's own descriptors (/dev/stdout, /dev/stderr,
            // /dev/fd/N, a link into /proc/self/fd; CON and CONOUT$ on
            // Windows) is that stream, written in place, never the file the
            // shell opened on it replaced
  Derived,  // the program made it from a page's name (beside the page, under
            // -d, below -r): only a regular file, or nothing, is replaced;
            // a link, a pipe, a device or a folder there fails
};

// A text being written. A text on a disk is written into a temporary file in
// the folder of the file it replaces and takes that file's name only at
// CommitText, whole, by a rename; until then the old text is as it was, and
// AbandonText (or the program stopping, however) leaves it so. Direct texts
// (standard output, a device) are written in place.
struct TextFile {
  intptr_t Handle = -1;
  bool Direct = false;    // written in place; nothing to rename
  bool Borrowed = false;  // standard output: not closed
  bool Replaces = false;  // a text was there when it was begun
  uint64_t Volume = 0, Index = 0;  // that text's identity, where known
  std::string Final;      // the file the text replaces, links resolved
  std::string Temporary;  // the temporary file's name while it has one
  std::string Error;      // why the last call failed, in words for a person
};

// Readies the text for Path. A new text gets the mode new files get; an
// existing one's mode is kept, and its owner where the user may set it. Hard
// links to the old text keep the old text. Answers false, with Error, when
// Path may not be written (see TextPath) or no temporary file can be made.
bool BeginText(const std::string& Path, TextPath Kind, TextFile& File);

// Standard output as a direct text. A write there once its reader has gone
// (a closed pipe) ends the program at once with status 1 and no message,
// where SIGPIPE has not ended it already. Answers false, with Error, when
// standard output was closed when the program started.
bool UseStandardOutput(TextFile& File);

// Set by PrepareStandardStreams (platform/command.h) for each of standard
// input, output and error (bit 0, 1, 2) that was closed when the program
// started and now reads or writes the null device: a text written there
// would be lost, so it fails instead.
inline std::atomic<unsigned> StreamsClosedAtStart = 0;

// Writes all Count bytes, or answers false (also once the runs are stopped).
bool WriteText(TextFile& File, const char* Bytes, std::size_t Count);

// Puts the complete text in place of the old one: closes the temporary file
// and renames it over Final. Answers false, with Error, when that cannot be
// done (the old text kept, the temporary file removed), and when the runs
// were stopped.
bool CommitText(TextFile& File);

// Drops what was written: the temporary file is removed and the old text
// stays. Does nothing to a text never begun.
void AbandonText(TextFile& File);

// True when both paths name one existing file (the same path, another
// spelling, a hard link or a symbolic link; on Windows also a stream of the
// file, "page.htm:txt"), judged by the file's identity rather than by its
// name. Two names in one folder that differ only in letter case name one
// file where that folder ignores case (probed), whatever identity the file
// system gives each spelling.
bool IsSameFile(const std::string& PathA, const std::string& PathB);

// True when the open page is the file the text would replace, judged by the
// open page's identity: a name changed after the paths were checked cannot
// deceive it.
bool IsSameFile(const SourceFile& Page, const TextFile& Text);

// A folder at or below Top (a folder the user named: -d's, or -r's source
// when texts go beside the pages), opened from Top down without following a
// symbolic link at any step below it, and held open while a text is written
// in it: a link planted below Top cannot lead a text elsewhere. Top itself
// is followed, as the user named it.
struct PinnedFolder {
  intptr_t Handle = -1;
  std::string Folder;
  std::string Name;   // the text's, with PinTextFolder
  std::string Error;  // "could not be written: its folder out/d3 is a symbolic link, ..."
};

// Opens Folder, which is Top or a path below it (Top, a separator, names),
// making the missing folders (Top's too) when Create. Answers false, with
// Error, when a folder on the way is a link or cannot be opened or made.
bool PinFolder(const std::string& Top, const std::string& Folder, bool Create, PinnedFolder& Pinned);

// The same for the folder holding the text at Path, which is made nowhere.
bool PinTextFolder(const std::string& Top, const std::string& Path, PinnedFolder& Pinned);

// The path to give BeginText for the text PinTextFolder was given: where
// the platform can, one through the held folder itself.
std::string PinnedPath(const PinnedFolder& Pinned);

void UnpinFolder(PinnedFolder& Pinned);

// Asks every run to stop: reads and writes fail from now on, and no text is
// committed. Safe to call from a signal handler or any thread (a lock-free
// flag, defined here so that every layer reads the same one).
inline std::atomic<bool> RunsStopFlag = false;
inline void StopRuns() noexcept { RunsStopFlag.store(true); }
inline bool RunsStopped() noexcept { return RunsStopFlag.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// A temporary file, for bytes a run cannot keep in memory. It lives in the
// system's temporary folder ($TMPDIR, else /tmp; on Windows GetTempPathW),
// is open to this program only and has no name others can reach: POSIX
// unlinks it as soon as it is made, Windows deletes it when it is closed.
// Either way it is gone when it is closed or the program ends, however.
struct TempFile {
  intptr_t Handle = -1;
  // Why CreateTemp or WriteTemp failed, naming the folder: "no temporary
  // file could be made in /tmp (No space left on device)".
  std::string Error;
};

// Makes a new, empty temporary file. Answers false, with Error, when none
// can be made (no temporary folder, no room, no permission).
bool CreateTemp(TempFile& File);

// Appends all Count bytes, or answers false, with Error (disk full).
bool WriteTemp(TempFile& File, const char* Bytes, std::size_t Count);

// Moves back to the first byte, for reading what was written.
bool RewindTemp(TempFile& File);

// Reads up to Count bytes: the number read, 0 at the end, -1 on failure.
int32_t ReadTemp(TempFile& File, char* Buffer, int32_t Count);

// Reads up to Count bytes from Offset on, as ReadSourceAt does.
int32_t ReadTempAt(TempFile& File, int64_t Offset, char* Buffer, int32_t Count);

// Closes the file, which removes it. Does nothing to a file never made.
void CloseTemp(TempFile& File);

}  // namespace platform
