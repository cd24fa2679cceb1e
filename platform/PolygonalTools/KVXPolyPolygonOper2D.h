#pragma once
// Arrangement of segments into the faces of a planar polygon: vertices and
// segments are given, Run makes the polygon's bars and faces, and GetFace
// answers the face on either side of a segment.
//
// Run merges coincident vertices, splits segments where a vertex lies on
// them or where two cross (at the crossing snapped to the grid, a new
// vertex), merges segments that join the same two vertices (in either
// direction: the first one given stays), and makes one face per bounded
// region, counter-clockwise, with the outer boundaries of the drawings
// inside it as holes, plus the unbounded face, a hole face
// (KVXPolyPolygon2D::IsHoleFace). Segments hanging into a region (slits,
// dangling chains) belong to its loops, walked down and back. Every decision
// is exact: orientation signs of the arithmetic and comparisons of
// coordinates. O(m log m) for m segments on drawings whose bars are short
// against their box.
#include <memory>
#include <vector>

#include "KVXHTable_K_D.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"
#include "KVXRawCollPV.h"

namespace KVXPolyArrangement2D {
class FaceMap;
struct KeyHash;
}  // namespace KVXPolyArrangement2D

class KVXPolyPolygonOper2D {
 public:
  // The arithmetic is not owned and must outlive the operator.
  explicit KVXPolyPolygonOper2D(const KVXPolyExactArithmetic& iArithmetic);
  ~KVXPolyPolygonOper2D();
  KVXPolyPolygonOper2D(const KVXPolyPolygonOper2D&) = delete;
  KVXPolyPolygonOper2D& operator=(const KVXPolyPolygonOper2D&) = delete;

  // The polygon to fill (not owned). Vertices and segments given before are
  // forgotten.
  void SetPolygon(KVXPolyPolygon2D* iPolygon);
  // Kept for the sections' callers: every bounded region, also one enclosed
  // by a single loop whatever its direction, is a face with or without it.
  void SetOneFaceOption(int iOption) { _oneFace = iOption; }
  int GetOneFaceOption() const { return _oneFace; }

  // Adds n vertices at the points to the polygon, numbered for AddSegment and
  // GetFace from the count given so far (0 for the first call's first
  // point); their pointers are appended to oVertices. KVX_E_FAIL without
  // polygon; KVX_E_INVALIDARG for a null point array with n > 0.
  long AddVertices(int iNbPoints, const KVXMathPoint2D* iPoints, KVXRawCollPV& oVertices);
  // A segment from vertex i to vertex j (numbers of AddVertices). A segment
  // from a vertex to itself is dropped (0). KVX_E_INVALIDARG for a number
  // out of range.
  long AddSegment(int i, int j);

  // Bars and faces as above; the polygon's faces are replaced. 0 (also for
  // no segment: no face); KVX_E_FAIL without polygon or when crossings do
  // not settle; KVX_E_OUTOFMEMORY.
  long Run();

  // After Run: the face on the left of the segment from vertex i to vertex j
  // (for a segment that was split, of its first piece); GetFace(j, i) is the
  // face on its other side. Null when no segment joins them or before Run.
  KVXPolyFace2D* GetFace(int i, int j) const;

 private:
  class Tracker;
  int Current(int iVertexNumber) const;

  const KVXPolyExactArithmetic* _arithmetic;
  KVXPolyPolygon2D* _polygon = nullptr;
  int _oneFace = 0;
  std::vector<KVXPolyVertex2D*> _vertices;
  std::vector<std::pair<int, int>> _segments;
  // The faces found, kept with the arrangement (internal/KVXPolyArrangement2D.h).
  std::unique_ptr<KVXPolyArrangement2D::FaceMap> _faces;
  // Vertex merges and bar splits seen during Run, to answer GetFace by the
  // numbers given.
  std::vector<int> _mergedInto;
  std::unique_ptr<KVXHTable_K_D<std::uint64_t, std::uint64_t, KVXPolyArrangement2D::KeyHash>> _firstPiece;
  bool _built = false;
};
