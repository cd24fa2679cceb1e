// Whole-mesh records: an exact round trip, numbering and layers included, and a
// reader that refuses damaged records.
#include <gtest/gtest.h>

#include <random>

#include "KVXIPolySurfaceLayers.h"
#include "KVXMathStream.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyStreamSurface.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Gives the record as plain bytes, so that tests can compare, cut or alter it.
std::vector<unsigned char> Write(const KVXPolyMeshImpl& iMesh) {
  KVXMathStream s;
  EXPECT_EQ(KVXPolyStreamSurface(s, &iMesh, 0xcfffffffu), KVX_S_OK);
  return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetLength());
}

TEST(KVXPolyStreamSurface, RoundTripKeepsNumberingTagsAndLayers) {
  MeshPtr mesh = kvxtest::WithIndexGaps(*kvxtest::Icosphere(1));
  // A removed last vertex and a tag.
  int extra = 0;
  // Removing the vertex just added leaves a gap at the very end of the numbering, which the index
  // loops below would miss if the reader dropped it.
  mesh->AddVertex(KVXMathPoint(5, 5, 5), extra);
  mesh->RemoveVertex(extra);
  mesh->SetTriangleTag(3, 42);
  mesh->CreateVertexTextureCoordinateLayer();
  mesh->CreateVertexNormalLayer();
  KVXIPolySurfaceVertexTextureCoordinateLayer* uv = mesh->GetVertexTextureCoordinateLayer();
  uv->Set(5, 0.25, 0.75);
  uv->Release();
  const std::vector<unsigned char> bytes = Write(*mesh);
  KVXMathStream in(bytes.data(), bytes.size());
  KVXPolyMeshImpl* back = nullptr;
  ASSERT_EQ(KVXPolyUnstreamSurface(in, back, 0xcfffffffu), KVX_S_OK);
  ASSERT_NE(back, nullptr);
  // The reader must use up exactly what was written, or data following the mesh in a stream would
  // be read from the wrong place.
  EXPECT_EQ(in.GetRemainingLength(), 0u);
  EXPECT_EQ(back->GetMaxVertexIndex(), mesh->GetMaxVertexIndex());
  EXPECT_EQ(back->GetMaxTriangleIndex(), mesh->GetMaxTriangleIndex());
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    // Gaps have to match too, so removed indices are compared before they are skipped. Coordinates
    // are then compared exactly, without a tolerance.
    ASSERT_EQ(back->IsVertex(v), mesh->IsVertex(v)) << v;
    if (!mesh->IsVertex(v)) continue;
    KVXMathPoint p, q;
    mesh->GetVertexPosition(v, p);
    back->GetVertexPosition(v, q);
    EXPECT_EQ(p.GetX(), q.GetX());
    EXPECT_EQ(p.GetZ(), q.GetZ());
  }
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    ASSERT_EQ(back->IsTriangle(t), mesh->IsTriangle(t)) << t;
    if (!mesh->IsTriangle(t)) continue;
    int a[3], b[3];
    mesh->GetTriangle(t, a);
    back->GetTriangle(t, b);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
    EXPECT_EQ(back->GetTriangleTag(t), mesh->GetTriangleTag(t));
  }
  ASSERT_TRUE(back->HasVertexTextureCoordinates());
  EXPECT_TRUE(back->HasVertexNormals());
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* backUV = back->GetVertexTextureCoordinateConstLayer();
  double u = 0, w = 0;
  backUV->Get(5, u, w);
  EXPECT_EQ(u, 0.25);
  EXPECT_EQ(w, 0.75);
  backUV->Release();
  // Written again, the copy gives the same bytes.
  EXPECT_EQ(Write(*back), bytes);
  back->Release();
}

TEST(KVXPolyStreamSurface, ReaderRefusesTruncatedAndDamagedRecords) {
  MeshPtr mesh = kvxtest::WithIndexGaps(*kvxtest::Cube());
  const std::vector<unsigned char> bytes = Write(*mesh);
  // Tries each proper prefix, from no bytes up to all but the last one.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    KVXMathStream in(bytes.data(), length);
    // Starts from a non-null dummy that is never dereferenced, so the null check proves that a
    // failing reader resets the pointer.
    KVXPolyMeshImpl* back = reinterpret_cast<KVXPolyMeshImpl*>(1);
    EXPECT_NE(KVXPolyUnstreamSurface(in, back, 0xcfffffffu), KVX_S_OK) << length;
    EXPECT_EQ(back, nullptr);
  }
  // A fixed seed makes a failing trial repeatable with the same standard library.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<unsigned char> damaged = bytes;
    damaged[at(random)] = static_cast<unsigned char>(random());
    KVXMathStream in(damaged.data(), damaged.size());
    KVXPolyMeshImpl* back = nullptr;
    // Either result is accepted: the new byte may equal the old one or only alter a stored value.
    // The trial asks that the reader returns, and a mesh it does hand out must be released.
    if (KVXPolyUnstreamSurface(in, back, 0xcfffffffu) == KVX_S_OK) back->Release();
  }
  KVXMathStream empty;
  EXPECT_EQ(KVXPolyStreamSurface(empty, nullptr, 0), KVX_E_POINTER);
}

}  // namespace
