/*
 * Selects one operand's triangles on the wanted side of the intersection curves by seeding along
 * every segment and then growing a list in breadth-first order. Run calls Seed, adds the
 * triangulator's pieces, and walks the list while appending unmarked neighbours. The mark table
 * carries the visited state between these steps: triangles on both sides of a curve are marked
 * before growth begins, which is what keeps the growth from crossing it.
 */
#include "KVXPolyBooleanFloodFill.h"

#include "KVXGMQOutput.h"
#include "KVXIPolyMesh.h"

namespace {

// +1 when the triangle runs a then b, -1 when b then a, 0 when it holds no
// such bar.
int SideAlong(const int iVertices[3], int iA, int iB) {
  // The last step closes the triangle: for vertices {4, 9, 2}, the bar (9, 2) gives 1 and (4, 2)
  // gives -1, found between 2 and the return to 4.
  for (int m = 0; m < 3; ++m) {
    const int next = iVertices[(m + 1) % 3];
    if (iVertices[m] == iA && next == iB) return 1;
    if (iVertices[m] == iB && next == iA) return -1;
  }
  return 0;
}

// The vertex of mesh point k on mesh iMesh; 0 when it is no vertex location.
int VertexOf(const KVXPolyBooleanSegments2& iSegments, int iMesh, int k) {
  if (k < 1 || k > iSegments.GetNbMeshPoints()) return 0;
  const KVXPolyMPointTopo& location = iSegments.GetMeshPoint(iMesh, k);
  int vertex = 0;
  if (location.GetType() != KVXPoly::eVertex || location.GetVertex(vertex) < 0) return 0;
  return vertex;
}

void ClearMarks(const KVXRawCollint& iTriangles, KVXBucketsOfInt& ioMarks) {
  for (int i = 1; i <= iTriangles.Size(); ++i) ioMarks.Set(iTriangles[i], 0);
}

}  // namespace

int KVXPolyBooleanFloodFill::GetSide(int iOperation, int iOperand) {
  static constexpr int kSides[4][2] = {{0, 0}, {1, 1}, {-1, -1}, {1, -1}};
  if (iOperation < 0 || iOperation > 3 || iOperand < 0 || iOperand > 1) return 0;
  return kSides[iOperation][iOperand];
}

KVXResult KVXPolyBooleanFloodFill::Seed(int iOperand, KVXRawCollint& oSameSide, KVXRawCollint& oOtherSide,
                                        KVXBucketsOfInt* ioMarks) {
  if (!_segments || !ioMarks) return KVX_E_FAIL;
  KVXRawCollint firsts, seconds;
  _segments->GetSegments(firsts, seconds);
  const KVXIPolyMesh* mesh = _segments->GetMesh(iOperand);
  if (!mesh) return 0;
  const int side = GetSide(_operation, iOperand);
  KVXRawCollint around;
  for (int s = 1; s <= firsts.Size(); ++s) {
    const int a = VertexOf(*_segments, iOperand, firsts[s]);
    const int b = VertexOf(*_segments, iOperand, seconds[s]);
    if (a == 0 || b == 0 || a == b) return KVX_E_FAIL;
    if (mesh->GetTrianglesAroundBar(a, b, around) < 0) continue;
    for (int i = 1; i <= around.Size(); ++i) {
      const int t = around[i];
      // A triangle marked earlier, by the triangulator or along a previous segment, keeps its side
      // and is not listed again; Run takes the new pieces from the triangulator instead.
      if (ioMarks->Get(t) != 0) continue;
      int v[3];
      if (mesh->GetTriangle(t, v) < 0) continue;
      const int along = SideAlong(v, a, b);
      if (along == 0) continue;
      ioMarks->Set(t, along);
      (along == side ? oSameSide : oOtherSide).Append(t);
    }
  }
  return 0;
}

KVXResult KVXPolyBooleanFloodFill::Run(int iOperand, KVXRawCollint& oSelected, KVXBucketsOfInt* ioMarks) {
  oSelected.RemoveAll();
  if (!_segments || _segments->GetNbSegments() == 0 || !_triangulator) return 0;
  const KVXIPolyMesh* mesh = _segments->GetMesh(iOperand);
  if (!mesh) return 0;
  if (!ioMarks) return KVX_E_FAIL;

  const int side = GetSide(_operation, iOperand);
  const KVXRawCollint* pieces = _triangulator->GetNewTriangles(iOperand, side);
  KVXRawCollint others;
  const KVXResult rc = Seed(iOperand, oSelected, others, ioMarks);
  if (!pieces || rc < 0) return rc;
  if (pieces->Size() == 0 && oSelected.Size() == 0) return rc;

  oSelected.Append(*pieces);
  KVXRawCollint around;
  // The list grows while it is walked; each triangle is marked before it is
  // appended, so it is appended once.
  for (int i = 1; i <= oSelected.Size(); ++i) {
    const int t = oSelected[i];
    int v[3], n[3];
    if (mesh->GetTriangleAndNeighbors(t, v, n) < 0) continue;
    for (int m = 0; m < 3; ++m) {
      const int a = v[m];
      const int b = v[(m + 1) % 3];
      if (mesh->IsManifoldBar(a, b)) {
        // n[m] is used as the neighbour across the bar from v[m] to the next vertex; 0 means there
        // is none to grow into.
        if (n[m] != 0 && ioMarks->Get(n[m]) == 0) {
          ioMarks->Set(n[m], side);
          oSelected.Append(n[m]);
        }
        continue;
      }
      KVXGMQOutput::GetOut() << "** Flood fill: case of a non-manifold bar! **"
                             << "\n";
      if (mesh->GetTrianglesAroundBar(a, b, around) < 0) continue;
      for (int k = 1; k <= around.Size(); ++k) {
        const int u = around[k];
        if (u == t || ioMarks->Get(u) != 0) continue;
        int w[3];
        // Two triangles oriented alike run their shared bar in opposite directions, and t runs it
        // a then b, so only -1 is accepted. From t = {1, 2, 3} across (1, 2), {2, 1, 5} is taken
        // and {1, 2, 6} is not.
        if (mesh->GetTriangle(u, w) < 0 || SideAlong(w, a, b) != -1) continue;
        ioMarks->Set(u, side);
        oSelected.Append(u);
      }
    }
  }

  // The marks are reset through lists rather than by wiping the table. Three are needed: the
  // selection, which includes the kept pieces, the pieces of the opposite side, and the seeds of
  // the opposite side, which the selection does not hold.
  ClearMarks(oSelected, *ioMarks);
  if (const KVXRawCollint* opposite = _triangulator->GetNewTriangles(iOperand, -side)) ClearMarks(*opposite, *ioMarks);
  ClearMarks(others, *ioMarks);
  return rc;
}
