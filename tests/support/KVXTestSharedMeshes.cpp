/*
 * Two independent caches, each with its own lock, build a mesh on first request and keep it for
 * later calls. Callers borrow the pointer and must not release it. The lock covers the build but
 * not later use of the mesh.
 */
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
  // A null result is not remembered as a failure: the next call tries again.
  if (!mesh) mesh = iLevel == 0 ? ReadDataMesh("fandisk_large.off") : Icosphere(iLevel);
  return mesh.get();
}

KVXPolyMeshImpl* SizedMesh(int iCase) {
  static std::mutex mutex;
  static std::map<int, MeshPtr> cache;
  std::lock_guard<std::mutex> lock(mutex);
  MeshPtr& mesh = cache[iCase];
  if (mesh) return mesh.get();
  switch (iCase) {
    case 50:
      // The triangle count is twice the square of the first argument: 2 * 160 * 160 = 51,200.
      mesh = FractalTerrain(160, 1, 0.2);
      break;
    case 300:
      mesh = FractalTerrain(387, 1, 0.2);
      break;
    case 1000:
      mesh = FractalTerrain(708, 1, 0.2);
      break;
    case 51:
      mesh = Torus(250, 100);
      break;
    case 2: {
      MeshPtr fandisk = ReadDataMesh("fandisk_large.off");
      if (fandisk) mesh = Subdivided(*fandisk, 2);
      break;
    }
    default:
      mesh = ReadDataMesh("fandisk_large.off");
      break;
  }
  return mesh.get();
}

}  // namespace kvxtest
