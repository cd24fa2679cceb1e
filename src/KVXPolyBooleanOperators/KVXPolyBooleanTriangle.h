#pragma once
// One intersected triangle of one operand: its corners and their projection
// on a coordinate plane, the points on it (ordered along each bar, at its
// corners, inside it) and the segments between them. A polygon point is a
// point's 1-based place in the triangle's list of mesh points; a mesh point
// has at most one polygon point per triangle. Bar k runs from corner k to
// corner k + 1 (mod 3).
//
// Once its points and segments are settled, the triangle is cut along its
// segments as a planar polygon: the boundary (the three bars with their bar
// points, past the folds at the corners) and the segments make the faces of
// an arrangement; a face on the left of a directed segment gets side +1, on
// its right -1, a face bounded by no segment 0; the faces are then cut into
// triangles. Polygon vertices are numbered through the map's marks while a
// polygon or a check is built (marks of its own), and the triangle keeps the
// map point of each polygon vertex.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXGMQOutput;
class KVXPolyBooleanMap;
class KVXPolyBooleanTriangleManager;
class KVXPolyExactArithmetic;
class KVXPolyFaceIter2D;
class KVXPolyPolygon2D;
class KVXPolyTriangulateOper2D;

class KVXPolyBooleanTriangle {
 public:
  // Reads the tag, corners and their gridded positions through the manager's
  // operand, projects the corners and sets each bar's direction signs.
  KVXPolyBooleanTriangle(KVXPolyBooleanTriangleManager* iManager, int iTriangle);
  ~KVXPolyBooleanTriangle();
  KVXPolyBooleanTriangle(const KVXPolyBooleanTriangle&) = delete;
  KVXPolyBooleanTriangle& operator=(const KVXPolyBooleanTriangle&) = delete;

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

  // The planar polygon. GetBoundaryPoints gives the 2D points of the
  // boundary (false and none when a fold leaves a bar without a run) and
  // GetPolygonPoints those of the boundary (oNbBoundary of them) then of the
  // segment ends not on it; both number the map points through their marks,
  // which stay set for the caller (ClearMarks).
  bool GetBoundaryPoints(std::vector<KVXMathPoint2D>& oPoints);
  bool GetPolygonPoints(std::vector<KVXMathPoint2D>& oPoints, int& oNbBoundary);
  void ClearMarks();
  // Builds the arrangement and gives its faces their sides. 0 (also without
  // boundary: no polygon then), or the failure (no polygon).
  KVXResult ConstructPolygon();
  // Builds the polygon if needed and cuts its faces into triangles.
  KVXResult Triangulate(KVXPolyTriangulateOper2D* iOperator);
  // Gives the corners on the boundary their map points: the one change of
  // shared state that building the polygon makes. Afterwards
  // TriangulateQuietly reads shared state only and may run beside the same
  // call on other triangles: it writes nothing to the diagnostic stream and
  // gives false (no polygon kept) where Triangulate would report something,
  // for the caller to run Triangulate itself.
  void PrepareCornerMapPoints();
  bool TriangulateQuietly(KVXPolyTriangulateOper2D* iOperator);
  void ResetTriangleIterator();
  // The next triangle: its three vertices in this operand (0 for a polygon
  // vertex without map point) and its side; false at the end.
  bool GetNextTriangle(int oVertices[3], int& oSide);
  const KVXPolyPolygon2D* GetPolygon() const { return _polygon.get(); }
  const std::vector<int>& GetPolygonMapIndices() const { return _polygonMapIndices; }
  // Whether two segments (or a segment and the boundary) cross or a segment
  // is degenerate; for a crossing, (a, b) is the crossed segment and c the
  // nearest end of the other one, as map indices.
  bool CheckSegments(int& oA, int& oB, int& oC);
  // Triangle points not strictly inside the boundary (all of them when the
  // boundary cannot be built), as mesh points.
  void GetOutsideTrianglePoints(KVXRawCollint& oMeshPoints);
  void Print(KVXGMQOutput& ioOut) const;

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
  // Appends a polygon vertex for map point m at x, marking m with its number.
  void AddPolygonVertex(int iMapIndex, const KVXMathPoint2D& iPoint, std::vector<KVXMathPoint2D>& ioPoints);
  void Project(int iMeshPoint, KVXMathPoint2D& oPoint) const;
  const KVXPolyExactArithmetic* Arithmetic() const;
  // 1-based polygon vertex of a map point while a polygon or check is built.
  int GetMark(int iMapIndex) const;
  // True (and the triangle deferred) in quiet mode, where nothing is printed.
  bool Defer();
  // The run of each bar between the folds at its corners; false when one
  // is empty.
  bool ComputeRuns(int oStart[3], int oEnd[3]) const;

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
  std::unique_ptr<KVXPolyPolygon2D> _polygon;
  std::unique_ptr<KVXPolyFaceIter2D> _faceIterator;
  std::vector<int> _polygonMapIndices;  // map point of polygon vertex i at i - 1
  std::unordered_map<int, int> _marks;  // map index -> polygon vertex
  bool _quiet = false;
  bool _deferred = false;
};
