/*
 * Runs the search for intersection segments between two triangle meshes and checks what it leaves:
 * directed segments, their points and a position for each shell. A shared fixture puts both meshes
 * on one grid and into one partition, so most tests choose two shapes, call Run and read the
 * results. Those are judged by brute force over all triangle pairs, by the balance of segment
 * starts and ends, and by comparing one worker with four. Further cases cover mere contact,
 * nesting, flat triangles, open meshes, a bar of three triangles, and the merging of shell
 * positions without a run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyTriangleIntersector.h"
#include "KVXTaskParallel.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// The same mesh with every vertex moved by iMove.
MeshPtr Moved(const KVXIPolyMesh& iMesh, const std::function<KVXMathPoint(const KVXMathPoint&)>& iMove) {
  // One position is pushed for each vertex index from 1 up, with none skipped, so the vertex
  // numbers copied into the triangles below still point at the right positions.
  std::vector<KVXMathPoint> positions;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    positions.push_back(iMove(p));
  }
  std::vector<std::array<int, 3>> triangles;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    // Indices that hold no triangle are dropped rather than copied, so triangle numbers can shift
    // if the source has gaps. Vertex numbers do not.
    if (iMesh.IsTriangle(t) && iMesh.GetTriangle(t, v) >= 0) triangles.push_back({v[0], v[1], v[2]});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

// Two operands on one grid (step 2^-10 over [-4, 4]^3), a partition of 6^3
// cells (or iCells^3), each operand one shell, and the segment search over them.
struct TwoOperands {
  TwoOperands(MeshPtr iMesh0, MeshPtr iMesh1, int iCells = 6)
      : mesh0(std::move(iMesh0)),
        mesh1(std::move(iMesh1)),
        arithmetic(KVXPolyExactArithmetic::GridMode, -10),
        positions0(*mesh0, arithmetic),
        positions1(*mesh1, arithmetic),
        view0(*mesh0, bars0, positions0),
        view1(*mesh1, bars1, positions1),
        partition(iCells, iCells, iCells) {
    // The box has to enclose both operands. Its side of 8 is split into iCells parts, so the
    // default 6 gives cells about 1.33 wide and 40 gives cells of 0.2.
    partition.SetBox(KVXMathBox(KVXMathPoint(-4, -4, -4), KVXMathPoint(4, 4, 4)));
    // EXPECT is needed here, since GoogleTest's ASSERT macros return from the enclosing function
    // and cannot be used in a constructor.
    EXPECT_EQ(partition.AddMesh(mesh0.get(), &positions0), 0);
    EXPECT_EQ(partition.AddMesh(mesh1.get(), &positions1), 0);
    OneShell(*mesh0, shells0);
    OneShell(*mesh1, shells1);
    oper = std::make_unique<KVXPolyBooleanSegmentsOper>(view0, view1, partition);
    // Operation 1 is the default for the tests. One that needs another operation sets it again
    // before calling Run.
    oper->SetBooleanOperation(1);
    oper->SetShells(&shells0, &shells1);
  }
  // Puts all triangles of a mesh into a single new domain. The tests then ask for the position of
  // shell 1, so this must stay the first domain added.
  static void OneShell(const KVXIPolyMesh& iMesh, KVXPolyAttributeDomains& oShells) {
    const int d = oShells.AddDomain();
    for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t)
      if (iMesh.IsTriangle(t)) oShells.AddTriangleIntoDomain(t, d);
  }

  // Every point starts as many segments as it ends.
  bool LoopsAreClosed() const {
    // Each segment adds 1 at its start and takes 1 at its end. The loop 1->2, 2->3, 3->1 leaves 0
    // everywhere, while 1->2 alone leaves +1 and -1 and fails. With no segments the answer is
    // true, so callers also check that the count is above zero.
    std::map<int, int> balance;
    const KVXPolyBooleanSegments1* s = oper->GetIntersectionSegments();
    KVXPolyBooleanSegments1Iterator it(*s);
    int i = 0, j = 0;
    while (it.GetNextSegment(i, j)) {
      ++balance[i];
      --balance[j];
    }
    for (const auto& [point, b] : balance)
      if (b != 0) return false;
    return true;
  }

  // Members are initialized in this order, whatever the constructor's list says. The views are
  // built from the meshes, bars and positions, so they must come after them. The operation stays
  // last: it is built from the views and the partition, and is destroyed before them.
  MeshPtr mesh0, mesh1;
  KVXPolyExactArithmetic arithmetic;
  kvxtest::GriddedMeshPositions positions0, positions1;
  KVXPolyBars bars0, bars1;
  KVXPolyGriddedMeshAndBarsConst view0, view1;
  KVXPolyMeshPartitionOper partition;
  KVXPolyAttributeDomains shells0, shells1;
  std::unique_ptr<KVXPolyBooleanSegmentsOper> oper;
};

// Every pair of triangles that crosses along a segment, by brute force; in
// general position each one is a contributing segment, in the intersector's
// order.
void ExpectSegmentsOfAllPairs(const TwoOperands& iOperands) {
  // Uses the operands' own arithmetic and gridded positions, so that this check sees the same
  // coordinates as the search it judges.
  KVXPolyTriangleIntersector intersector(iOperands.arithmetic);
  intersector.IgnoreCoplanarTriangles();
  const KVXPolyBooleanSegments1* segments = iOperands.oper->GetIntersectionSegments();
  int expected = 0;
  for (int t0 = 1; t0 <= iOperands.mesh0->GetMaxTriangleIndex(); ++t0) {
    int v0[3];
    if (!iOperands.mesh0->IsTriangle(t0) || iOperands.mesh0->GetTriangle(t0, v0) < 0) continue;
    KVXMathPoint p0[3];
    for (int k = 0; k < 3; ++k) iOperands.positions0.Get(v0[k], p0[k]);
    for (int t1 = 1; t1 <= iOperands.mesh1->GetMaxTriangleIndex(); ++t1) {
      int v1[3];
      if (!iOperands.mesh1->IsTriangle(t1) || iOperands.mesh1->GetTriangle(t1, v1) < 0) continue;
      KVXMathPoint p1[3];
      for (int k = 0; k < 3; ++k) iOperands.positions1.Get(v1[k], p1[k]);
      // Two contacts are the two ends of a segment. A pair that gives any other answer has nothing
      // to look up.
      if (intersector.Intersect(p0, p1) != 2) continue;
      int count = 0;
      const KVXPolyIntersectionPoint* records = intersector.GetIntersectionPoints(count);
      // Copied because the intersector hands out const records. The copies then get the pair's
      // triangle numbers, without which GetIndex could not match them to the stored points.
      KVXPolyIntersectionPoint a = records[0], b = records[1];
      for (KVXPolyIntersectionPoint* r : {&a, &b}) {
        r->SetElement(0, t0);
        r->SetElement(1, t1);
      }
      ++expected;
      const int i = segments->GetIndex(a), j = segments->GetIndex(b);
      // The lookup is directed, from the first record to the second, so a segment stored the wrong
      // way round fails too.
      EXPECT_TRUE(i > 0 && j > 0 && segments->LocateSegment(i, j)) << "pair " << t0 << " " << t1;
    }
  }
  // The lookups above show that no pair was overlooked; the equal total shows that the search
  // added nothing beyond them.
  EXPECT_EQ(segments->GetNbSegments(), expected);
}

TEST(KVXPolyBooleanSegmentsOper, CrossingCubes) {
  // The offsets are whole grid steps (0.5 is 512 steps of 2^-10, 0.375 is 384, 0.25 is 256), so
  // gridding moves no vertex. No face plane of one cube coincides with one of the other, which
  // keeps coplanar pairs out of the brute-force comparison.
  TwoOperands operands(kvxtest::Cube({0, 0, 0}, {1, 1, 1}), kvxtest::Cube({0.5, 0.375, 0.25}, {1.5, 1.375, 1.25}));
  EXPECT_EQ(operands.oper->Run(), 1);
  // Stops the test here on null, since the following lines dereference the pointer.
  ASSERT_NE(operands.oper->GetIntersectionSegments(), nullptr);
  EXPECT_GT(operands.oper->GetIntersectionSegments()->GetNbSegments(), 0);
  EXPECT_TRUE(operands.LoopsAreClosed());
  ExpectSegmentsOfAllPairs(operands);
  EXPECT_EQ(operands.oper->GetShellPosition(0, 1), KVXPolyBooleanSegmentsOper::Crossed);
  EXPECT_EQ(operands.oper->GetShellPosition(1, 1), KVXPolyBooleanSegmentsOper::Crossed);

  // A second run gives the same segments and keeps the positions.
  const int before = operands.oper->GetIntersectionSegments()->GetNbSegments();
  EXPECT_EQ(operands.oper->Run(), 1);
  EXPECT_EQ(operands.oper->GetIntersectionSegments()->GetNbSegments(), before);
  EXPECT_EQ(operands.oper->GetShellPosition(0, 1), KVXPolyBooleanSegmentsOper::Crossed);
}

TEST(KVXPolyBooleanSegmentsOper, SphereAndItsRotatedCopy) {
  MeshPtr sphere = kvxtest::Icosphere(2, 2.0);
  const double c = std::cos(0.3), s = std::sin(0.3);
  // Turns the sphere by 0.3 radians about the x axis and lifts it by 0.05: (0, 2, 0) goes to about
  // (0, 1.911, 0.641). This has to happen before the original is moved into the fixture below.
  MeshPtr rotated = Moved(*sphere, [&](const KVXMathPoint& p) {
    return KVXMathPoint(p.GetX(), c * p.GetY() - s * p.GetZ(), s * p.GetY() + c * p.GetZ() + 0.05);
  });
  TwoOperands operands(std::move(sphere), std::move(rotated));
  EXPECT_EQ(operands.oper->Run(), 1);
  EXPECT_GT(operands.oper->GetIntersectionSegments()->GetNbSegments(), 10);
  EXPECT_TRUE(operands.LoopsAreClosed());
  ExpectSegmentsOfAllPairs(operands);
  EXPECT_EQ(operands.oper->GetShellPosition(0, 1), KVXPolyBooleanSegmentsOper::Crossed);
  EXPECT_EQ(operands.oper->GetShellPosition(1, 1), KVXPolyBooleanSegmentsOper::Crossed);
}

// Everything a run leaves: its answer, the points in index order, the
// segments in insertion order, both shells' positions and the diagnostics.
struct RunRecord {
  KVXResult rc = 0;
  // Six numbers for each point: element, kind and local index on mesh 0, then the same three on
  // mesh 1.
  std::vector<std::array<int, 6>> points;
  std::vector<std::pair<int, int>> segments;
  int shells[2] = {0, 0};
  std::string diagnostics;
};

// Runs the search with a given number of workers and copies out all that can be compared. The
// worker setting is scoped to this call, and the capture has to start before Run to catch its
// messages.
RunRecord RecordRun(TwoOperands& ioOperands, int iThreads) {
  KVXTaskParallel::ScopedConcurrency threads(iThreads);
  RunRecord record;
  kvxtest::CaptureOutput capture;
  record.rc = ioOperands.oper->Run();
  record.diagnostics = capture.Text();
  const KVXPolyBooleanSegments1* found = ioOperands.oper->GetIntersectionSegments();
  for (int i = 1; i <= found->GetNbIntersectionPoints(); ++i) {
    const KVXPolyIntersectionPoint& p = found->GetIntersectionPoint(i);
    record.points.push_back({p.GetElement(0), p.GetKind(0), p.GetLocalIndex(0), p.GetElement(1), p.GetKind(1),
                             p.GetLocalIndex(1)});
  }
  KVXPolyBooleanSegments1Iterator it(*found);
  int i = 0, j = 0;
  while (it.GetNextSegment(i, j)) record.segments.emplace_back(i, j);
  for (int k = 0; k < 2; ++k) record.shells[k] = ioOperands.oper->GetShellPosition(k, 1);
  return record;
}

// The pairs are tested in parallel blocks but their contacts are applied in
// the order of the pair list: one worker and four give the same points, the
// same numbering, the same segment order, the same shell positions and the
// same diagnostics, for every operation.
TEST(KVXPolyBooleanSegmentsOperParallel, OneAndFourWorkersAgree) {
  struct Case {
    const char* name;
    // Factories rather than meshes, because each fixture takes ownership of its operands and every
    // case is built six times: three operations, with two fixtures each.
    std::function<MeshPtr()> mesh0, mesh1;
    int cells;
    bool crossing = true;
  };
  const double c = std::cos(0.3), s = std::sin(0.3);
  // Holds the cosine and sine by value. The case factories refer to this lambda by reference, so
  // it has to outlive the loop that calls them.
  auto rotate = [c, s](const KVXMathPoint& p) {
    return KVXMathPoint(p.GetX(), c * p.GetY() - s * p.GetZ(), s * p.GetY() + c * p.GetZ() + 0.05);
  };
  const Case cases[] = {
      {"crossing cubes", [] { return kvxtest::Cube({0, 0, 0}, {1, 1, 1}); },
       [] { return kvxtest::Cube({0.5, 0.375, 0.25}, {1.5, 1.375, 1.25}); }, 6},
      {"sphere and its rotated copy", [] { return kvxtest::Icosphere(3, 2.0); },
       [&] { return Moved(*kvxtest::Icosphere(3, 2.0), rotate); }, 6},
      // Many small cells: more blocks than one wave holds.
      {"torus and its rotated copy", [] { return kvxtest::Torus(96, 48, 2.0, 0.7); },
       [&] { return Moved(*kvxtest::Torus(96, 48, 2.0, 0.7), rotate); }, 40},
      {"a flat triangle through a cube",
       [] { return kvxtest::Cube(); },
       [] {
         // All three vertices lie on the line y = z = 0.5, so the triangle has no area. It gives
         // no segment but does cause diagnostics, so the comparison of messages has some text to
         // work on.
         return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{-1, 0.5, 0.5}, {2, 0.5, 0.5}, {0.5, 0.5, 0.5}},
                                  {{1, 2, 3}});
       },
       6, false},
  };
  for (const Case& k : cases) {
    for (int operation = 1; operation <= 3; ++operation) {
      SCOPED_TRACE(testing::Message() << k.name << ", operation " << operation);
      // Two separate fixtures, because shell positions survive from one run to the next: a second
      // run on the same fixture would not start from the same state.
      TwoOperands one(k.mesh0(), k.mesh1(), k.cells), four(k.mesh0(), k.mesh1(), k.cells);
      one.oper->SetBooleanOperation(operation);
      four.oper->SetBooleanOperation(operation);
      const RunRecord serial = RecordRun(one, 1);
      const RunRecord parallel = RecordRun(four, 4);
      EXPECT_EQ(serial.rc, 1);
      EXPECT_EQ(serial.segments.empty(), !k.crossing);
      // Vectors are compared element by element, so a different numbering or order fails even if
      // the same points and segments were found.
      EXPECT_EQ(parallel.points, serial.points);
      EXPECT_EQ(parallel.segments, serial.segments);
      EXPECT_EQ(parallel.shells[0], serial.shells[0]);
      EXPECT_EQ(parallel.shells[1], serial.shells[1]);
      EXPECT_EQ(parallel.diagnostics, serial.diagnostics);
    }
  }
}

TEST(KVXPolyBooleanSegmentsOper, ContactsWithoutSegments) {
  struct Case {
    const char* name;
    KVXMathPoint min1, max1;
  };
  // The second cube meets the first at the corner (1, 1, 1), then along the edge x = y = 1.
  for (const Case& k : {Case{"cubes touching at a point", {1, 1, 1}, {2, 2, 2}},
                        Case{"a shared edge", {1, 1, 0}, {2, 2, 1}}}) {
    SCOPED_TRACE(k.name);
    TwoOperands operands(kvxtest::Cube(), kvxtest::Cube(k.min1, k.max1));
    EXPECT_EQ(operands.oper->Run(), 1);
    EXPECT_EQ(operands.oper->GetIntersectionSegments()->GetNbSegments(), 0);
    for (int operand = 0; operand < 2; ++operand) {
      const int position = operands.oper->GetShellPosition(operand, 1);
      EXPECT_NE(position, KVXPolyBooleanSegmentsOper::Crossed) << operand;
      // The loop does not pin the exact position: no evidence, or any value from -2 to 2, will do.
      // What must not happen is that mere contact counts as a crossing.
      EXPECT_TRUE(position == KVXPolyBooleanSegmentsOper::NoEvidence || (position >= -2 && position <= 2))
          << operand << " " << position;
    }
  }
  {
    SCOPED_TRACE("touching at a point: each shell learns it lies outside the other");
    TwoOperands operands(kvxtest::Cube(), kvxtest::Cube({1, 1, 1}, {2, 2, 2}));
    operands.oper->Run();
    EXPECT_EQ(operands.oper->GetShellPosition(0, 1), KVXPolyBooleanSegmentsOper::Outside);
    EXPECT_EQ(operands.oper->GetShellPosition(1, 1), KVXPolyBooleanSegmentsOper::Outside);
  }
}

// The coplanar pairs of a shared face give no segment; the bars around the
// face, where the union's surface goes on flat, do: they cut the doubled face
// out of both operands.
TEST(KVXPolyBooleanSegmentsOper, SharedFaceIsCutAlongItsBorder) {
  TwoOperands operands(kvxtest::Cube(), kvxtest::Cube({1, 0, 0}, {2, 1, 1}));
  EXPECT_EQ(operands.oper->Run(), 1);
  const KVXPolyBooleanSegments1* segments = operands.oper->GetIntersectionSegments();
  EXPECT_GT(segments->GetNbSegments(), 0);
  EXPECT_TRUE(operands.LoopsAreClosed());
  // The border of the shared face consists of bars of both cubes, so each point must sit on a bar
  // or vertex on both sides. An interior kind would mean a cut running through the inside of a
  // triangle.
  for (int i = 1; i <= segments->GetNbIntersectionPoints(); ++i) {
    const KVXPolyIntersectionPoint& p = segments->GetIntersectionPoint(i);
    EXPECT_NE(p.GetKind(0), KVXPolyIntersectionPoint::InInterior) << i;
    EXPECT_NE(p.GetKind(1), KVXPolyIntersectionPoint::InInterior) << i;
  }
}

TEST(KVXPolyBooleanSegmentsOper, NestedApartLearnsNothing) {
  // The small cube lies well inside the large one, 1.5 away from its faces. Shell positions are
  // learned from contacts, so without any the answer is NoEvidence, not Inside.
  TwoOperands operands(kvxtest::Cube({-2, -2, -2}, {2, 2, 2}), kvxtest::Cube({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}));
  EXPECT_EQ(operands.oper->Run(), 1);
  EXPECT_EQ(operands.oper->GetIntersectionSegments()->GetNbSegments(), 0);
  EXPECT_EQ(operands.oper->GetShellPosition(0, 1), KVXPolyBooleanSegmentsOper::NoEvidence);
  EXPECT_EQ(operands.oper->GetShellPosition(1, 1), KVXPolyBooleanSegmentsOper::NoEvidence);
}

TEST(KVXPolyBooleanSegmentsOper, DegenerateTriangleIsReportedAndSkipped) {
  MeshPtr sliver = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{-1, 0.5, 0.5}, {2, 0.5, 0.5}, {0.5, 0.5, 0.5}},
                                     {{1, 2, 3}});
  TwoOperands operands(kvxtest::Cube(), std::move(sliver));
  kvxtest::CaptureOutput capture;
  // A flat triangle does not make the run fail: it is named in the diagnostics, passed over, and
  // the answer stays 1.
  EXPECT_EQ(operands.oper->Run(), 1);
  EXPECT_NE(capture.Text().find("KVXPolyBooleanSegmentsOper::FindContributingPair: Degenerate triangle!\n"),
            std::string::npos);
  // The message counts meshes from 0 and triangles from 1, so this is the first triangle of the
  // second operand.
  EXPECT_NE(capture.Text().find("Mesh 1, Triangle 1 is flat!"), std::string::npos);
  EXPECT_EQ(operands.oper->GetIntersectionSegments()->GetNbSegments(), 0);
}

// A segment along a bar that three triangles share cannot be oriented.
TEST(KVXPolyBooleanSegmentsOper, SegmentAlongABarOfThreeTrianglesFails) {
  // The blade's first side runs along the z axis from -1 to 2, and its third vertex takes the
  // triangle away from that axis.
  MeshPtr blade = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, -1}, {0, 0, 2}, {1, 1.75, 0.5}}, {{1, 2, 3}});
  TwoOperands operands(kvxtest::BarSharedByThree(), std::move(blade));
  EXPECT_EQ(operands.oper->Run(), KVX_E_FAIL);
}

// An open operand: its boundary bars answer undecided, the search goes on.
TEST(KVXPolyBooleanSegmentsOper, OpenOperandCrossingACube) {
  // Loop closure is not checked in this test, since a cut through an open sheet may end at the
  // sheet's border.
  TwoOperands operands(kvxtest::Cube({0.3, 0.2, -0.5}, {1.5, 1.5, 0.5}), kvxtest::Grid(4));
  EXPECT_EQ(operands.oper->Run(), 1);
  EXPECT_GT(operands.oper->GetIntersectionSegments()->GetNbSegments(), 0);
  EXPECT_EQ(operands.oper->GetShellPosition(0, 1), KVXPolyBooleanSegmentsOper::Crossed);
}

TEST(KVXPolyBooleanSegmentsOper, ShellPositionMerge) {
  using P = KVXPolyBooleanSegmentsOper;
  // One row of the merge table: the position held so far, the new evidence and the result. Inside
  // and Outside together give Crossed, and Crossed stays. Contact is remembered beside a side, so
  // ContactOnly with Outside gives OutsideWithContact. NoEvidence passed in as evidence replaces
  // ContactOnly.
  struct Case {
    P::ShellPosition current, evidence, expected;
  };
  const Case cases[] = {
      {P::NoEvidence, P::Outside, P::Outside},
      {P::ContactOnly, P::Outside, P::OutsideWithContact},
      {P::ContactOnly, P::Inside, P::InsideWithContact},
      {P::ContactOnly, P::NoEvidence, P::NoEvidence},
      {P::Inside, P::Outside, P::Crossed},
      {P::Inside, P::ContactOnly, P::InsideWithContact},
      {P::InsideWithContact, P::Inside, P::InsideWithContact},
      {P::Outside, P::Inside, P::Crossed},
      {P::OutsideWithContact, P::Crossed, P::Crossed},
      {P::Outside, P::ContactOnly, P::OutsideWithContact},
      {P::Crossed, P::Outside, P::Crossed},
  };
  // The cubes are far apart and Run is not called, so each position comes from the updates below
  // alone.
  TwoOperands operands(kvxtest::Cube(), kvxtest::Cube({3, 3, 3}, {3.5, 3.5, 3.5}));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " + " << c.evidence);
    // Setting the shells again resets their positions to NoEvidence. Without this, the Crossed
    // left by one row would leak into the next.
    operands.oper->SetShells(&operands.shells0, &operands.shells1);
    if (c.current != P::NoEvidence) operands.oper->UpdateShellPosition(0, 1, c.current);
    // Reaching 'current' from NoEvidence through one update.
    ASSERT_EQ(operands.oper->GetShellPosition(0, 1), c.current);
    operands.oper->UpdateShellPosition(0, 1, c.evidence);
    EXPECT_EQ(operands.oper->GetShellPosition(0, 1), c.expected);
  }
  // An operand other than 0 or 1, or a shell number outside the 1-based range, is answered with
  // NoEvidence.
  EXPECT_EQ(operands.oper->GetShellPosition(2, 1), P::NoEvidence);
  EXPECT_EQ(operands.oper->GetShellPosition(0, 2), P::NoEvidence);
  EXPECT_EQ(operands.oper->GetShellPosition(0, 0), P::NoEvidence);
}

TEST(KVXPolyBooleanSegmentsOper, OperandsOnDifferentGridsFindNothing) {
  MeshPtr a = kvxtest::Cube(), b = kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
  // Both grids have the same mode and step but are separate objects, and that is enough for the
  // search to treat them as different. The cubes overlap between 0.5 and 1 on each axis, yet no
  // segment is found and Run still answers 1. The fixture avoids this by sharing one arithmetic.
  const KVXPolyExactArithmetic grid0(KVXPolyExactArithmetic::GridMode, -10), grid1(KVXPolyExactArithmetic::GridMode, -10);
  kvxtest::GriddedMeshPositions p0(*a, grid0), p1(*b, grid1);
  KVXPolyBars bars;
  KVXPolyGriddedMeshAndBarsConst v0(*a, bars, p0), v1(*b, bars, p1);
  KVXPolyMeshPartitionOper partition(2, 2, 2);
  partition.SetBox(KVXMathBox(KVXMathPoint(-4, -4, -4), KVXMathPoint(4, 4, 4)));
  partition.AddMesh(a.get(), &p0);
  partition.AddMesh(b.get(), &p1);
  KVXPolyBooleanSegmentsOper oper(v0, v1, partition);
  EXPECT_EQ(oper.Run(), 1);
  EXPECT_EQ(oper.GetIntersectionSegments()->GetNbSegments(), 0);
}

}  // namespace
