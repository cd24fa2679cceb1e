#pragma once
// Setup shared by the voxel hull benchmarks: the triangles of a mesh as the
// nine floats a triangle that AddTriangle takes, and a scratch folder for the
// streams kept on files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "KVXPolyMeshImpl.h"
#include "KVXTestMeshes.h"

namespace vchbench {

// Appends the corners of every triangle of iMesh (none when null) to ioCoords.
inline void AppendTriangles(const KVXPolyMeshImpl* iMesh, std::vector<float>& ioCoords) {
  for (int t = 1; iMesh && t <= iMesh->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    if (!iMesh->IsTriangle(t) || iMesh->GetTrianglePositions(t, p) != KVX_S_OK) continue;
    for (const KVXMathPoint& q : p)
      for (double c : {q.GetX(), q.GetY(), q.GetZ()}) ioCoords.push_back(static_cast<float>(c));
  }
}

// A fresh folder /tmp/<iPrefix>_XXXXXX, removed with everything in it when
// the holder dies.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* iPrefix) {
    std::string pattern = std::string("/tmp/") + iPrefix + "_XXXXXX";
    if (::mkdtemp(pattern.data())) _path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string Name(const char* iName) const { return _path + "/" + iName; }

 private:
  std::string _path;
};

}  // namespace vchbench
