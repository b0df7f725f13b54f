// File services the conversion needs: a page opened for sequential reading
// with writers kept off (as OpenSource says), and a text file made anew for
// sequential writing. Paths are UTF-8 byte strings. Nothing here throws: a
// path that cannot be made ready (memory ran out) fails like a missing file.
// One implementation per platform (files_posix.cpp, files_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A page open for reading. Size is taken once, at open; a source that is not a
// regular file (a pipe, a device) has Size 0 and so reads as empty.
struct SourceFile {
  intptr_t Handle = -1;
  int64_t Size = 0;
};

// Opens the page read-only. Others may read it while it is open. Writers are
// kept off as far as the platform can: on Windows the page is shared for
// reading only, so no program can open it for writing while it is open; on
// POSIX two shared locks on the whole page are held (a flock and an
// open-file-description read lock), so a writer cannot take an exclusive
// flock or a POSIX write lock (fcntl, lockf) while it is open, and a writer
// that takes no lock is not stopped. Answers false when the page is missing,
// a folder, the path is empty, or the page is locked: another program holds
// an exclusive flock or a POSIX write lock on it (POSIX), or has it open for
// writing or without sharing it for reading (Windows).
bool OpenSource(const std::string& Path, SourceFile& File);

// Reads up to Count bytes. Answers the number read (0 at the end of the file)
// or -1 when the read failed.
int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count);

// Reads up to Count bytes from Offset on (a book's zip is read out of order).
// Answers the number read (fewer only at the end of the file) or -1 when the
// read failed. Where the next ReadSource reads from afterwards is not said.
int32_t ReadSourceAt(SourceFile& File, int64_t Offset, char* Buffer, int32_t Count);

void CloseSource(SourceFile& File);

// A text file open for writing.
struct TextFile {
  intptr_t Handle = -1;
};

// Creates the text file anew (truncating an existing one), readable by others
// while it is written. Answers false when it cannot be created.
bool CreateText(const std::string& Path, TextFile& File);

// Opens the text file for writing as CreateText does, creating it when it is
// missing, but leaves an existing file's bytes as they are: TruncateText
// empties it once it is known not to be the page.
bool OpenText(const std::string& Path, TextFile& File);

// Empties the open text file (a device or a pipe is left as it is). Answers
// false when it cannot be emptied.
bool TruncateText(TextFile& File);

// Writes all Count bytes, or answers false.
bool WriteText(TextFile& File, const char* Bytes, std::size_t Count);

// Closes the file; answers false when data could not be stored at close.
bool CloseText(TextFile& File);

// True when both paths name one existing file (the same path, another
// spelling, a hard link or a symbolic link; on Windows also a stream of the
// file, "page.htm:txt"), judged by the file's identity rather than by its
// name.
bool IsSameFile(const std::string& PathA, const std::string& PathB);

// True when the open text file is the open page, or the file that the page's
// Path names now (for a page that could not be opened), judged by the open
// files' identity: a name changed after it was checked cannot deceive it.
bool IsSameFile(const SourceFile& Page, const TextFile& Text);
bool IsSameFile(const std::string& PagePath, const TextFile& Text);

// ---------------------------------------------------------------------------
// A temporary file, for bytes a run cannot keep in memory. It lives in the
// system's temporary folder ($TMPDIR, else /tmp; on Windows GetTempPathW),
// is open to this program only and has no name others can reach: POSIX
// unlinks it as soon as it is made, Windows deletes it when it is closed.
// Either way it is gone when it is closed or the program ends, however.
struct TempFile {
  intptr_t Handle = -1;
};

// Makes a new, empty temporary file. Answers false when none can be made
// (no temporary folder, no room, no permission).
bool CreateTemp(TempFile& File);

// Appends all Count bytes, or answers false (disk full).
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
