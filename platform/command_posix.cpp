// Command-line services over POSIX.
#include "platform/command.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

PathInfo FromStat(const struct stat& st) {
  PathInfo Info;
  Info.Kind = S_ISREG(st.st_mode) ? PathKind::RegularFile : S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
  Info.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  Info.Id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return Info;
}

bool ListBelow(const std::string& Folder, const std::string& Prefix, std::vector<std::string>& Files) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return false;
  bool Complete = true;
  std::vector<std::string> Folders;
  while (dirent* Entry = ::readdir(Dir)) {
    std::string Name = Entry->d_name;
    if (Name == "." || Name == "..") continue;
    struct stat st {};
    std::string Full = Folder + "/" + Name;
    if (::lstat(Full.c_str(), &st) != 0) {
      Complete = false;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {  // a link to a file counts, a link to a folder is not walked
      if (::stat(Full.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) Files.push_back(Prefix + Name);
    } else if (S_ISREG(st.st_mode)) {
      Files.push_back(Prefix + Name);
    } else if (S_ISDIR(st.st_mode)) {
      Folders.push_back(Name);
    }
  }
  ::closedir(Dir);
  for (const std::string& Name : Folders)
    Complete = ListBelow(Folder + "/" + Name, Prefix + Name + "/", Files) && Complete;
  return Complete;
}

}  // namespace

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> Args;
  for (int i = 1; i < argc; ++i) Args.emplace_back(argv[i]);
  return Args;
}

// SIGPIPE keeps the disposition the program was started with: by default a
// closed pipe ends it as it ends cat; where it is ignored, the write fails
// with EPIPE and WriteStandardOutput ends the program.
void PrepareStandardStreams() {}

int32_t ReadStandardInput(char* Buffer, int32_t Count) { return posix::ReadSome(STDIN_FILENO, Buffer, Count); }

bool WriteStandardOutput(const char* Bytes, std::size_t Count) {
  if (posix::WriteAll(STDOUT_FILENO, Bytes, Count)) return true;
  if (errno == EPIPE) std::_Exit(1);
  return false;
}

void WriteStandardError(std::string_view Text) { posix::WriteAll(STDERR_FILENO, Text.data(), Text.size()); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

PathInfo LookAt(const std::string& Path) {
  struct stat st {};
  if (Path.empty() || ::stat(Path.c_str(), &st) != 0) return {};
  return FromStat(st);
}

PathInfo LookAtStandardStream(int Stream) {
  struct stat st {};
  if (::fstat(Stream == 0 ? STDIN_FILENO : STDOUT_FILENO, &st) != 0) return {};
  return FromStat(st);
}

bool ListFilesBelow(const std::string& Folder, std::vector<std::string>& Files) {
  return ListBelow(Folder, "", Files);
}

bool MakeFolders(const std::string& Folder) {
  std::error_code Error;
  std::filesystem::create_directories(Folder, Error);
  return LookAt(Folder).Kind == PathKind::Folder;
}

std::string FileName(const std::string& Path) {
  std::size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

std::string ParentFolder(const std::string& Path) {
  std::size_t Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string FolderKey(const std::string& Folder) {
  if (char* Real = ::realpath(Folder.c_str(), nullptr)) {
    std::string Key = Real;
    std::free(Real);
    return Key;
  }
  std::error_code Error;
  std::filesystem::path Absolute = std::filesystem::absolute(Folder, Error);
  return (Error ? std::filesystem::path(Folder) : Absolute).lexically_normal().string();
}

std::string NameKey(const std::string& Name) { return Name; }

}  // namespace platform
