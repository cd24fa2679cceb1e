/*
 * Refines meshes by a sqrt(3) step and checks the result against rules worked out on the unrefined
 * mesh. A run splits each chosen triangle into three around a new centre, moves the inner vertices
 * whose triangles were all chosen, then flips the old bars that have a chosen triangle on both
 * sides, so that they join two centres. The later tests compare whole meshes to the bit: with
 * recorded digests, and between a concrete mesh and the same mesh reached only through its
 * interface. Wrappers that refuse edits or withhold helpers show how a run ends early.
 */
#include "KVXPolyMeshSqrt3RefinementOper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "KVXIPolySurfaceObserver.h"
#include "KVXPolyMeshImpl.h"
#include "KVXResult.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"
#include "KVXTestScanFixtures.h"

namespace {

KVXMathPoint Position(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  EXPECT_EQ(iMesh.GetVertexPosition(iVertex, p), KVX_S_OK);
  return p;
}

// The tolerance applies to each coordinate on its own; passing 0.0 asks for equal values.
void ExpectNear(const KVXMathPoint& a, const KVXMathPoint& b, double tol = 1e-12) {
  EXPECT_NEAR(a.GetX(), b.GetX(), tol);
  EXPECT_NEAR(a.GetY(), b.GetY(), tol);
  EXPECT_NEAR(a.GetZ(), b.GetZ(), tol);
}

// The smoothing rule applied to the positions of iMesh.
KVXMathPoint Smoothed(const KVXIPolyMesh& iMesh, int iVertex) {
  // Must be called before the refinement, since it reads the neighbours' positions as they stand.
  // The vertex needs at least one neighbour, or the divisions by n fail. The collection is indexed
  // from 1.
  KVXRawCollint around;
  EXPECT_EQ(iMesh.GetVerticesAroundVertex(iVertex, around), KVX_S_OK);
  const int n = around.Size();
  // The weight depends on the valence alone: n = 6 gives (4 - 1) / 9 = 1/3, n = 3 gives (4 + 1) /
  // 9 = 5/9. The vertex keeps 1 - beta and the neighbours share beta equally.
  const double beta = (4.0 - 2.0 * std::cos(2.0 * std::numbers::pi / n)) / 9.0;
  const KVXMathPoint p = Position(iMesh, iVertex);
  double s[3] = {0, 0, 0};
  for (int k = 1; k <= n; ++k) {
    const KVXMathPoint q = Position(iMesh, around[k]);
    s[0] += q.GetX();
    s[1] += q.GetY();
    s[2] += q.GetZ();
  }
  return {(1 - beta) * p.GetX() + beta / n * s[0], (1 - beta) * p.GetY() + beta / n * s[1],
          (1 - beta) * p.GetZ() + beta / n * s[2]};
}

struct Bars {
  std::vector<std::pair<int, int>> list;
};

// Lists a bar once where two triangles walk it in opposite directions: only one of them sees the
// lower vertex first. A boundary bar has a single triangle and is taken in either direction. For
// inner bars, corners (5, 2, 7) give just (2, 7) here; (5, 2) and (7, 5) come from the neighbours.
Bars OldBars(const KVXIPolyMesh& iMesh) {
  Bars bars;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    // Index slots without a triangle make the call fail and are passed over.
    if (iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k)
      if (v[k] < v[(k + 1) % 3] || iMesh.IsBoundaryBar(v[k], v[(k + 1) % 3]))
        bars.list.emplace_back(v[k], v[(k + 1) % 3]);
  }
  return bars;
}

TEST(Sqrt3Refinement, ClosedMeshesTripleAndLoseEveryOldBar) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  Case cases[] = {{"tetrahedron", kvxtest::Tetrahedron()},
                  {"icosphere", kvxtest::Icosphere(2)},
                  {"torus", kvxtest::Torus(8, 5)},
                  {"with index gaps", kvxtest::WithIndexGaps(*kvxtest::Icosphere(1))}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMeshImpl& mesh = *c.mesh;
    const int nbT = mesh.GetNbTriangles(), nbV = mesh.GetNbVertices();
    const kvxtest::MeshStats before = kvxtest::ComputeStats(mesh);
    // All targets are computed before the run. A refinement that smoothed a vertex from neighbours
    // it had already moved would miss them.
    std::vector<std::pair<int, KVXMathPoint>> expected;
    for (int v = 1; v <= mesh.GetMaxVertexIndex(); ++v)
      if (mesh.IsVertex(v)) expected.emplace_back(v, Smoothed(mesh, v));
    const Bars old = OldBars(mesh);
    // With index gaps the highest index is larger than the number of vertices, so nbV could not
    // mark where the old vertices end.
    const int maxV = mesh.GetMaxVertexIndex();

    KVXPolyMeshSqrt3RefinementOper op(mesh);
    ASSERT_EQ(op.Run(), 0);
    EXPECT_EQ(kvxtest::CheckMesh(mesh), "");
    // Flips change no counts, so these come from the splits alone. The tetrahedron goes from 4
    // triangles and 4 vertices to 12 and 8, and its bars from 6 to 18: 8 - 18 + 12 = 2, as before.
    EXPECT_EQ(mesh.GetNbTriangles(), 3 * nbT);
    EXPECT_EQ(mesh.GetNbVertices(), nbV + nbT);
    const kvxtest::MeshStats after = kvxtest::ComputeStats(mesh);
    EXPECT_TRUE(after.IsClosed());
    EXPECT_EQ(after.EulerCharacteristic(), before.EulerCharacteristic());
    // A positive volume shows that the triangles still face outwards after the splits and flips.
    EXPECT_GT(kvxtest::SignedVolume(mesh), 0.0);
    // On a closed mesh each old bar lies between two split triangles, so none may be left
    // unflipped.
    for (const auto& [a, b] : old.list) EXPECT_FALSE(mesh.IsBar(a, b)) << a << "-" << b;
    for (const auto& [v, p] : expected) ExpectNear(Position(mesh, v), p);
    // Every centre now has valence 6 on a closed mesh: three old vertices and three centres.
    KVXRawCollint around;
    for (int v = maxV + 1; v <= mesh.GetMaxVertexIndex(); ++v) {
      ASSERT_EQ(mesh.GetVerticesAroundVertex(v, around), KVX_S_OK);
      EXPECT_EQ(around.Size(), 6) << v;
    }
  }
}

TEST(Sqrt3Refinement, TwoStepsMultiplyByNineAndStayValid) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(1);
  const int nbT = mesh->GetNbTriangles();
  KVXPolyMeshSqrt3RefinementOper op(*mesh);
  ASSERT_EQ(op.Run(), 0);
  // The same operator runs again on the mesh it has just refined, so nothing remembered from the
  // first run may leak into the second.
  ASSERT_EQ(op.Run(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(mesh->GetNbTriangles(), 9 * nbT);
  EXPECT_TRUE(kvxtest::ComputeStats(*mesh).IsClosed());
}

TEST(Sqrt3Refinement, BoundaryVerticesKeepTheirPlaces) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(5);
  // Lift the inner vertices so that smoothing moves them.
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    if (mesh->IsBoundaryVertex(v)) continue;
    KVXMathPoint p = Position(*mesh, v);
    mesh->SetVertexPosition(v, KVXMathPoint(p.GetX(), p.GetY(), 0.1 * v));
  }
  const int nbT = mesh->GetNbTriangles();
  std::vector<std::pair<int, KVXMathPoint>> expected;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v)
    expected.emplace_back(v, mesh->IsBoundaryVertex(v) ? Position(*mesh, v) : Smoothed(*mesh, v));
  // A boundary bar has no second triangle to flip with, so the number of them must not change.
  const int boundaryBars = kvxtest::ComputeStats(*mesh).nbBoundaryBars;
  KVXPolyMeshSqrt3RefinementOper op(*mesh);
  ASSERT_EQ(op.Run(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(mesh->GetNbTriangles(), 3 * nbT);
  EXPECT_EQ(kvxtest::ComputeStats(*mesh).nbBoundaryBars, boundaryBars);
  for (const auto& [v, p] : expected) ExpectNear(Position(*mesh, v), p);
}

TEST(Sqrt3Refinement, SelectionsKeepTheirBorder) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(4);
  // Triangles 1 and 2 share a bar (the quad's diagonal).
  int a[3], b[3];
  ASSERT_EQ(mesh->GetTriangle(1, a), KVX_S_OK);
  ASSERT_EQ(mesh->GetTriangle(2, b), KVX_S_OK);
  int s1 = 0, s2 = 0;
  ASSERT_EQ(mesh->GetSharedBar(1, 2, s1, s2), KVX_S_OK);
  // The text is kept so that the second half can start from an untouched mesh. It relies on the
  // numbering surviving the round trip, since s1 and s2 were read from the first mesh.
  const std::string before = kvxtest::ToOFF(*mesh);
  const int nbT = mesh->GetNbTriangles(), nbV = mesh->GetNbVertices();
  std::vector<KVXMathPoint> old;
  for (int v = 1; v <= nbV; ++v) old.push_back(Position(*mesh, v));

  KVXPolyMeshSqrt3RefinementOper op(*mesh);
  // One triangle: three around its centroid, nothing moves, nothing flips.
  ASSERT_EQ(op.Run(std::vector<int>{1}), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  // One triangle gives way to three, a gain of two, and its centre is the one new vertex.
  EXPECT_EQ(mesh->GetNbTriangles(), nbT + 2);
  EXPECT_EQ(mesh->GetNbVertices(), nbV + 1);
  const int centre1 = nbV + 1;
  ExpectNear(Position(*mesh, centre1),
             KVXMathPoint((old[a[0] - 1].GetX() + old[a[1] - 1].GetX() + old[a[2] - 1].GetX()) / 3,
                          (old[a[0] - 1].GetY() + old[a[1] - 1].GetY() + old[a[2] - 1].GetY()) / 3, 0));
  // The neighbours were not chosen, so the triangle's own bars have no second centre to join and
  // must stay.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(mesh->IsBar(a[k], a[(k + 1) % 3]));

  // Two triangles sharing a bar, on a fresh mesh: the shared bar joins the centres.
  kvxtest::MeshPtr pair = kvxtest::ParseOFF(before);
  ASSERT_TRUE(pair);
  KVXPolyMeshSqrt3RefinementOper op2(*pair);
  ASSERT_EQ(op2.Run(std::vector<int>{1, 2, 1}), 0);  // a repeat is taken once
  EXPECT_EQ(kvxtest::CheckMesh(*pair), "");
  // Two splits add four triangles, and the flip of the shared bar adds none. A second split for
  // the repeated 1 would show here.
  EXPECT_EQ(pair->GetNbTriangles(), nbT + 4);
  EXPECT_EQ(pair->GetNbVertices(), nbV + 2);
  EXPECT_FALSE(pair->IsBar(s1, s2));
  EXPECT_TRUE(pair->IsBar(nbV + 1, nbV + 2));
  // Two triangles cannot surround an inner vertex of the grid, so no old vertex may move at all;
  // hence the zero tolerance.
  for (int v = 1; v <= nbV; ++v) ExpectNear(Position(*pair, v), old[static_cast<std::size_t>(v - 1)], 0.0);
}

TEST(Sqrt3Refinement, InnerVertexOfValenceSixMovesByAThird) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(4);
  // An inner vertex of valence 6, lifted.
  int v = 0;
  KVXRawCollint around;
  // The loop stops as soon as v is set, which leaves the neighbours of v in around. The sums and
  // the spoke checks below depend on that.
  for (int c = 1; c <= mesh->GetMaxVertexIndex() && !v; ++c) {
    if (mesh->IsBoundaryVertex(c)) continue;
    mesh->GetVerticesAroundVertex(c, around);
    if (around.Size() == 6) v = c;
  }
  ASSERT_NE(v, 0);
  const KVXMathPoint p0 = Position(*mesh, v);
  mesh->SetVertexPosition(v, KVXMathPoint(p0.GetX(), p0.GetY(), 0.9));
  KVXRawCollint fan;
  // The whole fan is selected because v is to move, and that needs each of its triangles in the
  // selection.
  ASSERT_EQ(mesh->GetTrianglesAroundVertex(v, fan), KVX_S_OK);
  std::vector<int> selection;
  for (int k = 1; k <= fan.Size(); ++k) selection.push_back(fan[k]);
  const KVXMathPoint p = Position(*mesh, v);
  double s[3] = {0, 0, 0};
  for (int k = 1; k <= around.Size(); ++k) {
    const KVXMathPoint q = Position(*mesh, around[k]);
    s[0] += q.GetX();
    s[1] += q.GetY();
    s[2] += q.GetZ();
  }
  const int nbT = mesh->GetNbTriangles();
  KVXPolyMeshSqrt3RefinementOper op(*mesh);
  ASSERT_EQ(op.Run(selection), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(mesh->GetNbTriangles(), nbT + 12);
  // Valence 6 gives beta = 1/3: the vertex keeps 2/3 of itself and each neighbour adds 1/3 / 6 =
  // 1/18. With the neighbours at height 0, the lifted 0.9 comes down to 0.6.
  ExpectNear(Position(*mesh, v), KVXMathPoint(2.0 / 3 * p.GetX() + s[0] / 18, 2.0 / 3 * p.GetY() + s[1] / 18,
                                              2.0 / 3 * p.GetZ() + s[2] / 18));
  // The six spokes are flipped: v's neighbours are now the six centres.
  for (int k = 1; k <= around.Size(); ++k) EXPECT_FALSE(mesh->IsBar(v, around[k]));
  KVXRawCollint now;
  mesh->GetVerticesAroundVertex(v, now);
  // The splits join v to six centres, which makes twelve bars, and the flips take the six old
  // spokes away again.
  EXPECT_EQ(now.Size(), 6);
}

TEST(Sqrt3Refinement, ARefusedSplitEndsTheRunWithItsCodeAndLosesNoTriangle) {
  using Edit = kvxtest::EditFailingMesh::Edit;
  struct Case {
    const char* name;
    Edit edit;
    int successes;
    int failures;
    // Triangles split before the refusal.
    int split;
  };
  // successes is the number of edits of that kind let through before the refusal. In the second
  // case one child is already in the mesh when the next is refused, so it has to be taken out
  // again for split to be 0.
  const Case cases[] = {{"first centre refused", Edit::AddVertex, 0, -1, 0},
                        {"second child refused", Edit::AddTriangle, 1, -1, 0},
                        {"first removal refused", Edit::RemoveTriangle, 0, 1, 0},
                        {"sixth centre refused", Edit::AddVertex, 5, -1, 5}};
  for (const bool whole : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (whole ? ", whole mesh" : ", selection"));
      kvxtest::RefPtr<kvxtest::EditFailingMesh> mesh(new kvxtest::EditFailingMesh(kvxtest::Icosphere(1)));
      const std::string before = kvxtest::ToOFF(*mesh);
      const int nbT = mesh->GetNbTriangles();
      std::vector<int> selection;
      for (int t = 1; t <= nbT; t += 2) selection.push_back(t);
      mesh->FailAfter(c.edit, c.successes, KVX_E_OUTOFMEMORY, c.failures);
      KVXPolyMeshSqrt3RefinementOper op(*mesh);
      EXPECT_EQ(whole ? op.Run() : op.Run(selection), KVX_E_OUTOFMEMORY);
      // Exactly one refusal: the run must stop there and not try that kind of edit on further
      // triangles.
      EXPECT_EQ(mesh->Failures(c.edit), 1);
      // Finished splits stay: after five of them the mesh has 10 more triangles than at the start.
      EXPECT_EQ(mesh->GetNbTriangles(), nbT + 2 * c.split);
      EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
      // A parent removed without its three children in place would leave a hole, and the mesh
      // would no longer be closed.
      EXPECT_TRUE(kvxtest::ComputeStats(*mesh).IsClosed());
      if (c.split == 0) {
        EXPECT_EQ(kvxtest::ToOFF(*mesh), before);
      }
    }
  }
}

TEST(Sqrt3Refinement, FailuresLeaveTheMeshUnchanged) {
  struct NoNeighborhood : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    KVXIPolySurfaceVertexFacetNeighborhood* GetVertexFacetNeighborhood() const override { return nullptr; }
  };
  struct NoTriangleIterator : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override { return nullptr; }
  };
  {
    NoNeighborhood mesh(kvxtest::Icosphere(1));
    const std::string before = kvxtest::ToOFF(mesh.Inner());
    KVXPolyMeshSqrt3RefinementOper op(mesh);
    // The missing helper must be noticed before the first edit, since the text of the inner mesh
    // is compared afterwards.
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
    EXPECT_EQ(op.Run(std::vector<int>{1, 2}), KVX_E_FAIL);
    EXPECT_EQ(kvxtest::ToOFF(mesh.Inner()), before);
  }
  {
    NoTriangleIterator mesh(kvxtest::Icosphere(1));
    const std::string before = kvxtest::ToOFF(mesh.Inner());
    KVXPolyMeshSqrt3RefinementOper op(mesh);
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
    EXPECT_EQ(kvxtest::ToOFF(mesh.Inner()), before);
  }
  {
    kvxtest::MeshPtr mesh = kvxtest::Icosphere(1);
    const std::string before = kvxtest::ToOFF(*mesh);
    KVXPolyMeshSqrt3RefinementOper op(*mesh);
    // Triangle 1 is valid and stands first, so the whole list has to be checked before anything is
    // split; otherwise 1 would already be cut when 0 or 999 is found.
    EXPECT_LT(op.Run(std::vector<int>{1, 0, 999}), 0);
    EXPECT_EQ(kvxtest::ToOFF(*mesh), before);
    // An empty selection means nothing to do and succeeds; it is not taken as the whole mesh.
    EXPECT_EQ(op.Run(std::vector<int>{}), 0);
    EXPECT_EQ(kvxtest::ToOFF(*mesh), before);
  }
}

TEST(Sqrt3Refinement, HoldsAReferenceOnTheMesh) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  const unsigned long count = mesh->GetRefCount();
  {
    KVXPolyMeshSqrt3RefinementOper op(*mesh);
    EXPECT_EQ(mesh->GetRefCount(), count + 1);
    KVXPolyMeshSqrt3RefinementOper copy(op);
    // Both operators are destroyed here, and each gives back the reference it took.
    EXPECT_EQ(mesh->GetRefCount(), count + 2);
  }
  EXPECT_EQ(mesh->GetRefCount(), count);
}

TEST(Sqrt3Refinement, TagsFollowTheParent) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  for (int t = 1; t <= 4; ++t) mesh->SetTriangleTag(t, 10 * t);
  KVXPolyMeshSqrt3RefinementOper op(*mesh);
  ASSERT_EQ(op.Run(std::vector<int>{2}), 0);
  // Indexed by tag / 10, so slot 0 would catch a child left with tag 0, which would also make slot
  // 2 fall short of 3.
  int counts[5] = {0, 0, 0, 0, 0};
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
    if (mesh->IsTriangle(t)) ++counts[mesh->GetTriangleTag(t) / 10];
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(counts[2], 3);
  EXPECT_EQ(counts[3], 1);
  EXPECT_EQ(counts[4], 1);
}

}  // namespace

namespace {

// Order-sensitive digest of a whole mesh: every index slot, positions to the
// bit, triangles with their corner order and tag, and the order in which each
// vertex lists its neighbours (what later passes walk).
unsigned long long MeshDigest(const KVXPolyMeshImpl& iMesh) {
  // The start value, the multiplier and the order of the mix calls are part of the recorded
  // digests: changing one of them makes the stored values useless.
  unsigned long long h = 1469598103934665603ull;
  const auto mix = [&h](unsigned long long v) {
    // Takes the bytes by shifting, lowest first, so the digest does not depend on the machine's
    // byte order. The multiplication after each byte makes the order of the values count.
    for (int byte = 0; byte < 8; ++byte) {
      h ^= (v >> (8 * byte)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  // Copies the bit pattern, so that even 0.0 and -0.0, which compare equal as doubles, give
  // different digests.
  const auto bits = [](double d) {
    unsigned long long u;
    std::memcpy(&u, &d, sizeof u);
    return u;
  };
  mix(static_cast<unsigned long long>(iMesh.GetMaxVertexIndex()));
  mix(static_cast<unsigned long long>(iMesh.GetMaxTriangleIndex()));
  KVXRawCollint around;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (!iMesh.IsVertex(v) || iMesh.GetVertexPosition(v, p) < 0) {
      // An empty slot still adds a zero, so a mesh with the same vertices under shifted indices
      // does not pass as equal.
      mix(0);
      continue;
    }
    mix(bits(p.GetX()));
    mix(bits(p.GetY()));
    mix(bits(p.GetZ()));
    // Emptied first, so that neighbours of the previous vertex cannot be mixed in if the query
    // fails.
    around.Size(0);
    iMesh.GetVerticesAroundVertex(v, around);
    for (int u : around) mix(static_cast<unsigned long long>(u));
  }
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int c[3] = {0, 0, 0};
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, c) < 0) {
      mix(0);
      continue;
    }
    for (int v : c) mix(static_cast<unsigned long long>(v));
    // Going through unsigned keeps a negative tag to its own width: with 32-bit integers, -1
    // becomes 0xffffffff and is not sign-extended.
    mix(static_cast<unsigned long long>(static_cast<unsigned>(iMesh.GetTriangleTag(t))));
  }
  return h;
}

// Recorded from the refinement that read every position and boundary test
// through the mesh's calls and kept the border bars in an ordered set: the
// way the run reads the mesh may change, the mesh it leaves may not, to the
// bit. Whole meshes and selections (every third triangle, or a first block),
// closed, open, pinched, non-manifold and with index gaps.
TEST(Sqrt3Refinement, RefinedMeshesAreBitIdenticalToTheRecordedOnes) {
  struct Case {
    const char* name;
    int selection;  // 0 whole mesh, 3 every third triangle, -1 the first third
    unsigned long long expected;
  };
  const Case cases[] = {
      {"icosphere", 0, 0x2d0a040fee1444fdull},
      {"icosphere", 3, 0x3e554993aef86b38ull},
      {"icosphere", -1, 0x8a20aded11ed3942ull},
      {"grid with holes", 0, 0x81494bad2d827b6full},
      {"grid with holes", 3, 0xc1656d15b4641c10ull},
      {"pinched vertex", 0, 0x149fe1f178332750ull},
      {"bar shared by three", 0, 0xc7620a1b4126e504ull},
      {"index gaps", 0, 0x910e1ecb72691e3full},
      {"index gaps", 3, 0xc98d6038ac839f7aull},
      {"fandisk", 0, 0x26f6a27b04b7d5b5ull},
      {"fandisk", -1, 0x308b3fe024adb44full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " selection " + std::to_string(c.selection));
    const std::string name = c.name;
    // Called twice per case, since the direct run and the run through the wrapper each refine
    // their own copy.
    const auto make = [&name]() {
      return name == "icosphere"             ? kvxtest::Icosphere(3)
             : name == "grid with holes"     ? kvxtest::GridWithHoles(12, 4)
             : name == "pinched vertex"      ? kvxtest::PinchedVertex()
             : name == "bar shared by three" ? kvxtest::BarSharedByThree()
             : name == "index gaps"          ? kvxtest::WithIndexGaps(*kvxtest::Torus(12, 8))
                                             : kvxtest::ReadDataMesh("fandisk_large.off");
    };
    kvxtest::MeshPtr mesh = make();
    ASSERT_TRUE(mesh);
    std::vector<int> selection;
    const int max = mesh->GetMaxTriangleIndex();
    // max is read once and empty slots are skipped, so with index gaps the kinds go by index and
    // not by rank: kind 3 takes live triangles 3, 6, 9, and kind -1 those up to max / 3, rounded
    // down.
    for (int t = 1; t <= max; ++t)
      if (mesh->IsTriangle(t) && ((c.selection > 0 && t % c.selection == 0) || (c.selection < 0 && t <= max / 3)))
        selection.push_back(t);
    KVXPolyMeshSqrt3RefinementOper op(*mesh);
    const KVXResult r = c.selection == 0 ? op.Run() : op.Run(selection);
    EXPECT_EQ(r, KVX_S_OK);
    // Through the interface of a mesh that only forwards to a copy.
    kvxtest::MeshPtr copy = make();
    // The MeshPtr built from the raw pointer below takes over a reference without adding one. This
    // call supplies it, so that copy and the wrapper can each release their own.
    copy->AddRef();
    kvxtest::ForwardingMesh forwarding{kvxtest::MeshPtr(copy.get())};
    KVXPolyMeshSqrt3RefinementOper viaInterface(forwarding);
    EXPECT_EQ(c.selection == 0 ? viaInterface.Run() : viaInterface.Run(selection), KVX_S_OK);
    EXPECT_EQ(MeshDigest(*copy), c.expected);
    // On a mismatch the digest is printed as a literal in the form the table uses.
    EXPECT_EQ(MeshDigest(*mesh), c.expected) << std::hex << "0x" << MeshDigest(*mesh) << "ull";
  }
}

}  // namespace

namespace {

// Everything a later query can see of a concrete mesh: counts, live flags,
// positions to the bit, corners, tags, every corner list (first and next
// corners) and the bytes its arrays hold.
struct RawState {
  int maxV = 0, maxT = 0, nbV = 0, nbT = 0;
  std::vector<unsigned char> live;
  std::vector<unsigned long long> positions;
  std::vector<int> corners, next, first, tags;
  std::size_t footprint = 0;
  // Compares member by member. The positions are held as bit patterns, so this is stricter than
  // comparing doubles.
  bool operator==(const RawState&) const = default;
};

RawState StateOf(const KVXPolyMeshImpl& iMesh) {
  RawState s;
  s.maxV = iMesh.GetMaxVertexIndex();
  s.maxT = iMesh.GetMaxTriangleIndex();
  s.nbV = iMesh.GetNbVertices();
  s.nbT = iMesh.GetNbTriangles();
  // The sizes follow the highest indices, so slots of removed vertices and triangles are compared
  // too. Each triangle slot has three corners.
  const std::size_t nv = static_cast<std::size_t>(s.maxV), nc = 3u * static_cast<std::size_t>(s.maxT);
  // An empty mesh is left out here, so no array pointer is read when there are no elements behind
  // it.
  if (nv > 0) {
    s.live.assign(iMesh.GetVertexLiveFlags(), iMesh.GetVertexLiveFlags() + nv);
    s.first.assign(iMesh.GetFirstCorners(), iMesh.GetFirstCorners() + nv);
    s.positions.resize(3 * nv);
    std::memcpy(s.positions.data(), iMesh.GetVertexPositions(), 3 * nv * sizeof(double));
  }
  if (nc > 0) {
    s.corners.assign(iMesh.GetCornerVertices(), iMesh.GetCornerVertices() + nc);
    s.next.assign(iMesh.GetNextCorners(), iMesh.GetNextCorners() + nc);
  }
  // Tags are asked for live triangles only; other slots get a 0 so that positions in the list
  // still match the indices.
  for (int t = 1; t <= s.maxT; ++t) s.tags.push_back(iMesh.IsTriangle(t) ? iMesh.GetTriangleTag(t) : 0);
  s.footprint = iMesh.GetMemoryFootprint();
  return s;
}

// Records the notifications a run sends, in order.
class EditLog : public KVXIPolySurfaceObserver {
 public:
  std::vector<std::string> lines;
  // Each handler answers KVX_S_OK, so the log watches a run without ever objecting to an edit.
  KVXResult ReactToAddVertex(int v) override { return Log("add vertex", v); }
  KVXResult ReactToMoveVertex(int v) override { return Log("move vertex", v); }
  KVXResult ReactToAddTriangle(int a, int b, int c, int t) override { return Log("add triangle", a, b, c, t); }
  KVXResult PrepareToRemoveTriangle(int t) override { return Log("remove triangle", t); }
  KVXResult ReactToUpdateTriangle(int t1, int t2, int v1, int v2) override { return Log("update", t1, t2, v1, v2); }
  KVXResult ReactToFlipBar(int a, int b, int t1, int t2) override { return Log("flip", a, b, t1, t2); }

 private:
  template <class... Ints>
  KVXResult Log(const char* iWhat, Ints... iValues) {
    // Joins the name and the values with single blanks, for example "flip 3 7 12 15". The test
    // below picks lines out by these leading words.
    std::string line = iWhat;
    ((line.push_back(' '), line.append(std::to_string(iValues))), ...);
    lines.push_back(line);
    return KVX_S_OK;
  }
};

// The selections the comparisons run: 0 the whole mesh, 3 every third
// triangle, 2 every other, -1 the first third, -2 the first listed triangle
// and the next one.
std::vector<int> Selection(const KVXIPolyMesh& iMesh, int iKind) {
  // Kind 0 matches none of the conditions and gives an empty list, so callers must use the Run
  // without a selection for it. Kind -2 takes the first two live triangles, whatever their
  // indices.
  std::vector<int> selection;
  const int max = iMesh.GetMaxTriangleIndex();
  for (int t = 1; t <= max; ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    if ((iKind > 0 && t % iKind == 0) || (iKind == -1 && t <= max / 3) || (iKind == -2 && selection.size() < 2))
      selection.push_back(t);
  }
  return selection;
}

std::vector<kvxtest::NamedMesh> ComparedMeshes() {
  // Builds new meshes on each call, so two calls give two sets that can be refined independently.
  std::vector<kvxtest::NamedMesh> meshes = kvxtest::ScanFixtures();
  meshes.push_back({"grid", kvxtest::Grid(7)});
  meshes.push_back({"icosphere", kvxtest::Icosphere(3)});
  meshes.push_back({"torus", kvxtest::Torus(16, 9)});
  meshes.push_back({"open cone", kvxtest::OpenCone(9)});
  // Two triangles on the same three vertices, back to back: once one bar is
  // flipped, the centres are joined and the other two flips are refused.
  meshes.push_back({"pillow", kvxtest::MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 2, 3, 1, 3, 2})});
  return meshes;
}

// The concrete mesh is refined in one write of its arrays; a mesh behind the
// interface alone, edit by edit. Both must leave the same mesh, to the corner
// lists and array sizes, after one step and after a second one.
TEST(Sqrt3Refinement, TheConcreteMeshEndsAsTheEditsLeaveIt) {
  std::vector<kvxtest::NamedMesh> concrete = ComparedMeshes();
  std::vector<kvxtest::NamedMesh> edited = ComparedMeshes();
  ASSERT_EQ(concrete.size(), edited.size());
  for (const int kind : {0, 3, 2, -1, -2}) {
    // Kind 0 uses the sets built above; each later kind needs new ones because the kind before it
    // has refined them.
    if (kind != 0) {
      concrete = ComparedMeshes();
      edited = ComparedMeshes();
    }
    for (std::size_t i = 0; i < concrete.size(); ++i) {
      SCOPED_TRACE(concrete[i].name + " selection " + std::to_string(kind));
      // A fixture without a mesh is skipped, but one present in the first set must be in the
      // second too.
      if (!concrete[i].mesh) continue;
      ASSERT_TRUE(edited[i].mesh);
      KVXPolyMeshImpl& mesh = *concrete[i].mesh;
      // Both sides have to start equal, or a difference after the run would say nothing about the
      // run.
      ASSERT_EQ(StateOf(mesh), StateOf(*edited[i].mesh));
      edited[i].mesh->AddRef();
      kvxtest::ForwardingMesh forwarding{kvxtest::MeshPtr(edited[i].mesh.get())};
      // The second step starts from the arrays the first one left, so a difference in leftover
      // slots or list order would have a chance to spread.
      for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        // Read from the concrete mesh and used for both runs, which works as long as the two are
        // still equal. It is renewed for each step because the triangles have changed.
        const std::vector<int> selection = Selection(mesh, kind);
        KVXPolyMeshSqrt3RefinementOper op(mesh), viaInterface(forwarding);
        EXPECT_EQ(kind == 0 ? op.Run() : op.Run(selection), kind == 0 ? viaInterface.Run() : viaInterface.Run(selection));
        EXPECT_TRUE(StateOf(mesh) == StateOf(*edited[i].mesh));
        // StateOf reads the raw arrays, while the digest goes through the mesh's queries, so the
        // two cover each other.
        EXPECT_EQ(MeshDigest(mesh), MeshDigest(*edited[i].mesh));
      }
    }
  }
}

// An observer is told of every edit as before, in the same order, and the
// mesh ends as it does without one.
TEST(Sqrt3Refinement, AnObserverStillSeesEveryEdit) {
  for (const int kind : {0, -1}) {
    SCOPED_TRACE(kind);
    // Three equal meshes: one concrete and observed, one concrete without an observer, and one
    // observed through the wrapper.
    kvxtest::MeshPtr watched = kvxtest::GridWithHoles(8, 2), plain = kvxtest::GridWithHoles(8, 2);
    kvxtest::MeshPtr behind = kvxtest::GridWithHoles(8, 2);
    kvxtest::RefPtr<EditLog> log(new EditLog), behindLog(new EditLog);
    ASSERT_EQ(watched->RegisterObserver(log.get()), KVX_S_OK);
    behind->AddRef();
    kvxtest::ForwardingMesh forwarding{kvxtest::MeshPtr(behind.get())};
    ASSERT_EQ(forwarding.RegisterObserver(behindLog.get()), KVX_S_OK);
    // Taken before any run, while the three meshes are still the same, so it is valid for each of
    // them.
    const std::vector<int> selection = Selection(*plain, kind);
    KVXPolyMeshSqrt3RefinementOper onWatched(*watched), onPlain(*plain), onForwarding(forwarding);
    ASSERT_EQ(kind == 0 ? onWatched.Run() : onWatched.Run(selection), KVX_S_OK);
    ASSERT_EQ(kind == 0 ? onPlain.Run() : onPlain.Run(selection), KVX_S_OK);
    ASSERT_EQ(kind == 0 ? onForwarding.Run() : onForwarding.Run(selection), KVX_S_OK);
    // The concrete mesh with an observer must send the same notifications, in the same order, as
    // the run that has only the interface.
    EXPECT_EQ(log->lines, behindLog->lines);
    // Splits, then the moves in vertex order, then the flips.
    const int nbSplit = static_cast<int>(kind == 0 ? plain->GetNbTriangles() / 3 : selection.size());
    // A split takes five edits: the centre is added, three children are added and the parent is
    // removed. Moves and flips come on top of that.
    ASSERT_GE(log->lines.size(), static_cast<std::size_t>(5 * nbSplit));
    EXPECT_EQ(log->lines.front().rfind("add vertex", 0), 0u);
    // "move vertex " is 12 characters long, so the index starts at position 12 of the line.
    std::vector<int> moved;
    for (const std::string& line : log->lines)
      if (line.rfind("move vertex ", 0) == 0) moved.push_back(std::stoi(line.substr(12)));
    // Needed before the order check, since an empty list counts as sorted.
    EXPECT_FALSE(moved.empty());
    EXPECT_TRUE(std::is_sorted(moved.begin(), moved.end()));
    EXPECT_EQ(log->lines.back().rfind("flip", 0), 0u);
    // The observer list's own slot aside.
    RawState seen = StateOf(*watched), unseen = StateOf(*plain);
    seen.footprint = unseen.footprint = 0;
    EXPECT_TRUE(seen == unseen);
    EXPECT_EQ(MeshDigest(*watched), MeshDigest(*plain));
    // The observers are taken off while the logs still exist: the log pointers were declared after
    // the meshes and so are destroyed before them.
    watched->UnregisterObserver(log.get());
    forwarding.UnregisterObserver(behindLog.get());
  }
}

}  // namespace
