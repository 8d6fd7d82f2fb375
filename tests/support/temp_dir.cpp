#include "temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

TempDir::TempDir() {
  std::string Template = "/tmp/quorvel-test-XXXXXX";
  if (mkdtemp(Template.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return;
  }
  Path = Template;
}

TempDir::~TempDir() {
  if (Path.empty()) return;
  std::error_code Ignored;
  // Tests may leave read-only entries behind; make everything writable so that removal works
  // even when the tests do not run as root.
  for (auto It = std::filesystem::recursive_directory_iterator(Path, Ignored);
       !Ignored && It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored)) {
    std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, Ignored);
  }
  std::filesystem::remove_all(Path, Ignored);
}

std::string TempDir::File(const std::string& Name) const { return Path + "/" + Name; }

void WriteFileBytes(const std::string& HostPath, const std::string& Bytes) {
  std::ofstream Out(HostPath, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  Out.close();
  if (!Out) ADD_FAILURE() << "cannot write " << HostPath;
}

std::string ReadFileBytes(const std::string& HostPath) {
  std::ifstream In(HostPath, std::ios::binary);
  if (!In) {
    ADD_FAILURE() << "cannot read " << HostPath;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void MakeDirectories(const std::string& HostPath) {
  std::error_code Error;
  std::filesystem::create_directories(HostPath, Error);
  if (Error) ADD_FAILURE() << "cannot make " << HostPath << ": " << Error.message();
}

FileSizeLimit::FileSizeLimit(rlim_t Limit) {
  signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &Old);
  rlimit New = Old;
  New.rlim_cur = Limit;
  setrlimit(RLIMIT_FSIZE, &New);
}

FileSizeLimit::~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old); }
