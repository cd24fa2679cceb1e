/*
 * Checks how patches of triangles grow over a small strip, inside the region that a vertex front
 * has accepted. Patch() registers a front, marks its accepted vertices, creates a facet patch tied
 * to that front and runs the propagator; the tests then read membership from the partition and
 * from the per-triangle records. A triangle joins when the front has accepted all its vertices,
 * and one already taken stays in its patch unless it is the seed of a new one. The last tests
 * cover bad indices, null propagations and a partition that arrives filled.
 */
#include "KVXPolyFacetsPropagation.h"

#include <gtest/gtest.h>

#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

using kvxtest::MeshPtr;

// A strip of four triangles in the plane: 1 (1,2,3), 2 (2,4,3), 3 (3,4,5), 4 (4,6,5).
MeshPtr Strip() {
  return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}},
                           {{1, 2, 3}, {2, 4, 3}, {3, 4, 5}, {4, 6, 5}});
}

// Members are built in declaration order, and the later ones are built from the earlier ones: the
// accessor needs the mesh, facets needs the partition, and the propagator needs the accessor, the
// parameters and both propagations. Reordering them would pass on objects that are not yet
// constructed.
struct Fixture {
  MeshPtr mesh = Strip();
  KVXPolySegmentMeshAccessor acc{*mesh};
  KVXPolyMeshSegmentParameters params;
  KVXPolyIntegerSetPartition partition;
  KVXPolyFacetsPropagation facets{&partition};
  KVXPolyFrontsPropagation fronts{6, nullptr};
  KVXPolyFacetsPropagator propagator{acc, params, &facets, &fronts};

  // A front seeded on iSeed whose accepted vertices are given with distances.
  int Patch(int iSeed, std::initializer_list<std::pair<int, double>> iAccepted) {
    int f = 0;
    EXPECT_EQ(fronts.AddFront(f), KVX_S_OK);
    KVXPolyVerticesFront* front = nullptr;
    fronts.GetFront(f, front);
    front->_seedTriangle = iSeed;
    for (auto [v, d] : iAccepted) {
      fronts.SetVertexFront(v, f);
      fronts.SetVertexState(v, f, 2);
      fronts.SetVertexDistance(v, f, d);
    }
    int p = 0;
    KVXPolyFacetsPatch* patch = nullptr;
    EXPECT_EQ(facets.CreatePatch(p, patch), KVX_S_OK);
    // The patch finds its accepted vertices through this index, so it must be set before RunPatch;
    // a new patch record starts at 0.
    patch->_frontIndex = f;
    EXPECT_EQ(propagator.RunPatch(p), KVX_S_OK);
    return p;
  }
};

TEST(KVXPolyFacetsPropagation, SeedAloneWhenFrontHasOnlyItsVertices) {
  Fixture x;
  const int p = x.Patch(1, {{1, 0}, {2, 0}, {3, 0}});
  EXPECT_EQ(x.partition.GetSubSetSize(p), 1);
  EXPECT_EQ(x.facets.GetFacetPatch(1), p);
  // Triangle 2 has two accepted vertices and one outside: unreachable.
  EXPECT_EQ(x.facets.GetFacetState(2), 3);
  EXPECT_EQ(x.facets.GetFacetCost(2), KVXMathInfinite);
}

TEST(KVXPolyFacetsPropagation, GrowsCheapestFirstAndSkipsTakenTriangles) {
  Fixture x;
  const int p1 = x.Patch(1, {{1, 0}, {2, 0}, {3, 0}, {4, 0.5}});
  // Vertex 4 completes triangle 2 (2,4,3), so the patch holds 1 and 2; triangle 3 (3,4,5) still
  // lacks vertex 5 and stays out.
  EXPECT_EQ(x.partition.GetSubSetSize(p1), 2);
  EXPECT_EQ(x.facets.GetFacetPatch(2), p1);
  // A second front accepts everything, but triangles 1 and 2 stay in patch 1.
  const int p2 = x.Patch(4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
  EXPECT_EQ(x.facets.GetFacetPatch(1), p1);
  EXPECT_EQ(x.facets.GetFacetPatch(2), p1);
  EXPECT_EQ(x.facets.GetFacetPatch(3), p2);
  EXPECT_EQ(x.facets.GetFacetPatch(4), p2);
  // Records of the first patch were dropped for the second.
  EXPECT_EQ(x.facets.GetFacetState(2), 0);
}

TEST(KVXPolyFacetsPropagation, SeedEntersItsPatchEvenWhenTaken) {
  Fixture x;
  const int p1 = x.Patch(1, {{1, 0}, {2, 0}, {3, 0}});
  const int p2 = x.Patch(1, {{1, 0}, {2, 0}, {3, 0}});
  EXPECT_NE(p1, p2);
  EXPECT_EQ(x.facets.GetFacetPatch(1), p2);
}

TEST(KVXPolyFacetsPropagation, RecordsAndRefusals) {
  KVXPolyFacetsPropagation facets;
  EXPECT_EQ(facets.SetFacetCost(0, 1.0), KVX_E_FAIL);
  EXPECT_EQ(facets.SetFacetState(-2, 1), KVX_E_FAIL);
  EXPECT_EQ(facets.GetFacetCost(50), KVXMathInfinite);
  // Writing one field of triangle 7 leaves its cost infinite, and the lower index 6 reads as state
  // 0.
  ASSERT_EQ(facets.SetFacetTempPatch(7, 3), KVX_S_OK);
  EXPECT_EQ(facets.GetFacetTempPatch(7), 3);
  EXPECT_EQ(facets.GetFacetCost(7), KVXMathInfinite);
  EXPECT_EQ(facets.GetFacetState(6), 0);
  ASSERT_EQ(facets.EmptyFacetDatas(), KVX_S_OK);
  EXPECT_EQ(facets.GetFacetTempPatch(7), 0);
  EXPECT_TRUE(facets.IsFacetAvailable(7));
  MeshPtr mesh = Strip();
  KVXPolySegmentMeshAccessor acc(*mesh);
  KVXPolyMeshSegmentParameters params;
  KVXPolyFacetsPropagator none(acc, params, nullptr, nullptr);
  EXPECT_EQ(none.RunPatch(1), KVX_S_OK);
  EXPECT_EQ(none.FitPatches(), KVX_E_FAIL);
  EXPECT_EQ(none.Grow(), KVX_E_FAIL);
  EXPECT_EQ(none.FacetCost(1, 1), KVXMathInfinite);
}

// The partition given is emptied when the propagation takes it.
TEST(KVXPolyFacetsPropagation, EmptiesTheCallersPartition) {
  KVXPolyIntegerSetPartition partition;
  int s = 0;
  partition.MakeSubSet(s);
  partition.AddElementToSubSet(3, s);
  KVXPolyFacetsPropagation facets(&partition);
  EXPECT_EQ(partition.GetNbSubSets(), 0);
  EXPECT_EQ(partition.GetContainingSubSet(3), 0);
}

}  // namespace
