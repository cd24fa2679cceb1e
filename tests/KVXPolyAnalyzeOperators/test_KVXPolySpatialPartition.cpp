/*
 * Checks three grid partitions: the base grid that maps points, segments and cubes to cells, the
 * one that holds vertices and bars for radius queries, and the one that holds the triangles of up
 * to two meshes and lists candidate pairs. The tests share one order of calls: give the cell
 * counts, set a box, add the geometry, then query. Cell indices count from 0, while collections
 * and mesh indices are read from 1. Expected results are worked out by hand, by a brute force over
 * the cells, or by filling a second partition in another way. Many comparisons are on ordered
 * lists, so the order of cells and pairs is part of what is checked.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "KVXBucketsOfInt.h"
#include "KVXPolyBaseSpatialPartitionOper.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolySpatialPartitionOper.h"
#include "KVXTaskParallel.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace {

// Copies the list so that gtest can compare and print it; the first element, at index 1 in the
// collection, is at index 0 in the vector.
std::vector<int> ToVector(const KVXRawCollint& iList) { return std::vector<int>(iList.begin(), iList.end()); }

KVXMathBox MakeBox(double lo, double hi) { return KVXMathBox(KVXMathPoint(lo, lo, lo), KVXMathPoint(hi, hi, hi)); }

// Opens the grid's protected geometry; each record is a heap int holding its
// linear index, so the records a look-up returns name their cells.
class TestGrid : public KVXPolyBaseSpatialPartitionOper {
 public:
  using KVXPolyBaseSpatialPartitionOper::BoxSet;
  using KVXPolyBaseSpatialPartitionOper::FindCell;
  using KVXPolyBaseSpatialPartitionOper::GetBarCellsFromPoints;
  using KVXPolyBaseSpatialPartitionOper::GetCellBox;
  using KVXPolyBaseSpatialPartitionOper::GetCellFromPoint;
  using KVXPolyBaseSpatialPartitionOper::GetCells;
  using KVXPolyBaseSpatialPartitionOper::SetCell;
  TestGrid(int nx, int ny, int nz) : KVXPolyBaseSpatialPartitionOper(nx, ny, nz) {}
  // The clean-up has to run here: once the base destructor is entered, virtual calls no longer
  // reach the CleanupCell below, and the records would stay behind.
  ~TestGrid() override { CleanupCells(); }
  // The counts must be those given to the constructor. On a 2 x 2 x 2 grid cell (1, 0, 1) gets the
  // record 1*4 + 0*2 + 1 = 5.
  void FillAll(int nx, int ny, int nz) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k) SetCell(i, j, k, new int(LinearIndex(i, j, k)));
  }

 protected:
  // The grid holds its records as void pointers, so the cast back to int is needed before the
  // delete.
  bool CleanupCell(void* ioCell) override {
    delete static_cast<int*>(ioCell);
    return true;
  }
  // Writes the indented line that the Print check looks for below the heading of its cell.
  void PrintCell(KVXGMQOutput& ioOut, void* iCell) const override { ioOut << "\trecord " << *static_cast<int*>(iCell) << "\n"; }
};

// Joins three parallel index lists into one triple per cell, keeping their order. The length is
// taken from the first list, so the other two must be at least as long.
std::vector<std::array<int, 3>> Cells(const KVXRawCollint& is, const KVXRawCollint& js, const KVXRawCollint& ks) {
  std::vector<std::array<int, 3>> cells;
  for (int n = 1; n <= is.Size(); ++n) cells.push_back({is[n], js[n], ks[n]});
  return cells;
}

TEST(KVXPolyBaseSpatialPartitionOper, CellOfAPointClampsTheHighFaceAndRefusesBelowTheBox) {
  TestGrid grid(2, 2, 2);
  EXPECT_FALSE(grid.BoxSet());
  grid.SetBox(KVXMathBox());
  EXPECT_FALSE(grid.BoxSet()) << "an empty box gives no geometry";
  grid.SetBox(MakeBox(0, 2));
  ASSERT_TRUE(grid.BoxSet());
  struct Case {
    KVXMathPoint p;
    bool ok;
    std::array<int, 3> cell;
  };
  // Cells have edge 1. The corner at 2 would give index 2 and is pulled back to 1, while an inner
  // face such as x = 1 belongs to the cell above it. Only the low side is refused: x = 3 is
  // accepted with index 3, so a caller must still expect an index beyond the grid.
  const Case cases[] = {{{2, 2, 2}, true, {1, 1, 1}},
                        {{1, 0, 0}, true, {1, 0, 0}},
                        {{-0.5, 1, 1}, false, {-1, 1, 1}},
                        {{3, 1, 1}, true, {3, 1, 1}},
                        {{0.5, 1.5, 0.99}, true, {0, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.GetX() << " " << c.p.GetY() << " " << c.p.GetZ());
    int i, j, k;
    EXPECT_EQ(grid.GetCellFromPoint(c.p, i, j, k), c.ok);
    // The indices are written on refusal as well: x = -0.5 gives -1, beside valid values for the
    // other two axes.
    EXPECT_EQ((std::array<int, 3>{i, j, k}), c.cell);
  }
  grid.FillAll(2, 2, 2);
  // The index that was accepted for x = 3 above finds no cell here, so the look-up does its own
  // range check.
  EXPECT_EQ(grid.FindCell(3, 1, 1), nullptr);
  ASSERT_NE(grid.FindCell(1, 1, 1), nullptr);
  EXPECT_EQ(*static_cast<int*>(grid.FindCell(1, 1, 1)), 7) << "k fastest, i slowest";
  KVXMathBox box;
  EXPECT_FALSE(grid.GetCellBox(2, 0, 0, box));
  ASSERT_TRUE(grid.GetCellBox(1, 0, 1, box));
  // With edge 1 the low corner of a cell equals its indices, and the high corner is one more on
  // each axis.
  EXPECT_EQ(box.GetMin(), KVXMathPoint(1, 0, 1));
  EXPECT_EQ(box.GetMax(), KVXMathPoint(2, 1, 2));
}

TEST(KVXPolyBaseSpatialPartitionOper, SegmentCellsInStorageOrder) {
  TestGrid grid(2, 2, 2);
  grid.SetBox(MakeBox(0, 2));
  struct Case {
    KVXMathPoint p, q;
    std::vector<std::array<int, 3>> cells;
  };
  // The first two cases are one segment in both directions: the cells come in storage order, not
  // in the direction of travel. The diagonal follows y = x + 0.4, so it enters (0, 1) at x = 0.6
  // and (1, 1) at y = 1.4 without touching (1, 0). The last segment leaves the grid, and only its
  // part inside gives a cell.
  const std::vector<Case> cases = {
      {{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}, {{0, 0, 0}, {1, 0, 0}}},
      {{1.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {{0, 0, 0}, {1, 0, 0}}},
      {{0.2, 0.2, 0.2}, {0.3, 0.2, 0.2}, {{0, 0, 0}}},
      // A diagonal in the xy plane at z 0.5 misses the two off-diagonal cells
      // of its index box except where it passes through the shared edge.
      {{0.1, 0.5, 0.5}, {1.5, 1.9, 0.5}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
      {{1.5, 1.5, 1.5}, {5, 5, 5}, {{1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.GetX() << " -> " << c.q.GetX());
    KVXRawCollint is, js, ks;
    grid.GetBarCellsFromPoints(c.p, c.q, is, js, ks);
    EXPECT_EQ(Cells(is, js, ks), c.cells);
  }
}

TEST(KVXPolyBaseSpatialPartitionOper, NeighbourhoodIsTheClippedCube) {
  TestGrid grid(2, 2, 2);
  grid.SetBox(MakeBox(0, 2));
  grid.FillAll(2, 2, 2);
  // Returns the linear indices of the cells that the look-up visits, in the order of the visit, by
  // reading the int in each record.
  auto visit = [&](const KVXMathPoint& p, double r) {
    KVXRawCollPV records;
    grid.GetCells(p, r, records);
    std::vector<int> ids;
    for (int n = 1; n <= records.Size(); ++n) ids.push_back(*static_cast<int*>(records[n]));
    return ids;
  };
  // The cube spans p - r to p + r on each axis. Radius 0.1 stays within 0.4 to 0.6, hence cell 0
  // alone; radius 1.0 spans -0.5 to 1.5 and is clipped to indices 0 and 1 on each axis, hence all
  // eight.
  EXPECT_EQ(visit({0.5, 0.5, 0.5}, 0.1), std::vector<int>{0});
  EXPECT_EQ(visit({0.5, 0.5, 0.5}, 1.0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(visit({0.5, 0.5, 1.5}, 0.6), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Here x and y span 0.1 to 0.9 and z spans 1.1 to 1.9, which is cell (0, 0, 1) with record 1.
  // Radius 0.6 above crosses the faces at 1 and takes in every cell.
  EXPECT_EQ(visit({0.5, 0.5, 1.5}, 0.4), std::vector<int>{1});
  EXPECT_TRUE(visit({-0.01, 1, 1}, 0.1).empty());
  // A centre below the low corner finds nothing at any radius, even when its cube covers the whole
  // grid.
  EXPECT_TRUE(visit({-0.01, 1, 1}, 100).empty());
  EXPECT_EQ(visit({2.5, 1.5, 1.5}, 0.4), std::vector<int>{7}) << "above the box the cube is clipped to it";

  KVXRawCollint is, js, ks;
  // The record is deleted before its slot is set to null, as the pointer is lost to the grid and
  // its clean-up afterwards.
  delete static_cast<int*>(grid.FindCell(0, 1, 0));
  grid.SetCell(0, 1, 0, nullptr);
  grid.GetCells(is, js, ks);
  EXPECT_EQ(is.Size(), 7);
  // Without (0, 1, 0) the order is (0, 0, 0), (0, 0, 1), (0, 1, 1), so the third cell listed is
  // the one behind the gap.
  EXPECT_EQ(Cells(is, js, ks)[2], (std::array<int, 3>{0, 1, 1}));

  kvxtest::CaptureOutput capture;
  grid.Print(KVXGMQOutput::GetOut());
  // Both sides are cut to 60 characters, which ends inside the first cell line: the check covers
  // the heading, the size line and the start of the cell list, but no record.
  EXPECT_EQ(capture.Text().substr(0, 60),
            std::string("KVXPolyBaseSpatialPartitionOper::Print\nsize: 2 2 2\ncell: 0\t0\t0\n").substr(0, 60));
  EXPECT_NE(capture.Text().find("cell: 1\t1\t1\n\trecord 7\n"), std::string::npos);
}

TEST(KVXPolyBaseSpatialPartitionOper, ZeroCountHasNoCellsAndMissingCleanupIsReported) {
  TestGrid grid(2, 0, 2);
  grid.SetBox(MakeBox(0, 2));
  int* record = new int(1);
  // With a count of 0 on one axis the grid has 2*0*2 = 0 cells, so nothing takes the record over
  // and the test has to delete it itself.
  grid.SetCell(0, 0, 0, record);
  EXPECT_EQ(grid.FindCell(0, 0, 0), nullptr);
  delete record;

  // Must exist before the inner scope closes, since the report is made while the grid in that
  // scope is destroyed.
  kvxtest::CountFatalErrors errors;
  {
    // Unlike TestGrid it has no destructor that calls CleanupCells, so its cell table is still
    // there when the base destructor checks for it.
    struct Forgetful : KVXPolyBaseSpatialPartitionOper {
      Forgetful() : KVXPolyBaseSpatialPartitionOper(1, 1, 1) {}
    } forgetful;
  }
  EXPECT_EQ(errors.Last(), "AssertionFailed:_cells == NULL");
}

// --- vertex and bar partition ---------------------------------------------

// Vertices 1..n of a mesh of loose positions (one triangle keeps Build happy).
kvxtest::MeshPtr PointsMesh(const std::vector<KVXMathPoint>& iPoints) {
  // The extra triangle is appended after the given points, so that these keep the numbers 1 to n.
  // Its corners do not enter a partition by themselves, as the tests name the vertices and bars to
  // add.
  std::vector<KVXMathPoint> points = iPoints;
  const int n = static_cast<int>(points.size());
  points.push_back({10, 10, 10});
  points.push_back({10.5, 10, 10});
  points.push_back({10, 10.5, 10});
  return kvxtest::MakeMesh(points, {{n + 1, n + 2, n + 3}});
}

TEST(KVXPolySpatialPartitionOper, VerticesWithinAStrictRadiusNeverTheQueryItself) {
  kvxtest::MeshPtr mesh = PointsMesh({{1, 1, 1}, {1, 1, 1}, {1.3, 1, 1}, {1, 1.8, 1}, {4, 4, 4}});
  ASSERT_TRUE(mesh);
  KVXPolySpatialPartitionOper partition(8, 8, 8);
  const KVXRawCollint vertices{1, 2, 3, 4, 5}, none;
  EXPECT_FALSE(partition.AddVerticesAndBars(mesh.get(), vertices, none, none)) << "no box yet";
  partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(8, 8, 8)));
  EXPECT_FALSE(partition.AddVerticesAndBars(nullptr, vertices, none, none));
  ASSERT_TRUE(partition.AddVerticesAndBars(mesh.get(), vertices, none, none));

  struct Case {
    double radius;
    std::set<int> found;
  };
  // Vertices 1 and 2 lie on one point. The query is left out by its number and not by its
  // position, so vertex 2 is found as soon as the radius is above 0; at radius 0 it is not,
  // because 0 < 0 fails. Vertex 4 is 0.8 away and appears at 1.0 only.
  for (const Case& c : std::vector<Case>{{0.0, {}}, {1e-9, {2}}, {0.3, {2}}, {0.31, {2, 3}}, {1.0, {2, 3, 4}}}) {
    SCOPED_TRACE(c.radius);
    KVXRawCollint out;
    ASSERT_TRUE(partition.GetVertices(1, c.radius, out));
    const std::vector<int> got = ToVector(out);
    EXPECT_EQ(std::set<int>(got.begin(), got.end()), c.found);
    // A vertex reported twice would vanish in the set above, so the length of the raw list is
    // compared too.
    EXPECT_EQ(got.size(), c.found.size()) << "each vertex once";
  }
  KVXRawCollint out;
  // The mesh has 8 vertices, so 99 names none: the query is refused and the list stays empty.
  EXPECT_FALSE(partition.GetVertices(99, 1.0, out));
  EXPECT_EQ(out.Size(), 0);
}

TEST(KVXPolySpatialPartitionOper, BarsByLineDistanceOncePerBarInNumberOrder) {
  // Vertex 1 is the query at (2, 2, 2). Bars: 1 long bar passing 0.05 from it
  // through many cells; 2 on the line through the query but ending 0.5 short
  // of it; 3 far; 4 of zero length at the query; 5 like 1, 0.2 away.
  kvxtest::MeshPtr mesh = PointsMesh({{2, 2, 2},
                                      {0.5, 2.05, 2},
                                      {3.5, 2.05, 2},
                                      {2.5, 2, 2},
                                      {3.0, 2, 2},
                                      {6, 6, 6},
                                      {6, 7, 6},
                                      {2, 2, 2},
                                      {0.5, 2.2, 2},
                                      {3.5, 2.2, 2}});
  ASSERT_TRUE(mesh);
  KVXPolySpatialPartitionOper partition(16, 16, 16);
  // 16 cells over a length of 8 give cells of edge 0.5, which decides below which bars a radius
  // can reach at all.
  partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(8, 8, 8)));
  // The lists are read in step: bar n runs from firsts[n] to seconds[n]. The mesh need not have
  // these bars as triangle edges, only the vertices.
  const KVXRawCollint firsts{3, 4, 6, 8, 9}, seconds{2, 5, 7, 1, 10};
  ASSERT_TRUE(partition.AddVerticesAndBars(mesh.get(), KVXRawCollint{1}, firsts, seconds));

  KVXRawCollint a, b;
  // Bar 2 has line distance 0 and would pass the distance rule, but it starts at x = 2.5 while the
  // search reaches 2.1 only, so its cells are not visited. Bar 5 is visited and dropped, as 0.2 is
  // more than 0.1. The ends come back in the order given, 3 before 2.
  ASSERT_TRUE(partition.GetBars(1, 0.1, a, b));
  EXPECT_EQ(ToVector(a), (std::vector<int>{3}));
  EXPECT_EQ(ToVector(b), (std::vector<int>{2}));

  // Radius 0.6 reaches the cell of bar 2, whose line passes through the query.
  a.Size(0);
  b.Size(0);
  ASSERT_TRUE(partition.GetBars(1, 0.6, a, b));
  // Bar 4 is absent at this radius too, although both its ends are at the query point: it has no
  // length and so no line to measure from.
  EXPECT_EQ(ToVector(a), (std::vector<int>{3, 4, 9}));
  EXPECT_EQ(ToVector(b), (std::vector<int>{2, 5, 10}));

  // Below the low corner nothing is found.
  kvxtest::MeshPtr below = PointsMesh({{-0.01, 2, 2}, {0, 2, 2}, {1, 2, 2}});
  KVXPolySpatialPartitionOper p2(4, 4, 4);
  p2.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(8, 8, 8)));
  ASSERT_TRUE(p2.AddVerticesAndBars(below.get(), KVXRawCollint{1, 2, 3}, KVXRawCollint{2}, KVXRawCollint{3}));
  // Emptied so that the sum below counts only what these calls find.
  a.Size(0);
  b.Size(0);
  KVXRawCollint v;
  // Vertex 2 is just 0.01 away and the radius covers the whole box, yet both queries come back
  // empty, as the query point is below the low corner. They still return true: finding nothing is
  // no failure.
  EXPECT_TRUE(p2.GetBars(1, 50, a, b));
  EXPECT_TRUE(p2.GetVertices(1, 50, v));
  EXPECT_EQ(a.Size() + v.Size(), 0);
}

TEST(KVXPolySpatialPartitionOper, UnequalEndListsAreReportedAndOnlyCompleteBarsKept) {
  kvxtest::MeshPtr mesh = PointsMesh({{1, 1, 1}, {1.5, 1, 1}, {1, 1.5, 1}});
  KVXPolySpatialPartitionOper partition(4, 4, 4);
  partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(4, 4, 4)));
  kvxtest::CountFatalErrors errors;
  // The second list is one short, so only the bar (2, 3) is complete. The mismatch is reported
  // through the assertion and not through the return value, which is still true.
  EXPECT_TRUE(partition.AddVerticesAndBars(mesh.get(), KVXRawCollint{}, KVXRawCollint{2, 3}, KVXRawCollint{3}));
  EXPECT_EQ(errors.Last(), "AssertionFailed:_barVertices1.Size() == _numBars");
  KVXRawCollint a, b;
  // Vertex 1 was not added to the partition; the query needs it only as a position in the mesh. It
  // is about 0.35 from the bar's line.
  EXPECT_TRUE(partition.GetBars(1, 1.0, a, b));
  EXPECT_EQ(ToVector(a), std::vector<int>{2});
  EXPECT_EQ(ToVector(b), std::vector<int>{3});
}

TEST(KVXPolySpatialPartitionOper, HoldsAReferenceOnTheMesh) {
  kvxtest::MeshPtr mesh = PointsMesh({{1, 1, 1}});
  KVXIPolyMesh* raw = mesh.get();
  raw->AddRef();
  // Release returns the number of references left, so an AddRef and Release in a row reads the
  // count without changing it.
  const long before = raw->Release();
  {
    // The scope ends the partition's life before the last check, which shows that its destructor
    // gives the reference back.
    KVXPolySpatialPartitionOper partition(2, 2, 2);
    partition.SetBox(MakeBox(0, 20));
    ASSERT_TRUE(partition.AddVerticesAndBars(raw, KVXRawCollint{1}, KVXRawCollint{}, KVXRawCollint{}));
    raw->AddRef();
    EXPECT_EQ(raw->Release(), before + 1);
    ASSERT_TRUE(partition.AddVerticesAndBars(raw, KVXRawCollint{1}, KVXRawCollint{}, KVXRawCollint{}));
    raw->AddRef();
    EXPECT_EQ(raw->Release(), before + 1) << "the same mesh again keeps one reference";
  }
  raw->AddRef();
  EXPECT_EQ(raw->Release(), before);
}

// --- mesh partition -------------------------------------------------------

// Two thin triangles lying along x over cells 0, 1 and 2 of a 4 x 1 x 1 grid
// over [0, 4] x [0, 1] x [0, 1], one at y 0.2 and one at y 0.6 (not touching).
kvxtest::MeshPtr LongTriangle(double y) {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0.2, y, 0.5}, {2.8, y, 0.5}, {0.2, y + 0.1, 0.5}},
                           {{1, 2, 3}});
}

// The shapes of LongTriangle(0.2) and LongTriangle(0.6) as triangles 1 and 2 of one mesh, with no
// vertex in common.
kvxtest::MeshPtr TwoLongTriangles() {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0.2, 0.2, 0.5},
                                                     {2.8, 0.2, 0.5},
                                                     {0.2, 0.3, 0.5},
                                                     {0.2, 0.6, 0.5},
                                                     {2.8, 0.6, 0.5},
                                                     {0.2, 0.7, 0.5}},
                           {{1, 2, 3}, {4, 5, 6}});
}

// Reads from where the iterator stands and leaves it at the end, so a second call yields nothing
// until the iterator is reset.
std::vector<std::pair<int, int>> AllPairs(KVXPolyMeshPartitionOper& ioPartition) {
  std::vector<std::pair<int, int>> pairs;
  int a, b;
  while (ioPartition.GetNextTrianglePair(a, b)) pairs.emplace_back(a, b);
  return pairs;
}

TEST(KVXPolyMeshPartitionOper, OneMeshPairsOnceTwoMeshPairsPerSharedCell) {
  const KVXMathBox box(KVXMathPoint(0, 0, 0), KVXMathPoint(4, 1, 1));
  kvxtest::MeshPtr both = TwoLongTriangles();
  KVXPolyMeshPartitionOper one(4, 1, 1);
  one.SetBox(box);
  ASSERT_EQ(one.AddMesh(both.get(), nullptr), 0);
  KVXRawCollint cell;
  // The first argument is the slot of the mesh, 0 or 1 in the order of adding, and the other three
  // are the cell; slot 2 below is refused.
  ASSERT_TRUE(one.GetTriangles(0, 2, 0, 0, cell));
  EXPECT_EQ(ToVector(cell), (std::vector<int>{1, 2}));
  EXPECT_FALSE(one.GetTriangles(0, 3, 0, 0, cell)) << "the empty last cell";
  EXPECT_FALSE(one.GetTriangles(2, 0, 0, 0, cell));
  EXPECT_FALSE(one.ResetTrianglePairIterator()) << "one mesh has no two-mesh pair";
  EXPECT_TRUE(AllPairs(one).empty());
  ASSERT_TRUE(one.ResetTrianglePairIterator(both.get()));
  // The triangles meet in cells 0, 1 and 2, but within one mesh the pair is listed once.
  EXPECT_EQ(AllPairs(one), (std::vector<std::pair<int, int>>{{1, 2}}));
  int a = 0, b = 0;
  EXPECT_FALSE(one.GetNextTrianglePair(a, b)) << "stays at the end";

  kvxtest::MeshPtr m0 = LongTriangle(0.2), m1 = LongTriangle(0.6);
  KVXPolyMeshPartitionOper two(4, 1, 1);
  two.SetBox(box);
  ASSERT_EQ(two.AddMesh(m0.get(), nullptr), 0);
  ASSERT_EQ(two.AddMesh(m1.get(), nullptr), 0);
  EXPECT_EQ(two.AddMesh(both.get(), nullptr), KVX_E_FAIL) << "a third mesh";
  // Pairs of two meshes are listed once per shared cell: the triangles meet in three cells, hence
  // three entries. In each entry the first number belongs to the first mesh and the second to the
  // other. No reset was called before this.
  EXPECT_EQ(AllPairs(two), (std::vector<std::pair<int, int>>(3, {1, 1}))) << "computed on demand";
  EXPECT_FALSE(two.ResetTrianglePairIterator(both.get()));
  EXPECT_TRUE(two.ResetTrianglePairIterator(m0.get()) == false) << "a single triangle has no partner";
}

TEST(KVXPolyMeshPartitionOper, OneMeshPairsMatchABruteForceOverCells) {
  // A box of many coplanar, axis-aligned triangles lands on cell faces: the
  // pairs must be exactly the pairs sharing a cell, each once, smaller first.
  kvxtest::MeshPtr mesh = kvxtest::Box(6, 5, 4);
  ASSERT_TRUE(mesh);
  KVXPolyMeshPartitionOper partition(5, 4, 3);
  partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 1, 1)));
  ASSERT_EQ(partition.AddMesh(mesh.get(), nullptr), 0);
  std::set<std::pair<int, int>> expected;
  std::vector<std::pair<int, int>> order;
  KVXRawCollint list;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 3; ++k) {
        if (!partition.GetTriangles(0, i, j, k, list)) continue;
        // The walk takes i slowest and k fastest, and insert succeeds only at the first cell where
        // a pair meets. So order holds each pair at its first cell, and within a cell in the order
        // of the list.
        for (int x = 1; x <= list.Size(); ++x)
          for (int y = 1; y <= list.Size(); ++y)
            if (list[x] < list[y] && expected.insert({list[x], list[y]}).second) order.emplace_back(list[x], list[y]);
      }
  ASSERT_TRUE(partition.ResetTrianglePairIterator(mesh.get()));
  const std::vector<std::pair<int, int>> pairs = AllPairs(partition);
  const std::set<std::pair<int, int>> distinct(pairs.begin(), pairs.end());
  // Repeats would collapse in the set, so equal sizes mean that each pair came once.
  EXPECT_EQ(distinct.size(), pairs.size());
  EXPECT_EQ(pairs, order) << "first shared cell in storage order";
}

TEST(KVXPolyMeshPartitionOper, EditsDropThePairsAndTakeCellsAnew) {
  kvxtest::MeshPtr mesh = TwoLongTriangles();
  KVXPolyMeshPartitionOper partition(4, 1, 1);
  partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(4, 1, 1)));
  ASSERT_EQ(partition.AddMesh(mesh.get(), nullptr), 0);
  ASSERT_TRUE(partition.ResetTrianglePairIterator(mesh.get()));

  // Move triangle 2 into the last cell only: no shared cell any more.
  for (int v : {4, 5, 6}) {
    KVXMathPoint p;
    mesh->GetVertexPosition(v, p);
    // Corners at x = 0.2 go to 3.2 and the one at 2.8 goes to 3.9, all within the last cell, which
    // spans 3 to 4.
    mesh->SetVertexPosition(v, KVXMathPoint(p.GetX() < 1 ? 3.2 : 3.9, p.GetY(), p.GetZ()));
  }
  // The mesh has moved already, so its positions no longer tell which cells hold the triangle.
  // Removal must find the old entries all the same; the look at cell 0 below shows that it does.
  EXPECT_TRUE(partition.RemoveTriangle(mesh.get(), 2));
  EXPECT_TRUE(partition.AddTriangle(mesh.get(), 2));
  int a, b;
  EXPECT_FALSE(partition.GetNextTrianglePair(a, b)) << "the edit dropped the old pair list";
  EXPECT_FALSE(partition.ResetTrianglePairIterator(mesh.get()));
  KVXRawCollint cell;
  ASSERT_TRUE(partition.GetTriangles(0, 3, 0, 0, cell));
  EXPECT_EQ(ToVector(cell), std::vector<int>{2});
  ASSERT_TRUE(partition.GetTriangles(0, 0, 0, 0, cell));
  EXPECT_EQ(ToVector(cell), std::vector<int>{1});

  // Replacing 1 by 1 and 2 again (2 added twice) keeps a single entry of 2.
  EXPECT_TRUE(partition.ReplaceTriangle(mesh.get(), 1, KVXRawCollint{1, 2}));
  ASSERT_TRUE(partition.GetTriangles(0, 3, 0, 0, cell));
  EXPECT_EQ(ToVector(cell), std::vector<int>{2});

  KVXBucketsOfInt renumbering;
  renumbering.Set(2, 2);
  // The call returns false and the cells keep their entries as they were.
  EXPECT_FALSE(partition.UpdateTriangleIndices(mesh.get(), renumbering));
  ASSERT_TRUE(partition.GetTriangles(0, 3, 0, 0, cell));
  EXPECT_EQ(ToVector(cell), std::vector<int>{2});

  EXPECT_FALSE(partition.AddTriangle(nullptr, 1));
  EXPECT_FALSE(partition.RemoveTriangle(nullptr, 1));
  EXPECT_FALSE(partition.GetTrianglePairsFromDistance(1.0, cell, cell));
}

TEST(KVXPolyMeshPartitionOper, AddMeshRefusalsLeaveTheSlotsAsTheyWere) {
  // The cube reaches x = 5 while the box ends at 4, so this mesh is refused as a whole and not cut
  // to the grid.
  kvxtest::MeshPtr inside = LongTriangle(0.2), outside = kvxtest::Cube({3, 0, 0}, {5, 1, 1});
  KVXPolyMeshPartitionOper partition(4, 1, 1);
  EXPECT_EQ(partition.AddMesh(inside.get(), nullptr), KVX_E_FAIL) << "no box";
  partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(4, 1, 1)));
  EXPECT_EQ(partition.AddMesh(nullptr, nullptr), KVX_E_FAIL);
  EXPECT_EQ(partition.AddMesh(outside.get(), nullptr), KVX_E_FAIL);
  // Succeeds in slot 0, as the look-up below shows, so the refused calls before it have taken no
  // slot.
  ASSERT_EQ(partition.AddMesh(inside.get(), nullptr), 0);
  EXPECT_EQ(partition.AddMesh(inside.get(), nullptr), KVX_E_FAIL) << "the same mesh twice";
  KVXRawCollint cell;
  ASSERT_TRUE(partition.GetTriangles(0, 1, 0, 0, cell));
  EXPECT_EQ(ToVector(cell), std::vector<int>{1});
  // True says that the cell exists, not that the slot has triangles in it: the cell was made for
  // mesh 0, and the list for slot 1 is empty. A cell that no mesh has reached gives false instead.
  ASSERT_TRUE(partition.GetTriangles(1, 1, 0, 0, cell)) << "a cell of mesh 0 only";
  EXPECT_TRUE(ToVector(cell).empty());

  EXPECT_EQ(partition.RemoveMesh(outside.get()), KVX_E_FAIL);
  EXPECT_EQ(partition.RemoveMesh(nullptr), KVX_E_FAIL);
  // Remove the mesh after it dropped its triangle: the cells still let go of it.
  ASSERT_EQ(inside->RemoveTriangle(1, 0), 0);
  // The mesh no longer lists triangle 1, so the removal cannot rely on asking the mesh which
  // entries to take out.
  EXPECT_EQ(partition.RemoveMesh(inside.get()), 0);
  ASSERT_TRUE(partition.GetTriangles(0, 1, 0, 0, cell));
  EXPECT_TRUE(ToVector(cell).empty());
  kvxtest::MeshPtr again = LongTriangle(0.6);
  ASSERT_EQ(partition.AddMesh(again.get(), nullptr), 0) << "the freed slot is taken again";
  ASSERT_TRUE(partition.GetTriangles(0, 1, 0, 0, cell));
  EXPECT_EQ(ToVector(cell), std::vector<int>{1});
}

TEST(KVXPolyMeshPartitionOper, TrianglesOfAnotherMeshAndOutsideTheGridAreReported) {
  kvxtest::MeshPtr mesh = LongTriangle(0.2), other = LongTriangle(0.6);
  KVXPolyMeshPartitionOper partition(4, 1, 1);
  partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(4, 1, 1)));
  ASSERT_EQ(partition.AddMesh(mesh.get(), nullptr), 0);
  {
    kvxtest::CountFatalErrors errors;
    // The foreign mesh is reported by the assertion only; the return value is true, so a caller
    // cannot tell from it.
    EXPECT_TRUE(partition.AddTriangle(other.get(), 1));
    EXPECT_EQ(errors.Last(), "AssertionFailed:index == 0 || index == 1");
  }
  // Moved out of the grid, the triangle keeps no cell and says so.
  for (int v = 1; v <= 3; ++v) {
    KVXMathPoint p;
    mesh->GetVertexPosition(v, p);
    mesh->SetVertexPosition(v, KVXMathPoint(p.GetX(), p.GetY() + 5, p.GetZ()));
  }
  kvxtest::CaptureOutput capture;
  // Triangle 1 is still entered from AddMesh and is not removed first. The addition drops its old
  // cells before it looks for new ones, which is why cell 0 ends up empty.
  EXPECT_TRUE(partition.AddTriangle(mesh.get(), 1));
  // A reverse search that starts at position 0 can match only there, so this tests that the output
  // begins with the message.
  EXPECT_EQ(capture.Text().rfind("oops -- triangleBoxIntersector failed\np0: ", 0), 0u) << capture.Text();
  KVXRawCollint cell;
  ASSERT_TRUE(partition.GetTriangles(0, 0, 0, 0, cell));
  EXPECT_TRUE(ToVector(cell).empty());
}

TEST(KVXPolyMeshPartitionOper, GriddedPositionsDecideTheCells) {
  // A vertex at 1 - 1e-9 snaps onto 1 on a coarse grid: with the positions the
  // triangle reaches the second cell.
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(
      std::vector<KVXMathPoint>{{0.0, 0.0, 0.0}, {1.0 - 1e-9, 0.0, 0.0}, {0.0, 0.5, 0.0}, {2, 1, 1}, {2, 1, 0.9}, {1.9, 1, 1}},
      {{1, 2, 3}, {4, 5, 6}});
  // The step is 2^-4 = 0.0625, far coarser than the 1e-9 by which the vertex misses the cell face
  // at x = 1.
  KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, -4);
  kvxtest::GriddedMeshPositions positions(*mesh, arithmetic);
  for (bool gridded : {false, true}) {
    SCOPED_TRACE(gridded);
    KVXPolyMeshPartitionOper partition(2, 1, 1);
    partition.SetBox(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(2, 1, 1)));
    ASSERT_EQ(partition.AddMesh(mesh.get(), gridded ? &positions : nullptr), 0);
    KVXRawCollint cell;
    // Triangle 2 lies in this cell in both runs, so a filled cell alone proves nothing; the first
    // entry must be triangle 1.
    const bool reached = partition.GetTriangles(0, 1, 0, 0, cell) && cell.Size() > 0 && cell[1] == 1;
    EXPECT_EQ(reached, gridded);
  }
}

// Every cell's lists, the two-mesh pairs, each mesh's own pairs and the
// cells-by-block view of a partition.
struct PartitionContents {
  std::vector<std::vector<int>> cells;
  std::vector<std::pair<int, int>> pairs, pairs0, pairs1, blockPairs;
  // Compares member by member, and vectors with their order, so two partitions are equal only if
  // their lists also run in the same order.
  bool operator==(const PartitionContents&) const = default;
};

// iCells must be the partition's count on all three axes. The partition is not const because the
// resets move its pair iterator, which is left at the end of the second mesh's pairs.
PartitionContents ContentsOf(KVXPolyMeshPartitionOper& ioPartition, int iCells, const KVXIPolyMesh* iMesh0,
                             const KVXIPolyMesh* iMesh1) {
  PartitionContents c;
  KVXRawCollint list;
  for (int i = 0; i < iCells; ++i)
    for (int j = 0; j < iCells; ++j)
      for (int k = 0; k < iCells; ++k)
        for (int m = 0; m < 2; ++m)
          if (ioPartition.GetTriangles(m, i, j, k, list)) c.cells.push_back(ToVector(list));
  // The results of the resets are not looked at: a mesh without pairs simply gives an empty list.
  ioPartition.ResetTrianglePairIterator();
  c.pairs = AllPairs(ioPartition);
  ioPartition.ResetTrianglePairIterator(iMesh0);
  c.pairs0 = AllPairs(ioPartition);
  ioPartition.ResetTrianglePairIterator(iMesh1);
  c.pairs1 = AllPairs(ioPartition);
  // Cells of the view are numbered from 0. Crossing the two lists of each cell gives a pair once
  // for every cell it shares, the same repeats as in the two-mesh pair list.
  const KVXPolyMeshPartitionOper::TwoMeshCells view(ioPartition);
  for (int n = 0; n < view.Size(); ++n)
    for (int a : view.Triangles(n, 0))
      for (int b : view.Triangles(n, 1)) c.blockPairs.emplace_back(a, b);
  return c;
}

// A mesh is sorted into its cells as a whole when it is added; the result
// must be that of adding its triangles one by one, for the concrete mesh
// (read in place) and any other, with the mesh's or gridded positions.
TEST(KVXPolyMeshPartitionOper, WholeMeshFillMatchesSingleAdditions) {
  const int cells = 7;
  const KVXMathBox box(KVXMathPoint(-2, -2, -2), KVXMathPoint(2, 2, 2));
  KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, -6);
  for (bool concrete : {true, false})
    for (bool gridded : {false, true}) {
      SCOPED_TRACE(testing::Message() << (concrete ? "concrete" : "forwarding") << (gridded ? ", gridded" : ""));
      kvxtest::ForwardingMesh forward0(kvxtest::Torus(40, 16, 1.0, 0.4));
      kvxtest::ForwardingMesh forward1(kvxtest::Icosphere(3, 1.1, {0.3, 0.2, 0.1}));
      // Either the inner mesh itself or the wrapper around it, so that the same geometry is read
      // in both ways; the cast gives both branches one pointer type.
      const KVXIPolyMesh* mesh0 = concrete ? static_cast<const KVXIPolyMesh*>(&forward0.Inner()) : &forward0;
      const KVXIPolyMesh* mesh1 = concrete ? static_cast<const KVXIPolyMesh*>(&forward1.Inner()) : &forward1;
      kvxtest::GriddedMeshPositions positions0(*mesh0, arithmetic), positions1(*mesh1, arithmetic);

      KVXPolyMeshPartitionOper whole(cells, cells, cells), single(cells, cells, cells);
      // Both are filled as a whole first, which puts the meshes into the same slots. Only then is
      // the second one emptied and refilled triangle by triangle.
      for (KVXPolyMeshPartitionOper* p : {&whole, &single}) {
        p->SetBox(box);
        ASSERT_EQ(p->AddMesh(mesh0, gridded ? &positions0 : nullptr), 0);
        ASSERT_EQ(p->AddMesh(mesh1, gridded ? &positions1 : nullptr), 0);
      }
      for (const KVXIPolyMesh* mesh : {mesh0, mesh1}) {
        KVXRawCollint triangles;
        ASSERT_GE(mesh->GetTriangles(triangles), 0);
        ASSERT_TRUE(single.RemoveTriangles(mesh, triangles));
        ASSERT_TRUE(single.AddTriangles(mesh, triangles));
      }
      const PartitionContents a = ContentsOf(whole, cells, mesh0, mesh1);
      const PartitionContents b = ContentsOf(single, cells, mesh0, mesh1);
      // Guards against a comparison of empty lists, which would pass without showing anything.
      EXPECT_FALSE(a.pairs.empty());
      EXPECT_FALSE(a.pairs0.empty());
      EXPECT_EQ(a.cells, b.cells);
      EXPECT_EQ(a.pairs, b.pairs);
      EXPECT_EQ(a.pairs0, b.pairs0);
      EXPECT_EQ(a.pairs1, b.pairs1);
      EXPECT_EQ(a.blockPairs, a.pairs) << "the cells view lists the pair list's pairs";
      EXPECT_EQ(b.blockPairs, b.pairs);
    }
}

// The cells view names the first shared cell of a two-mesh pair: exactly one
// place per distinct pair of the list.
TEST(KVXPolyMeshPartitionOper, TwoMeshCellsNameEachPairsFirstCell) {
  kvxtest::MeshPtr torus = kvxtest::Torus(24, 12, 1.0, 0.4), sphere = kvxtest::Icosphere(2, 1.1, {0.3, 0.2, 0.1});
  KVXPolyMeshPartitionOper partition(9, 9, 9);
  partition.SetBox(KVXMathBox(KVXMathPoint(-2, -2, -2), KVXMathPoint(2, 2, 2)));
  ASSERT_EQ(partition.AddMesh(torus.get(), nullptr), 0);
  ASSERT_EQ(partition.AddMesh(sphere.get(), nullptr), 0);
  const KVXPolyMeshPartitionOper::TwoMeshCells view(partition);
  std::set<std::pair<int, int>> seen;
  std::size_t firsts = 0, all = 0;
  for (int n = 0; n < view.Size(); ++n)
    for (int a : view.Triangles(n, 0))
      for (int b : view.Triangles(n, 1)) {
        ++all;
        const bool first = seen.insert({a, b}).second;
        // insert tells whether the pair is new in the walk over the cells. The view has to give
        // the same answer from the cell and the two triangles alone, so a user of the view can
        // skip repeats without keeping a set.
        EXPECT_EQ(view.IsFirstSharedCell(n, a, b), first) << n << ": " << a << " " << b;
        firsts += first;
      }
  EXPECT_EQ(firsts, seen.size());
  // If no pair shared several cells, the first-cell rule would hold trivially.
  EXPECT_LT(firsts, all) << "the fixture has pairs that share several cells";
  // A cell number one past the end is answered with false, and a bad cell or slot below with an
  // empty list.
  EXPECT_FALSE(view.IsFirstSharedCell(view.Size(), 1, 1));
  EXPECT_TRUE(view.Triangles(-1, 0).Size() == 0 && view.Triangles(0, 2).Size() == 0);
}

// A large mesh is read and placed in parallel chunks: one worker and four
// fill the same cells in the same order, and name the same pairs, as adding
// the triangles one by one does (the chunks' triangles meet in many cells).
TEST(KVXPolyMeshPartitionOperParallel, FillWithOneAndFourWorkersAgree) {
  const int cells = 23;
  const KVXMathBox box(KVXMathPoint(-2, -2, -2), KVXMathPoint(2, 2, 2));
  kvxtest::MeshPtr torus = kvxtest::Torus(160, 60, 1.0, 0.4);
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(5, 1.1, {0.3, 0.2, 0.1});
  // Fails if the fixture is ever made too small to be split, as the parallel fill would then go
  // untested.
  ASSERT_GT(torus->GetNbTriangles(), 2 * 8192) << "several chunks";
  KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, -12);
  kvxtest::GriddedMeshPositions positions0(*torus, arithmetic), positions1(*sphere, arithmetic);
  PartitionContents contents[2];
  for (int run = 0; run < 2; ++run) {
    // Declared before the partition, so that the limit holds for the whole fill and ends with each
    // turn of the loop.
    KVXTaskParallel::ScopedConcurrency threads(run == 0 ? 1 : 4);
    KVXPolyMeshPartitionOper partition(cells, cells, cells);
    partition.SetBox(box);
    ASSERT_EQ(partition.AddMesh(torus.get(), &positions0), 0);
    ASSERT_EQ(partition.AddMesh(sphere.get(), &positions1), 0);
    contents[run] = ContentsOf(partition, cells, torus.get(), sphere.get());
  }
  KVXPolyMeshPartitionOper single(cells, cells, cells);
  single.SetBox(box);
  ASSERT_EQ(single.AddMesh(torus.get(), &positions0), 0);
  ASSERT_EQ(single.AddMesh(sphere.get(), &positions1), 0);
  for (const KVXIPolyMesh* mesh :
       {static_cast<const KVXIPolyMesh*>(torus.get()), static_cast<const KVXIPolyMesh*>(sphere.get())}) {
    KVXRawCollint triangles;
    ASSERT_GE(mesh->GetTriangles(triangles), 0);
    ASSERT_TRUE(single.RemoveTriangles(mesh, triangles));
    ASSERT_TRUE(single.AddTriangles(mesh, triangles));
  }
  // Only the run with one worker is compared with the single additions; the run with four is
  // compared with that one below. Plain == inside EXPECT_TRUE keeps a failure from printing these
  // long lists.
  EXPECT_TRUE(contents[0] == ContentsOf(single, cells, torus.get(), sphere.get()))
      << "the whole-mesh fill differs from single additions";
  EXPECT_FALSE(contents[0].pairs.empty());
  EXPECT_TRUE(contents[0].cells == contents[1].cells);
  EXPECT_TRUE(contents[0].pairs == contents[1].pairs);
  EXPECT_TRUE(contents[0].pairs0 == contents[1].pairs0);
  EXPECT_TRUE(contents[0].pairs1 == contents[1].pairs1);
}

}  // namespace
