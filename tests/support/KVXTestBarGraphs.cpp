/*
 * Builds a body bar graph from a labelled triangle mesh, and adds texture layers or texture cuts
 * to a graph that exists. MakeBarGraph goes over the triangles twice: the first pass gathers the
 * labels beside each bar, which decide what is an edge, and the second adds bars and triangles to
 * the graph. Surface layers come last, face by face, because they need the finished vertex list of
 * each face. AddTextureLayer and CutTexture work from the graph alone and reach the coordinates
 * through the surface vertex that a face's layers hold for a node.
 */
#include "KVXTestBarGraphs.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace kvxtest {

// Returns null unless there is one label for each triangle index up to the maximum, unused indices
// included.
std::unique_ptr<KVXPolyBodyBarGraph> MakeBarGraph(const KVXIPolyMesh& iMesh, const std::vector<int>& iFaceOfTriangle,
                                                  bool iWithNormals, bool iWithTexture, int iNbFrames) {
  const int maxV = iMesh.GetMaxVertexIndex(), maxT = iMesh.GetMaxTriangleIndex();
  if (static_cast<int>(iFaceOfTriangle.size()) != maxT) return nullptr;
  auto graph = std::make_unique<KVXPolyBodyBarGraph>(iNbFrames);
  graph->SetFlags(static_cast<unsigned char>((iWithNormals ? 1 : 0) | (iWithTexture ? 2 : 0)));
  // Labels around bars and vertices.
  struct BarInfo {
    // The ends a and b keep the direction of the first triangle that uses the bar; count goes on
    // past 2, while faces holds the first two tags only.
    int a = 0, b = 0, count = 0;
    unsigned faces[2] = {0, 0};
  };
  std::unordered_map<long long, BarInfo> bars;
  std::vector<unsigned> faceOfVertex(static_cast<std::size_t>(maxV) + 1u, 0);
  std::vector<KVXMathVector> normals(static_cast<std::size_t>(maxV) + 1u);
  // The smaller index goes into the upper 32 bits, so both directions of a bar share one key: (7,
  // 3) and (3, 7) both give 3 * 2^32 + 7.
  auto key = [](int a, int b) { return a < b ? (static_cast<long long>(a) << 32) | b : (static_cast<long long>(b) << 32) | a; };
  for (int t = 1; t <= maxT; ++t) {
    int c[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, c) < 0) continue;
    const unsigned face = static_cast<unsigned>(iFaceOfTriangle[static_cast<std::size_t>(t - 1)] + 1);
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    // Left unnormalised, so that larger triangles weigh more in the sums at their vertices.
    const KVXMathVector n = (p[1] - p[0]) ^ (p[2] - p[0]);
    for (int k = 0; k < 3; ++k) {
      BarInfo& bar = bars[key(c[k], c[(k + 1) % 3])];
      if (bar.count < 2) bar.faces[bar.count] = face;
      if (bar.count++ == 0) {
        bar.a = c[k];
        bar.b = c[(k + 1) % 3];
      }
      // The last triangle wins here. That matters only at vertices between faces, and those become
      // edge nodes that take EdgeTag instead.
      faceOfVertex[static_cast<std::size_t>(c[k])] = face;
      normals[static_cast<std::size_t>(c[k])] = normals[static_cast<std::size_t>(c[k])] + n;
    }
  }
  std::vector<bool> onEdge(static_cast<std::size_t>(maxV) + 1u, false);
  for (const auto& entry : bars) {
    const BarInfo& bar = entry.second;
    // One triangle means a border, more than two a branching bar, and two different tags a line
    // between faces; each makes both ends edge nodes.
    if (bar.count != 2 || bar.faces[0] != bar.faces[1])
      onEdge[static_cast<std::size_t>(bar.a)] = onEdge[static_cast<std::size_t>(bar.b)] = true;
  }
  // Nodes are added in vertex order with no gaps, which is what lets v serve as the node index
  // below and in the bars and triangles.
  for (int v = 1; v <= maxV; ++v) {
    const bool edge = onEdge[static_cast<std::size_t>(v)];
    graph->AddNode(edge ? KVXPolyBodyBarGraph::EdgeNode : KVXPolyBodyBarGraph::FaceNode,
                   edge ? EdgeTag : faceOfVertex[static_cast<std::size_t>(v)]);
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    for (int f = 0; f < iNbFrames; ++f)
      graph->SetNodePosition(f, static_cast<unsigned>(v), KVXMathPoint(p.GetX() + f, p.GetY(), p.GetZ()));
  }
  // Bars in the order of their triangles, so that graphs come out the same every run.
  std::unordered_map<long long, bool> added;
  std::unordered_map<unsigned, std::vector<int>> verticesOfFace;
  for (int t = 1; t <= maxT; ++t) {
    int c[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, c) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const long long k2 = key(c[k], c[(k + 1) % 3]);
      // The second triangle on a bar finds it added already, so each bar enters the graph once, in
      // the direction of its first triangle.
      if (added[k2]) continue;
      added[k2] = true;
      const BarInfo& bar = bars[k2];
      const bool edge = bar.count != 2 || bar.faces[0] != bar.faces[1];
      graph->AddBar(static_cast<unsigned>(bar.a), static_cast<unsigned>(bar.b),
                    edge ? KVXPolyBodyBarGraph::EdgeBar : KVXPolyBodyBarGraph::FaceBar, edge ? EdgeTag : bar.faces[0]);
    }
    const unsigned face = static_cast<unsigned>(iFaceOfTriangle[static_cast<std::size_t>(t - 1)] + 1);
    // The three bars of the triangle are in the graph by now, added just above or by an earlier
    // triangle.
    graph->AddTriangle(static_cast<unsigned>(c[0]), static_cast<unsigned>(c[1]), static_cast<unsigned>(c[2]), face);
    for (int k = 0; k < 3; ++k) verticesOfFace[face].push_back(c[k]);
  }
  std::vector<unsigned> faces;
  for (auto& entry : verticesOfFace) faces.push_back(entry.first);
  // The hash map has no fixed order; sorting the tags keeps the layers the same from run to run.
  std::sort(faces.begin(), faces.end());
  for (const unsigned face : faces) {
    std::vector<int>& vertices = verticesOfFace[face];
    std::sort(vertices.begin(), vertices.end());
    // Triangles 1 2 3 and 1 3 4 list six corners; sorted and made unique they leave 1 2 3 4, so
    // the face gets room for four surface vertices.
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    graph->AddSurfaceLayers(face, static_cast<int>(vertices.size()));
    KVXPolyBodyBarGraphSurfaceLayers* layers = graph->GetSurfaceLayers(face);
    for (int f = 0; f < iNbFrames; ++f) {
      layers->AddVertexNormalLayer(f);
      if (iWithTexture) layers->AddVertexTextureCoordLayer(f, 1, 2, 1);
    }
    for (const int v : vertices) {
      const int s = layers->AddSurfaceVertex();
      layers->SetSurfaceVertex(static_cast<unsigned>(v), s);
      KVXMathVector n = normals[static_cast<std::size_t>(v)];
      const double length = n.Norm();
      // A sum of zero, from degenerate triangles or normals that cancel out, stays zero rather
      // than being divided by its length.
      if (length > 0.0) n = n * (1.0 / length);
      const double nn[3] = {n.GetX(), n.GetY(), n.GetZ()};
      KVXMathPoint p;
      iMesh.GetVertexPosition(v, p);
      // Taken from the mesh position, not the moved one, so the coordinates are equal in all
      // frames.
      const double uv[2] = {p.GetX(), p.GetY()};
      for (int f = 0; f < iNbFrames; ++f) {
        layers->SetNormal(f, s, nn);
        if (iWithTexture) layers->SetTexture(1, f, s, uv);
      }
    }
  }
  return graph;
}

// The graph is asked for its face tags by looking at both sides of every bar; the set drops the
// repeats and gives the tags in ascending order.
void AddTextureLayer(KVXPolyBodyBarGraph& ioGraph, int iClassId, int iDimension, int iIdentifier,
                     const std::function<std::array<double, 2>(const KVXMathPoint&)>& iUV) {
  std::set<unsigned> faces;
  for (unsigned b = 1; b <= static_cast<unsigned>(ioGraph.GetNbBars()); ++b) {
    const unsigned n = ioGraph.Node0(b);
    unsigned f = 0;
    if (ioGraph.GetAdjacentFace(n, b, f)) faces.insert(f);
    if (ioGraph.GetAdjacentFaceCW(n, b, f)) faces.insert(f);
  }
  for (const unsigned face : faces) {
    KVXPolyBodyBarGraphSurfaceLayers* layers = ioGraph.GetSurfaceLayers(face);
    if (!layers) continue;
    int layer = 0;
    for (int f = 0; f < ioGraph.GetNbFrames(); ++f)
      layer = layers->AddVertexTextureCoordLayer(f, iClassId, iDimension, iIdentifier);
    for (unsigned n = 1; n <= static_cast<unsigned>(ioGraph.GetNbNodes()); ++n) {
      const int s = layers->GetSurfaceVertex(n);
      // Zero means that the node has no surface vertex on this face.
      if (s == 0) continue;
      for (int f = 0; f < ioGraph.GetNbFrames(); ++f) {
        KVXMathPoint p;
        ioGraph.GetNodePosition(f, n, p);
        const std::array<double, 2> uv = iUV(p);
        layers->SetTexture(layer, f, s, uv.data());
      }
    }
  }
}

void CutTexture(KVXPolyBodyBarGraph& ioGraph, unsigned iFace, const std::vector<unsigned>& iSeam,
                const std::function<bool(const KVXMathPoint&)>& iSide, double iShift) {
  KVXPolyBodyBarGraphSurfaceLayers* layers = ioGraph.GetSurfaceLayers(iFace);
  if (!layers) return;
  layers->SetPreserveTextureCuts(true);
  for (const unsigned p : iSeam) {
    const int s = layers->GetSurfaceVertex(p);
    if (s == 0) continue;
    layers->SetCutStatus(p, true);
    // One id per seam node serves all texture layers and frames, so it is drawn before both loops.
    const int id = layers->GetNewCutTextureId();
    for (int t = 1; t <= layers->GetNbTextureLayers(); ++t) {
      for (int f = 0; f < ioGraph.GetNbFrames(); ++f) {
        double uv[2];
        if (!layers->GetTexture(t, f, s, uv)) continue;
        uv[0] += iShift;
        // The new id stands where a surface vertex index would, so the moved coordinates are
        // stored beside the originals, which stay unchanged.
        layers->SetTexture(t, f, id, uv);
      }
    }
    for (const unsigned b : ioGraph.GetNodeBars(p)) {
      unsigned f = 0;
      const unsigned apex = ioGraph.GetLoopNode(p, b);
      // Keeps the bars of p that have a triangle of iFace on the side looked at; apex is the third
      // corner of that triangle.
      if (!ioGraph.GetAdjacentFace(p, b, f) || f != iFace || apex == 0) continue;
      unsigned n0 = 0, n1 = 0;
      ioGraph.GetBar(b, n0, n1);
      KVXMathPoint c[3];
      ioGraph.GetNodePosition(0, n0, c[0]);
      ioGraph.GetNodePosition(0, n1, c[1]);
      ioGraph.GetNodePosition(0, apex, c[2]);
      const KVXMathPoint centroid((c[0].GetX() + c[1].GetX() + c[2].GetX()) / 3,
                                  (c[0].GetY() + c[1].GetY() + c[2].GetY()) / 3,
                                  (c[0].GetZ() + c[1].GetZ() + c[2].GetZ()) / 3);
      // The id is stored per bar end, 0 when p is the first node of the bar and 1 when it is the
      // second. Corners on the other side of the seam get no cut id here.
      if (iSide(centroid)) layers->SetCutTextureId(b, n0 == p ? 0 : 1, id);
    }
  }
}

}  // namespace kvxtest
