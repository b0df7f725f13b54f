// File services the conversion needs: a page opened for sequential reading
// while nobody may write to it, and a text file created anew for sequential
// writing. Paths are UTF-8 byte strings. One implementation per platform
// (files_posix.cpp, files_win32.cpp).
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

// Opens the page read-only. Others may read it while it is open; writers are
// kept off (a shared lock on POSIX, a sharing mode on Windows). Answers false
// when the page is missing, locked, a folder or the path is empty.
bool OpenSource(const std::string& Path, SourceFile& File);

// Reads up to Count bytes. Answers the number read (0 at the end of the file)
// or -1 when the read failed.
int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count);

void CloseSource(SourceFile& File);

// A text file open for writing.
struct TextFile {
  intptr_t Handle = -1;
};

// Creates the text file anew (truncating an existing one), readable by others
// while it is written. Answers false when it cannot be created.
bool CreateText(const std::string& Path, TextFile& File);

// Writes all Count bytes, or answers false.
bool WriteText(TextFile& File, const char* Bytes, std::size_t Count);

// Closes the file; answers false when data could not be stored at close.
bool CloseText(TextFile& File);

// True when both paths name one existing file (the same path, another
// spelling, a hard link or a symbolic link), judged by the file's identity
// rather than by its name.
bool IsSameFile(const std::string& PathA, const std::string& PathB);

}  // namespace platform
