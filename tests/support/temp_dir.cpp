#include "temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include "dos/win32/file_size_limit.h"
#endif

#if defined(_WIN32)
// Under the system's folder for temporary files, named in the host's long form ("//?/C:/...") so
// that a test mapping drive C: still reaches its own files by their host paths.
TempDir::TempDir() {
  std::error_code Error;
  std::string Base = std::filesystem::temp_directory_path(Error).generic_string();
  while (!Base.empty() && Base.back() == '/') Base.pop_back();
  std::random_device Random;
  for (int Try = 0; Try < 100 && Path.empty(); ++Try) {
    const std::string Candidate = "//?/" + Base + "/quorvel-test-" + std::to_string(Random());
    if (std::filesystem::create_directory(Candidate, Error)) Path = Candidate;
  }
  if (Path.empty()) ADD_FAILURE() << "cannot make a temporary directory under " << Base;
}
#else
TempDir::TempDir() {
  std::string Template = "/tmp/quorvel-test-XXXXXX";
  if (mkdtemp(Template.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return;
  }
  Path = Template;
}
#endif

TempDir::~TempDir() {
  if (Path.empty()) return;
  std::error_code Ignored;
#if defined(_WIN32)
  // A file that a run ended by a run-time error left open cannot go yet (Windows deletes it when
  // the handle is closed, at the end of the test program): everything is listed once and removed
  // once, deepest first, whatever cannot go staying behind.
  std::vector<std::filesystem::path> Entries;
  for (auto It = std::filesystem::recursive_directory_iterator(Path, Ignored);
       !Ignored && It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored)) {
    Entries.push_back(It->path());
  }
  for (auto Entry = Entries.rbegin(); Entry != Entries.rend(); ++Entry) {
    std::filesystem::permissions(*Entry, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 Ignored);
    std::filesystem::remove(*Entry, Ignored);
  }
  std::filesystem::remove(Path, Ignored);
  return;
#endif
  // Tests may leave read-only entries behind; make everything writable so that removal works
  // even when the tests do not run as root.
  for (auto It = std::filesystem::recursive_directory_iterator(Path, Ignored);
       !Ignored && It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored)) {
    std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 Ignored);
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

#if defined(_WIN32)
FileSizeLimit::FileSizeLimit(std::uint64_t Limit) : Old(SetProcessFileSizeLimit(Limit)) {}

FileSizeLimit::~FileSizeLimit() { SetProcessFileSizeLimit(Old); }
#else
FileSizeLimit::FileSizeLimit(std::uint64_t Limit) {
  signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &Old);
  rlimit New = Old;
  New.rlim_cur = static_cast<rlim_t>(Limit);
  setrlimit(RLIMIT_FSIZE, &New);
}

FileSizeLimit::~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old); }
#endif
