/*
 * Copies triangles one by one into a target mesh, adding a target vertex the first time a copied
 * triangle uses a source vertex and reusing it afterwards. Both Run overloads size the vertex map
 * with VertexRange and PrepareMaps, reserve room, then hand each triangle to CopyTriangle, which
 * fills the two vertex maps while Run fills the triangle map. The lookups only read these maps, so
 * they describe the last run that got as far as PrepareMaps.
 */
#include "KVXPolyMeshCopyOper.h"

#include <algorithm>

#include "KVXGMQOutput.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyHeldRef.h"

void KVXPolyMeshCopyOper::SetPosition(KVXMathTransformation* iTransformation) {
  // Null leaves an earlier transformation in force. The pointer is kept and read for each copied
  // vertex, so a later change to the object affects later runs.
  if (!iTransformation) return;
  _transformation = iTransformation;
  _transformationSet = true;
}

int KVXPolyMeshCopyOper::GetNewVertex(int iOld) const {
  if (iOld < 1 || iOld > static_cast<int>(_oldToNew.size())) return 0;
  return _oldToNew[static_cast<std::size_t>(iOld - 1)];
}

int KVXPolyMeshCopyOper::GetOldVertex(int iNew) const {
  if (iNew < 1 || iNew > static_cast<int>(_newToOld.size())) return 0;
  return _newToOld[static_cast<std::size_t>(iNew - 1)];
}

int KVXPolyMeshCopyOper::GetOldNumTriangle(int iK) const {
  if (iK < 1 || iK > static_cast<int>(_triangleMap.size())) return 0;
  return _triangleMap[static_cast<std::size_t>(iK - 1)];
}

int KVXPolyMeshCopyOper::VertexRange(const KVXIPolyMesh& iSource) const {
  if (!_forceComputeVertexRange) return iSource.GetMaxVertexIndex();
  KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> it(iSource.GetVertexIterator());
  // A range of 0 makes PrepareMaps return false, so a source without a vertex iterator ends the
  // run before the target is touched.
  if (!it) return 0;
  int range = 0;
  for (it->Begin(); !it->End(); ++*it) range = std::max(range, it->Get());
  return range;
}

void KVXPolyMeshCopyOper::Reserve(KVXIPolyMesh& ioTarget, int iVertices, int iTriangles) {
  const int vertices = ioTarget.GetMaxVertexIndex(), triangles = ioTarget.GetMaxTriangleIndex();
  // Room in the target for what the run may add, and in the reverse map for
  // the indices the target will hand out.
  ioTarget.Reserve(vertices + iVertices, triangles + iTriangles);
  // This reserves capacity only; the size stays 0 until CopyTriangle grows it, so GetOldVertex
  // answers 0 until then.
  _newToOld.reserve(static_cast<std::size_t>(vertices) + static_cast<std::size_t>(iVertices));
}

bool KVXPolyMeshCopyOper::PrepareMaps(int iRange) {
  _newCount = 0;
  _oldToNew.clear();
  _newToOld.clear();
  _triangleMap.clear();
  // The maps are emptied before this test, so a run refused here leaves the lookups answering 0
  // instead of results from an earlier run.
  if (iRange < 1) return false;
  _oldToNew.assign(static_cast<std::size_t>(iRange), 0);
  return true;
}

bool KVXPolyMeshCopyOper::CopyTriangle(const KVXIPolyMesh& iSource, int iTriangle, KVXIPolyMesh& ioTarget) {
  int v[3];
  if (!iSource.IsTriangle(iTriangle) || KVXFailed(iSource.GetTriangle(iTriangle, v))) return false;
  const int range = static_cast<int>(_oldToNew.size());
  int w[3];
  for (int j = 0; j < 3; ++j) {
    if (v[j] < 1 || v[j] > range) return false;
    // The reference stays valid through the edits below because _oldToNew is never resized while
    // triangles are being copied.
    int& mapped = _oldToNew[static_cast<std::size_t>(v[j] - 1)];
    if (!mapped) {
      KVXMathPoint p;
      if (KVXFailed(iSource.GetVertexPosition(v[j], p))) return false;
      if (_transformationSet) p = *_transformation * p;
      int added = 0;
      if (KVXFailed(ioTarget.AddVertex(p, added)) || added < 1) return false;
      // The target may already hold vertices: the new index can lie anywhere
      // past its old range, so the reverse map grows to reach it.
      if (added > static_cast<int>(_newToOld.size())) _newToOld.resize(static_cast<std::size_t>(added), 0);
      // If the target held 50 vertices and hands out index 51, the map grows to 51 entries, entry
      // 50 gets the source vertex, and entries 0 to 49 stay 0, marking vertices this run did not
      // make.
      _newToOld[static_cast<std::size_t>(added - 1)] = v[j];
      mapped = added;
      ++_newCount;
    }
    w[j] = mapped;
  }
  int added = 0;
  return KVXSucceeded(ioTarget.AddTriangle(w[0], w[1], w[2], added));
}

bool KVXPolyMeshCopyOper::Run(const KVXIPolyMesh* iSource, const KVXRawCollint& iTriangles, KVXIPolyMesh* ioTarget) {
  if (!iSource || !ioTarget) return false;
  const int n = iTriangles.Size();
  if (n < 1) {
    KVXGMQOutput::GetOut() << "Error In Copy because triangleList.Size() = " << n << "\n";
    return false;
  }
  try {
    if (!PrepareMaps(VertexRange(*iSource))) return false;
    _triangleMap.assign(static_cast<std::size_t>(n), 0);
    // Needs the range set by PrepareMaps. n triangles use at most 3 * n vertices and never more
    // than the range: 10 triangles from a range of 1000 reserve 30.
    Reserve(*ioTarget, std::min(static_cast<int>(_oldToNew.size()), 3 * n), n);
    for (int k = 1; k <= n; ++k) {
      const int t = iTriangles[k];
      // k still advances past a skipped entry, so positions in the triangle map keep matching
      // positions in the list.
      if (!t) continue;
      if (!CopyTriangle(*iSource, t, *ioTarget)) return false;
      _triangleMap[static_cast<std::size_t>(k - 1)] = t;
    }
  } catch (...) {
    KVXGMQOutput::GetOut() << "KVXPolyMeshCopyOper::Run : the copy could not be completed\n";
    return false;
  }
  return true;
}

bool KVXPolyMeshCopyOper::Run(const KVXIPolyMesh* iSource, KVXIPolyMesh* ioTarget) {
  if (!iSource || !ioTarget) return false;
  try {
    if (!PrepareMaps(VertexRange(*iSource))) return false;
    const int n = iSource->GetNbTriangles();
    if (n <= 0) {
      KVXGMQOutput::GetOut() << "Error In Copy because iPolyMesh->GetNbTriangles() = " << n << "\n";
      return false;
    }
    _triangleMap.assign(static_cast<std::size_t>(n), 0);
    Reserve(*ioTarget, iSource->GetNbVertices(), n);
    KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> it(iSource->GetTriangleIterator());
    if (!it) return false;
    bool ok = true;
    int k = 0;
    for (it->Begin(); ok && !it->End(); ++*it) {
      const int t = it->Get();
      // The count is tested first, so an iterator yielding more than n triangles fails the run
      // instead of writing past the end of _triangleMap.
      ok = ++k <= n && CopyTriangle(*iSource, t, *ioTarget);
      if (ok) _triangleMap[static_cast<std::size_t>(k - 1)] = t;
    }
    return ok;
  } catch (...) {
    KVXGMQOutput::GetOut() << "KVXPolyMeshCopyOper::Run : the copy could not be completed\n";
    return false;
  }
}
