// Uniquely named empty files in the library's own folder ZARN under the
// system's temporary folder (TMPDIR, or /tmp).
#pragma once

#include <string>

namespace tirvane {

class cTempFile {
 public:
  // Full path of a new empty file in TmpPath; an empty TmpPath is first set to
  // GetTmpPath(). When no file can be made there, TmpPath becomes the library's
  // own folder and a second attempt is made there; when that fails too, the
  // result is TmpPath + "tmp.tmp", written with one line so that it exists.
  // Never raises.
  static std::string GetTempFile(std::string& TmpPath);
  // The temporary folder with "ZARN" appended (created when missing) and a
  // trailing "/".
  static std::string GetTmpPath();

 private:
  static std::string TempFilePrefix();
  static void WriteTextFile(std::string& path, const std::string& text);
};

}  // namespace tirvane
