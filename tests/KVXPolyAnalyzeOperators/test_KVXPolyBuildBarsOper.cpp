#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyBuildBarsOper.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestScanFixtures.h"

namespace {

using kvxtest::MeshPtr;
using Bar = std::pair<int, int>;

Bar Unordered(int a, int b) { return a < b ? Bar{a, b} : Bar{b, a}; }

// The bars of the table, each as an unordered pair; fails when one repeats.
std::set<Bar> BarSet(const KVXPolyBuildBarsOper& iOp) {
  std::set<Bar> bars;
  for (int b = 1; b <= iOp.GetNbBars(); ++b) {
    int first = -1, second = -1;
    EXPECT_TRUE(iOp.GetBar(b, first, second));
    EXPECT_TRUE(bars.insert(Unordered(first, second)).second) << "bar " << b << " repeats";
  }
  return bars;
}

// Every bar of the listed triangles (all triangles when the list is empty).
std::set<Bar> ExpectedBars(const KVXIPolyMesh& iMesh, std::vector<int> iTriangles = {}) {
  if (iTriangles.empty())
    for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t)
      if (iMesh.IsTriangle(t)) iTriangles.push_back(t);
  std::set<Bar> bars;
  for (int t : iTriangles) {
    int v[3];
    if (iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) bars.insert(Unordered(v[k], v[(k + 1) % 3]));
  }
  return bars;
}

MeshPtr OneTriangle() { return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}); }

struct BarCase {
  std::string name;
  MeshPtr (*make)();
  bool excludeBoundary;
  int bars;
};

class WholeMeshBars : public testing::TestWithParam<BarCase> {};

TEST_P(WholeMeshBars, CountAndBoundaryExclusion) {
  MeshPtr mesh = GetParam().make();
  ASSERT_TRUE(mesh);
  KVXPolyBuildBarsOper op(mesh.get());
  op.ExcludeBoundaryVertices(GetParam().excludeBoundary);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(op.GetNbBars(), GetParam().bars);
  const std::set<Bar> bars = BarSet(op);
  if (!GetParam().excludeBoundary) {
    EXPECT_EQ(bars, ExpectedBars(*mesh));
  } else {
    for (const Bar& b : bars) {
      EXPECT_FALSE(mesh->IsBoundaryVertex(b.first));
      EXPECT_FALSE(mesh->IsBoundaryVertex(b.second));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WholeMeshBars,
    testing::Values(BarCase{"Triangle", OneTriangle, false, 3},
                    BarCase{"TwoTrianglesSharingABar", [] { return kvxtest::Grid(1); }, false, 5},
                    BarCase{"Tetrahedron", [] { return kvxtest::Tetrahedron(); }, false, 6},
                    // Closed: no vertex is on the boundary, no bar is lost.
                    BarCase{"TetrahedronWithoutBoundary", [] { return kvxtest::Tetrahedron(); }, true, 6},
                    // Every vertex of the open square is on its boundary.
                    BarCase{"OpenSquareWithoutBoundary", [] { return kvxtest::Grid(1); }, true, 0},
                    // Only the bars among the 4 inner vertices of a 3 x 3 grid stay.
                    BarCase{"GridWithoutBoundary", [] { return kvxtest::Grid(3); }, true, 5},
                    BarCase{"GappedIndices",
                            [] {
                              MeshPtr cube = kvxtest::Cube();
                              return kvxtest::WithIndexGaps(*cube);
                            },
                            false, 18}),
    [](const testing::TestParamInfo<BarCase>& i) { return i.param.name; });

TEST(KVXPolyBuildBarsOper, ExcludedVerticesDropTheirBars) {
  MeshPtr mesh = kvxtest::Tetrahedron();
  KVXSetOfInt excluded;
  excluded.Insert(1);
  KVXPolyBuildBarsOper op(mesh.get());
  op.SetExcludedVertices(&excluded);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(BarSet(op), (std::set<Bar>{{2, 3}, {2, 4}, {3, 4}}));
  // Setting the boundary flag forgets the excluded set.
  op.ExcludeBoundaryVertices(false);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(op.GetNbBars(), 6);
}

namespace {

// The run's result, then the ends of every bar in order, after iRun on a
// builder over iMesh with no exclusion (0), the boundary vertices excluded (1)
// or every seventh vertex excluded (2).
template <class Run>
std::vector<int> RunAndListBars(KVXIPolyMesh& iMesh, int iExclusion, Run&& iRun) {
  KVXPolyBuildBarsOper op(&iMesh);
  KVXSetOfInt excluded;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); v += 7) excluded.Insert(v);
  if (iExclusion == 1) op.ExcludeBoundaryVertices(true);
  if (iExclusion == 2) op.SetExcludedVertices(&excluded);
  std::vector<int> ends{iRun(op)};
  for (int b = 1; b <= op.GetNbBars(); ++b) {
    int first = 0, second = 0;
    op.GetBar(b, first, second);
    ends.push_back(first);
    ends.push_back(second);
  }
  return ends;
}

// The scan fixtures (bars of one, two and three sides, fins, a duplicated
// triangle, removed triangles, index gaps) and a closed torus.
std::vector<kvxtest::NamedMesh> ScanFixturesAndATorus() {
  std::vector<kvxtest::NamedMesh> cases = kvxtest::ScanFixtures();
  cases.push_back({"torus", kvxtest::Torus(40, 24)});
  return cases;
}

}  // namespace

// On the concrete mesh the whole-mesh run flags the first side of every bar
// at once; through the interface alone it keeps a table of bars seen. Same
// bars, same ends, same order, with and without exclusions.
TEST(KVXPolyBuildBarsOper, ConcreteMeshAgreesWithInterfacePath) {
  const auto bars = [](KVXIPolyMesh& iMesh, int iExclusion) {
    return RunAndListBars(iMesh, iExclusion, [](KVXPolyBuildBarsOper& ioOp) { return ioOp.Run(); });
  };
  for (const kvxtest::NamedMesh& c : kvxtest::ScanFixtures()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    kvxtest::ForwardingMesh other(kvxtest::MeshPtr::Share(c.mesh.get()));
    for (int exclusion = 0; exclusion < 3; ++exclusion) {
      SCOPED_TRACE(exclusion);
      EXPECT_EQ(bars(*c.mesh, exclusion), bars(other, exclusion));
    }
  }
}

// A list of every triangle in increasing order takes the whole-mesh marks on
// the concrete mesh; through the interface alone, and for lists that miss a
// triangle, repeat one or are out of order (also with as many triangles as
// the mesh has), the table of bars seen. Same bars, same ends, same order,
// with and without exclusions, on open, non-manifold and renumbered meshes.
TEST(KVXPolyBuildBarsOper, EveryTriangleListAgreesWithInterfacePath) {
  const auto bars = [](KVXIPolyMesh& iMesh, const KVXRawCollint& iTriangles, int iExclusion) {
    return RunAndListBars(iMesh, iExclusion,
                          [&](KVXPolyBuildBarsOper& ioOp) { return ioOp.RunOnSelectedTriangles(iTriangles); });
  };
  const std::vector<kvxtest::NamedMesh> cases = ScanFixturesAndATorus();
  for (const kvxtest::NamedMesh& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    std::vector<int> ascending;
    for (int t = 1; t <= c.mesh->GetMaxTriangleIndex(); ++t)
      if (c.mesh->IsTriangle(t)) ascending.push_back(t);
    ASSERT_FALSE(ascending.empty());
    std::vector<int> repeated = ascending;
    repeated.push_back(ascending.back());
    std::vector<int> missingFirst(ascending.begin() + 1, ascending.end());
    // As many as the mesh has: the first two swapped, the first replaced by
    // the second (none for a single triangle).
    std::vector<int> swapped, secondTwice;
    if (ascending.size() > 1u) {
      swapped = ascending;
      std::swap(swapped[0], swapped[1]);
      secondTwice = ascending;
      secondTwice[0] = ascending[1];
    }
    KVXRawCollint all;
    for (const int t : ascending) all.Append(t);
    kvxtest::ForwardingMesh other(kvxtest::MeshPtr::Share(c.mesh.get()));
    for (const std::vector<int>* list : {&ascending, &repeated, &missingFirst, &swapped, &secondTwice}) {
      if (list->empty()) continue;
      KVXRawCollint triangles;
      for (const int t : *list) triangles.Append(t);
      for (int exclusion = 0; exclusion < 3; ++exclusion) {
        SCOPED_TRACE(exclusion);
        const std::vector<int> concrete = bars(*c.mesh, triangles, exclusion);
        EXPECT_EQ(concrete, bars(other, triangles, exclusion));
        // The repeat changes nothing.
        if (list == &repeated) {
          EXPECT_EQ(concrete, bars(*c.mesh, all, exclusion));
        }
      }
    }
  }
}

TEST(KVXPolyBuildBarsOper, SelectedTrianglesAndVertices) {
  MeshPtr mesh = kvxtest::Icosphere(1);
  KVXPolyBuildBarsOper op(mesh.get());
  // Repeats and numbers that are no triangle are skipped.
  KVXRawCollint triangles{3, 7, 3, 0, 999};
  ASSERT_EQ(op.RunOnSelectedTriangles(triangles), KVX_S_OK);
  EXPECT_EQ(BarSet(op), ExpectedBars(*mesh, {3, 7}));

  KVXRawCollint vertices{5};
  KVXRawCollint around;
  mesh->GetTrianglesAroundVertex(5, around);
  ASSERT_EQ(op.RunOnSelectedVertices(vertices), KVX_S_OK);
  EXPECT_EQ(BarSet(op), ExpectedBars(*mesh, {around.begin(), around.end()}));
}

TEST(KVXPolyBuildBarsOper, RefusedRuns) {
  MeshPtr mesh = kvxtest::Cube();
  KVXPolyBuildBarsOper op(mesh.get());
  ASSERT_EQ(op.Run(), KVX_S_OK);
  KVXRawCollint none;
  EXPECT_EQ(op.RunOnSelectedTriangles(none), KVX_E_FAIL);
  EXPECT_EQ(op.RunOnSelectedVertices(none), KVX_E_FAIL);

  KVXPolyBuildBarsOper noMesh(nullptr);
  KVXRawCollint some{1};
  EXPECT_EQ(noMesh.Run(), KVX_E_FAIL);
  EXPECT_EQ(noMesh.RunOnSelectedTriangles(some), KVX_E_FAIL);
  EXPECT_EQ(noMesh.RunOnSelectedVertices(some), KVX_E_FAIL);
  KVXRawCollint vertices{7};
  EXPECT_FALSE(noMesh.GetVertices(vertices));
  EXPECT_EQ(vertices.Size(), 0);

  MeshPtr empty = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}}, {});
  ASSERT_TRUE(empty);
  KVXPolyBuildBarsOper onEmpty(empty.get());
  EXPECT_EQ(onEmpty.Run(), KVX_E_FAIL);
}

TEST(KVXPolyBuildBarsOper, EditingTheTable) {
  MeshPtr mesh = kvxtest::Grid(1);
  KVXPolyBuildBarsOper op(mesh.get());
  ASSERT_EQ(op.Run(), KVX_S_OK);
  ASSERT_EQ(op.GetNbBars(), 5);
  int a = 0, b = 0;
  ASSERT_TRUE(op.GetBar(2, a, b));
  const Bar removed = Unordered(a, b);

  EXPECT_TRUE(op.RemoveBar(2));
  EXPECT_TRUE(op.GetBar(2, a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(op.GetNbBars(), 5);
  KVXRawCollint firsts{9}, seconds{9};
  EXPECT_TRUE(op.GetBars(firsts, seconds));
  ASSERT_EQ(firsts.Size(), 4);
  ASSERT_EQ(seconds.Size(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_NE(Unordered(firsts[i], seconds[i]), removed);

  EXPECT_TRUE(op.UpdateBar(2, 7, 8));
  EXPECT_TRUE(op.GetBar(2, a, b));
  EXPECT_EQ(Bar(a, b), Bar(7, 8));
  // The first and the last number are bars; the ends of a range are not.
  for (const int edge : {1, 5}) {
    SCOPED_TRACE(edge);
    EXPECT_TRUE(op.UpdateBar(edge, 3, 4));
    EXPECT_TRUE(op.GetBar(edge, a, b));
    EXPECT_EQ(Bar(a, b), Bar(3, 4));
  }
  for (int out : {0, 6, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(out);
    EXPECT_FALSE(op.GetBar(out, a, b));
    EXPECT_FALSE(op.RemoveBar(out));
    EXPECT_FALSE(op.UpdateBar(out, 1, 2));
  }
  // A builder that has not run holds no bar.
  KVXPolyBuildBarsOper unrun(mesh.get());
  for (int out : {0, 1, -1}) {
    SCOPED_TRACE(out);
    EXPECT_FALSE(unrun.UpdateBar(out, 1, 2));
    EXPECT_FALSE(unrun.RemoveBar(out));
  }
}

TEST(KVXPolyBuildBarsOper, VerticesAndTheirBars) {
  MeshPtr mesh = kvxtest::Tetrahedron();
  KVXPolyBuildBarsOper op(mesh.get());
  ASSERT_EQ(op.Run(), KVX_S_OK);
  op.RemoveBar(1);
  // Re-point bar 2 at the ends of bar 3: bars 2 and 3 then share their ends.
  int a, b;
  op.GetBar(3, a, b);
  op.UpdateBar(2, a, b);

  std::vector<int> expected;
  for (int bar = 1; bar <= op.GetNbBars(); ++bar) {
    op.GetBar(bar, a, b);
    for (int v : {a, b})
      if (v && std::find(expected.begin(), expected.end(), v) == expected.end()) expected.push_back(v);
  }
  KVXRawCollint vertices;
  KVXRawCollPV barsPerVertex;
  barsPerVertex.Append(nullptr);  // the lists are appended after what is there
  ASSERT_TRUE(op.GetVertices(vertices, barsPerVertex));
  EXPECT_EQ(std::vector<int>(vertices.begin(), vertices.end()), expected);
  ASSERT_EQ(barsPerVertex.Size(), vertices.Size() + 1);
  for (int i = 1; i <= vertices.Size(); ++i) {
    auto* list = static_cast<KVXRawCollint*>(barsPerVertex[i + 1]);
    std::vector<int> bars;
    for (int bar = 1; bar <= op.GetNbBars(); ++bar) {
      op.GetBar(bar, a, b);
      if (a == vertices[i] || b == vertices[i]) bars.push_back(bar);
    }
    EXPECT_EQ(std::vector<int>(list->begin(), list->end()), bars) << "vertex " << vertices[i];
    delete list;
  }
}

// The table as the operator answers it bar by bar, with its side-by-side
// slots checked against those answers.
std::vector<Bar> TableOf(const KVXPolyBuildBarsOper& iOp) {
  std::vector<Bar> table;
  const int* slots = iOp.GetEndSlots();
  const std::size_t nbSlots = iOp.GetNbEndSlots();
  EXPECT_EQ(nbSlots, iOp.GetNbBars() ? 2u * (static_cast<std::size_t>(iOp.GetNbBars()) + 1u) : 0u);
  if (nbSlots >= 2u) {
    EXPECT_EQ(Bar(slots[0], slots[1]), Bar(0, 0));
  }
  for (int b = 1; b <= iOp.GetNbBars(); ++b) {
    int first = -1, second = -1;
    EXPECT_TRUE(iOp.GetBar(b, first, second));
    table.emplace_back(first, second);
    if (2u * static_cast<std::size_t>(b) + 1u < nbSlots) {
      EXPECT_EQ(Bar(slots[2 * b], slots[2 * b + 1]), table.back()) << "bar " << b;
    }
  }
  return table;
}

// The bars of the listed triangles in the order they are first met, each
// with the ends of that first side, those on an excluded vertex left out.
std::vector<Bar> FirstMetBars(const KVXIPolyMesh& iMesh, const std::vector<int>& iTriangles, bool iExcludeBoundary) {
  std::set<Bar> seen;
  std::vector<Bar> bars;
  for (int t : iTriangles) {
    int v[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      if (iExcludeBoundary && (iMesh.IsBoundaryVertex(a) || iMesh.IsBoundaryVertex(b))) continue;
      if (seen.insert(Unordered(a, b)).second) bars.emplace_back(a, b);
    }
  }
  return bars;
}

KVXRawCollint ListOf(const std::vector<int>& iValues) {
  KVXRawCollint list;
  for (int v : iValues) list.Append(v);
  return list;
}

TEST(KVXPolyBuildBarsOper, TableMatchesFirstMetOrderAndFollowsEdits) {
  const std::vector<kvxtest::NamedMesh> cases = ScanFixturesAndATorus();
  for (const kvxtest::NamedMesh& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const KVXIPolyMesh& mesh = *c.mesh;
    std::vector<int> ascending;
    for (int t = 1; t <= mesh.GetMaxTriangleIndex(); ++t)
      if (mesh.IsTriangle(t)) ascending.push_back(t);
    if (ascending.empty()) continue;
    // Backwards with repeats and a number that is no triangle.
    std::vector<int> scrambled(ascending.rbegin(), ascending.rend());
    scrambled.push_back(ascending.front());
    scrambled.insert(scrambled.begin() + static_cast<long>(scrambled.size() / 2), 0);
    for (const bool excludeBoundary : {false, true}) {
      SCOPED_TRACE(excludeBoundary);
      KVXPolyBuildBarsOper op(c.mesh.get());
      op.ExcludeBoundaryVertices(excludeBoundary);
      ASSERT_EQ(op.Run(), KVX_S_OK);
      EXPECT_EQ(TableOf(op), FirstMetBars(mesh, ascending, excludeBoundary));
      for (const std::vector<int>* list : {&ascending, &scrambled}) {
        const KVXRawCollint triangles = ListOf(*list);
        const KVXResult result = op.RunOnSelectedTriangles(triangles);
        const std::vector<Bar> expected = FirstMetBars(mesh, *list, excludeBoundary);
        EXPECT_EQ(result, KVX_S_OK);
        EXPECT_EQ(TableOf(op), expected);
      }
      // Edits go to the slots; a copy keeps a table of its own; a new run
      // starts from the mesh again.
      const std::vector<Bar> built = TableOf(op);
      if (built.empty()) continue;
      KVXPolyBuildBarsOper copy(op);
      const int last = op.GetNbBars();
      ASSERT_TRUE(op.UpdateBar(1, 11, 12));
      ASSERT_TRUE(op.RemoveBar(last));
      std::vector<Bar> edited = built;
      edited.front() = {11, 12};
      edited.back() = {0, 0};
      EXPECT_EQ(TableOf(op), edited);
      EXPECT_EQ(TableOf(copy), built);
      ASSERT_EQ(op.RunOnSelectedTriangles(ListOf(scrambled)), KVX_S_OK);
      EXPECT_EQ(TableOf(op), built);
    }
  }
}

}  // namespace

// A whole-mesh run on the concrete mesh that is asked for them notes every
// vertex's boundary answer from its bar pass: the mesh's IsBoundaryVertex for
// every vertex index, on open, non-manifold, pinched, renumbered and edited
// meshes, with the same table as a run without them. Any other run notes
// nothing.
TEST(KVXPolyBuildBarsOper, BoundaryMarksAreTheMeshsBoundaryAnswers) {
  const std::vector<kvxtest::NamedMesh> cases = ScanFixturesAndATorus();
  for (const kvxtest::NamedMesh& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXRawCollint all, missingFirst;
    for (int t = 1; t <= c.mesh->GetMaxTriangleIndex(); ++t)
      if (c.mesh->IsTriangle(t)) all.Append(t);
    for (int i = 2; i <= all.Size(); ++i) missingFirst.Append(all[i]);
    const auto table = [](const KVXPolyBuildBarsOper& iOp) {
      return std::vector<int>(iOp.GetEndSlots(), iOp.GetEndSlots() + iOp.GetNbEndSlots());
    };

    KVXPolyBuildBarsOper plain(c.mesh.get());
    ASSERT_EQ(plain.RunOnSelectedTriangles(all), KVX_S_OK);
    EXPECT_EQ(plain.GetBoundaryVertexMarks(), nullptr) << "not asked for";

    KVXPolyBuildBarsOper marking(c.mesh.get());
    marking.MarkBoundaryVertices(true);
    ASSERT_EQ(marking.RunOnSelectedTriangles(all), KVX_S_OK);
    EXPECT_EQ(table(marking), table(plain));
    const unsigned char* marks = marking.GetBoundaryVertexMarks();
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marking.GetNbBoundaryVertexMarks(), static_cast<std::size_t>(c.mesh->GetMaxVertexIndex()) + 1u);
    int boundary = 0;
    for (int v = 0; v <= c.mesh->GetMaxVertexIndex(); ++v) {
      ASSERT_EQ(marks[v] != 0, c.mesh->IsBoundaryVertex(v)) << "vertex " << v;
      boundary += marks[v] != 0 ? 1 : 0;
    }
    // Some of the cases have no boundary; the open ones must show it.
    if (c.name == std::string("grid with holes")) {
      EXPECT_GT(boundary, 20);
    }

    // A list that misses a triangle, another kind of mesh, and the runs
    // that take no list, note nothing, and forget what the run before noted.
    ASSERT_EQ(marking.RunOnSelectedTriangles(missingFirst), KVX_S_OK);
    EXPECT_EQ(marking.GetBoundaryVertexMarks(), nullptr);
    ASSERT_EQ(marking.RunOnSelectedTriangles(all), KVX_S_OK);
    ASSERT_EQ(marking.Run(), KVX_S_OK);
    EXPECT_EQ(marking.GetBoundaryVertexMarks(), nullptr);
    kvxtest::ForwardingMesh other(kvxtest::MeshPtr::Share(c.mesh.get()));
    KVXPolyBuildBarsOper forwarded(&other);
    forwarded.MarkBoundaryVertices(true);
    ASSERT_EQ(forwarded.RunOnSelectedTriangles(all), KVX_S_OK);
    EXPECT_EQ(forwarded.GetBoundaryVertexMarks(), nullptr);
  }
}

// The concrete mesh's bar marks, against the sides of each bar counted from
// the corner array: a corner's side is first when no smaller corner of a
// triangle of the mesh holds the same two vertices, and a boundary side when
// no other corner does; a boundary vertex ends a bar of one side. On the scan
// fixtures: bars of one, two and three sides, fins, a duplicated triangle,
// removed triangles and index gaps.
TEST(KVXPolyBuildBarsOper, MeshArraysMarksCountEachBarsSides) {
  const std::vector<kvxtest::NamedMesh> cases = ScanFixturesAndATorus();
  for (const kvxtest::NamedMesh& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(*c.mesh);
    ASSERT_NE(concrete, nullptr);
    const int maxTriangle = concrete->GetMaxTriangleIndex(), maxVertex = concrete->GetMaxVertexIndex();
    const int* corners = concrete->GetCornerVertices();
    // The corners of each bar, in increasing order.
    std::map<Bar, std::vector<int>> sides;
    bool distinct = true;
    for (int corner = 0; corners && corner < 3 * maxTriangle; ++corner) {
      const int base = corner - corner % 3;
      if (corners[base] == 0) continue;
      const int a = corners[corner], b = corners[base + (corner % 3 + 1) % 3];
      distinct = distinct && a >= 1 && a <= maxVertex && a != b;
      sides[Unordered(a, b)].push_back(corner);
    }
    const std::size_t nbCorners = 3u * static_cast<std::size_t>(maxTriangle);
    std::vector<unsigned char> first(nbCorners, 0), boundarySides(nbCorners, 0),
        boundaryVertices(static_cast<std::size_t>(maxVertex) + 1u, 0);
    for (const auto& [bar, on] : sides) {
      first[static_cast<std::size_t>(on.front())] = 1;
      if (on.size() != 1u) continue;
      boundarySides[static_cast<std::size_t>(on.front())] = 1;
      boundaryVertices[static_cast<std::size_t>(bar.first)] = 1;
      boundaryVertices[static_cast<std::size_t>(bar.second)] = 1;
    }

    const KVXPolyMeshArrays arrays(*concrete);
    std::vector<unsigned char> marks, vertices;
    arrays.MarkFirstSides(marks);
    EXPECT_EQ(marks, first);
    arrays.MarkBoundarySides(marks);
    EXPECT_EQ(marks, boundarySides);
    marks.clear();
    EXPECT_EQ(arrays.MarkFirstSidesAndBoundaryVertices(marks, vertices), distinct);
    EXPECT_EQ(marks, first);
    EXPECT_EQ(vertices, distinct ? boundaryVertices : std::vector<unsigned char>());
  }
}
