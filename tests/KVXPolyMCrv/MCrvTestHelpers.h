#pragma once
// Located points and curves for the curve-model tests.
#include <sstream>
#include <string>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"

namespace mcrvtest {

inline KVXMathPoint VertexPosition(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

// A point on vertex v at the vertex's position.
inline KVXPolyMPoint AtVertex(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXPolyMPoint p;
  p.SetVertex(iVertex);
  p.SetPosition(VertexPosition(iMesh, iVertex));
  return p;
}

// A point on the bar (a, b) at (1 - s) a + s b.
inline KVXPolyMPoint OnBar(const KVXIPolyMesh& iMesh, int iA, int iB, double iS = 0.5) {
  KVXPolyMPoint p;
  p.SetBar(iA, iB);
  const KVXMathPoint a = VertexPosition(iMesh, iA), b = VertexPosition(iMesh, iB);
  p.SetPosition(a + (b - a) * iS);
  return p;
}

// A point on triangle t at its centroid.
inline KVXPolyMPoint InTriangle(const KVXIPolyMesh& iMesh, int iTriangle) {
  KVXPolyMPoint p;
  p.SetTriangle(iTriangle);
  KVXMathPoint c[3];
  iMesh.GetTrianglePositions(iTriangle, c);
  p.SetPosition(KVXMathPoint((c[0].GetX() + c[1].GetX() + c[2].GetX()) / 3.0,
                             (c[0].GetY() + c[1].GetY() + c[2].GetY()) / 3.0,
                             (c[0].GetZ() + c[1].GetZ() + c[2].GetZ()) / 3.0));
  return p;
}

// Mesh-free points for the comparison tests: P(i) lies on vertex i at (i, 0, 0).
inline KVXPolyMPoint P(int i, double iShift = 0.0) {
  KVXPolyMPoint p;
  p.SetVertex(i);
  p.SetPosition(KVXMathPoint(i + iShift, 0, 0));
  return p;
}

inline KVXPolyMCurve MakeCurve(const std::vector<KVXPolyMPoint>& iPoints, KVXIPolyMesh* iMesh = nullptr) {
  KVXPolyMCurve c(iMesh);
  for (const KVXPolyMPoint& p : iPoints) c.AppendPoint(p);
  return c;
}

inline std::vector<KVXPolyMPoint> Points(const KVXPolyMCurve& iCurve) {
  std::vector<KVXPolyMPoint> v;
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXPolyMPoint p;
    iCurve.GetMeshPoint(i, p);
    v.push_back(p);
  }
  return v;
}

// "V1 B(1,2) T3 U" for a location.
inline std::string Name(const KVXPolyMPointTopo& iLocation) {
  std::ostringstream s;
  int a = 0, b = 0;
  if (iLocation.GetVertex(a) >= 0)
    s << "V" << a;
  else if (iLocation.GetBar(a, b) >= 0)
    s << "B(" << a << "," << b << ")";
  else if (iLocation.GetTriangle(a) >= 0)
    s << "T" << a;
  else
    s << "U";
  return s.str();
}

// The names of a curve's point locations, separated by spaces.
inline std::string Locations(const KVXPolyMCurve& iCurve) {
  std::ostringstream s;
  const char* separator = "";
  for (const KVXPolyMPoint& p : Points(iCurve)) {
    s << separator << Name(p);
    separator = " ";
  }
  return s.str();
}

}  // namespace mcrvtest
