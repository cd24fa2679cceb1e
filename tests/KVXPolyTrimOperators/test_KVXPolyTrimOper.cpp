#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolyFactoryRetriever.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMeshConsistentOrientationChecker.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyTrimOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestPolylines.h"
#include "KVXTestVertexPaths.h"

namespace {

// A closed ring of n points (the last repeats the first) around the z axis.
KVXMathSetOfPoints Ring(double iRadius, double iZ, int iN) {
  KVXMathSetOfPoints set;
  for (int k = 0; k <= iN; ++k) {
    const double a = 2.0 * M_PI * (k % iN) / iN;
    set.AddPoint(KVXMathPoint(iRadius * std::cos(a), iRadius * std::sin(a), iZ));
  }
  return set;
}

KVXMathSetOfPoints Line(const KVXMathPoint& iFrom, const KVXMathPoint& iTo, int iN) {
  KVXMathSetOfPoints set;
  for (int k = 0; k <= iN; ++k) set.AddPoint(iFrom + (iTo - iFrom) * (static_cast<double>(k) / iN));
  return set;
}

double TrianglesArea(const KVXIPolyMesh& iMesh, const KVXRawCollint& iTriangles) {
  double area = 0.0;
  for (int t : iTriangles) {
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    area += 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Norm();
  }
  return area;
}

// The positions of the vertices 1..n, exactly as stored.
std::vector<KVXMathPoint> Positions(const KVXIPolyMesh& iMesh, int iN) {
  std::vector<KVXMathPoint> positions;
  for (int v = 1; v <= iN; ++v) {
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    positions.push_back(p);
  }
  return positions;
}

// What every successful trim must give: zones covering the mesh whose areas
// add up to the input's area (in the caller's scale), trim curves that are
// vertex paths at their vertices' positions, a consistently oriented mesh.
void ExpectSoundTrim(KVXPolyTrimOper& iOp, const KVXIPolyMesh& iMesh, double iArea) {
  KVXPolyAttributeDomains* zones = iOp.GetAllDomains();
  ASSERT_NE(zones, nullptr);
  double area = 0.0;
  int triangles = 0;
  for (int z = 1; z <= zones->GetNbDomains(); ++z) {
    area += TrianglesArea(iMesh, zones->GetTrianglesFromDomain(z));
    triangles += zones->GetTrianglesFromDomain(z).Size();
  }
  zones->Release();
  EXPECT_EQ(triangles, iMesh.GetNbTriangles());
  EXPECT_NEAR(area, iArea, 1e-9 * iArea);
  kvxtest::OwnedCurves curves;
  iOp.GetTrimCurves(curves);
  EXPECT_GT(curves.Size(), 0);
  for (int i = 1; i <= curves.Size(); ++i) {
    SCOPED_TRACE("curve " + std::to_string(i));
    EXPECT_TRUE(curves[i]->IsAVertexPath());
    for (int k = 1; k <= curves[i]->GetNumPoints(); ++k) {
      KVXPolyMPoint point;
      curves[i]->GetMeshPoint(k, point);
      int v = 0;
      point.GetVertex(v);
      KVXMathPoint onCurve, atVertex;
      point.GetPosition(onCurve);
      iMesh.GetVertexPosition(v, atVertex);
      EXPECT_EQ(onCurve, atVertex);
    }
  }
  EXPECT_EQ(KVXPolyMeshConsistentOrientationChecker::Check(&iMesh), 0);
}

// Zone count of a mesh as the components of its bar-connected triangles.
int Components(const KVXIPolyMesh& iMesh) { return kvxtest::ComputeStats(iMesh).nbComponents; }

double Diagonal(const KVXIPolyMesh& iMesh) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  return box.GetMin().DistanceTo(box.GetMax());
}

TEST(KVXPolyTrimOper, ClosedSetOnASphereWithComponentsAndSlice) {
  struct Case {
    const char* name;
    bool components;
    bool slice;
  };
  for (const Case& c :
       {Case{"zones only", false, false}, Case{"components", true, false}, Case{"components and slice", true, true}}) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
    const double area = kvxtest::SurfaceArea(*sphere);
    const int vertices = sphere->GetNbVertices();
    const std::vector<KVXMathPoint> before = Positions(*sphere, vertices);
    KVXPolyTrimOper op(sphere.get(), nullptr);
    KVXMathSetOfPoints ring = Ring(1.2, 0.3, 24);
    ASSERT_EQ(op.AddTrimPoints(ring), 0);
    if (c.components) op.SetExtractComponents(c.slice ? 1 : 0);
    ASSERT_EQ(op.Run(), 0);
    EXPECT_TRUE(op.IsScaled());
    EXPECT_DOUBLE_EQ(op.GetScale(), Diagonal(*sphere) * 100.0);
    // The caller's vertices come back exactly.
    EXPECT_EQ(Positions(*sphere, vertices), before);
    KVXPolyAttributeDomains* zones = op.GetAllDomains();
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->GetNbDomains(), 2);
    zones->Release();
    if (!c.slice) {
      ExpectSoundTrim(op, *sphere, area);
      EXPECT_EQ(Components(*sphere), 1);
    } else {
      // Cut along the curve: two pieces, each still consistently oriented.
      EXPECT_EQ(Components(*sphere), 2);
      EXPECT_EQ(kvxtest::ComputeStats(*sphere).nbMisorientedBars, 0);
      EXPECT_NEAR(kvxtest::SurfaceArea(*sphere), area, 1e-9 * area);
    }
    EXPECT_EQ(kvxtest::CheckMesh(*sphere), "");
    int count = 0;
    KVXIPolyMesh** components = nullptr;
    op.GetComponents(count, components);
    if (!c.components) {
      EXPECT_EQ(count, 0);
      continue;
    }
    // One disc per zone; the components do not show the cut.
    ASSERT_EQ(count, 2);
    double componentsArea = 0.0;
    for (int i = 0; i < count; ++i) {
      const kvxtest::MeshStats stats = kvxtest::ComputeStats(*components[i]);
      EXPECT_EQ(stats.EulerCharacteristic(), 1) << "component " << i;
      EXPECT_EQ(stats.nbBoundaryComponents, 1) << "component " << i;
      componentsArea += kvxtest::SurfaceArea(*components[i]);
    }
    EXPECT_NEAR(componentsArea, area, 1e-9 * area);
  }
}

// A flat triangle along x whose box diagonal is iLength (the three corners on
// one line), or with the given corner positions.
kvxtest::MeshPtr Needle(double iLength) {
  return kvxtest::MakeMesh({{0, 0, 0}, {iLength, 0, 0}, {0.5 * iLength, 0, 0}}, {{1, 2, 3}});
}

TEST(KVXPolyTrimOper, WorkingScaleFollowsTheBoxDiagonal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    double scale;  // 1.0: not scaled
  };
  std::vector<Case> cases;
  cases.push_back({"diagonal 10", Needle(10.0), 1.0});
  cases.push_back({"diagonal 10000", Needle(10000.0), 1.0});
  cases.push_back({"diagonal 2", Needle(2.0), 200.0});
  cases.push_back({"diagonal 20000", Needle(20000.0), 0.005});
  cases.push_back({"diagonal 0.001", Needle(0.001), 0.1});
  cases.push_back({"diagonal 0", kvxtest::MakeMesh({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{1, 2, 3}}), 1.0});
  cases.push_back(
      {"no diagonal (NaN positions)", kvxtest::MakeMesh({{nan, 0, 0}, {nan, 1, 0}, {nan, 0, 1}}, {{1, 2, 3}}), 1.0});
  cases.push_back({"infinite diagonal", kvxtest::MakeMesh({{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}), 1.0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const std::string before = kvxtest::MeshText(*c.mesh);
    KVXPolyTrimOper op(c.mesh.get(), nullptr);
    // No point set: the conversion and the insertion have nothing to do and
    // the zone extraction refuses the empty curve list.
    EXPECT_EQ(op.Run(), 1);
    EXPECT_DOUBLE_EQ(op.GetScale(), c.scale);
    EXPECT_EQ(op.IsScaled(), c.scale != 1.0);
    EXPECT_EQ(kvxtest::MeshText(*c.mesh), before);
    EXPECT_EQ(op.GetAllDomains(), nullptr);
    // Run works once.
    EXPECT_EQ(op.Run(), 1);
  }
}

TEST(KVXPolyTrimOper, BarStatisticsCountEachBarOnce) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    double mean, longest;
  };
  const double side = 20.0, diagonal = 20.0 * std::sqrt(2.0);
  std::vector<Case> cases;
  // 12 edges and 6 face diagonals.
  cases.push_back({"cube", kvxtest::Cube({0, 0, 0}, {side, side, side}), (12 * side + 6 * diagonal) / 18, diagonal});
  cases.push_back({"no triangle", kvxtest::MeshPtr(KVXPolyMeshImpl::New()), 0.0, 0.0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyTrimOper op(c.mesh.get(), nullptr);
    op.Run();
    EXPECT_NEAR(op.GetMeanBarLength(), c.mean, 1e-12 * (1.0 + c.mean));
    EXPECT_DOUBLE_EQ(op.GetLongestBarLength(), c.longest);
  }
}

TEST(KVXPolyTrimOper, CloseAndProjectedPointsAreFiltered) {
  // A plane of side 20: not rescaled, so the filter keeps points at least the
  // confusion distance 1e-3 apart.
  kvxtest::MeshPtr plane = kvxtest::Grid(10, 20.0);
  {
    SCOPED_TRACE("all points within the tolerance");
    KVXMathSetOfPoints set;
    for (int k = 0; k < 6; ++k) set.AddPoint(KVXMathPoint(5.0 + 1e-5 * k, 5.0, 0.0));
    KVXPolyTrimOper op(plane.get(), nullptr);
    op.CheckAndCleanNearestPoints(nullptr);
    ASSERT_EQ(op.AddTrimPoints(set), 0);
    op.Run();
    ASSERT_EQ(op.GetNbPointSets(), 1);
    const KVXMathSetOfPoints& kept = op.GetPointSets()[0];
    // The first point twice, the middle one and the last.
    ASSERT_EQ(kept.GetNumberOfPoints(), 4);
    EXPECT_EQ(kept.GetPoint(0), set.GetPoint(0));
    EXPECT_EQ(kept.GetPoint(1), set.GetPoint(0));
    EXPECT_EQ(kept.GetPoint(2), set.GetPoint(3));
    EXPECT_EQ(kept.GetPoint(3), set.GetPoint(5));
  }
  {
    SCOPED_TRACE("filter on with projection");
    // Pairs of points 2 apart in z: far apart before the projection, one
    // point after it, so only the second filtering thins them.
    KVXMathSetOfPoints set;
    for (int k = 0; k <= 8; ++k) {
      set.AddPoint(KVXMathPoint(4.0 + k, 5.3, 1.0));
      set.AddPoint(KVXMathPoint(4.0 + k, 5.3, -1.0));
    }
    KVXPolyTrimOper op(plane.get(), nullptr);
    op.CheckAndCleanNearestPoints(nullptr);
    op.EnableProjectionOnMesh(nullptr);
    ASSERT_EQ(op.AddTrimPoints(set), 0);
    EXPECT_EQ(op.Run(), 0);
    const KVXMathSetOfPoints& kept = op.GetPointSets()[0];
    ASSERT_EQ(kept.GetNumberOfPoints(), 9);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(kept.GetPoint(k), KVXMathPoint(4.0 + k, 5.3, 0.0)) << k;
  }
}

TEST(KVXPolyTrimOper, ProjectionAlongADirectionPrefersTheHitBehind) {
  kvxtest::MeshPtr box = kvxtest::Box(4, 4, 4, {0, 0, 0}, {20, 20, 20});
  KVXMathDirection up(0, 0, 1);
  struct Case {
    const char* name;
    double z;          // height of the points
    double projected;  // height after the projection
  };
  for (const Case& c : {Case{"inside: the bottom, behind", 10.0, 0.0}, Case{"above: the top, behind", 25.0, 20.0},
                        Case{"below: nothing behind, the bottom ahead", -5.0, 0.0}}) {
    SCOPED_TRACE(c.name);
    KVXMathSetOfPoints set;
    for (int k = 0; k <= 6; ++k) set.AddPoint(KVXMathPoint(7.3 + k, 8.1, c.z));
    KVXPolyTrimOper op(box.get(), nullptr);
    op.EnableProjectionOnMesh(&up);
    ASSERT_EQ(op.AddTrimPoints(set), 0);
    op.Run();
    const KVXMathSetOfPoints& moved = op.GetPointSets()[0];
    for (int k = 0; k < moved.GetNumberOfPoints(); ++k) EXPECT_NEAR(moved.GetPoint(k).GetZ(), c.projected, 1e-9) << k;
  }
}

TEST(KVXPolyTrimOper, CrossingSetsOnAGridMakeFourZones) {
  kvxtest::MeshPtr grid = kvxtest::Grid(12);
  const double area = kvxtest::SurfaceArea(*grid);
  KVXMathSetOfPoints sets[2] = {Line({-0.1, 0.43, 0.0}, {1.1, 0.57, 0.0}, 30),
                                Line({0.52, -0.1, 0.0}, {0.41, 1.1, 0.0}, 30)};
  KVXPolyTrimOper op(grid.get(), nullptr);
  op.EnableProjectionOnMesh(nullptr);
  op.SetExtractCurvesIntersections();
  ASSERT_EQ(op.AddTrimPoints(sets, 2), 0);
  ASSERT_EQ(op.Run(), 0);
  EXPECT_DOUBLE_EQ(op.GetScale(), std::sqrt(2.0) * 100.0);
  ExpectSoundTrim(op, *grid, area);
  KVXPolyAttributeDomains* zones = op.GetAllDomains();
  EXPECT_EQ(zones->GetNbDomains(), 4);
  zones->Release();
  const KVXRawCollint* crossings = op.GetCurvesIntersections();
  ASSERT_NE(crossings, nullptr);
  EXPECT_EQ(crossings->Size(), 1);
  KVXRawCollint created;
  op.GetCreatedVertices(created);
  EXPECT_GT(created.Size(), 0);
}

// Rings crossing at shallow angles over a real mesh: each later ring runs
// within the confusion distance of the earlier ones' new vertices over
// stretches, through fans of thin triangles around the vertices it passes,
// and crosses an earlier ring's bar twice closer than the tolerance. Each
// ring must go in without breaking the rings already in or leaving a hole.
TEST(KVXPolyTrimOper, ShallowCrossingRingsOnTheBunny) {
  struct Case {
    int subdivisions;
    int rings;
  };
  std::vector<Case> cases = {Case{0, 2}, Case{1, 3}, Case{1, 4}, Case{2, 3}};
#ifdef NDEBUG
  // A closed ring touching a triangle only at its closing point, on the bunny
  // subdivided four times (940K triangles): too slow for the unoptimised
  // sanitizer build.
  cases.push_back(Case{4, 10});
#endif
  const kvxtest::MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
  for (const Case& c : cases) {
    SCOPED_TRACE("subdivisions " + std::to_string(c.subdivisions) + ", rings " + std::to_string(c.rings));
    kvxtest::MeshPtr mesh = kvxtest::Subdivided(*bunny, c.subdivisions);
    const double area = kvxtest::SurfaceArea(*mesh);
    std::vector<KVXMathSetOfPoints> sets = kvxtest::CrossingRingsAcross(*mesh, c.rings, 1000);
    KVXPolyTrimOper op(mesh.get(), nullptr);
    ASSERT_EQ(op.AddTrimPoints(sets.data(), c.rings), 0);
    const int rc = op.Run();
    EXPECT_EQ(rc, 0);
    if (rc != 0) continue;
    ExpectSoundTrim(op, *mesh, area);
    kvxtest::OwnedCurves curves;
    op.GetTrimCurves(curves);
    EXPECT_EQ(curves.Size(), c.rings);
    KVXPolyAttributeDomains* zones = op.GetAllDomains();
    ASSERT_NE(zones, nullptr);
    EXPECT_GT(zones->GetNbDomains(), c.rings);
    zones->Release();
  }
}

// A closed vertex path around the sphere's vertex 1 through its neighbours,
// in the order of the fan.
KVXPolyMCurve* LoopAroundVertex(KVXIPolyMesh* iMesh, int iVertex) {
  KVXRawCollint fan;
  iMesh->GetTrianglesAroundVertex(iVertex, fan);
  // Walk the fan: from each triangle, the bar opposite iVertex.
  std::vector<int> ring;
  int t = fan[1];
  int v[3];
  iMesh->GetTriangle(t, v);
  int k = v[0] == iVertex ? 0 : (v[1] == iVertex ? 1 : 2);
  const int start = v[(k + 1) % 3];
  int next = v[(k + 2) % 3];
  ring.push_back(start);
  while (next != start && ring.size() <= static_cast<std::size_t>(fan.Size())) {
    ring.push_back(next);
    int t1 = 0, t2 = 0;
    iMesh->GetBarTriangles(iVertex, next, t1, t2);
    t = t1;
    iMesh->GetTriangle(t, v);
    k = v[0] == iVertex ? 0 : (v[1] == iVertex ? 1 : 2);
    next = v[(k + 2) % 3];
  }
  ring.push_back(start);
  return kvxtest::VertexPath(iMesh, ring);
}

TEST(KVXPolyTrimOper, RegularCurveTakesTheOldRoadAndIgnoresPointSets) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(2);
  const double area = kvxtest::SurfaceArea(*sphere);
  KVXPolyMCurve* loop = LoopAroundVertex(sphere.get(), 1);
  ASSERT_TRUE(loop->IsRegular() && loop->IsClosedLoop());
  KVXPolyTrimOper op(sphere.get(), nullptr);
  KVXMathSetOfPoints ring = Ring(1.2, 0.3, 24);
  ASSERT_EQ(op.AddTrimPoints(ring), 0);
  EXPECT_EQ(op.AddTrimPolyCurve(*loop), 0);
  loop->Release();
  const int vertices = sphere->GetNbVertices();
  ASSERT_EQ(op.Run(), 0);
  // No scaling, and the ring was not inserted: the loop was a vertex path.
  EXPECT_FALSE(op.IsScaled());
  EXPECT_EQ(sphere->GetNbVertices(), vertices);
  ExpectSoundTrim(op, *sphere, area);
  KVXPolyAttributeDomains* zones = op.GetAllDomains();
  ASSERT_NE(zones, nullptr);
  EXPECT_EQ(zones->GetNbDomains(), 2);
  EXPECT_EQ(zones->GetTrianglesFromDomain(2).Size() + zones->GetTrianglesFromDomain(1).Size(),
            sphere->GetNbTriangles());
  EXPECT_EQ(std::min(zones->GetTrianglesFromDomain(1).Size(), zones->GetTrianglesFromDomain(2).Size()), 5);
  zones->Release();
}

TEST(KVXPolyTrimOper, OnlyTheLastCurveThatIsNotRegularIsTrimmed) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
  // Curves without a mesh are not regular: their points become the set.
  KVXPolyMCurve* first = new KVXPolyMCurve(nullptr);
  KVXPolyMCurve* second = new KVXPolyMCurve(nullptr);
  for (const auto& [curve, set] : {std::pair{first, Ring(1.2, 0.5, 24)}, std::pair{second, Ring(1.2, -0.3, 24)}}) {
    for (int k = 0; k < set.GetNumberOfPoints(); ++k) {
      KVXPolyMPoint p;
      p.SetPosition(set.GetPoint(k));
      curve->AppendPoint(p);
    }
  }
  KVXPolyTrimOper op(sphere.get(), nullptr);
  EXPECT_EQ(op.AddTrimPolyCurve(*first), 0);
  EXPECT_EQ(op.AddTrimPolyCurve(*second), 0);
  first->Release();
  second->Release();
  ASSERT_EQ(op.GetNbPointSets(), 1);
  ASSERT_EQ(op.Run(), 0);
  // Every trim curve runs below the equator.
  kvxtest::OwnedCurves curves;
  op.GetTrimCurves(curves);
  ASSERT_GT(curves.Size(), 0);
  for (int i = 1; i <= curves.Size(); ++i) {
    for (int k = 1; k <= curves[i]->GetNumPoints(); ++k) {
      KVXMathPoint p;
      curves[i]->GetPoint(k, p);
      EXPECT_LT(p.GetZ(), 0.0);
    }
  }
}

// A factory whose meshes cannot be made.
class NoMeshFactory : public KVXPolyFactory {
 public:
  KVXIPolyMesh* NewMesh(int) override { return nullptr; }
};

TEST(KVXPolyTrimOper, FailuresLeaveTheMeshInTheCallersScale) {
  {
    SCOPED_TRACE("factory giving no mesh");
    kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
    const int vertices = sphere->GetNbVertices();
    const std::vector<KVXMathPoint> before = Positions(*sphere, vertices);
    NoMeshFactory* factory = new NoMeshFactory();
    KVXPolyFactoryRetriever::SetPolyFactory(factory);
    factory->Release();
    KVXPolyTrimOper op(sphere.get(), nullptr);
    KVXMathSetOfPoints ring = Ring(1.2, 0.3, 24);
    op.AddTrimPoints(ring);
    op.SetExtractComponents(0);
    const int rc = op.Run();
    KVXPolyFactoryRetriever::SetPolyFactory(nullptr);
    EXPECT_EQ(rc, 1);
    // The zones, the orientation check and the scaling back were done.
    EXPECT_GT(sphere->GetNbVertices(), vertices);
    EXPECT_EQ(Positions(*sphere, vertices), before);
    EXPECT_EQ(KVXPolyMeshConsistentOrientationChecker::Check(sphere.get()), 0);
    EXPECT_EQ(op.GetAllDomains(), nullptr);
    EXPECT_EQ(op.GetCurvesIntersections(), nullptr);
    kvxtest::OwnedCurves curves;
    op.GetTrimCurves(curves);
    ASSERT_GT(curves.Size(), 0);
    EXPECT_LT(std::fabs(Diagonal(*sphere) - 2.0 * std::sqrt(3.0)), 1.0);
    // A second Run does nothing and answers the same.
    const std::string text = kvxtest::MeshText(*sphere);
    EXPECT_EQ(op.Run(), 1);
    EXPECT_EQ(kvxtest::MeshText(*sphere), text);
  }
  {
    SCOPED_TRACE("non-manifold mesh refused by the section after scaling");
    kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
    const std::string before = kvxtest::MeshText(*book);
    KVXMathBox box;
    book->GetBoundingBox(box);
    KVXPolyTrimOper op(book.get(), nullptr);
    KVXMathSetOfPoints set;
    const KVXMathPoint mid = box.GetMin() + (box.GetMax() - box.GetMin()) * 0.5;
    for (int k = 0; k <= 4; ++k) set.AddPoint(mid + KVXMathVector(0.05 * k, 0.01, 0.0));
    op.AddTrimPoints(set);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op.Run(), 1);
    EXPECT_NE(out.Text().find("[trim] ERROR Error KVXPolyMeshSectionOperator\n"), std::string::npos) << out.Text();
    EXPECT_TRUE(op.IsScaled());
    EXPECT_EQ(kvxtest::MeshText(*book), before);
    // An input after the failure is refused.
    out.Clear();
    EXPECT_EQ(op.AddTrimPoints(set), 1);
    EXPECT_NE(out.Text().find(" Invalid Data _Error = 1   _PolyMesh "), std::string::npos) << out.Text();
  }
  {
    SCOPED_TRACE("no mesh");
    KVXPolyTrimOper op(nullptr, nullptr);
    KVXMathSetOfPoints ring = Ring(1.2, 0.3, 24);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op.AddTrimPoints(ring), 1);
    EXPECT_NE(out.Text().find(" Invalid Data _Error = 0   _PolyMesh "), std::string::npos) << out.Text();
    EXPECT_EQ(op.Run(), 1);
    EXPECT_EQ(op.GetAllDomains(), nullptr);
  }
}

TEST(KVXPolyTrimOper, PointsWithNonFiniteCoordinatesAreDropped) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
  const double area = kvxtest::SurfaceArea(*sphere);
  KVXMathSetOfPoints ring = Ring(1.2, 0.3, 24);
  ring.SetPoint(KVXMathPoint(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.3), 5);
  ring.SetPoint(KVXMathPoint(0.0, std::numeric_limits<double>::infinity(), 0.3), 11);
  KVXPolyTrimOper op(sphere.get(), nullptr);
  op.EnableProjectionOnMesh(nullptr);
  ASSERT_EQ(op.AddTrimPoints(ring), 0);
  ASSERT_EQ(op.Run(), 0);
  ExpectSoundTrim(op, *sphere, area);
}

TEST(KVXPolyTrimOper, RealMeshesWithDefectsEndWithACode) {
  for (const char* name : {"elephant-with-holes.off", "assimp_spider.stl"}) {
    for (bool manifoldCheck : {true, false}) {
      SCOPED_TRACE(std::string(name) + (manifoldCheck ? "" : " without the manifold check"));
      kvxtest::MeshPtr mesh = kvxtest::ReadDataMesh(name);
      ASSERT_TRUE(mesh);
      const int vertices = mesh->GetMaxVertexIndex();
      const std::vector<KVXMathPoint> before = Positions(*mesh, vertices);
      // A small ring around a vertex, in the plane across its normal.
      KVXMathPoint center;
      mesh->GetVertexPosition(vertices / 2, center);
      const KVXPolyGeoUtil geometry(mesh.get());
      KVXMathVector normal;
      geometry.GetVertexNormal(vertices / 2, normal);
      KVXMathVector u = normal.Cross(KVXMathVector(1, 0, 0));
      if (u.Norm() < 0.5) u = normal.Cross(KVXMathVector(0, 1, 0));
      u.Normalize();
      const KVXMathVector w = normal.Cross(u);
      const double radius = 0.03 * Diagonal(*mesh);
      KVXMathSetOfPoints ring;
      for (int k = 0; k <= 40; ++k) {
        const double a = 2.0 * M_PI * (k % 40) / 40.0;
        ring.AddPoint(center + u * (radius * std::cos(a)) + w * (radius * std::sin(a)));
      }
      KVXPolyTrimOper op(mesh.get(), nullptr);
      op.EnableProjectionOnMesh(nullptr);
      if (!manifoldCheck) op.SetNoManifoldCheck();
      op.SetExtractComponents(1);
      ASSERT_EQ(op.AddTrimPoints(ring), 0);
      const int rc = op.Run();
      EXPECT_TRUE(rc == 0 || rc == 1 || rc == -666) << rc;
      // The caller's vertices are where they were (in the caller's scale).
      std::vector<KVXMathPoint> after = Positions(*mesh, vertices);
      EXPECT_EQ(after, before);
    }
  }
}

}  // namespace
