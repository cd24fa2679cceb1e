#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kvxtest {

// A private scratch folder <temp>/<iPrefix>_XXXXXX for a test's files, so
// that test programs run at the same time (two build trees) never share a
// file; removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const char* iPrefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(iPrefix) + "_XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data())) _path = buffer.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& iName) const { return _path + "/" + iName; }
  bool IsEmpty() const { return std::filesystem::is_empty(_path); }
  bool Ok() const { return !_path.empty(); }

 private:
  std::string _path;
};

}  // namespace kvxtest
