/*
 * Checks a counter of bars whose two triangles run the same way along them, and the retriever that
 * hands out the mesh factory. The installed factory is state shared through static calls: a test
 * that sets one must set null again before it ends, or later tests in the process would get it.
 */
#include <gtest/gtest.h>

#include "KVXPolyFactoryRetriever.h"
#include "KVXPolyMeshConsistentOrientationChecker.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestMeshes.h"

namespace {

TEST(KVXPolyMeshConsistentOrientationChecker, CountsTwoTriangleBarsRunTheSameWay) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    int reversed;  // triangle reversed first, 0 for none
    int expected;
  };
  // Neighbours in a consistent mesh traverse their bar in opposite directions. Reversing one
  // triangle spoils its shared bars: three in a closed cube, two for a grid triangle with one side
  // on the border.
  Case cases[] = {
      {"closed cube", kvxtest::Cube(), 0, 0},
      // Its three bars now run the same way as in their other triangles.
      {"cube with one triangle reversed", kvxtest::Cube(), 5, 3},
      {"open grid", kvxtest::Grid(3), 0, 0},
      {"open grid, a border triangle reversed", kvxtest::Grid(3), 1, 2},
      {"two disjoint shells", kvxtest::TwoDisjointCubes(), 0, 0},
      // Bars of three triangles are not looked at.
      {"bar shared by three", kvxtest::BarSharedByThree(), 0, 0},
      {"grid with a fin", kvxtest::GridWithFin(3), 0, 0},
      {"no triangle", kvxtest::MeshPtr(KVXPolyMeshImpl::New()), 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    if (c.reversed) c.mesh->ReverseTriangle(c.reversed);
    EXPECT_EQ(KVXPolyMeshConsistentOrientationChecker::Check(c.mesh.get()), c.expected);
  }
  // -1 sets a null mesh apart from a mesh with 0 such bars.
  EXPECT_EQ(KVXPolyMeshConsistentOrientationChecker::Check(nullptr), -1);
}

// Counts the meshes it makes.
class CountingFactory : public KVXPolyFactory {
 public:
  KVXIPolyMesh* NewMesh(int iNbVertices) override {
    ++made;
    return KVXPolyFactory::NewMesh(iNbVertices);
  }
  int made = 0;
};

TEST(KVXPolyFactoryRetriever, HandsOutTheInstalledFactoryOrThePlatformOne) {
  KVXPolyFactory* factory = KVXPolyFactoryRetriever::GetPolyFactory();
  ASSERT_NE(factory, nullptr);
  // GetPolyFactory and NewMesh hand over a reference, which the caller releases.
  KVXIPolyMesh* mesh = factory->NewMesh(0);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetNbVertices(), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
  int v = 0;
  ASSERT_GE(mesh->AddVertex(KVXMathPoint(1, 2, 3), v), 0);
  EXPECT_EQ(v, 1);
  mesh->Release();
  factory->Release();

  CountingFactory* counting = new CountingFactory();
  KVXPolyFactoryRetriever::SetPolyFactory(counting);
  KVXPolyFactory* got = KVXPolyFactoryRetriever::GetPolyFactory();
  EXPECT_EQ(got, counting);
  KVXIPolyMesh* made = got->NewMesh(0);
  // got is a base pointer, so the count of 1 shows that NewMesh was dispatched to the installed
  // object.
  EXPECT_EQ(counting->made, 1);
  made->Release();
  got->Release();
  KVXPolyFactoryRetriever::SetPolyFactory(nullptr);
  // The retriever let go of its reference: only the test's is left.
  EXPECT_EQ(counting->GetRefCount(), 1u);
  counting->Release();
  // The platform's own factory again.
  KVXPolyFactory* back = KVXPolyFactoryRetriever::GetPolyFactory();
  ASSERT_NE(back, nullptr);
  KVXIPolyMesh* again = back->NewMesh(0);
  ASSERT_NE(again, nullptr);
  // A non-null Cast shows that the mesh is a KVXPolyMeshImpl, the class the platform factory
  // makes.
  EXPECT_NE(KVXPolyMeshImpl::Cast(again), nullptr);
  again->Release();
  back->Release();
}

}  // namespace
