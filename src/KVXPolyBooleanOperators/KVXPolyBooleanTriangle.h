#pragma once
// One intersected triangle of one operand: its corners and their projection
// on a coordinate plane, the points on it (ordered along each bar, at its
// corners, inside it) and the segments between them. A polygon point is a
// point's 1-based place in the triangle's list of mesh points; a mesh point
// has at most one polygon point per triangle. Bar k runs from corner k to
// corner k + 1 (mod 3).
#include <utility>
#include <vector>

#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyBooleanMap;
class KVXPolyBooleanTriangleManager;
class KVXPolyExactArithmetic;

class KVXPolyBooleanTriangle {
 public:
  // Reads the tag, corners and their gridded positions through the manager's
  // operand, projects the corners and sets each bar's direction signs.
  KVXPolyBooleanTriangle(KVXPolyBooleanTriangleManager* iManager, int iTriangle);

  // Polygon point of p on bar (a, b): -1 on failure, 0 when (a, b) is not a
  // bar of the triangle or there is no map.
  int AddBarPoint(int iMeshPoint, int iVertexA, int iVertexB);
  int AddTrianglePoint(int iMeshPoint);
  int AddVertexPoint(int iMeshPoint);
  // Ends given as (a, b) on a bar, (v, 0) at a vertex, (0, 0) inside. 1, or
  // KVX_E_FAIL when an end cannot be placed.
  KVXResult AddSegment(int iP1, int iA1, int iB1, int iP2, int iA2, int iB2);
  void RemoveSegment(int iP1, int iP2);

  KVXResult ReclassifyTrianglePointAsBarPoint(int iMeshPoint, int iVertexA, int iVertexB);
  KVXResult ReclassifyTrianglePointAsVertexPoint(int iMeshPoint);
  KVXResult ReclassifyBarPointAsVertexPoint(int iMeshPoint);

  int GetTriangle() const { return _triangle; }
  int GetTag() const { return _tag; }
  // Corner k's vertex (0 for k outside 0 to 2), gridded position, projection.
  int GetVertex(int k) const { return k >= 0 && k < 3 ? _vertices[k] : 0; }
  const KVXMathPoint& GetPoint(int k) const { return _corners[k % 3]; }
  const KVXMathPoint2D& GetPoint2D(int k) const { return _projected[k % 3]; }
  int GetProjectionCode() const { return _code; }
  int GetBarSign(int k, int iAxis) const { return _signs[k % 3][iAxis % 3]; }
  // 0, 1, 2 for (V0 V1), (V1 V2), (V2 V0) in either order; -1 otherwise.
  int GetBarIndex(int iVertexA, int iVertexB) const;
  // Whether p itself is on bar k; oPlace is where p goes (or is), oPolygonPoint
  // the listed point it was compared with (0 when none).
  bool LocateOnBar(int iMeshPoint, int k, int& oPolygonPoint, int& oPlace) const;
  // Mesh points of bar k in order; KVX_E_FAIL when one of them stands for a
  // corner of the bar (the list is complete all the same).
  KVXResult GetBarMeshPoints(int k, KVXRawCollint& oMeshPoints) const;
  void GetBarVertices(int k, KVXRawCollint& oVertices) const;
  void GetNeighbourBox(int k, int iMapIndex, KVXMathBox& oBox) const;
  void GetSegmentsAt(int iMapIndex, KVXRawCollint& oEnds, KVXRawCollint& oOthers) const;
  void GetSegmentEnds(int iMeshPoint, KVXRawCollint& oEnds, bool iByMapPoint) const;
  int FindBarPointBetween(int k, int iMeshPointA, int iMeshPointB) const;
  bool FindSegmentOverBarPoint(int& oP, int& oQ, int& oC) const;
  bool GetCornerFold(int k, int& oStart, int& oEnd) const;
  bool AreConsistentOnBar(const KVXMathPoint& iP, const KVXMathPoint& iQ, int k) const;

  // The lists, for the polygon and the checks. Polygon points are 1-based.
  int GetNbPolygonPoints() const { return static_cast<int>(_points.size()); }
  int GetMeshPoint(int iPolygonPoint) const { return _points[iPolygonPoint - 1]; }
  const std::vector<int>& GetBarPoints(int k) const { return _bars[k % 3]; }
  const std::vector<int>& GetTrianglePoints() const { return _trianglePoints; }
  const std::vector<int>& GetVertexPoints() const { return _vertexPoints; }
  const std::vector<std::pair<int, int>>& GetSegmentList() const { return _segments; }

 private:
  const KVXPolyBooleanMap* Map() const;
  KVXPolyBooleanMap* MutableMap();
  int Operand() const;
  int NewPolygonPoint(int iMeshPoint);
  int MapIndex(int iMeshPoint) const;
  int MapVertex(int iMeshPoint) const;
  const KVXMathPoint& Position(int iMeshPoint) const;
  // Inserts polygon point n of mesh point p on bar k, reconciling positions
  // that disagree along the bar: the polygon point, or -1 / the failure code.
  int InsertOnBar(int n, int p, int k, int& ioPlace, int& ioCompared, KVXResult& oFailure);
  int FindVertexPoint(int iMeshPoint) const;

  KVXPolyBooleanTriangleManager* _manager;
  int _triangle;
  int _tag = 0;
  int _vertices[3] = {0, 0, 0};
  KVXMathPoint _corners[3];
  KVXMathPoint2D _projected[3];
  int _code = 2;
  int _signs[3][3] = {};
  std::vector<int> _points;
  std::vector<int> _bars[3];
  std::vector<int> _trianglePoints;
  std::vector<int> _vertexPoints;
  std::vector<std::pair<int, int>> _segments;
};
