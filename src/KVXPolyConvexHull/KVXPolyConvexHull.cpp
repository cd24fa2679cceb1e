/*
 * Builds one hull mesh from a list of placed bodies by handing the work to a voxel hull that it
 * owns. AddPolyBody only stores bodies and transformations; nothing is measured until Run. Run
 * unites the boxes of the placed bodies, widens the result, sets up a one-voxel grid over it,
 * feeds each body in and lets the voxel hull fill the mesh. Bodies have to be added before Run,
 * since the grid must enclose them when it is set up.
 */
#include "KVXPolyConvexHull.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathTransformation.h"
#include "KVXPolyBody.h"
#include "KVXPolyBodyUtil.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyVoxelConvexHull.h"
#include "KVXResult.h"

namespace {

constexpr double kGridUnits = 65535.0;

class KVXPolyConvexHullImp : public KVXPolyConvexHull {
 public:
  KVXPolyConvexHullImp() : _voxelHull(KVXPolyVoxelConvexHull::New(nullptr)) {
    KVXPolyQuellarHook::Construct(KVXPolyQuellarHook::BodyHullName(), this, _extension);
  }
  ~KVXPolyConvexHullImp() override {
    if (_observer) _observer->ReactToDestruction();
    KVXPolyQuellarHook::Destruct(KVXPolyQuellarHook::BodyHullName(), _observer, _extension);
    delete _voxelHull;
    for (KVXPolyBody* b : _bodies) b->Release();
  }
  KVXPolyConvexHullImp(const KVXPolyConvexHullImp&) = delete;
  KVXPolyConvexHullImp& operator=(const KVXPolyConvexHullImp&) = delete;

  long AddPolyBody(KVXPolyBody* iBody, KVXMathTransformation* iTransformation) override {
    if (_observer) _observer->ReactToAddPolyBody(iBody, iTransformation);
    if (!iBody) return static_cast<long>(KVX_E_FAIL);
    try {
      // The transformation goes in first, so a failed second push leaves this list one entry
      // longer and the handler can drop the extra one. Index b then names the same body in both
      // lists.
      _transformations.push_back(iTransformation ? *iTransformation : KVXMathTransformation());
      _bodies.push_back(iBody);
    } catch (const std::bad_alloc&) {
      if (_transformations.size() > _bodies.size()) _transformations.pop_back();
      return static_cast<long>(KVX_E_FAIL);
    }
    // The reference is taken once both pushes have succeeded, which matches the one Release per
    // stored body in the destructor.
    iBody->AddRef();
    return 0;
  }

  long Run(KVXIPolyMesh*& ioMesh) override {
    if (_observer) _observer->ReactToRunStart(ioMesh);
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    if (!ioMesh || _bodies.empty()) return static_cast<long>(KVX_E_FAIL);
    for (std::size_t b = 0; b < _bodies.size(); ++b) {
      KVXMathBox box;
      KVXPolyBodyUtil::ComputePolyBodyBoundingBox(_bodies[b], box, &_transformations[b]);
      _box.AddInside(box);
    }
    if (_box.IsEmpty()) return static_cast<long>(KVX_E_FAIL);
    const KVXMathVector extent = _box.GetDiagonal();
    // Length of one grid cell's diagonal: extents of 65535 on each axis give sqrt(3), about 1.73.
    // The box is widened by it because the voxel hull refuses points on the border of its grid.
    const double d = std::sqrt((extent.GetX() / kGridUnits) * (extent.GetX() / kGridUnits) +
                               (extent.GetY() / kGridUnits) * (extent.GetY() / kGridUnits) +
                               (extent.GetZ() / kGridUnits) * (extent.GetZ() / kGridUnits));
    KVXMathBox grid = _box;
    grid.Inflate(d);
    // The constructor stores whatever New returned, null included.
    if (!_voxelHull) return static_cast<long>(KVX_E_FAIL);
    double l[6];
    grid.GetLimits(l[0], l[1], l[2], l[3], l[4], l[5]);
    _voxelHull->InitVoxelGrid(l[0], l[1], l[2], l[3], l[4], l[5], 1, 1, 1);
    for (std::size_t b = 0; b < _bodies.size(); ++b) {
      if (_voxelHull->AddPolyBody(_bodies[b], &_transformations[b]) == 0) {
        out << "KVXPolyConvexHull::Run : body " << static_cast<int>(b + 1) << " gives no triangle\n";
        return static_cast<long>(KVX_E_FAIL);
      }
    }
    if (_voxelHull->Run(ioMesh) != 1) return static_cast<long>(KVX_E_FAIL);
    if (_observer) {
      if (ioMesh) _observer->ReactToSetOutputMesh(ioMesh);
      _observer->ReactToRunEnd();
    }
    return 0;
  }

 private:
  std::vector<KVXPolyBody*> _bodies;
  std::vector<KVXMathTransformation> _transformations;
  KVXMathBox _box;
  KVXPolyVoxelConvexHull* _voxelHull;
  KVXechExt* _extension = nullptr;
};

}  // namespace

KVXPolyConvexHull* KVXPolyConvexHull::New() {
  auto* hull = new (std::nothrow) KVXPolyConvexHullImp();
  return hull;
}
