// Whole files as byte strings, and a fresh folder for each test, for tests
// on real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace testfiles {

inline std::string ReadAll(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

// An empty folder for the running test: Prefix, the process and the test's
// name, under the temporary folder.
inline std::filesystem::path FreshFolder(const std::string& Prefix) {
  std::filesystem::path Dir = std::filesystem::temp_directory_path() /
                              (Prefix + std::to_string(::getpid()) + "-" +
                               testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  return Dir;
}

}  // namespace testfiles
