// The planar polygon of an intersected triangle: boundary, arrangement with
// face sides, triangulation and the 2D checks the repairs use.
#include <algorithm>
#include <set>
#include <utility>

#include "KVXGMQOutput.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanTriangle.h"
#include "KVXPolyBooleanTriangleManager.h"
#include "KVXPolyCheckOper2D.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyPolygonOper2D.h"
#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXRawCollPV.h"

namespace {

// Restores a list of polygon vertices when it goes out of scope.
class KeptPolygonVertices {
 public:
  // The guard takes a full copy of the list up front, and a null list turns it into a no-op.
  // CheckSegments and GetOutsideTrianglePoints use that to protect the list only while a polygon
  // exists.
  explicit KeptPolygonVertices(std::vector<int>* ioList) : _list(ioList) {
    if (_list) _kept = *_list;
  }
  // The swap gives the saved content back at every exit of the scope, early returns included. What
  // the scope wrote into the list ends up in _kept and goes with it.
  ~KeptPolygonVertices() {
    if (_list) _list->swap(_kept);
  }
  // A copied guard would restore the same list a second time, so copying is ruled out.
  KeptPolygonVertices(const KeptPolygonVertices&) = delete;
  KeptPolygonVertices& operator=(const KeptPolygonVertices&) = delete;

 private:
  std::vector<int>* _list;
  std::vector<int> _kept;
};

}  // namespace

KVXPolyBooleanTriangle::~KVXPolyBooleanTriangle() = default;

// Null means there is no manager, no operand or no vertex positions. The callers take that as
// nothing to compute and return without an error.
const KVXPolyExactArithmetic* KVXPolyBooleanTriangle::Arithmetic() const {
  const KVXPolyGriddedMeshAndBarsConst* op = _manager ? _manager->GetOperand() : nullptr;
  if (!op || !op->GetVertexPositions()) return nullptr;
  return &op->GetVertexPositions()->GetExactArithmetic();
}

// The triangle's one direction code is used for each point, so all projected points share a plane
// and can be compared with each other. The map is not tested here: callers must know it exists.
void KVXPolyBooleanTriangle::Project(int iMeshPoint, KVXMathPoint2D& oPoint) const {
  Map()->ProjectMeshPoint(iMeshPoint, _code, oPoint);
}

// The point list and _polygonMapIndices must grow together, because a place in one is a place in
// the other. The mark is the size after the push, so it is 1-based: the first point gets mark 1.
void KVXPolyBooleanTriangle::AddPolygonVertex(int iMapIndex, const KVXMathPoint2D& iPoint,
                                              std::vector<KVXMathPoint2D>& ioPoints) {
  ioPoints.push_back(iPoint);
  _polygonMapIndices.push_back(iMapIndex);
  _marks[iMapIndex] = static_cast<int>(ioPoints.size());
}

// 0 stands for a map point that has not been added, which is why marks start at 1.
int KVXPolyBooleanTriangle::GetMark(int iMapIndex) const {
  const auto found = _marks.find(iMapIndex);
  return found == _marks.end() ? 0 : found->second;
}

void KVXPolyBooleanTriangle::ClearMarks() { _marks.clear(); }

// In quiet mode this records that there was something to report and tells the caller to leave
// without printing. Outside quiet mode it changes nothing and returns false.
bool KVXPolyBooleanTriangle::Defer() {
  if (_quiet) _deferred = true;
  return _quiet;
}

// Finds the part of each bar that is left once the folds at its two corners are cut off. False
// means that the folds of some bar meet or overlap, so that there is no boundary to walk.
bool KVXPolyBooleanTriangle::ComputeRuns(int oStart[3], int oEnd[3]) const {
  int endBefore[3];
  for (int k = 0; k < 3; ++k) GetCornerFold(k, oStart[k], endBefore[k]);
  for (int k = 0; k < 3; ++k) {
    // The fold at a corner gives the start on the bar leaving it and the end on the bar arriving
    // there. The end of bar k therefore comes from the next corner: bar 0 takes endBefore[1] and
    // bar 2 takes endBefore[0].
    oEnd[k] = endBefore[(k + 1) % 3];
    if (oStart[k] >= oEnd[k]) return false;
  }
  return true;
}

// Makes the map points of the corners that GetBoundaryPoints would otherwise create during its
// walk. A corner cut off by a fold (start above 0) is not on the boundary and gets none.
void KVXPolyBooleanTriangle::PrepareCornerMapPoints() {
  KVXPolyBooleanMap* map = MutableMap();
  const int op = Operand();
  int start[3], end[3];
  if (!map || (op != 0 && op != 1) || !ComputeRuns(start, end)) return;
  for (int k = 0; k < 3; ++k)
    if (start[k] == 0) map->GetOrCreateMapIndex(op, _vertices[k]);
}

// Tries the triangulation without output, and succeeds only if nothing was deferred. The result
// code alone is not enough, since ConstructPolygon returns KVX_S_OK when it stops quietly at
// crossing segments.
bool KVXPolyBooleanTriangle::TriangulateQuietly(KVXPolyTriangulateOper2D* iOperator) {
  _quiet = true;
  _deferred = false;
  const KVXResult rc = Triangulate(iOperator);
  _quiet = false;
  if (!_deferred && rc >= 0) return true;
  // The iterator walks the polygon, so it goes first. All three are dropped so that a later
  // Triangulate starts afresh and can print its messages: a leftover iterator would make
  // ConstructPolygon return at once.
  _faceIterator.reset();
  _polygon.reset();
  _polygonMapIndices.clear();
  return false;
}

// Walks the three bars in order and collects the boundary as distinct map points, skipping the
// folded ends. The marks stay set on success, so that GetPolygonPoints can go on from them; the
// caller clears them.
bool KVXPolyBooleanTriangle::GetBoundaryPoints(std::vector<KVXMathPoint2D>& oPoints) {
  oPoints.clear();
  _polygonMapIndices.clear();
  KVXPolyBooleanMap* map = MutableMap();
  const int op = Operand();
  if (!map || (op != 0 && op != 1)) return false;
  int start[3], end[3];
  if (!ComputeRuns(start, end)) return false;
  oPoints.reserve(static_cast<std::size_t>(GetNbPolygonPoints()) + 4);
  for (int k = 0; k < 3; ++k) {
    const std::vector<int>& bar = _bars[k];
    // Place 0 on a bar is its corner and place i is bar[i - 1]. With start 0 and end 3 the walk
    // takes the corner, bar[0] and bar[1]; the end place is left out because the next bar begins
    // there.
    if (start[k] == 0) {
      AddPolygonVertex(map->GetOrCreateMapIndex(op, _vertices[k]), _projected[k], oPoints);
    } else {
      const int p = GetMeshPoint(bar[static_cast<std::size_t>(start[k] - 1)]);
      // The start of this run may be a point that the previous bar has already added, and it must
      // not become a second polygon vertex.
      if (GetMark(MapIndex(p)) == 0) {
        KVXMathPoint2D x;
        Project(p, x);
        AddPolygonVertex(MapIndex(p), x, oPoints);
      }
    }
    for (int i = start[k] + 1; i < end[k]; ++i) {
      const int p = GetMeshPoint(bar[static_cast<std::size_t>(i - 1)]);
      if (GetMark(MapIndex(p)) != 0) continue;
      KVXMathPoint2D x;
      Project(p, x);
      AddPolygonVertex(MapIndex(p), x, oPoints);
    }
  }
  return true;
}

// Puts the boundary first and the segment ends after it, so that oNbBoundary separates the two
// ranges. Triangle points that are not the end of a segment are left out. The marks are still set
// on return and callers look up segment ends with them.
bool KVXPolyBooleanTriangle::GetPolygonPoints(std::vector<KVXMathPoint2D>& oPoints, int& oNbBoundary) {
  oNbBoundary = 0;
  if (!GetBoundaryPoints(oPoints)) return false;
  oNbBoundary = static_cast<int>(oPoints.size());
  for (const auto& s : _segments) {
    // A slot whose first point is 0 holds no segment, here and in the other loops over _segments.
    if (!s.first) continue;
    for (int n : {s.first, s.second}) {
      const int p = GetMeshPoint(n);
      if (GetMark(MapIndex(p)) != 0) continue;
      KVXMathPoint2D x;
      Project(p, x);
      AddPolygonVertex(MapIndex(p), x, oPoints);
    }
  }
  return true;
}

// Draws the boundary and the segments in the plane, lets the planar operator find the faces, then
// gives the faces beside each directed segment their side. Check _polygon as well as the result:
// KVX_S_OK is also returned when nothing was built.
KVXResult KVXPolyBooleanTriangle::ConstructPolygon() {
  const KVXPolyExactArithmetic* arithmetic = Arithmetic();
  // A live face iterator blocks a rebuild, because the polygon it walks would be destroyed under
  // it.
  if (!_manager || !Map() || _faceIterator || !arithmetic) return KVX_S_OK;
  _polygon.reset();
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  int a = 0, b = 0, c = 0;
  // Crossing segments end a quiet attempt here. Otherwise they are only reported and the
  // construction goes on.
  if (CheckSegments(a, b, c)) {
    if (Defer()) return KVX_S_OK;
    out << "** Intersecting segments before construction of polygon **" << "\n";
    Print(out);
  }
  std::vector<KVXMathPoint2D> points;
  int nbBoundary = 0;
  if (!GetPolygonPoints(points, nbBoundary)) {
    ClearMarks();
    return KVX_S_OK;
  }
  auto polygon = std::make_unique<KVXPolyPolygon2D>();
  KVXPolyPolygonOper2D oper(*arithmetic);
  oper.SetPolygon(polygon.get());
  KVXRawCollPV vertices;
  KVXResult rc = oper.AddVertices(static_cast<int>(points.size()), points.data(), vertices);
  // The operator takes 0-based vertices. With four boundary points this adds 0-1, 1-2 and 2-3, and
  // the line below closes the ring with 3-0.
  for (int i = 1; i < nbBoundary && rc >= 0; ++i) rc = oper.AddSegment(i - 1, i);
  if (rc >= 0) rc = oper.AddSegment(nbBoundary - 1, 0);
  // The directed segments as pairs of 1-based polygon vertices, once each.
  std::vector<std::pair<int, int>> recorded;
  std::set<std::pair<int, int>> seen;
  for (const auto& s : _segments) {
    if (!s.first || rc < 0) continue;
    const int m1 = MapIndex(GetMeshPoint(s.first)), m2 = MapIndex(GetMeshPoint(s.second));
    // Both ends have been merged into one map point, so the segment has no length and bounds no
    // face.
    if (m1 == m2) continue;
    const int va = GetMark(m1), vb = GetMark(m2);
    // Marks are 1-based and the operator is 0-based, hence the - 1. A repeated segment is added
    // again here but recorded once, so its faces are visited once.
    rc = oper.AddSegment(va - 1, vb - 1);
    if (seen.insert({va, vb}).second) recorded.emplace_back(va, vb);
  }
  // The faces come from this run, so the sides can only be set in a loop of their own afterwards.
  if (rc >= 0) rc = oper.Run();
  for (const auto& [va, vb] : recorded) {
    if (rc < 0) break;
    if (seen.count({vb, va})) continue;  // held both ways: no side
    for (int side : {1, -1}) {
      // The face along the segment's own direction gets side 1 and the face along the reverse gets
      // -1. For va = 5 and vb = 6 these are GetFace(4, 5) and GetFace(5, 4).
      KVXPolyFace2D* face = side > 0 ? oper.GetFace(va - 1, vb - 1) : oper.GetFace(vb - 1, va - 1);
      if (!face || KVXPolyPolygon2D::IsHoleFace(face)) continue;
      // An earlier segment has already given this face the opposite side. Unless one of the accept
      // settings is on, the construction fails; with one of them the face takes side 1.
      if (face->GetAttribute() == -side) {
        if (Defer()) {
          rc = KVX_E_FAIL;
          break;
        }
        out << "** Failed to set consistent face attributes (polygon construction). **" << "\n";
        out << "Vertex2D0: " << va << ", Vertex2D1: " << vb << "\n";
        // The explicit setting is asked first, so the environment's warning appears only when the
        // environment alone decides.
        if (_manager->GetAccept()) {
          face->SetAttribute(1);
        } else if (_manager->GetAcceptFromEnvironment()) {
          out << "** Warning: conflicting face sides accepted as side 1 "
                 "(KVXPolyBooleanAcceptSelfIntersectingOperands) **"
              << "\n";
          face->SetAttribute(1);
        } else {
          rc = KVX_E_FAIL;
          break;
        }
      } else {
        face->SetAttribute(side);
      }
    }
  }
  ClearMarks();
  // Dropping the local polygon leaves _polygon null, which is how Triangulate sees that there is
  // nothing to work on.
  if (rc < 0) {
    polygon.reset();
    if (!Defer()) Print(out);
  }
  _polygon = std::move(polygon);
  return rc;
}

// Builds the polygon if there is none yet, then triangulates it in place. A null operator stops
// after the construction.
KVXResult KVXPolyBooleanTriangle::Triangulate(KVXPolyTriangulateOper2D* iOperator) {
  KVXResult rc = KVX_S_OK;
  if (!_polygon) {
    rc = ConstructPolygon();
    if (!_polygon) return rc;
  }
  if (!iOperator) return rc;
  KVXPolyTriangulateObserver2D* observer = KVXPolyTriangulateOper2D::NewDefaultObserver();
  rc = iOperator->Run(*_polygon, observer, nullptr);
  delete observer;
  // Defer is reached only on failure, so a successful quiet run is not marked as deferred.
  if (rc < 0 && !Defer()) {
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    out << "** Triangulation failed: Mesh " << Operand() << ", Triangle " << _triangle << " **" << "\n";
    _polygon->Print(out);
  }
  return rc;
}

// The first call creates the iterator and later calls rewind it. It must come before
// GetNextTriangle, which returns false without an iterator, and after the polygon has been built.
void KVXPolyBooleanTriangle::ResetTriangleIterator() {
  if (_faceIterator)
    _faceIterator->Reset();
  else if (_polygon)
    _faceIterator = std::make_unique<KVXPolyFaceIter2D>(*_polygon, 1);
}

// Translates each corner in three steps: planar vertex, map index through _polygonMapIndices, then
// vertex of this operand. A corner without such a vertex gives 0. False means the end of the
// faces, or a face that is not a triangle.
bool KVXPolyBooleanTriangle::GetNextTriangle(int oVertices[3], int& oSide) {
  if (!_polygon || !_faceIterator) return false;
  KVXPolyFace2D* face = _faceIterator->Next();
  KVXPolyVertex2D* corners[3] = {nullptr, nullptr, nullptr};
  if (!face || KVXPolyPolygonTools2D::GetTriangularFace(face, corners) < 0) return false;
  const KVXPolyBooleanMap* map = Map();
  const int op = Operand();
  for (int k = 0; k < 3; ++k) {
    const int i = KVXPolyPolygon2D::GetVertexIndex(corners[k]);
    const int v = (i >= 1 && i <= static_cast<int>(_polygonMapIndices.size()) && map && (op == 0 || op == 1))
                      ? map->GetVertex(op, _polygonMapIndices[static_cast<std::size_t>(i - 1)])
                      : 0;
    oVertices[k] = v > 0 ? v : 0;
  }
  oSide = static_cast<int>(face->GetAttribute());
  return true;
}

// True means that the drawing has a problem. For a crossing, (oA, oB) is the segment to cut and oC
// the point to cut it at, all as map indices; for other problems they stay 0.
bool KVXPolyBooleanTriangle::CheckSegments(int& oA, int& oB, int& oC) {
  oA = oB = oC = 0;
  const KVXPolyExactArithmetic* arithmetic = Arithmetic();
  if (!_manager || !Map() || !arithmetic) return false;
  // A built polygon keeps its own vertex list.
  KeptPolygonVertices kept(_polygon ? &_polygonMapIndices : nullptr);
  std::vector<KVXMathPoint2D> points;
  int nbBoundary = 0;
  if (!GetPolygonPoints(points, nbBoundary)) {
    ClearMarks();
    return false;
  }
  // A flat list of 0-based vertex places, two for each segment, which is why half its size is
  // passed as the segment count.
  std::vector<int> pairs;
  for (int i = 1; i < nbBoundary; ++i) pairs.insert(pairs.end(), {i - 1, i});
  pairs.insert(pairs.end(), {nbBoundary - 1, 0});
  // A segment held twice (other mesh points of the same map points, or the
  // other way round), or along a piece of the boundary, is one segment of the
  // drawing, not an overlap.
  std::set<std::pair<int, int>> drawn;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const int m1 = _polygonMapIndices[static_cast<std::size_t>(pairs[i])];
    const int m2 = _polygonMapIndices[static_cast<std::size_t>(pairs[i + 1])];
    // The smaller index goes first so that direction does not matter: (7, 4) and (4, 7) both
    // become (4, 7).
    drawn.insert({std::min(m1, m2), std::max(m1, m2)});
  }
  for (const auto& s : _segments) {
    if (!s.first) continue;
    const int m1 = MapIndex(GetMeshPoint(s.first)), m2 = MapIndex(GetMeshPoint(s.second));
    if (m1 == m2 || !drawn.insert({std::min(m1, m2), std::max(m1, m2)}).second) continue;
    pairs.insert(pairs.end(), {GetMark(m1) - 1, GetMark(m2) - 1});
  }
  // The last marks have been read. The lookup M below uses _polygonMapIndices, which keeps this
  // check's own list until the guard restores the old one on return.
  ClearMarks();
  KVXPolyCheckOper2D check(*arithmetic);
  int code = 0, s1 = -1, e1 = -1, s2 = -1, e2 = -1, closest = -1;
  const KVXResult rc = check.Run(points.data(), static_cast<int>(points.size()), pairs.data(),
                                 static_cast<int>(pairs.size() / 2), code, s1, e1, s2, e2, closest);
  // A quiet check still returns true for a problem but prints nothing and leaves the outputs at 0.
  if ((rc < 0 || code != KVXPolyCheckOper2D::NoCrossing) && Defer()) return true;
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  if (rc < 0) {
    out << "** Unexpected error when testing intersection of segments ** " << "\n";
    return true;
  }
  // Turns a vertex place from the checker into a map index; a place that was not set (-1) becomes
  // 0.
  auto M = [this](int i) {
    return i >= 0 && i < static_cast<int>(_polygonMapIndices.size()) ? _polygonMapIndices[static_cast<std::size_t>(i)]
                                                                      : 0;
  };
  switch (code) {
    case KVXPolyCheckOper2D::NoCrossing:
      return false;
    case KVXPolyCheckOper2D::DegenerateSegment:
      out << "** Degenerate segment **" << "\n";
      return true;
    case KVXPolyCheckOper2D::PointIntersection:
    case KVXPolyCheckOper2D::SegmentIntersection:
      out << (code == KVXPolyCheckOper2D::PointIntersection ? "** Point intersection between two segments ** "
                                                            : "** Segment intersection between two segments ** ")
          << "\n";
      // The closest point is an end of one segment, so the other one is to be cut. With segments
      // (0, 1) and (2, 3) and closest 2, the result is M(0), M(1) and point M(2).
      if (closest == s1 || closest == e1) {
        oA = M(s2);
        oB = M(e2);
      } else if (closest == s2 || closest == e2) {
        oA = M(s1);
        oB = M(e1);
      }
      oC = M(closest);
      out << "Mesh " << Operand() << ", Triangle " << _triangle << " (Map Indices)" << "\n";
      out << "Segments (" << M(s1) << ", " << M(e1) << ") " << "and (" << M(s2) << ", " << M(e2) << ")" << "\n";
      out << "Closest point: " << oC << "\n";
      return true;
    default:
      out << "** Unexpected error when testing intersection of segments ** " << "\n";
      return true;
  }
}

// Appends the triangle points that do not lie strictly within the folded boundary; what the list
// already holds is kept. With no such points it returns before any boundary is built.
void KVXPolyBooleanTriangle::GetOutsideTrianglePoints(KVXRawCollint& oMeshPoints) {
  bool any = false;
  for (int n : _trianglePoints) any = any || n != 0;
  const KVXPolyExactArithmetic* arithmetic = Arithmetic();
  if (!any || !Map() || !arithmetic) return;
  KeptPolygonVertices kept(_polygon ? &_polygonMapIndices : nullptr);
  std::vector<KVXMathPoint2D> boundary;
  const bool hasBoundary = GetBoundaryPoints(boundary);
  // Only the coordinates are needed from here on, and leftover marks would make the next walk skip
  // points.
  ClearMarks();
  for (int n : _trianglePoints) {
    if (!n) continue;
    const int p = GetMeshPoint(n);
    // When the folds leave no boundary, no point can be inside it and all of them are appended.
    if (hasBoundary) {
      KVXMathPoint2D x;
      Project(p, x);
      if (KVXPolyPolygonTools2D::IsInsidePolygon(boundary.data(), static_cast<int>(boundary.size()), x, *arithmetic,
                                                 nullptr) == 1)
        continue;
    }
    oMeshPoints.Append(p);
  }
}

void KVXPolyBooleanTriangle::Print(KVXGMQOutput& ioOut) const {
  // Twenty digits keep nearly equal coordinates apart in the output. The old precision is put back
  // at the end because the stream is shared.
  const std::streamsize before = ioOut.precision(20);
  const KVXPolyBooleanMap* map = Map();
  const int op = Operand();
  auto mapOfVertex = [&](int v) { return map && (op == 0 || op == 1) ? map->GetMapIndexOfVertex(op, v) : 0; };
  auto point2D = [&](const KVXMathPoint2D& x) { ioOut << "(" << x.GetX() << ", " << x.GetY() << ")"; };
  auto meshPoint = [&](int p) {
    const int m = map ? MapIndex(p) : 0;
    ioOut << "Mesh Point " << p << " (map " << m << "): ";
    // Projection goes through the map, so without one only the point number is printed.
    if (map) {
      ioOut << Position(p) << "; ";
      KVXMathPoint2D x;
      Project(p, x);
      point2D(x);
    }
    ioOut << "\n";
  };
  ioOut << "** Mesh " << op << ", Triangle " << _triangle << " **" << "\n";
  ioOut << "Vertices: " << _vertices[0] << " " << _vertices[1] << " " << _vertices[2] << " (Map Indices: "
        << mapOfVertex(_vertices[0]) << " " << mapOfVertex(_vertices[1]) << " " << mapOfVertex(_vertices[2]) << ")"
        << "\n";
  for (int k = 0; k < 3; ++k) ioOut << "Point" << k << ": " << _corners[k] << "\n";
  ioOut << "Direction: " << _code << "\n";
  for (int k = 0; k < 3; ++k) {
    ioOut << "Point2D" << k << ": ";
    point2D(_projected[k]);
    ioOut << "\n";
  }
  for (int k = 0; k < 3; ++k) {
    ioOut << ">> Bar " << k << ": " << static_cast<int>(_bars[k].size()) << " points " << "\n";
    for (int n : _bars[k]) meshPoint(GetMeshPoint(n));
  }
  int nbTrianglePoints = 0;
  // Empty slots hold 0, so the size of the list is not the number of points.
  for (int n : _trianglePoints) nbTrianglePoints += n != 0;
  ioOut << ">> Triangle: " << nbTrianglePoints << " points " << "\n";
  for (int n : _trianglePoints)
    if (n) meshPoint(GetMeshPoint(n));
  int nbSegments = 0;
  for (const auto& s : _segments) nbSegments += s.first != 0;
  ioOut << nbSegments << " Segments:" << "\n";
  ioOut << "Point 0 - Point 1 (Map Index 0, Map Index 1) (Vertex 0, Vertex 1)" << "\n";
  for (const auto& s : _segments) {
    if (!s.first) continue;
    const int a = GetMeshPoint(s.first), b = GetMeshPoint(s.second);
    const int ma = map ? MapIndex(a) : 0, mb = map ? MapIndex(b) : 0;
    ioOut << a << " - " << b << " (" << ma << ", " << mb << ") (" << (map ? MapVertex(a) : 0) << ", "
          << (map ? MapVertex(b) : 0) << ")" << "\n";
  }
  if (_polygon) {
    ioOut << ">> Map of polygon vertices to map indices: " << static_cast<int>(_polygonMapIndices.size())
          << " vertices " << "\n";
    // Numbered from 1, like the marks and the Vertex2D numbers that ConstructPolygon prints.
    for (std::size_t i = 0; i < _polygonMapIndices.size(); ++i)
      ioOut << static_cast<int>(i + 1) << ": " << _polygonMapIndices[i] << "\n";
    _polygon->Print(ioOut);
  }
  ioOut.precision(before);
}
