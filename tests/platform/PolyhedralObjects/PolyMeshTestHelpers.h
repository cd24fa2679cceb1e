/*
 * Lets mesh tests state what they expect as plain arrays, index lists and strings.
 * ExpectConsistent first copies the triangles out of the mesh, then derives each expected answer
 * by scanning that copy, so links left stale by an edit show up as a difference. RecordingObserver
 * works apart from it: a callback becomes one string, kept in call order until Take hands the
 * strings over. Vertex and triangle indices start at 1, and 0 stands for no triangle.
 */
#pragma once
// Helpers of the concrete-mesh tests: small meshes from arrays, a brute-force
// recomputation of every adjacency answer, and an observer that records what
// it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KVXIPolySurfaceObserver.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestRefPtr.h"

namespace polymeshtest {

using MeshPtr = kvxtest::RefPtr<KVXPolyMeshImpl>;

// Positions are flat x, y, z triples and triangles are triples of 1-based vertex indices. A failed
// Build is reported with EXPECT, as ASSERT cannot be used in a function that returns a value, so
// the caller still gets the mesh.
inline MeshPtr FromArrays(const std::vector<double>& iPositions, const std::vector<int>& iTriangles) {
  MeshPtr mesh(KVXPolyMeshImpl::New());
  const KVXResult r = mesh->Build(iPositions.data(), static_cast<int>(iPositions.size() / 3), iTriangles.data(),
                                  static_cast<int>(iTriangles.size() / 3));
  EXPECT_EQ(r, KVX_S_OK);
  return mesh;
}

// Regular octahedron: closed, every vertex of valence 4.
inline MeshPtr Octahedron() {
  return FromArrays({1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1},
                    {1, 3, 5, 3, 2, 5, 2, 4, 5, 4, 1, 5, 3, 1, 6, 2, 3, 6, 4, 2, 6, 1, 4, 6});
}

inline std::vector<int> ToVector(const KVXRawCollint& iList) { return std::vector<int>(iList.begin(), iList.end()); }

inline bool Holds(const int iTri[3], int v) { return iTri[0] == v || iTri[1] == v || iTri[2] == v; }

// Recomputes every query from the triangle list alone and compares with the
// mesh's linked answers.
inline void ExpectConsistent(const KVXPolyMeshImpl& m) {
  const int maxV = m.GetMaxVertexIndex(), maxT = m.GetMaxTriangleIndex();
  // Indexed by triangle number, with slot 0 unused. The maximum indices are bounds, not counts: a
  // removed triangle leaves a gap, which stays an empty vector here and is skipped by the scans
  // below.
  std::vector<std::vector<int>> tri(static_cast<std::size_t>(maxT) + 1);
  int nbT = 0, nbV = 0;
  for (int t = 1; t <= maxT; ++t) {
    int v[3];
    if (m.GetTriangle(t, v) < 0) {
      ASSERT_FALSE(m.IsTriangle(t));
      continue;
    }
    ++nbT;
    // A failed ASSERT returns from this function only; the calling test goes on.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(m.IsVertex(v[k])) << "triangle " << t << " on a removed vertex";
    ASSERT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2]);
    tri[static_cast<std::size_t>(t)] = {v[0], v[1], v[2]};
  }
  for (int v = 1; v <= maxV; ++v) nbV += m.IsVertex(v) ? 1 : 0;
  EXPECT_EQ(m.GetNbTriangles(), nbT);
  EXPECT_EQ(m.GetNbFacets(), nbT);
  EXPECT_EQ(m.GetNbVertices(), nbV);

  // Lists triangles in ascending index, which the checks below rely on when they compare whole
  // lists or take the first two entries. The ends a and b must differ, or it would list every
  // triangle around that vertex.
  auto trianglesOnBar = [&](int a, int b) {
    std::vector<int> out;
    for (int t = 1; t <= maxT; ++t)
      if (!tri[static_cast<std::size_t>(t)].empty() && Holds(tri[static_cast<std::size_t>(t)].data(), a) &&
          Holds(tri[static_cast<std::size_t>(t)].data(), b))
        out.push_back(t);
    return out;
  };
  // Tells whether t passes from a to b in its own vertex order: {1, 3, 5} runs 1 to 3, 3 to 5 and
  // 5 to 1, but not 3 to 1.
  auto runs = [&](int t, int a, int b) {
    const auto& v = tri[static_cast<std::size_t>(t)];
    for (int k = 0; k < 3; ++k)
      if (v[static_cast<std::size_t>(k)] == a && v[static_cast<std::size_t>((k + 1) % 3)] == b) return true;
    return false;
  };

  KVXRawCollint list;
  for (int v = 1; v <= maxV; ++v) {
    if (!m.IsVertex(v)) continue;
    SCOPED_TRACE("vertex " + std::to_string(v));
    std::vector<int> around;
    std::set<int> neighbours;
    for (int t = 1; t <= maxT; ++t) {
      const auto& tv = tri[static_cast<std::size_t>(t)];
      if (tv.empty() || !Holds(tv.data(), v)) continue;
      around.push_back(t);
      for (int w : tv)
        if (w != v) neighbours.insert(w);
    }
    ASSERT_EQ(m.GetTrianglesAroundVertex(v, list), KVX_S_OK);
    EXPECT_EQ(ToVector(list), around);
    // The list's tail: v's corner in its triangle of the highest index (the
    // lists are sorted), -1 without triangles.
    int tail = -1;
    // In the octahedron, vertex 4 is last used by triangle 8, {1, 4, 6}, at k = 1, so its tail is
    // 3 * 7 + 1 = 22.
    if (!around.empty())
      for (int k = 0; k < 3; ++k)
        if (tri[static_cast<std::size_t>(around.back())][static_cast<std::size_t>(k)] == v)
          tail = 3 * (around.back() - 1) + k;
    ASSERT_NE(m.GetLastCorners(), nullptr);
    EXPECT_EQ(m.GetLastCorners()[v - 1], tail) << "list tail";
    ASSERT_EQ(m.GetVerticesAroundVertex(v, list), KVX_S_OK);
    std::vector<int> got = ToVector(list);
    // The order of neighbours is left free; the size check that follows catches repeats which the
    // set would hide.
    EXPECT_EQ(std::set<int>(got.begin(), got.end()), neighbours);
    EXPECT_EQ(got.size(), neighbours.size()) << "a neighbour listed twice";
    EXPECT_EQ(m.IsVertexReferenced(v), !around.empty());

    bool boundary = false, manifoldBars = true;
    for (int w : neighbours) {
      const std::size_t n = trianglesOnBar(v, w).size();
      boundary = boundary || n == 1;
      manifoldBars = manifoldBars && (n == 1 || n == 2);
    }
    // One fan: the triangles around v connected through bars on v.
    std::vector<int> reached;
    // Flood fill from the first triangle. Two fans that touch only at v leave some triangles
    // unreached, so the vertex must not count as manifold even when its bars all carry one or two
    // triangles.
    if (!around.empty()) {
      std::vector<int> todo{around[0]};
      std::set<int> seen{around[0]};
      while (!todo.empty()) {
        const int t = todo.back();
        todo.pop_back();
        reached.push_back(t);
        for (int u : around) {
          if (seen.count(u)) continue;
          int shared = 0;
          for (int w : tri[static_cast<std::size_t>(t)])
            if (w != v && Holds(tri[static_cast<std::size_t>(u)].data(), w)) ++shared;
          if (shared) {
            // Marked when pushed, not when popped, so a triangle enters reached once and the size
            // comparison below holds.
            seen.insert(u);
            todo.push_back(u);
          }
        }
      }
    }
    EXPECT_EQ(m.IsBoundaryVertex(v), boundary);
    // A vertex without triangles is expected to be neither boundary nor manifold.
    EXPECT_EQ(m.IsManifoldVertex(v), !around.empty() && manifoldBars && reached.size() == around.size());

    // A bar comes up once from each of its ends, so the queries are tested with both orders of v
    // and w.
    for (int w : neighbours) {
      SCOPED_TRACE("bar to " + std::to_string(w));
      const std::vector<int> onBar = trianglesOnBar(v, w);
      ASSERT_EQ(m.GetTrianglesAroundBar(v, w, list), KVX_S_OK);
      EXPECT_EQ(ToVector(list), onBar);
      EXPECT_EQ(m.GetNbTrianglesAroundBar(v, w), static_cast<int>(onBar.size()));
      EXPECT_TRUE(m.IsBar(v, w));
      EXPECT_EQ(m.IsBoundaryBar(v, w), onBar.size() == 1);
      EXPECT_EQ(m.IsManifoldBar(v, w), onBar.size() == 1 || onBar.size() == 2);
      int fw = 0, bw = 0;
      for (int t : onBar) {
        if (runs(t, v, w) && !fw) fw = t;
        if (runs(t, w, v) && !bw) bw = t;
      }
      int t1 = -1, t2 = -1;
      ASSERT_EQ(m.GetBarTriangles(v, w, t1, t2), KVX_S_OK);
      // With triangles running both ways, direction decides and not index: octahedron bar 1-3
      // gives t1 = 1 and t2 = 5, and asked as 3-1 gives 5 and 1. Several triangles running the
      // same way fall back to the two lowest indices, and a lone triangle leaves 0 on the other
      // side.
      if (fw && bw) {
        EXPECT_EQ(t1, fw);
        EXPECT_EQ(t2, bw);
      } else if (onBar.size() >= 2) {
        EXPECT_EQ(t1, onBar[0]);
        EXPECT_EQ(t2, onBar[1]);
      } else {
        EXPECT_EQ(t1, fw);
        EXPECT_EQ(t2, bw);
      }
    }
  }
  for (int t = 1; t <= maxT; ++t) {
    const auto& tv = tri[static_cast<std::size_t>(t)];
    if (tv.empty()) continue;
    int n[3], v[3];
    ASSERT_EQ(m.GetTriangleAndNeighbors(t, v, n), KVX_S_OK);
    for (int k = 0; k < 3; ++k) {
      // The neighbour across side k, from corner k to the next, is the lowest other triangle on
      // that bar, or 0 on a boundary.
      int expected = 0;
      for (int u : trianglesOnBar(tv[static_cast<std::size_t>(k)], tv[static_cast<std::size_t>((k + 1) % 3)]))
        if (u != t) {
          expected = u;
          break;
        }
      EXPECT_EQ(n[k], expected) << "triangle " << t << " side " << k;
    }
  }
}

// Records every notification as text, e.g. "AddTriangle 1 2 3 t4".
class RecordingObserver : public KVXIPolySurfaceObserver {
 public:
  std::vector<std::string> events;

  KVXResult ReactToAddVertex(int v) override { return Add("AddVertex " + S(v)); }
  KVXResult PrepareToRemoveVertex(int v) override { return Add("RemoveVertex " + S(v)); }
  KVXResult ReactToMoveVertex(int v) override { return Add("MoveVertex " + S(v)); }
  KVXResult PrepareToMergeVertices(int k, int r) override { return Add("PrepareMerge " + S(k) + " " + S(r)); }
  KVXResult ReactToMergeVertices(int k, int r) override { return Add("Merge " + S(k) + " " + S(r)); }
  KVXResult ReactToAddTriangle(int a, int b, int c, int t) override {
    return Add("AddTriangle " + S(a) + " " + S(b) + " " + S(c) + " t" + S(t));
  }
  KVXResult PrepareToRemoveTriangle(int t) override { return Add("RemoveTriangle t" + S(t)); }
  KVXResult ReactToUpdateTriangle(int t1, int t2, int v1, int v2) override {
    return Add("UpdateTriangle t" + S(t1) + " t" + S(t2) + " " + S(v1) + "->" + S(v2));
  }
  KVXResult ReactToSplitTriangle(int t, int t1, int t2) override {
    return Add("SplitTriangle t" + S(t) + " t" + S(t1) + " t" + S(t2));
  }
  KVXResult ReactToSplitBar(int a, int b, int v) override { return Add("SplitBar " + S(a) + " " + S(b) + " " + S(v)); }
  KVXResult ReactToFlipBar(int a, int b, int t1, int t2) override {
    return Add("FlipBar " + S(a) + " " + S(b) + " t" + S(t1) + " t" + S(t2));
  }
  KVXResult ReactToReverseTriangle(int t) override { return Add("ReverseTriangle t" + S(t)); }
  // Writes both maps in list order, for example "Compact v 0 1 t 2".
  KVXResult ReactToCompact(const KVXRawCollint& vmap, const KVXRawCollint& tmap) override {
    std::ostringstream s;
    s << "Compact v";
    for (int x : vmap) s << " " << x;
    s << " t";
    for (int x : tmap) s << " " << x;
    return Add(s.str());
  }
  // The swap leaves events empty, so the next call returns only what was recorded since this one.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }

 protected:
  // Protected, so code outside the class hierarchy can neither delete an observer nor declare one
  // as a local variable.
  ~RecordingObserver() override = default;
  // Every callback returns this result, so a subclass can override this one method to answer the
  // mesh with another code.
  virtual KVXResult Add(const std::string& e) {
    events.push_back(e);
    return KVX_S_OK;
  }
  static std::string S(int v) { return std::to_string(v); }
};

}  // namespace polymeshtest
