#pragma once
// Leaf of the triangle octree: the triangles whose cube this leaf is, in
// strictly ascending order without repeats. The array comes from the tree's
// KVXPolySPOctreeMemoryManager; its capacity is not stored but follows from
// the count (KVXPolySPOctreeMemoryManager::GetTriangleBufferSize), so whoever
// changes the count keeps the array's size class in step. The leaf never
// frees its array.

class KVXGMQOutput;

class KVXPolySPOctreeLeaf {
 public:
  KVXPolySPOctreeLeaf() = default;
  KVXPolySPOctreeLeaf(int* iTriangles, int iNbTriangles) : _triangles(iTriangles), _nbTriangles(iNbTriangles) {}
  // Forgets the array (it belongs to the memory manager).
  ~KVXPolySPOctreeLeaf() { Clear(); }
  KVXPolySPOctreeLeaf(const KVXPolySPOctreeLeaf&) = default;
  KVXPolySPOctreeLeaf& operator=(const KVXPolySPOctreeLeaf&) = default;

  void Clear() {
    _triangles = nullptr;
    _nbTriangles = 0;
  }
  int* GetTriangles() const { return _triangles; }
  void SetTriangles(int* iTriangles) { _triangles = iTriangles; }
  int GetNbTriangles() const { return _nbTriangles; }
  void SetNbTriangles(int iNbTriangles) { _nbTriangles = iNbTriangles; }

  // Position of the first entry not below iTriangle: where it stands, or where
  // it would be inserted (0 to the count). -1 when the leaf has no array.
  int GetInsertionIndex(int iTriangle) const;

  // Diagnostics. A leaf prints as "  Leaf <address>", a depth line
  // "    Depth <depth> (<path digits>)" and its triangle list; iPath, when
  // given, holds the child numbers from the root (at least iDepth of them).
  void Print(KVXGMQOutput& ioOut, int iDepth, const int* iPath) const;
  // The same for a leaf that may be null (an empty child prints its address
  // and depth line only).
  static void Print(KVXGMQOutput& ioOut, const KVXPolySPOctreeLeaf* iLeaf, int iDepth, const int* iPath);
  // "    Number of triangles: <n>" and, when iTriangles is given,
  // "    Triangles: " with sixteen triangles per line.
  static void Print(KVXGMQOutput& ioOut, const int* iTriangles, int iNbTriangles);

 private:
  int* _triangles = nullptr;
  int _nbTriangles = 0;
};
