#pragma once
// Lists the bars (unordered vertex pairs) of a mesh, of selected triangles or
// of the triangles around selected vertices, and then serves as an editable bar
// table: bars are numbered from 1, can be re-pointed to other vertices and can
// be switched off. A removed bar keeps its number with both ends 0.
//
// Bars with an excluded vertex are left out: a vertex of the excluded set, or,
// with ExcludeBoundaryVertices(true), a vertex the mesh reports on its boundary.
// The mesh is held without a reference and is never edited; a run replaces the
// table. Bars are numbered in the order they are first met (triangle by
// triangle, sides (u0, u1), (u1, u2), (u2, u0)), each with its two vertices in
// the order of that first side.
#include <cstddef>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLargeBlock.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXSetOfInt.h"

class KVXPolyMeshArrays;

class KVXPolyBuildBarsOper : public KVXPolyAnalyzeOper {
 public:
  // No exclusion, no bars.
  explicit KVXPolyBuildBarsOper(KVXIPolyMesh* iMesh);
  ~KVXPolyBuildBarsOper() override;
  KVXPolyBuildBarsOper(const KVXPolyBuildBarsOper&) = default;
  KVXPolyBuildBarsOper& operator=(const KVXPolyBuildBarsOper&) = default;

  // Sets the boundary flag and forgets any excluded set given before: call it
  // first, then SetExcludedVertices.
  void ExcludeBoundaryVertices(bool iExclude);
  // Kept by pointer (null for none); it must outlive the runs.
  void SetExcludedVertices(const KVXSetOfInt* iExcluded) { _excludedVertices = iExcluded; }

  // With true, a run on exactly the concrete mesh given every triangle in
  // increasing order (RunOnSelectedTriangles) also notes, from the pass that
  // numbers the bars, which vertices the mesh reports on its boundary. False
  // at first.
  void MarkBoundaryVertices(bool iMark) { _markBoundaryVertices = iMark; }
  // Those notes of the last run: per vertex index 0 to
  // GetNbBoundaryVertexMarks() - 1 (the mesh's highest vertex index then),
  // non-zero when IsBoundaryVertex answered true. Null when the last run made
  // none (not asked, another kind of run or mesh, a triangle repeating a
  // vertex, no memory for them).
  const unsigned char* GetBoundaryVertexMarks() const {
    return _boundaryVertices.empty() ? nullptr : _boundaryVertices.data();
  }
  std::size_t GetNbBoundaryVertexMarks() const { return _boundaryVertices.size(); }

  // The bars of every triangle of the mesh. KVX_E_FAIL without a mesh or when
  // the mesh has no triangle; KVX_E_POINTER when the mesh gives no triangle
  // iterator; KVX_E_OUTOFMEMORY when memory runs out (the table is then empty).
  KVXResult Run() override;
  // The bars of the listed triangles; numbers that are not triangles and
  // repeats are skipped. KVX_E_FAIL without a mesh or for an empty list.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles);
  // The bars of the triangles around the listed vertices (each vertex must be
  // a vertex of the mesh). KVX_E_FAIL without a mesh or when those vertices
  // have no triangle.
  KVXResult RunOnSelectedVertices(const KVXRawCollint& iVertices);

  // Bar numbers in use, removed bars included.
  int GetNbBars() const { return _ends.empty() ? 0 : static_cast<int>(_ends.size() / 2u) - 1; }
  // False for a number outside 1..GetNbBars(); (0, 0) for a removed bar.
  bool GetBar(int iBar, int& oFirst, int& oSecond) const;
  // Replaces both lists by the ends of every bar not removed, in bar order.
  // Always true.
  bool GetBars(KVXRawCollint& oFirsts, KVXRawCollint& oSeconds) const;
  // Sets both ends to 0. False for a number out of range.
  bool RemoveBar(int iBar) { return UpdateBar(iBar, 0, 0); }
  // Re-points a bar. False for a number out of range.
  bool UpdateBar(int iBar, int iFirst, int iSecond) {
    // 1 <= iBar <= GetNbBars() in one unsigned test: 0 and negative numbers
    // wrap past the bound, and no bar passes an empty table (bar numbers are
    // ints, so the bound stays below 2^32).
    if (static_cast<std::size_t>(static_cast<unsigned int>(iBar) - 1u) + 1u >= _ends.size() / 2u) return false;
    const std::size_t i = 2u * static_cast<std::size_t>(iBar);
    _ends[i] = iFirst;
    _ends[i + 1u] = iSecond;
    return true;
  }

  // The table itself, for a caller that reads it bar by bar: the first end of
  // bar b at slot 2b, its second at 2b + 1 (slots 0 and 1 hold 0), so
  // 2 * (GetNbBars() + 1) slots, none at all without bars. UpdateBar and
  // RemoveBar write these slots; a run replaces the table and invalidates the
  // pointer.
  const int* GetEndSlots() const { return _ends.data(); }
  std::size_t GetNbEndSlots() const { return _ends.size(); }

  // Replaces the list by each distinct non-zero end once, in order of first
  // appearance (bar by bar, first end before second). False without a mesh or
  // when memory runs out.
  bool GetVertices(KVXRawCollint& oVertices) const;
  // The same list, then appends to ioBarsPerVertex one new list per listed
  // vertex, in the same order, holding the numbers of its bars in bar order.
  // The caller owns and deletes the appended lists (KVXRawCollint*). False
  // without a mesh or when memory runs out (nothing is appended then).
  bool GetVertices(KVXRawCollint& oVertices, KVXRawCollPV& ioBarsPerVertex) const;

 private:
  // iFirstSides, when given, flags per corner the sides that are the first of
  // their bar in the iteration (the concrete mesh's whole-mesh run): they stand
  // for the table of bars seen. iArrays, given with them, are the arrays of
  // the mesh when the iteration is every triangle in increasing order and the
  // mesh's triangle calls answer from those arrays: the triangles are then
  // read from them.
  KVXResult RunOnSelectedTriangles(int iSizeHint, KVXIPolyMeshTriangleIterator& iTriangles,
                                   const unsigned char* iFirstSides = nullptr,
                                   const KVXPolyMeshArrays* iArrays = nullptr);

  bool _excludeBoundary;
  const KVXSetOfInt* _excludedVertices;
  // Both ends of a bar side by side (see GetEndSlots): a bar read or edited
  // touches one cache line. Large tables are read and edited at random by the
  // decimation, hence the large blocks.
  std::vector<int, KVXLargeBlock::Allocator<int>> _ends;
  bool _markBoundaryVertices = false;
  std::vector<unsigned char> _boundaryVertices;
};
