#pragma once
// A polyline on a triangle mesh: an ordered sequence of located points
// (KVXPolyMPoint), each knowing the vertex, bar or triangle it lies on.
//
// Terms used by the whole library:
// - regular: every two consecutive points lie on a common triangle of the
//   mesh (KVXPolyMPointTopoUtil::SameTriangle); 0 or 1 point is regular;
// - vertex path: regular, and every point is a vertex location;
// - closed loop: at least 2 points and the last point equals the first
//   (KVXPolyMPoint::operator==): the last point repeats the first.
//
// The curve keeps a pointer to its mesh (may be null) without a reference and
// without owning it: the mesh must outlive the queries that read it
// (regularity, super-sampling, normals). The curve owns its points.
// Curves are reference-counted (KVXBaseUnknown): one made with new is released
// with Release (or deleted); curves may also live on the stack.
//
// Positions are 1-based. An index outside the bounds given above a method is a
// precondition failure: it is reported with KVX_ASSERT and the method then
// returns false without changing anything.
#include "KVXBaseUnknown.h"
#include "KVXGMQOutput.h"
#include "KVXIPolyMesh.h"
#include "KVXLISTV_KVXPolyMPoint.h"
#include "KVXMathBox.h"
#include "KVXMathSetOfPoints.h"
#include "KVXMathVector.h"
#include "KVXPolyMPoint.h"
#include "KVXRawCollint.h"

class KVXPolyMCurve : public KVXBaseUnknown {
 public:
  // An empty curve on iMesh.
  explicit KVXPolyMCurve(KVXIPolyMesh* iMesh);
  // Same mesh, copies of the points.
  KVXPolyMCurve(const KVXPolyMCurve& iOther);
  // Takes the mesh and copies of the points of iOther.
  KVXPolyMCurve& operator=(const KVXPolyMCurve& iOther);
  ~KVXPolyMCurve() override;

  KVXIPolyMesh* GetPolyMesh() const { return _mesh; }

  // Class identity: registered as "KVXPolyMCurve", derived from KVXBaseUnknown.
  static const KVXMetaClass* MetaObject();
  static const KVXMetaClass* ClassMetaObject() { return MetaObject(); }
  const KVXMetaClass* GetMetaObject() const override;
  // The class name held by the meta-class.
  static const char* ClassId();
  // Curves are not made through the object model: always null.
  static KVXBaseUnknown* CreateItself() { return nullptr; }

  // ---- Access --------------------------------------------------------------

  int GetNumPoints() const { return _points.Size(); }
  // Point iIndex (1 to GetNumPoints()); true.
  bool GetMeshPoint(int iIndex, KVXPolyMPoint& oPoint) const;
  bool SetMeshPoint(int iIndex, const KVXPolyMPoint& iPoint);
  // The position of point iIndex (1 to GetNumPoints()); true.
  bool GetPoint(int iIndex, KVXMathPoint& oPosition) const;
  // The first or last point; false on an empty curve.
  bool GetStartPoint(KVXPolyMPoint& oPoint) const;
  bool GetEndPoint(KVXPolyMPoint& oPoint) const;
  // The point after iIndex (1 to GetNumPoints()). After the last point: false,
  // except on a closed loop, where it wraps to point 1.
  bool GetNextPoint(int iIndex, KVXPolyMPoint& oPoint) const;
  // The point before iIndex (1 to GetNumPoints()). Before point 1: false,
  // except on a closed loop, where it is the last point.
  bool GetPreviousPoint(int iIndex, KVXPolyMPoint& oPoint) const;
  // Replaces oVertices by one index per point: the vertex of a vertex location;
  // for any other location the index given for the point before (0 before the
  // first vertex location). Meant for vertex paths. True.
  bool GetVertexPath(KVXRawCollint& oVertices) const;
  // The positions, point i at index i - 1; false on an empty curve (oPoints
  // unchanged).
  bool GetPoints(KVXMathSetOfPoints& oPoints) const;

  // ---- Editing (each returns true unless said) ------------------------------

  bool AppendPoint(const KVXPolyMPoint& iPoint);
  bool PrependPoint(const KVXPolyMPoint& iPoint);
  // Inserts before position iIndex (1 to GetNumPoints() + 1).
  bool InsertPoint(int iIndex, const KVXPolyMPoint& iPoint);
  // Removes point iIndex (1 to GetNumPoints()).
  bool RemovePoint(int iIndex);
  void RemoveAllPoints();
  // Shrinks every run of consecutive equal points (KVXPolyMPoint::operator==,
  // compared with the last point kept) to its first point. Points that are
  // equal but not consecutive stay. Curves of fewer than 2 points are unchanged.
  bool RemoveDuplicates();
  // Reverses the order of the points; false on an empty curve.
  bool Reverse();
  // Replaces the points of oCurve by copies of points iStart to iEnd of this
  // curve (oCurve's mesh is left as it is; oCurve may be this curve). False,
  // oCurve unchanged, unless 1 <= iStart <= iEnd <= GetNumPoints().
  bool GetSubMeshCurve(int iStart, int iEnd, KVXPolyMCurve& oCurve) const;
  // Inserts points so that no two consecutive positions are more than iStep
  // apart, keeping the curve regular: on a gap of length d > iStep, new points
  // go at iStep, 2 iStep, ... (strictly below d) from the first point of the
  // gap, located on the element both points share (their bar, or their
  // triangle). Consecutive equal points are then merged (RemoveDuplicates).
  // Returns IsRegular() of the result. False, with the curve unchanged, when
  // the curve has fewer than 2 points, is not regular, iStep is not a positive
  // number or is so small that the result would exceed INT_MAX points, or the
  // shared element of a gap cannot be found.
  bool SuperSample(double iStep);

  // ---- Tests and geometry ---------------------------------------------------

  // Whether every two consecutive points share a triangle of the mesh. With
  // oTriangles, appends (without emptying it first) the shared triangle of
  // each pair that has one and goes through all pairs; without, stops at the
  // first pair that has none.
  bool IsRegular(KVXRawCollint* oTriangles = nullptr) const;
  // Regular and every point a vertex location (an empty curve is one).
  bool IsAVertexPath() const;
  // At least 2 points and the last point equals the first.
  bool IsClosedLoop() const;
  // Sum of the distances between consecutive positions (0 below 2 points).
  double GetLength() const;
  // Resets oBox and grows it by every position; false on an empty curve (oBox
  // unchanged).
  bool GetBox(KVXMathBox& oBox) const;
  // The surface normal at point index (1 to GetNumPoints()) from its location
  // (KVXPolyMPointUtil::GetMeshPointNormal); true when that succeeds.
  bool GetMeshPointNormal(int index, KVXMathVector& oNormal) const;

  // ---- Comparison and merging -----------------------------------------------
  // A is this curve (points A[1..n]), B the other (B[1..m]); points compare by
  // KVXPolyMPoint::operator==. The tests are const and leave their outputs
  // untouched when they answer false.

  // The smallest i with A[i] == iPoint, or 0.
  int FindPoint(const KVXPolyMPoint& iPoint) const;
  // The same mesh pointer, the same number of points and equal points at every
  // position.
  bool operator==(const KVXPolyMCurve& iOther) const;
  bool operator!=(const KVXPolyMCurve& iOther) const { return !(*this == iOther); }
  // Whether B runs along A, in either direction, from the first point of A
  // equal to B[1]. B of one point: whether A holds it. Walking off an end of A
  // still counts as running along it.
  bool Contains(const KVXPolyMCurve& iB) const;
  // Whether A and B overlap at one end of each; the outputs give the
  // overlapping stretch of A (oStartA..oEndA) and of B (oStartB..oEndB). The
  // four patterns: the heads overlap in opposite directions (1, a, 1, c); A's
  // tail is B's head (a, n, 1, d); A's head is B's tail (1, b, c, m); the tails
  // overlap in opposite directions (b, n, d, m); with a, b the positions in A
  // of B[1], B[m] and c, d those in B of A[1], A[n]. Both ends of B in A, or
  // both ends of A in B, is no overlap.
  bool GetOverlap(const KVXPolyMCurve& iB, int& oStartA, int& oEndA, int& oStartB, int& oEndB) const;
  bool Overlaps(const KVXPolyMCurve& iB) const;
  // Whether A and B overlap at both ends of A, so that together they close a
  // loop. oHeadEndA: the end in A of the overlap at A's head; oTailStartA: the
  // start in A of the overlap at A's tail; oFirstInB, oLastInB: the positions
  // in B of A[1] and A[n].
  bool GetDoubleOverlap(const KVXPolyMCurve& iB, int& oHeadEndA, int& oTailStartA, int& oFirstInB,
                        int& oLastInB) const;
  bool DoubleOverlaps(const KVXPolyMCurve& iB) const;
  // Makes A the union of A and B: A empty becomes a copy of B (mesh and
  // points); B empty or a closed loop leaves A unchanged; a double overlap
  // closes A into a loop; an overlap at one end joins them there (A then lies
  // on B's mesh); else curves that share an end point are joined there, in the
  // order A[1] = B[1], A[1] = B[m], A[n] = B[1], A[n] = B[m]. Shared points
  // appear once, as A's copies. False, A unchanged, when none applies.
  bool Merge(const KVXPolyMCurve& iB);
  // Appends B's points, leaving out B[1] when it equals A's last point. The
  // mesh is not changed. True.
  bool Append(const KVXPolyMCurve& iB);

  // ---- Printing -------------------------------------------------------------

  // "Poly Mesh Curve", the number of points, "Curve is regular." when it is,
  // one line per point (index ":" and the point's print) and "End curve.".
  void Print(KVXGMQOutput& ioOut) const;
  // The number of points, then one line per point ("vertex v ", "bar a b " or
  // "triangle t ", then x y z) and an empty line, at 20 significant digits (the
  // stream's precision is restored afterwards). True.
  bool PrintForDebug(KVXGMQOutput& ioOut) const;

 protected:
  // Merges for the outputs of GetOverlap and GetDoubleOverlap (see Merge).
  void MergeOverlap(const KVXPolyMCurve& iB, int iStartA, int iEndA, int iStartB, int iEndB);
  void MergeDoubleOverlap(const KVXPolyMCurve& iB, int iHeadEndA, int iTailStartA, int iFirstInB, int iLastInB);

 private:
  static const KVXMetaClass* meta_object;

  KVXIPolyMesh* _mesh;
  KVXListValKVXPolyMPoint _points;
};
