#pragma once
// Watertightness test of a mesh, bar by bar.
//
// Each triangle on a bar (a, b) counts +1 when it runs the bar from a to b
// (a at position k of its vertex triple and b at position k + 1, cyclically)
// and -1 when it runs it from b to a. The bar is open when the sum is not 0: a
// boundary bar is open, a bar between two triangles of opposite sense is
// closed, one between two triangles of the same sense is open, and a bar with
// more triangles is closed only when they balance. A mesh is closed when none
// of its bars is open.
//
// The mesh is an argument of each test; Run keeps the base's default
// (KVX_E_FAIL). A checker keeps scratch storage, so one checker must not be
// used by two threads at once.
#include "KVXIPolyMesh.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollint.h"

class KVXPolyMeshOpenOrCloseChecker : public KVXPolyAnalyzeOper {
 public:
  KVXPolyMeshOpenOrCloseChecker();
  ~KVXPolyMeshOpenOrCloseChecker() override;
  KVXPolyMeshOpenOrCloseChecker(const KVXPolyMeshOpenOrCloseChecker&) = default;
  KVXPolyMeshOpenOrCloseChecker& operator=(const KVXPolyMeshOpenOrCloseChecker&) = default;

  // True when the bar (a, b) is open by the rule above. A pair that carries no
  // triangle is not open; a triangle whose vertices cannot be read is left out
  // of the sum.
  bool IsOpenBar(const KVXIPolyMesh& iMesh, int iVertexA, int iVertexB);

  // True when no bar of the mesh is open (IsOpenBar on every bar). Without
  // ioCounter the test stops at the first open bar; with it, every bar is
  // visited and *ioCounter is set to the number of open bars (0 first). A mesh
  // without triangles is closed. Linear in the size of the mesh, without
  // memory of that size. No failure is reported: when memory runs out the
  // answer is false and the counter 0.
  bool IsMeshClosed(const KVXIPolyMesh& iMesh, int* ioCounter = nullptr);

 private:
  KVXRawCollint _triangles;
};
