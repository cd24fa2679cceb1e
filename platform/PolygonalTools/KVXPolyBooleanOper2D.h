#pragma once
// The bar graph operator of the planar sections: bars are fed to it (with a
// kind each), and Run resolves them into the faces of a planar polygon.
//
// Operation Resolve (0): coincident vertices merged, bars split where a
// vertex lies on them and where two cross (at the crossing snapped to the
// grid, a new vertex; the polygon's observers are told of every split, so
// that layers follow), opposite bars joining the same two vertices cancelled
// in pairs and the remaining duplicates merged into one, then the faces built
// as KVXPolyPolygonOper2D builds them (one per bounded region, the unbounded
// face a hole face).
// Operation MergeRegions (3): the same, then the regions are merged across
// the bars of kind 1 that have a bounded face on both sides (or one face on
// both sides, a slit): those bars are removed and the faces built again.
// Bars of other kinds, and kind 1 bars beside the unbounded face or a hole
// face, stay.
#include <memory>

#include "KVXMathPoint2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"

namespace KVXPolyArrangement2D {
class FaceMap;
}  // namespace KVXPolyArrangement2D

class KVXPolyBooleanOper2DBase {
 public:
  enum BooleanOperation { Resolve = 0, MergeRegions = 3 };
  virtual ~KVXPolyBooleanOper2DBase() = default;
};

class KVXPolyBooleanOper2D : public KVXPolyBooleanOper2DBase {
 public:
  // The arithmetic is not owned and must outlive the operator. The spatial
  // partition and the bar intersector of a host are not used (the operator
  // finds crossings itself); pass null.
  explicit KVXPolyBooleanOper2D(const KVXPolyExactArithmetic& iArithmetic, void* iPartition = nullptr,
                                void* iBarIntersector = nullptr);
  ~KVXPolyBooleanOper2D() override;
  KVXPolyBooleanOper2D(const KVXPolyBooleanOper2D&) = delete;
  KVXPolyBooleanOper2D& operator=(const KVXPolyBooleanOper2D&) = delete;

  // The polygon to work on (not owned) for the given operand (only operand 0
  // is known); the observer, when given, is registered on the polygon for
  // the operator's life. KVX_E_INVALIDARG for a null polygon or an operand
  // other than 0.
  long Set(KVXPolyPolygon2D* iPolygon, int iOperand, KVXPolyPolygonObserver2D* iObserver);

  // A new vertex of the polygon at the point (no merging yet: Run merges).
  // KVX_E_FAIL without polygon; KVX_E_INVALIDARG for another operand.
  virtual long AddVertex(int iOperand, const KVXMathPoint2D& iPoint, KVXPolyVertex2D*& oVertex);
  // A new bar from iStart to iEnd of the given kind. KVX_E_FAIL without
  // polygon; KVX_E_INVALIDARG for another operand or a bar from a vertex to
  // itself.
  virtual long AddBar(int iOperand, KVXPolyVertex2D* iStart, KVXPolyVertex2D* iEnd, KVXPolyBar2D*& oBar, int iKind);

  // Operation 0 or 3 as above; iObserver (optional) is registered on the
  // polygon during the run. 0 (also for an empty polygon: no face);
  // KVX_E_INVALIDARG for another operation; KVX_E_FAIL without polygon or
  // when crossings do not settle; KVX_E_OUTOFMEMORY.
  long Run(int iOperation, KVXPolyPolygonObserver2D* iObserver = nullptr);

  // After Run: the face on the left of the bar from vertex a to vertex b
  // (polygon vertex numbers after the merges), null when none.
  KVXPolyFace2D* GetFace(int iStart, int iEnd) const;

 private:
  const KVXPolyExactArithmetic* _arithmetic;
  KVXPolyPolygon2D* _polygon = nullptr;
  KVXPolyPolygonObserver2D* _observer = nullptr;
  // The faces found, kept with the arrangement (internal/KVXPolyArrangement2D.h).
  std::unique_ptr<KVXPolyArrangement2D::FaceMap> _faces;
};
