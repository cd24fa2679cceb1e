/*
 * Turns each intersection segment into a bar of the operand's bar set and remembers the bar's
 * number in a bit set. A mesh observer, registered for the life of the tracker, reads that same
 * bit set when a triangle is about to be removed, and drops unmarked bars that would be left
 * without triangles. A bar is therefore protected only from the moment Run has marked it.
 */
#include "KVXPolyBooleanIntersectionBars.h"

#include "KVXIPolyMeshObserver.h"
#include "KVXPolyBarsVertexVertexBarIterator.h"
#include "KVXPolyMPointTopoUtil.h"
#include "KVXPolyMeshVertexVertexTriangleIterator.h"

// Drops from the bar set the bars that are no intersection bars when the
// mesh removes their last triangle.
class KVXPolyBooleanIntersectionBarsMeshObserver final : public KVXIPolyMeshObserver {
 public:
  KVXPolyBooleanIntersectionBarsMeshObserver(const KVXIPolyMesh& iMesh, KVXPolyBars& ioBars,
                                             const KVXPolyBitSet& iMarks)
      : _mesh(&iMesh), _bars(&ioBars), _marks(&iMarks), _triangles(iMesh) {}

  KVXResult PrepareToRemoveTriangle(int iTriangle) override {
    int v[3];
    KVXResult rc = _mesh->GetTriangle(iTriangle, v);
    for (int m = 0; m < 3 && rc >= 0; ++m) {
      KVXPolyBarsVertexVertexBarIterator bars(*_bars, v[m], v[(m + 1) % 3]);
      for (bars.Begin(); !bars.End() && rc >= 0; ++bars) {
        const int bar = bars.Get();
        // Bar numbers can lie beyond the end of the mark set, so the size is tested before the
        // bit; such a bar counts as unmarked.
        if (bar == 0 || (static_cast<std::size_t>(bar) < _marks->Size() && _marks->Test(static_cast<std::size_t>(bar))))
          continue;
        int count = 0;
        for (_triangles.Begin(v[m], v[(m + 1) % 3]); !_triangles.End(); ++_triangles) ++count;
        // The triangle being removed is still counted here, so 1 means it is the last on this bar.
        // A bar with two triangles stays until the second one goes.
        if (count == 1) rc = _bars->RemoveBar(bar);
      }
    }
    return rc;
  }

 protected:
  ~KVXPolyBooleanIntersectionBarsMeshObserver() override = default;

 private:
  const KVXIPolyMesh* _mesh;
  KVXPolyBars* _bars;
  const KVXPolyBitSet* _marks;
  KVXPolyMeshVertexVertexTriangleIterator _triangles;
};

KVXPolyBooleanIntersectionBars::KVXPolyBooleanIntersectionBars(KVXPolyGriddedMeshAndBars* iOperand,
                                                               KVXIPolyMesh* iOther, KVXPolyBooleanObserver* iObserver)
    : _operand(iOperand), _other(iOther), _observer(iObserver) {
  _meshObserver = new KVXPolyBooleanIntersectionBarsMeshObserver(*iOperand->GetMesh(), *iOperand->GetBars(), _marks);
  iOperand->GetMesh()->RegisterObserver(_meshObserver);
}

KVXPolyBooleanIntersectionBars::~KVXPolyBooleanIntersectionBars() {
  // The mesh must stop notifying first: the observer points to _marks, which is destroyed with
  // this object.
  _operand->GetMesh()->UnregisterObserver(_meshObserver);
  _meshObserver->Release();
}

KVXResult KVXPolyBooleanIntersectionBars::Run(KVXPolyBooleanSegments2& ioSegments, int iOperand) {
  const int other = 1 - iOperand;
  const KVXListValKVXPolyMPointTopo& here = ioSegments.GetMeshPoints(iOperand);
  const KVXListValKVXPolyMPointTopo& there = ioSegments.GetMeshPoints(other);
  if (_other == nullptr) return KVX_E_FAIL;
  KVXPolyMPointTopoUtil topo(_other);
  KVXPolyBars& bars = *_operand->GetBars();
  KVXResult rc = 0;
  KVXPolyBooleanSegments2Iterator it(ioSegments);
  int i = 0, j = 0;
  while (rc >= 0 && it.GetNextSegment(i, j)) {
    int a = 0, b = 0;
    if (here[i].GetVertex(a) < 0 || here[j].GetVertex(b) < 0) return KVX_E_FAIL;
    int triangle = 0;
    rc = topo.SameTriangle(there[i], there[j], triangle);
    // A negative code ends the loop through its condition and becomes the result; bars recorded
    // for earlier segments stay.
    if (rc < 0) continue;
    int bar = bars.FindBar(a, b);
    if (bar == 0) rc = bars.AddBar(a, b, bar);
    if (rc < 0) continue;
    // Marked before the observer is told, so IsIntersectionBar already answers true for this bar
    // during the notification.
    _marks.Set(static_cast<std::size_t>(bar));
    if (_observer != nullptr) _observer->ReactToDefineIntersectionBar(bars, bar, triangle);
  }
  return rc;
}
