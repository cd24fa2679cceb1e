/*
 * Supplies the factory and a placeholder tilter whose Run answers "not implemented" at once, so
 * _triangles stays empty, _hasResults stays false and the mesh is not touched.
 */
#include "KVXPolyMeshFlatAreaTilter.h"

#include <new>
#include <set>

#include "KVXTolerance.h"

namespace {

class FlatAreaTilterImpl : public KVXPolyMeshFlatAreaTilter {
 public:
  FlatAreaTilterImpl(KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance)
      : _mesh(&iMesh), _tolerance(&iTolerance), _flatThreshold(100.0 * iTolerance.GetCheckedConfusionDistance()) {}

  KVXResult Run() override { return KVX_E_NOTIMPL; }
  void SetCallback(KVXPolyMeshWatershedCallback* iCallback) override { _callback = iCallback; }
  bool HasResults() const override { return _hasResults; }

 private:
  // Kept for the tilting, which is not done.
  [[maybe_unused]] KVXIPolyMesh* _mesh;
  [[maybe_unused]] const KVXTolerance* _tolerance;
  KVXPolyMeshWatershedCallback* _callback = nullptr;
  std::set<int> _triangles;
  bool _hasResults = false;
  // Computed once in the constructor as 100 times the checked confusion distance, so 0.001 would
  // give 0.1; a later change of the tolerance does not reach it.
  [[maybe_unused]] double _flatThreshold;
};

}  // namespace

KVXPolyMeshFlatAreaTilter* KVXPolyMeshFlatAreaTilter::CreateInstance(KVXIPolyMesh& iMesh,
                                                                     const KVXTolerance& iTolerance) {
  return new (std::nothrow) FlatAreaTilterImpl(iMesh, iTolerance);
}
