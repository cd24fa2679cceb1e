#pragma once
// Lists the free borders (holes) of a mesh as closed curves on the mesh, each
// made of the border's vertices in walking order, the first vertex repeated
// at the end. Holes come out in the order of the smallest triangle index
// along them. A border that touches itself at a vertex is walked as one hole
// (the walk turns through the fan it came from); it is not split there.
//
// A walk that cannot go on before it is back on its first bar (a border
// through a non-manifold vertex) ends where it stopped: the partial hole is
// closed with its first point and reported on the diagnostic stream. Every
// free bar is walked at most once, so a walk always ends. The mesh is only
// read.
#include <cstdint>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollint.h"

class KVXPolyHolesExtractOperator {
 public:
  // Keeps iMesh (no reference until Run).
  explicit KVXPolyHolesExtractOperator(KVXIPolyMesh* iMesh);
  // Releases whatever the operator still holds (also when Run never ran).
  virtual ~KVXPolyHolesExtractOperator();
  KVXPolyHolesExtractOperator(const KVXPolyHolesExtractOperator&) = delete;
  KVXPolyHolesExtractOperator& operator=(const KVXPolyHolesExtractOperator&) = delete;

  // Extracts the holes and appends them to oHoles (each curve made with new,
  // its one reference passed to the caller; see ReleaseCurves). The operator
  // then lets go of the mesh. True (also for a mesh without holes or a null
  // mesh, which add nothing).
  bool Run(KVXListPtrKVXPolyMCurve& oHoles);

  // Per triangle index (1 to GetMaxTriangleIndex at the extraction): 0, or
  // the number of the first hole whose walk passed through the triangle.
  // Filled by each Run and kept until the next one.
  const KVXRawCollint& GetTriangleFlags() const { return _TriangleFlags; }

 protected:
  // Fills the holes.
  void Extract();
  // Walks the hole through the free bar (iFirstVertex, iSecondVertex) of
  // iStartTriangle. True when the walk came back to that bar.
  bool ExtractHole(int iStartTriangle, int iFirstVertex, int iSecondVertex);

 private:
  // Marks the free bar of iTriangle that starts at iFirst as walked; false
  // when it already was.
  bool MarkBar(int iTriangle, int iFirst);
  void ReleaseAll();

  KVXIPolyMesh* _mesh;
  KVXIPolyMesh* _PolyMesh = nullptr;
  KVXPolyTopoUtil* _PolyTopo = nullptr;
  KVXRawCollint _TriangleFlags;
  // Per triangle index, bit k: the side starting at corner k was walked.
  std::vector<std::uint8_t> _walkedBars;
  KVXListPtrKVXPolyMCurve _holes;
};
