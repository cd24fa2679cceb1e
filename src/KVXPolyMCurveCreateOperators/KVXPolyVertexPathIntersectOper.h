#pragma once
// Cuts vertex paths at the mesh vertices where they meet: every vertex that
// the paths visit at least twice in all (two paths, or one path twice) becomes
// an end of the pieces, so that afterwards paths meet only at their ends. The
// ends of a path are never cut points of that path (a closed path whose only
// repeated vertex is its start stays whole).
//
// The cut points are taken among the vertices the mesh had when the operator
// was built: vertices added later are never cut points, and an operator built
// without a mesh copies every path. Linear in the number of points.
#include <vector>

#include "KVXListPtrGMQVoidP.h"
#include "KVXPolyBitSet.h"
#include "KVXPolyMCurveCreateOper.h"
#include "KVXRawCollint.h"

class KVXPolyVertexPathIntersectOper : public KVXPolyMCurveCreateOper {
 public:
  explicit KVXPolyVertexPathIntersectOper(KVXIPolyMesh* iMesh);
  ~KVXPolyVertexPathIntersectOper() override = default;
  KVXPolyVertexPathIntersectOper(const KVXPolyVertexPathIntersectOper&) = delete;
  KVXPolyVertexPathIntersectOper& operator=(const KVXPolyVertexPathIntersectOper&) = delete;

  using KVXPolyMCurveCreateOper::Run;
  // Appends to oCurves the pieces of each curve in order (a copy for a curve
  // with no cut point; null entries skipped). KVX_E_FAIL, with nothing
  // appended, when a curve is not a vertex path. A curve that cannot be cut
  // ends the cutting (0 is still answered).
  KVXResult Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves) override;
  // The same on vertex paths given as KVXListOfInt entries; the new lists
  // belong to the caller. 0.
  KVXResult RunTest(const KVXListPtrKVXListOfInt& iPaths, KVXListPtrKVXListOfInt& oPaths);

 private:
  // Counts one visit of iVertex (when it was a mesh vertex at construction).
  void CountVisit(int iVertex);
  // Whether iVertex was visited at least twice.
  bool IsCutPoint(int iVertex) const;
  // Forgets the visits of the last run.
  void ClearVertexInfo();

  KVXRawCollint _meshVertices;
  KVXPolyBitSet _isMeshVertex;  // bit v: v was a vertex at construction
  std::vector<int> _visits;     // entry v: visits of vertex v in this run
  std::vector<int> _visited;    // the vertices whose count is not 0
};
