// cTempFile: mkstemps in the ZARN folder, with the library's folder and a
// fixed name as fall-backs.
#include "dataaccess/cTempFile.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "tirvane/Error.h"

namespace tirvane {

namespace {

std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// A new empty file "<folder><prefix>XXXXXX.tmp"; empty when it cannot be made.
std::string makeUniqueFile(const std::string& folder, const std::string& prefix) {
  if (folder.empty()) return {};
  std::string pattern = withSlash(folder) + prefix + "XXXXXX.tmp";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return std::string(buffer.data());
}

// The folder holding the library file itself, with a trailing "/".
std::string libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&makeUniqueFile), &info) == 0 || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

std::string cTempFile::GetTmpPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = withSlash(tmp && *tmp ? tmp : "/tmp") + "ZARN";
  ::mkdir(folder.c_str(), 0700);  // an existing folder is fine; a failure shows at file creation
  return folder + "/";
}

std::string cTempFile::GetTempFile(std::string& TmpPath) {
  try {
    const std::string own = GetTmpPath();
    if (TmpPath.empty()) TmpPath = own;
    const std::string prefix = TempFilePrefix();
    std::string name = makeUniqueFile(TmpPath, prefix);
    if (!name.empty()) return name;
    TmpPath = libraryFolder();
    name = makeUniqueFile(TmpPath, prefix);
    if (!name.empty()) return name;
    name = TmpPath + "tmp.tmp";
    WriteTextFile(name, "a");
    return name;
  } catch (...) {
    return TmpPath + "tmp.tmp";
  }
}

// A fixed "T" followed by the first two capitals found in the library's title
// after its first five characters.
std::string cTempFile::TempFilePrefix() {
  std::string prefix = "T";
  const std::string title = kLibraryTitle;
  for (size_t i = 5; i < title.size() && prefix.size() < 3; ++i)
    if (title[i] >= 'A' && title[i] <= 'Z') prefix += title[i];
  return prefix;
}

void cTempFile::WriteTextFile(std::string& path, const std::string& text) {
  if (path.empty()) {
    std::string folder;
    path = GetTempFile(folder);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << '\n';
}

}  // namespace tirvane
