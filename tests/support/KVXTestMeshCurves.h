#pragma once
// Curves on a mesh for tests: vertex curves written as vertex numbers, and
// random walks over the vertices of a square grid that often step back.
#include <random>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"

namespace kvxtest {

// The point at vertex iVertex of iMesh, at its position.
inline KVXPolyMPoint VertexPoint(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint x;
  iMesh.GetVertexPosition(iVertex, x);
  KVXPolyMPoint p;
  p.SetVertex(iVertex);
  p.SetPosition(x);
  return p;
}

// Fills oCurve (emptied first) with the points at the listed vertices.
inline void SetVertexCurve(KVXPolyMCurve& oCurve, const std::vector<int>& iVertices) {
  oCurve.RemoveAllPoints();
  for (int v : iVertices) oCurve.AppendPoint(VertexPoint(*oCurve.GetPolyMesh(), v));
}

// The vertex numbers of oCurve's points (0 for a point that is not at a vertex).
inline std::vector<int> CurveVertices(const KVXPolyMCurve& iCurve) {
  std::vector<int> vertices;
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXPolyMPoint p;
    iCurve.GetMeshPoint(i, p);
    int v = 0;
    if (p.GetType() == KVXPoly::eVertex) p.GetVertex(v);
    vertices.push_back(v);
  }
  return vertices;
}

// A walk of iLength vertex numbers over the (iSide x iSide)-vertex grid of
// Grid(iSide - 1) (vertex (x, y) is iSide y + x + 1) along grid lines; about
// one step in three goes straight back. iClosed appends the first vertex.
inline std::vector<int> RandomGridWalk(std::mt19937& ioRng, int iSide, int iLength, bool iClosed) {
  std::vector<int> walk{1 + static_cast<int>(ioRng() % static_cast<unsigned>(iSide * iSide))};
  while (static_cast<int>(walk.size()) < iLength) {
    if (walk.size() >= 2 && ioRng() % 3 == 0) {
      walk.push_back(walk[walk.size() - 2]);
      continue;
    }
    const int v = walk.back();
    const int x = (v - 1) % iSide;
    const int y = (v - 1) / iSide;
    std::vector<int> next;
    if (x > 0) next.push_back(v - 1);
    if (x < iSide - 1) next.push_back(v + 1);
    if (y > 0) next.push_back(v - iSide);
    if (y < iSide - 1) next.push_back(v + iSide);
    walk.push_back(next[ioRng() % next.size()]);
  }
  if (iClosed) walk.push_back(walk.front());
  return walk;
}

}  // namespace kvxtest
