// Operators that once answered success with a wrong result or lost data on bad
// but possible input: extreme coordinates, tiny meshes, non-manifold and
// degenerate neighbourhoods, tolerances that match every triangle.
#include <cmath>
#include <limits>
#include <vector>

#include "BadInputSuite.h"
#include "KVXTestMeshIO.h"
#include "KVXIPolyFastMesh.h"
#include "KVXListValKVXPolyRayTriangleIntersectionResult.h"
#include "KVXMathDirection.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyBarFlip.h"
#include "KVXPolyDecimateOper.h"
#include "KVXPolyDegeneraciesOper.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyFixSmallAngleTrianglesOper.h"
#include "KVXPolyMeshGeodesicOperator.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXPolyMeshVertexKDTree.h"
#include "KVXPolyRemoveDegenerateTrianglesOper.h"
#include "KVXPolySpatialPartitionOper.h"

namespace {

using badinput::Case;
using badinput::Outcome;
using kvxtest::MeshPtr;

MeshPtr ScaledTetrahedron(double iFactor) { return kvxtest::Scaled(*kvxtest::Tetrahedron(), iFactor); }
MeshPtr ScaledSphere(int iLevel, double iFactor) { return kvxtest::Scaled(*kvxtest::Icosphere(iLevel), iFactor); }

// Returns an empty string when the count is right, which Outcome::Add takes as no failure. A shell
// that vanished altogether shows up as 0 components.
std::string Components(const KVXIPolyMesh& iMesh, int iExpected) {
  const int n = kvxtest::ComputeStats(iMesh).nbComponents;
  return n == iExpected ? "" : std::to_string(n) + " components left, expected " + std::to_string(iExpected);
}

// iComponents counts only when iExpected is a success code, KVX_S_FALSE included; the rows that
// expect an error pass a value that is not looked at.
std::string FixSmallAngles(MeshPtr iMesh, double iTolerance, KVXResult iExpected, int iComponents) {
  Outcome out(*iMesh);
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetMesh(iMesh.get());
  op.SetTolerance(iTolerance);
  out.Code(op.Run(), iExpected);
  // The operator is still alive while the mesh is checked, so it is detached from the mesh first.
  op.SetMesh(nullptr);
  if (iExpected >= 0) {
    out.Add(Components(*iMesh, iComponents));
    // A closed shell keeps at least a tetrahedron.
    out.Check(iMesh->GetNbTriangles() >= 4, std::to_string(iMesh->GetNbTriangles()) + " triangles left");
  }
  return out.Report(*iMesh);
}

// Vertices within iRadius of the position of iVertex, by brute force.
std::vector<int> VerticesNear(const KVXIPolyMesh& iMesh, const KVXMathPoint& iCentre, double iRadius) {
  std::vector<int> near;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    // Indices of removed vertices may leave gaps below the maximum, so each index is tested before
    // its position is used.
    if (!iMesh.IsVertex(v) || iMesh.GetVertexPosition(v, p) < 0) continue;
    // Scaled first: the squares of 1e-300 underflow and those of 1e300 overflow.
    const double s = std::max({std::fabs(p.GetX() - iCentre.GetX()), std::fabs(p.GetY() - iCentre.GetY()),
                               std::fabs(p.GetZ() - iCentre.GetZ()), iRadius});
    // s is zero only for a zero radius and a vertex exactly at the centre. Dividing would give 0 /
    // 0, and the NaN would fail the comparison below and drop a vertex that belongs in the result.
    if (s == 0.0) {
      near.push_back(v);
      continue;
    }
    // s is the largest of the three offsets and the radius, so after the division no term exceeds
    // 1 and at least one equals 1: the squares can no longer overflow, nor all vanish.
    const double dx = (p.GetX() - iCentre.GetX()) / s, dy = (p.GetY() - iCentre.GetY()) / s,
                 dz = (p.GetZ() - iCentre.GetZ()) / s, r = iRadius / s;
    // With a radius of 1e-301 and an offset of 5e-301 along x, s is 5e-301, dx is 1 and r is 0.2:
    // 1 <= 0.04 fails and the vertex is out. The centre itself gives 0 <= 1 and is in.
    if (dx * dx + dy * dy + dz * dz <= r * r) near.push_back(v);
  }
  return near;
}

// Checks two queries of the tree against known answers: a small sphere against brute force, and a
// sphere of radius zero that must still find the vertex at its centre.
std::string VertexTree(double iFactor) {
  MeshPtr mesh = ScaledSphere(1, iFactor);
  Outcome out(*mesh);
  KVXPolyMeshVertexKDTree tree(*mesh);
  out.Code(tree.Initialize(), KVX_S_OK);
  KVXMathPoint p1;
  mesh->GetVertexPosition(1, p1);
  // A sphere around vertex 1 that holds no other vertex.
  const double radius = 0.1 * iFactor;
  std::vector<std::pair<int, double>> found;
  tree.GetVerticesInSphere(p1, radius, found);
  std::vector<int> got;
  for (const auto& f : found) got.push_back(f.first);
  // The tree may deliver its hits in any order, while VerticesNear lists them by ascending index;
  // sorting makes the two vectors comparable. Both include vertex 1 itself.
  std::sort(got.begin(), got.end());
  if (got != VerticesNear(*mesh, p1, radius))
    out.Add(std::to_string(got.size()) + " vertices in the sphere, brute force finds " +
            std::to_string(VerticesNear(*mesh, p1, radius).size()));
  // Indices start at 1, so 0 stands for nothing found and cannot pass the check by accident.
  int closest = 0;
  tree.GetClosestVertexInSphere(p1, 0.0, closest);
  out.Check(closest == 1, "vertex 1 not found at its own position");
  return out.Report(*mesh);
}

// Same sphere and radius as VertexTree, but asked by vertex index and compared by count only.
std::string Partition(double iFactor) {
  MeshPtr mesh = ScaledSphere(1, iFactor);
  Outcome out(*mesh);
  KVXPolySpatialPartitionOper partition(8, 8, 8);
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  // The box has to be known before anything is added, since it places the cells. It is taken from
  // the scaled mesh, so the 8 x 8 x 8 cells scale with it.
  partition.SetBox(box);
  KVXRawCollint vertices, none;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) vertices.Append(v);
  // The empty collection stands for both ends of the bars: only vertices go into the cells.
  out.Check(partition.AddVerticesAndBars(mesh.get(), vertices, none, none), "vertices refused");
  KVXMathPoint p1;
  mesh->GetVertexPosition(1, p1);
  const double radius = 0.1 * iFactor;
  KVXRawCollint found;
  partition.GetVertices(1, radius, found);
  std::vector<int> expected = VerticesNear(*mesh, p1, radius);
  // GetVertices is asked about vertex 1 and is expected not to list it, while the brute force
  // does, so it is taken out. With this radius nothing remains, and a single vertex found is
  // already an error.
  expected.erase(std::remove(expected.begin(), expected.end(), 1), expected.end());
  out.Check(found.Size() == static_cast<int>(expected.size()),
            std::to_string(found.Size()) + " vertices near vertex 1, brute force finds " +
                std::to_string(expected.size()));
  return out.Report(*mesh);
}

// Works at any scale because a normal has length 1 whatever the size of the sphere. The cross
// product of two bars near 1e300 overflows and that of two near 1e-300 underflows to zero, so the
// computer has to scale them itself to pass.
std::string Normals(double iFactor) {
  MeshPtr mesh = ScaledSphere(1, iFactor);
  // Built without the mesh, as the layer is added right after and there is no call to Unchanged.
  Outcome out;
  mesh->CreateVertexNormalLayer();
  out.Code(KVXPolyMeshNormalComputer::ComputeVertexNormals(*mesh), KVX_S_OK);
  kvxtest::RefPtr<KVXIPolySurfaceVertexNormalLayer> normals{mesh->GetVertexNormalLayer()};
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathVector n;
    KVXMathPoint p;
    normals->Get(v, n);
    mesh->GetVertexPosition(v, p);
    // On a sphere about the origin the normal points along the position.
    const double s = std::max({std::fabs(p.GetX()), std::fabs(p.GetY()), std::fabs(p.GetZ())});
    // Normal components are about 1 at most, so the sum stays near 1e300 and does not overflow;
    // dividing by s afterwards brings it to ordinary size. Only its sign matters below.
    const double dot = (n.GetX() * p.GetX() + n.GetY() * p.GetY() + n.GetZ() * p.GetZ()) / s;
    const double length = std::sqrt(n.GetX() * n.GetX() + n.GetY() * n.GetY() + n.GetZ() * n.GetZ());
    // Written as negated comparisons so that a NaN length or dot product counts as wrong; the
    // direct forms, >= 1e-9 and <= 0, would let it pass.
    if (!(std::fabs(length - 1.0) < 1e-9) || !(dot > 0.0)) {
      out.Add("normal of vertex " + std::to_string(v) + " is (" + std::to_string(n.GetX()) + ", " +
              std::to_string(n.GetY()) + ", " + std::to_string(n.GetZ()) + ")");
      // The first wrong normal is enough; a failure of scale would otherwise repeat the message
      // for the whole sphere.
      break;
    }
  }
  return out.Report(*mesh);
}

std::string Geodesic(double iFactor) {
  MeshPtr mesh = ScaledTetrahedron(iFactor);
  Outcome out(*mesh);
  KVXPolyMeshGeodesicOperator op(mesh.get());
  op.SetStartExtremity(2);
  op.SetEndExtremity(3);
  out.Code(op.Run(), KVX_S_OK);
  // Vertices 2 and 3 are (1, 0, 0) and (0, 1, 0) scaled: one bar.
  const double expected = std::sqrt(2.0) * iFactor;
  // The tolerance is relative to the expected length. Near 1e300 neighbouring doubles lie about
  // 1.5e284 apart, so a fixed tolerance would in effect demand exact equality.
  const double length = op.GetShortestPathLength();
  out.Check(std::fabs(length - expected) <= 1e-12 * expected, "length " + std::to_string(length / iFactor) +
                                                                   " times the scale, expected sqrt(2)");
  out.Unchanged(*mesh);
  return out.Report(*mesh);
}

// The cases use 1e40 and 1e-40. Both lie outside the normal range of float (about 1.2e-38 to
// 3.4e38), while their squares, 1e80 and 1e-80, still fit a double with full precision.
std::string Degeneracies(double iFactor) {
  MeshPtr mesh = ScaledTetrahedron(iFactor);
  Outcome out(*mesh);
  KVXPolyDegeneraciesOper op(mesh.get());
  out.Code(op.Run(), KVX_S_OK);
  // The unit tetrahedron: shortest bar 1, lowest cap height that of the
  // right isosceles faces onto their hypotenuse, sqrt(2) / 2.
  const double bar = op.GetMinimumBarLength() / iFactor, cap = op.GetMinimumCapHeight() / iFactor;
  out.Check(std::fabs(bar - 1.0) < 1e-12, "minimum bar length " + std::to_string(bar) + " times the scale");
  out.Check(std::fabs(cap - std::sqrt(0.5)) < 1e-12, "minimum cap height " + std::to_string(cap) + " times the scale");
  return out.Report(*mesh);
}

// Asks for answers that do not depend on scale: the centre is inside, a point at twice the radius
// is outside, and a ray from the centre leaves through the shell. The same demands hold with and
// without the accelerator.
std::string FastMesh(KVXIPolyFastMesh::SpaceAcceleratorMode iMode, double iFactor) {
  MeshPtr mesh = ScaledSphere(2, iFactor);
  Outcome out(*mesh);
  std::unique_ptr<KVXIPolyFastMesh> fast(KVXIPolyFastMesh::New(*mesh, iMode, -1.0));
  if (!fast) return "no fast mesh";
  int position = 0;
  out.Code(fast->ClassifyPoint(KVXMathPoint(0, 0, 0), position), KVX_S_OK);
  out.Check(position == KVXIPolyFastMesh::PointInside, "centre classified " + std::to_string(position));
  out.Check(fast->ClassifyPoint(KVXMathPoint(2 * iFactor, 0, 0), position) == KVX_S_OK &&
                position == KVXIPolyFastMesh::PointOutside,
            "far point classified " + std::to_string(position));
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  // At least one hit and not exactly one: a ray that passes through a bar or a vertex may be
  // reported for several triangles.
  out.Check(fast->IntersectRay(KVXMathPoint(0, 0, 0), KVXMathDirection(0.3, 0.4, 0.5), hits) == KVX_S_OK &&
                hits.Size() >= 1,
            "a ray from the centre hits nothing");
  return out.Report(*mesh);
}

std::string RemoveDegenerate(MeshPtr iMesh, KVXResult iExpected) {
  Outcome out(*iMesh);
  KVXPolyExactArithmetic arithmetic;
  // The operator keeps using the arithmetic it is given, so the arithmetic is declared first and
  // destroyed last.
  KVXPolyRemoveDegenerateTrianglesOper op(&arithmetic);
  op.SetMesh(iMesh.get());
  out.Code(op.Run(), iExpected);
  op.SetMesh(nullptr);
  // KVX_S_FALSE is accepted with flat triangles left over; only KVX_S_OK promises that none
  // remains. A mesh left empty passes, since the loop finds nothing to count.
  if (iExpected == KVX_S_OK) {
    KVXRawCollint all;
    iMesh->GetTriangles(all);
    int flat = 0;
    for (const int t : all) {
      KVXMathPoint p[3];
      iMesh->GetTrianglePositions(t, p);
      // Judged by the same arithmetic the operator used, so both agree on what is flat after
      // rounding to its grid.
      if (arithmetic.AreColinear(p[0], p[1], p[2])) ++flat;
    }
    out.Check(flat == 0, std::to_string(flat) + " degenerate triangles left");
  }
  return out.Report(*iMesh);
}

// iValue serves as percentage and as triangle count, truncated to an integer for the latter;
// iCriterion picks the one that counts. The run must remove vertices and still keep every
// component.
std::string Decimate(MeshPtr iMesh, KVXPolyDecimateOper::DecimationType iType,
                     KVXPolyDecimateOper::StoppingCriterion iCriterion, double iValue, KVXResult iExpected,
                     int iComponents) {
  Outcome out(*iMesh);
  const int before = iMesh->GetNbVertices();
  {
    KVXPolyDecimateOper op(iMesh.get());
    op.SetDecimationType(iType);
    op.SetStoppingCriterion(iCriterion);
    op.SetPercentage(iValue);
    op.SetTriangleCount(static_cast<int>(iValue));
    out.Code(op.Run(), iExpected);
  }
  out.Add(Components(*iMesh, iComponents));
  out.Check(iMesh->GetNbVertices() < before, "nothing removed");
  return out.Report(*iMesh);
}

// Flips every bar the shape factor asks for; no bar that was consistently
// oriented may come out misoriented.
std::string FlipKeepsOrientation(MeshPtr iMesh, bool iValenceFilter = true) {
  // ReadDataMesh can come back without a mesh; this has to be caught before Outcome dereferences
  // the pointer.
  if (!iMesh) return "no mesh";
  Outcome out(*iMesh);
  // Fixtures with non-manifold bars may be misoriented from the start, so the count before the run
  // is the baseline and only an increase is a failure.
  const int before = kvxtest::ComputeStats(*iMesh).nbMisorientedBars;
  kvxtest::RefPtr<KVXPolyBarFlip::TriangleDataManager> manager{CreateTriangleShapeFactorManager<0>()};
  {
    KVXPolyBarFlip flip(iMesh.get(), manager.get());
    if (iValenceFilter) flip.AddShapeFactorValenceFilter(0.5, false);
    const KVXResult code = flip.Run();
    // Whether any bar is worth flipping depends on the fixture, so both success codes are
    // accepted.
    out.Check(code == KVX_S_OK || code == KVX_S_FALSE, "code " + Outcome::Hex(code));
  }
  const int after = kvxtest::ComputeStats(*iMesh).nbMisorientedBars;
  out.Check(after <= before, "misoriented bars " + std::to_string(before) + " -> " + std::to_string(after));
  return out.Report(*iMesh);
}

MeshPtr Merged(const char* iName) {
  kvxtest::ReadOptions options;
  options.mergeCoincidentVertices = true;
  return kvxtest::ReadDataMesh(iName, nullptr, options);
}

// Maps (1, 0, 0) to x = 1 and (0, 1, 0) to x = 2: the faces become flat, yet the corners of the
// tetrahedron stay distinct. On a grid different vertices can coincide as well, as (2/3, 0) and
// (0, 1/3) both land on 2/3.
MeshPtr Collinear(const KVXIPolyMesh& iMesh) {
  return kvxtest::Transformed(iMesh, [](const KVXMathPoint& p) {
    return KVXMathPoint(p.GetX() + 2 * p.GetY() + 3 * p.GetZ(), 0.0, 0.0);
  });
}

// The small-angle tolerances are in radians: 4.0 lies above pi, so every angle of every triangle
// is below it, and 1.0 lies just under pi / 3 = 1.047, the angle of an equilateral triangle. In
// both cases the operator must stop before it eats the shell.
const Case kCases[] = {
    {"FixSmallAnglesToleranceAboveEveryAngleKeepsTheShell",
     [] { return FixSmallAngles(kvxtest::Icosphere(2), 4.0, KVX_S_FALSE, 1); }},
    {"FixSmallAnglesNegativeTolerance",
     [] { return FixSmallAngles(kvxtest::Icosphere(2), -1.0, KVX_E_INVALIDARG, 1); }},
    {"FixSmallAnglesInfiniteVertex",
     [] {
       return FixSmallAngles(kvxtest::WithVertexAt(*kvxtest::Icosphere(1), 3, {HUGE_VAL, 0, 0}), 0.1,
                             KVX_E_INVALIDARG, 1);
     }},
    {"FixSmallAnglesNaNTolerance",
     [] { return FixSmallAngles(kvxtest::Icosphere(2), std::nan(""), KVX_E_INVALIDARG, 1); }},
    {"FixSmallAnglesLargeToleranceKeepsTheShell",
     [] { return FixSmallAngles(kvxtest::Icosphere(2), 1.0, KVX_S_FALSE, 1); }},
    {"DecimateByCountKeepsBothConesAtAPinchedApex",
     [] {
       // Each cone needs at least one triangle, so a target of 1 cannot be met while both remain.
       // The run must still end with KVX_S_OK and leave 2 components.
       return Decimate(kvxtest::ConesTouchingAtApex(6), KVXPolyDecimateOper::BarLengthDecimation,
                       KVXPolyDecimateOper::TriangleCountCriterion, 1, KVX_S_OK, 2);
     }},
    {"DecimateTinySphereNeedsAScaledMinimumEdgeLength",
     [] {
       // Every bar of the sphere is shorter than the collapse operator's
       // default minimum edge length (0.001): its size test refuses every
       // collapse until the length is scaled to the mesh.
       MeshPtr mesh = kvxtest::Icosphere(2, 0.003);
       Outcome out(*mesh);
       const int before = mesh->GetNbVertices();
       {
         KVXPolyDecimateOper op(mesh.get());
         op.SetPercentage(90);
         // The run reports KVX_S_OK even though it collapses nothing, so the code alone tells
         // nothing; the call to Unchanged after it shows that every collapse was refused.
         out.Code(op.Run(), KVX_S_OK);
       }
       out.Unchanged(*mesh);
       KVXPolyBarCollapseOper collapse(mesh.get());
       // The default length times the radius of the sphere, 3e-6: the same proportion the default
       // has to a sphere of radius 1.
       collapse.SetMinimumEdgeLength(0.001 * 0.003);
       {
         // The collapse operator is passed by address and carries the scaled length, so it is
         // created outside this block and outlives the decimation.
         KVXPolyDecimateOper op(mesh.get(), &collapse);
         op.SetPercentage(90);
         out.Code(op.Run(), KVX_S_OK);
       }
       // 90 percent is asked for, but only a drop below half is required, which leaves room for
       // collapses refused on other grounds.
       out.Check(mesh->GetNbVertices() < before / 2, "scaled: " + std::to_string(mesh->GetNbVertices()) + " left");
       out.Add(Components(*mesh, 1));
       return out.Report(*mesh);
     }},
    {"NormalsOfAHugeSphere", [] { return Normals(1e300); }},
    {"NormalsOfATinySphere", [] { return Normals(1e-300); }},
    {"GeodesicOnAHugeTetrahedron", [] { return Geodesic(1e300); }},
    {"DegeneraciesOfAHugeTetrahedron", [] { return Degeneracies(1e40); }},
    {"DegeneraciesOfATinyTetrahedron", [] { return Degeneracies(1e-40); }},
    {"FastMeshTreeHugeSphere", [] { return FastMesh(KVXIPolyFastMesh::UseVoxelTree, 1e40); }},
    {"FastMeshPlainHugeSphere", [] { return FastMesh(KVXIPolyFastMesh::NoAccelerator, 1e40); }},
    {"FastMeshTreeTinySphere", [] { return FastMesh(KVXIPolyFastMesh::UseVoxelTree, 1e-40); }},
    {"FastMeshPlainTinySphere", [] { return FastMesh(KVXIPolyFastMesh::NoAccelerator, 1e-40); }},
    {"FastMeshTreeSphereAt1e30", [] { return FastMesh(KVXIPolyFastMesh::UseVoxelTree, 1e30); }},
    {"BarFlipOnABarOfThree", [] { return FlipKeepsOrientation(kvxtest::GridWithFin(3)); }},
    {"BarFlipUnfilteredOnABarOfThree", [] { return FlipKeepsOrientation(kvxtest::GridWithFin(3), false); }},
    {"BarFlipOnBarSharedByThree", [] { return FlipKeepsOrientation(kvxtest::BarSharedByThree()); }},
    {"BarFlipOnTheMergedElephant", [] { return FlipKeepsOrientation(Merged("elephant-with-holes.off")); }},
    {"BarFlipOnTheSpiderSoup", [] { return FlipKeepsOrientation(kvxtest::ReadDataMesh("assimp_spider.stl")); }},
    {"VertexTreeHugeSphere", [] { return VertexTree(1e300); }},
    {"VertexTreeTinySphere", [] { return VertexTree(1e-300); }},
    {"SpatialPartitionTinySphere", [] { return Partition(1e-300); }},
    {"SpatialPartitionHugeSphere", [] { return Partition(1e300); }},
    // Every face flat: the faces go in pairs, and nothing is left.
    {"RemoveDegenerateAllCollinear", [] { return RemoveDegenerate(Collinear(*kvxtest::Tetrahedron()), KVX_S_OK); }},
    {"RemoveDegenerateCollinearGrid", [] { return RemoveDegenerate(Collinear(*kvxtest::Grid(3)), KVX_S_FALSE); }},
    // The default arithmetic's grid holds the whole tetrahedron in one point:
    // every face is flat and none has a middle vertex.
    {"RemoveDegenerateTinyTetrahedron", [] { return RemoveDegenerate(ScaledTetrahedron(1e-300), KVX_E_FAIL); }},
};

}  // namespace

// The first argument tells this table from the one in the sibling test, which has the same name;
// the unnamed namespaces keep the two tables and their helpers apart.
BADINPUT_CASES(Results, kCases);
