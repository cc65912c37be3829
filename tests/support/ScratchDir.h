// A fresh temporary folder for one test, removed with everything in it when
// the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace tirvane::testsupport {

class ScratchDir {
 public:
  // Creates <temp folder>/<prefix>-XXXXXX; raises std::runtime_error on failure.
  explicit ScratchDir(const std::string& prefix = "tirvane-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Full path of a name inside the folder (nothing is created).
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tirvane::testsupport
