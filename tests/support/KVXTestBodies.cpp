/*
 * Turns a labelled triangle mesh into a body with faces, edges and vertices, and offers helpers to
 * make the labels and inspect the result. MakeBody first fills one mesh per label and records the
 * labels beside each bar. The bars between labels or on the border are then joined into chains
 * that run from corner to corner, and each chain becomes one body edge. Corners must exist before
 * chains are walked, since a walk ends at the first corner it meets. LabelBySharpEdges yields
 * labels in the form MakeBody takes, and EdgesAreStitched compares the sides of the finished
 * edges.
 */
#include "KVXTestBodies.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "KVXPolyCompactMesh.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXPolySurfaceVertex.h"

namespace kvxtest {

namespace {

struct Face {
  // A plain pointer: the face keeps the mesh alive after MakeBody has released its own reference.
  KVXPolyCompactMesh* mesh = nullptr;
  KVXPolyFace* face = nullptr;
  std::unordered_map<int, int> local;  // global vertex -> face mesh vertex
};

std::uint64_t BarKey(int a, int b) {
  if (a > b) std::swap(a, b);
  // The casts to unsigned come before the widening, so no sign bits can spill into the upper half
  // of the key.
  return (static_cast<std::uint64_t>(static_cast<unsigned>(a)) << 32) | static_cast<unsigned>(b);
}

// A bar of the input with the labels of its (at most two) triangles: left
// is the triangle that runs first -> second.
struct BarInfo {
  int first = 0, second = 0;
  // -1 stands for no triangle on that side, as on a border bar.
  int left = -1, right = -1;
  int nbTriangles = 0;
};

}  // namespace

BodyPtr MakeBody(const KVXIPolyMesh& iMesh, const std::vector<int>& iFaceOfTriangle, bool iWithTexture,
                 double iTextureScale, bool iWithNormals) {
  const int maxT = iMesh.GetMaxTriangleIndex();
  if (static_cast<int>(iFaceOfTriangle.size()) != maxT) return BodyPtr();
  BodyPtr body(KVXPolyBody::NewNative());
  // One more than the largest label in use. Labels that no triangle carries leave an entry without
  // a mesh, which later loops skip.
  int nbLabels = 0;
  for (int t = 1; t <= maxT; ++t)
    if (iMesh.IsTriangle(t)) nbLabels = std::max(nbLabels, iFaceOfTriangle[static_cast<std::size_t>(t - 1)] + 1);
  std::vector<Face> faces(static_cast<std::size_t>(nbLabels));
  std::unordered_map<std::uint64_t, BarInfo> bars;
  bars.reserve(static_cast<std::size_t>(maxT) * 2u);
  for (int t = 1; t <= maxT; ++t) {
    const int label = iFaceOfTriangle[static_cast<std::size_t>(t - 1)];
    int c[3];
    if (!iMesh.IsTriangle(t) || label < 0 || iMesh.GetTriangle(t, c) < 0) continue;
    Face& f = faces[static_cast<std::size_t>(label)];
    // Faces are made when their label first turns up, so labels 1, 0 make the face of label 1
    // first.
    if (!f.mesh) {
      f.mesh = KVXPolyCompactMesh::New(0, 0, 0, iWithNormals, iWithTexture);
      body->MakeFace(f.mesh, f.face);
      f.mesh->Release();  // the face holds it
    }
    int l[3];
    for (int k = 0; k < 3; ++k) {
      // A vertex shared by several labels is added once to the mesh of each, with its own local
      // number there.
      auto [it, added] = f.local.emplace(c[k], 0);
      if (added) {
        KVXMathPoint p;
        iMesh.GetVertexPosition(c[k], p);
        f.mesh->AddVertex(p, it->second);
      }
      l[k] = it->second;
    }
    int added = 0;
    f.mesh->AddTriangle(l[0], l[1], l[2], added);
    for (int k = 0; k < 3; ++k) {
      BarInfo& bar = bars[BarKey(c[k], c[(k + 1) % 3])];
      if (bar.nbTriangles == 0) {
        bar.first = c[k];
        bar.second = c[(k + 1) % 3];
      }
      // Triangles 1 2 3 and 2 1 4 share bar 1-2: the first sets first = 1 and left, the second
      // runs from 2 to 1 and sets right. A third triangle ends the build with null.
      if (++bar.nbTriangles > 2) return BodyPtr();
      (bar.first == c[k] ? bar.left : bar.right) = label;
    }
  }
  // Edge bars around each vertex.
  std::unordered_map<int, std::vector<const BarInfo*>> around;
  for (const auto& entry : bars) {
    const BarInfo& bar = entry.second;
    if (bar.nbTriangles == 2 && bar.left == bar.right) continue;
    // Pointers into the map stay valid because bars gets no new entries from here on.
    around[bar.first].push_back(&bar);
    around[bar.second].push_back(&bar);
  }
  std::unordered_map<int, KVXPolyVertex*> corners;
  // Makes one body vertex with the first face that holds iVertex and adds a surface vertex for
  // each further face. The entry in corners also marks iVertex as a corner for the walks, so plain
  // lookups must use count, not [].
  auto makeCorner = [&](int iVertex) {
    KVXPolyVertex*& vertex = corners[iVertex];
    for (Face& f : faces) {
      auto it = f.local.find(iVertex);
      if (!f.mesh || it == f.local.end()) continue;
      KVXPolySurfaceVertex* sv = KVXPolySurfaceVertex::New(f.mesh, it->second);
      if (!vertex)
        body->MakeFaceVertex(f.face, sv, vertex);
      else
        body->FaceAddVertex(f.face, vertex, sv);
      sv->Release();
    }
  };
  std::vector<int> order;
  for (const auto& entry : around) order.push_back(entry.first);
  std::sort(order.begin(), order.end());
  // All corners are made before the first walk; otherwise a chain would run on through a junction.
  for (const int v : order)
    if (around[v].size() != 2) makeCorner(v);
  std::unordered_map<const BarInfo*, bool> used;
  auto walk = [&](int iStart, const BarInfo* iBar) {
    // The chain from iStart along iBar up to the next corner.
    std::vector<int> chain{iStart};
    std::vector<const BarInfo*> chainBars;
    int v = iStart;
    const BarInfo* bar = iBar;
    for (;;) {
      used[bar] = true;
      chainBars.push_back(bar);
      v = bar->first == v ? bar->second : bar->first;
      chain.push_back(v);
      if (corners.count(v)) break;
      // A vertex that is no corner has exactly two edge bars, so the way on is the one that did
      // not lead here.
      const std::vector<const BarInfo*>& next = around[v];
      bar = next[0] == bar ? next[1] : next[0];
      if (used[bar]) break;
    }
    // Sides: the label on the left of the chain's direction, then the right.
    const BarInfo* b0 = chainBars.front();
    // Left and right are stored for the direction first to second, so they swap when the chain
    // runs along its first bar the other way.
    const bool forward = b0->first == chain[0];
    const int leftLabel = forward ? b0->left : b0->right;
    const int rightLabel = forward ? b0->right : b0->left;
    KVXPolyEdge* edge = nullptr;
    for (const int label : {leftLabel, rightLabel}) {
      if (label < 0) continue;
      Face& f = faces[static_cast<std::size_t>(label)];
      KVXPolyCompactSurfaceVertexLine* line =
          KVXPolyCompactSurfaceVertexLine::New(f.mesh, static_cast<int>(chain.size()), 0, 0);
      // The first face gets the chain as walked and the second gets it reversed: chain 4 7 9 is
      // listed as 4 7 9, then 9 7 4, each in local numbers. On a border the only face makes the
      // edge, in walking order.
      const bool reverse = edge != nullptr;
      for (std::size_t k = 0; k < chain.size(); ++k)
        line->SetVertex(static_cast<int>(k) + 1, f.local[chain[reverse ? chain.size() - 1 - k : k]]);
      if (!edge)
        body->MakeFaceEdge(f.face, corners[chain.front()], nullptr, corners[chain.back()], nullptr, line, edge);
      else
        body->FaceAddEdge(f.face, nullptr, edge, nullptr, line);
      line->Release();
    }
  };
  for (const int v : order) {
    if (!corners.count(v)) continue;
    // A chain between two corners is met from both ends; used lets only the first visit make an
    // edge.
    for (const BarInfo* bar : around[v])
      if (!used[bar]) walk(v, bar);
  }
  // Closed chains without corners: a corner at their smallest vertex.
  for (const int v : order) {
    const std::vector<const BarInfo*>& list = around[v];
    // Bars still unused here belong to closed loops. The new corner is both start and end of the
    // walk, which marks the whole loop as used.
    if (list.size() != 2 || used[list[0]]) continue;
    makeCorner(v);
    walk(v, list[0]);
  }
  for (Face& f : faces) {
    if (!f.mesh) continue;
    if (iWithNormals) KVXPolyMeshNormalComputer::ComputeVertexNormals(*f.mesh);
    if (iWithTexture) {
      KVXIPolySurfaceVertexTextureCoordinateLayer* layer = f.mesh->GetVertexTextureCoordinateLayer();
      for (int v = 1; v <= f.mesh->GetMaxVertexIndex(); ++v) {
        KVXMathPoint p;
        f.mesh->GetVertexPosition(v, p);
        layer->Set(v, p.GetX() * iTextureScale, p.GetY() * iTextureScale);
      }
      layer->Release();
    }
  }
  return body;
}

std::vector<int> LabelBySharpEdges(const KVXIPolyMesh& iMesh, double iSharpAngleDegrees) {
  const int maxT = iMesh.GetMaxTriangleIndex();
  // Indices without a triangle keep -1, which MakeBody skips.
  std::vector<int> labels(static_cast<std::size_t>(maxT), -1);
  std::vector<KVXMathVector> normals(static_cast<std::size_t>(maxT) + 1u);
  for (int t = 1; t <= maxT; ++t) {
    KVXMathPoint p[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTrianglePositions(t, p) < 0) continue;
    KVXMathVector n = (p[1] - p[0]) ^ (p[2] - p[0]);
    const double length = n.Norm();
    // A degenerate triangle keeps a zero normal, whose product with any neighbour is 0, so with a
    // limit below 90 degrees it ends up alone in its region.
    if (length > 0.0) n = n * (1.0 / length);
    normals[static_cast<std::size_t>(t)] = n;
  }
  // Cosines fall as angles grow, so a product below this value means a sharper bend. At 30 degrees
  // the limit is about 0.866; two cube sides give 0 and stay apart.
  const double cosLimit = std::cos(iSharpAngleDegrees * std::numbers::pi / 180.0);
  int next = 0;
  std::vector<int> stack;
  for (int seed = 1; seed <= maxT; ++seed) {
    if (!iMesh.IsTriangle(seed) || labels[static_cast<std::size_t>(seed - 1)] >= 0) continue;
    labels[static_cast<std::size_t>(seed - 1)] = next;
    stack.assign(1, seed);
    while (!stack.empty()) {
      const int t = stack.back();
      stack.pop_back();
      int nb[3];
      if (iMesh.GetTriangleNeighbors(t, nb) < 0) continue;
      for (const int u : nb) {
        if (u <= 0 || labels[static_cast<std::size_t>(u - 1)] >= 0) continue;
        // Only the two triangles at the bar are compared, not the seed, so a gently curved surface
        // stays one region however far it turns in total.
        if (normals[static_cast<std::size_t>(t)] * normals[static_cast<std::size_t>(u)] < cosLimit) continue;
        // Labelled when pushed, so no triangle enters the stack twice.
        labels[static_cast<std::size_t>(u - 1)] = next;
        stack.push_back(u);
      }
    }
    ++next;
  }
  return labels;
}

std::vector<KVXIPolyMesh*> FaceMeshes(const KVXPolyBody& iBody) {
  std::vector<KVXIPolyMesh*> meshes;
  for (int f = 1; f <= iBody.GetNbFaces(); ++f) {
    KVXIPolySurface* s = iBody.GetFace(f)->GetSurface();
    // Faces without a mesh still take a place, so face f is always at [f - 1].
    meshes.push_back(s ? s->CastToPolyMesh() : nullptr);
  }
  return meshes;
}

bool EdgesAreStitched(const KVXPolyBody& iBody, double iTolerance) {
  for (int e = 1; e <= iBody.GetNbEdges(); ++e) {
    const KVXPolyEdge* edge = iBody.GetEdge(e);
    const KVXPolyEdgeSide* first = edge->GetSide(1);
    if (!first) return false;
    // Side 1 is also compared with itself, which checks that its own vertices can be read. A body
    // without edges passes.
    for (int s = 1; s <= edge->GetNbSides(); ++s) {
      const KVXPolyEdgeSide* side = edge->GetSide(s);
      const KVXIPolyMesh* mesh = side->GetSurface() ? side->GetSurface()->CastToPolyMesh() : nullptr;
      const KVXIPolyMesh* firstMesh = first->GetSurface()->CastToPolyMesh();
      if (!mesh || side->GetNbPositions() != first->GetNbPositions()) return false;
      for (int k = 1; k <= side->GetNbPositions(); ++k) {
        KVXMathPoint p, q;
        // Both sides of the comparison are squared, which saves a root: the default 1e-12 is
        // tested as 1e-24.
        if (mesh->GetVertexPosition(side->GetVertex(k), p) < 0 ||
            firstMesh->GetVertexPosition(first->GetVertex(k), q) < 0 || p.SquareDistanceTo(q) > iTolerance * iTolerance)
          return false;
      }
    }
  }
  return true;
}

}  // namespace kvxtest
