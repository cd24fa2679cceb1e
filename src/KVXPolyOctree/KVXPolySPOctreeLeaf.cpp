/*
 * Locates a triangle in a leaf's ascending list by binary search, and prints leaves for
 * diagnostics through overloads that go from a leaf to its bare list.
 */
#include "KVXPolySPOctreeLeaf.h"

#include "KVXGMQOutput.h"
#include "internal/KVXPolySPOctreePrint.h"

int KVXPolySPOctreeLeaf::GetInsertionIndex(int iTriangle) const {
  if (!_triangles) return -1;
  const int* a = _triangles;
  const int n = _nbTriangles;
  if (n <= 0 || iTriangle < a[0]) return 0;
  if (iTriangle > a[n - 1]) return n;
  int lo = 0, hi = n - 1;
  // Keeps a[lo] <= iTriangle <= a[hi], which the two tests above establish. For 6 in {2, 5, 9},
  // mid is 1, lo becomes 1, and since 5 < 6 the result is hi = 2.
  while (hi - lo >= 2) {
    const int mid = lo + (hi - lo) / 2;
    if (iTriangle < a[mid])
      hi = mid;
    else
      lo = mid;
  }
  return a[lo] < iTriangle ? hi : lo;
}

void KVXPolySPOctreeLeaf::Print(KVXGMQOutput& ioOut, int iDepth, const int* iPath) const {
  Print(ioOut, this, iDepth, iPath);
}

void KVXPolySPOctreeLeaf::Print(KVXGMQOutput& ioOut, const KVXPolySPOctreeLeaf* iLeaf, int iDepth, const int* iPath) {
  ioOut << "  Leaf " << static_cast<const void*>(iLeaf) << "\n";
  KVXPolySPOctreePrintDepthLine(ioOut, iDepth, iPath);
  if (iLeaf) Print(ioOut, iLeaf->_triangles, iLeaf->_nbTriangles);
}

void KVXPolySPOctreeLeaf::Print(KVXGMQOutput& ioOut, const int* iTriangles, int iNbTriangles) {
  ioOut << "    Number of triangles: " << iNbTriangles << "\n";
  if (!iTriangles) return;
  ioOut << "    Triangles: ";
  for (int i = 0; i < iNbTriangles; ++i) {
    ioOut << iTriangles[i] << " ";
    if ((i + 1) % 16 == 0) ioOut << "\n               ";
  }
  ioOut << "\n";
}
