#include "KVXTestSharedMeshes.h"

#include <map>
#include <mutex>

#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace kvxtest {

KVXPolyMeshImpl* SharedMesh(int iLevel) {
  static std::mutex mutex;
  static std::map<int, MeshPtr> cache;
  std::lock_guard<std::mutex> lock(mutex);
  MeshPtr& mesh = cache[iLevel];
  if (!mesh) mesh = iLevel == 0 ? ReadDataMesh("fandisk_large.off") : Icosphere(iLevel);
  return mesh.get();
}

}  // namespace kvxtest
