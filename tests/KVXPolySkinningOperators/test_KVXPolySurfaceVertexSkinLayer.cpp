/*
 * Checks the skin layer of a mesh, which keeps at most one record of bone ids and weights per
 * vertex, together with a flag for animation by joints. The tests set records, stream them out,
 * read them into another layer and compare, with byte lengths fixing the stream format. Streams of
 * version 0 and malformed ones are written by hand, field by field, so their order of writes has
 * to match the layout the reader expects. Reading replaces what a layer held, and a failed read
 * leaves it empty; many tests therefore read into a layer that is already filled.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "KVXPolySurfaceVertexSkinLayer.h"
#include "KVXTestRefPtr.h"
#include "SkinningTestHelpers.h"

namespace {

using LayerPtr = kvxtest::RefPtr<KVXPolySurfaceVertexSkinLayer>;

LayerPtr NewLayer() { return LayerPtr(KVXPolySurfaceVertexSkinLayer::CreatePolySurfaceVertexSkinLayer()); }

// Only the result code counts, so a vertex with a record of count 0, such as 11 in the sample, is
// reported as present.
bool Has(const KVXPolySurfaceVertexSkinLayer& iLayer, int iVertex) {
  short c;
  const short* b;
  const float* w;
  return iLayer.GetWeights(iVertex, c, b, w) == 0;
}

// The vertices have gaps, the ids are not sorted and one record is empty, so a round trip cannot
// succeed by assuming dense or ordered data. For vertex 10, b + 2 picks id 7, paired with the
// weight 0.5.
LayerPtr Sample() {
  LayerPtr layer = NewLayer();
  const short b[3] = {4, 0, 7};
  const float w[3] = {0.5f, 0.25f, 0.25f};
  EXPECT_EQ(layer->SetWeights(3, 3, b, w), 0);
  EXPECT_EQ(layer->SetWeights(10, 1, b + 2, w), 0);
  EXPECT_EQ(layer->SetWeights(11, 0, b, w), 0);
  layer->SetModeAnimation(true);
  return layer;
}

TEST(KVXPolySurfaceVertexSkinLayer, EmptyLayerStreamsItsHeaderOnly) {
  LayerPtr layer = NewLayer();
  KVXMathStream s;
  ASSERT_EQ(layer->Stream(s), 0);
  // Version, flag, reserved number and record count take 4 + 1 + 4 + 4 = 13 bytes; the next test
  // adds its record to that 13.
  ASSERT_EQ(s.GetLength(), 4u + 1u + 4u + 4u);
  std::int32_t version, reserved, n;
  bool flag = true;
  s.ReadLong(version);
  s.ReadBoolean(flag);
  s.ReadLong(reserved);
  s.ReadLong(n);
  EXPECT_EQ(version, 1);
  EXPECT_FALSE(flag);
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(n, 0);
  KVXMathStream again(skintest::Bytes(s).data(), s.GetLength());
  // A filled layer with its flag set shows that reading an empty stream removes the old records
  // and resets the flag.
  LayerPtr back = Sample();
  ASSERT_EQ(back->Unstream(again), 0);
  EXPECT_FALSE(Has(*back, 3));
  EXPECT_FALSE(back->IsAnimatedByJoint());
}

TEST(KVXPolySurfaceVertexSkinLayer, CountZeroRecordIsItsVertexAndAShort) {
  LayerPtr layer = NewLayer();
  const short b[1] = {1};
  const float w[1] = {1.0f};
  ASSERT_EQ(layer->SetWeights(42, 0, b, w), 0);
  KVXMathStream s;
  ASSERT_EQ(layer->Stream(s), 0);
  EXPECT_EQ(s.GetLength(), 13u + 4u + 2u);
  // Missing arrays give a record of count 0 too.
  ASSERT_EQ(layer->SetWeights(43, 2, nullptr, w), 0);
  short c = 9;
  const short* ids = nullptr;
  const float* ws = nullptr;
  ASSERT_EQ(layer->GetWeights(43, c, ids, ws), 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(ids, nullptr);
}

TEST(KVXPolySurfaceVertexSkinLayer, FirstRecordOfAVertexStays) {
  LayerPtr layer = Sample();
  const short b[1] = {9};
  const float w[1] = {1.0f};
  // Records are not overwritten: the second call for vertex 3 fails, and the first one, with three
  // ids starting at 4, must remain.
  EXPECT_EQ(layer->SetWeights(3, 1, b, w), KVX_E_FAIL);
  short c;
  const short* ids;
  const float* ws;
  ASSERT_EQ(layer->GetWeights(3, c, ids, ws), 0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(ids[0], 4);
  // A vertex without record leaves the outputs untouched.
  c = 77;
  EXPECT_EQ(layer->GetWeights(4, c, ids, ws), KVX_E_FAIL);
  EXPECT_EQ(c, 77);
}

TEST(KVXPolySurfaceVertexSkinLayer, RoundTripAndCopies) {
  LayerPtr layer = Sample();
  KVXMathStream s;
  ASSERT_EQ(layer->Stream(s), 0);
  LayerPtr back = NewLayer();
  ASSERT_EQ(back->Unstream(s), 0);
  // The reader must consume exactly what the writer produced, or data following the layer in the
  // same stream would be misread.
  EXPECT_EQ(s.GetRemainingLength(), 0u);
  EXPECT_TRUE(back->IsAnimatedByJoint());
  for (int v : {3, 10, 11}) {
    SCOPED_TRACE(v);
    short c1, c2;
    const short *b1, *b2;
    const float *w1, *w2;
    ASSERT_EQ(layer->GetWeights(v, c1, b1, w1), 0);
    ASSERT_EQ(back->GetWeights(v, c2, b2, w2), 0);
    ASSERT_EQ(c1, c2);
    for (int k = 0; k < c1; ++k) {
      EXPECT_EQ(b1[k], b2[k]);
      // Weights are compared exactly, since they travel as binary floats and not as text.
      EXPECT_EQ(w1[k], w2[k]);
    }
  }
  LayerPtr copy(new KVXPolySurfaceVertexSkinLayer(*layer));
  // A copy starts its own reference count instead of taking over the source's; otherwise it would
  // not be freed when its last holder lets go.
  EXPECT_EQ(copy->GetRefCount(), 1u);
  short c;
  const short *b1, *b2;
  const float* w;
  copy->GetWeights(3, c, b1, w);
  layer->GetWeights(3, c, b2, w);
  EXPECT_NE(b1, b2);
  EXPECT_EQ(b1[2], 7);
  LayerPtr assigned = NewLayer();
  *assigned = *layer;
  EXPECT_TRUE(Has(*assigned, 10));
  EXPECT_TRUE(assigned->IsAnimatedByJoint());
}

TEST(KVXPolySurfaceVertexSkinLayer, VersionZeroKeepsTheFlag) {
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    KVXMathStream s;
    s.WriteLong(0);
    // Version 0 has no flag byte, so this number follows the version directly. The next two are
    // the record count, 1, and the vertex, 8. The value 5 differs from the 0 written today and
    // must not disturb the reading.
    s.WriteLong(5);
    s.WriteLong(1);
    s.WriteLong(8);
    s.WriteShort(1);
    const short b[1] = {2};
    const float w[1] = {1.0f};
    s.WriteShort(b, 1);
    s.WriteFloat(w, 1);
    LayerPtr layer = NewLayer();
    // The stream says nothing about the flag, so the value set before reading has to survive,
    // whichever it is.
    layer->SetModeAnimation(flag);
    ASSERT_EQ(layer->Unstream(s), 0);
    EXPECT_EQ(layer->IsAnimatedByJoint(), flag);
    EXPECT_TRUE(Has(*layer, 8));
  }
}

TEST(KVXPolySurfaceVertexSkinLayer, MalformedStreamsLeaveTheLayerEmpty) {
  struct Case {
    const char* name;
    std::int32_t version, n, v1, v2;
    short count;
  };
  // Each row spoils one field of an otherwise regular stream of two records. For a repeated vertex
  // the first record is good and the fault appears only at the second, after something has already
  // been read.
  const Case cases[] = {
      {"a repeated vertex", 1, 2, 5, 5, 1},
      {"huge record count", 1, 0x7FFFFFFF, 5, 6, 1},
      {"negative record count", 1, -1, 5, 6, 1},
      {"count beyond the stream", 1, 2, 5, 6, 30000},
      {"negative version", -1, 2, 5, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXMathStream s;
    s.WriteLong(c.version);
    s.WriteBoolean(true);
    s.WriteLong(0);
    s.WriteLong(c.n);
    for (std::int32_t v : {c.v1, c.v2}) {
      s.WriteLong(v);
      s.WriteShort(c.count);
      // One id and one weight are written whatever the count says, so a count of 30000 promises
      // far more than the stream holds.
      const short b[1] = {1};
      const float w[1] = {1.0f};
      s.WriteShort(b, 1);
      s.WriteFloat(w, 1);
    }
    LayerPtr layer = Sample();
    // The stream carries true, so a false flag after the failure shows that the value read was not
    // kept.
    layer->SetModeAnimation(false);
    EXPECT_EQ(layer->Unstream(s), KVX_E_FAIL);
    EXPECT_FALSE(Has(*layer, 3));
    EXPECT_FALSE(Has(*layer, 5));
    EXPECT_FALSE(layer->IsAnimatedByJoint());
  }
}

TEST(KVXPolySurfaceVertexSkinLayer, MutatedStreamsAreRefusedOrReadSafely) {
  LayerPtr layer = Sample();
  KVXMathStream s;
  ASSERT_EQ(layer->Stream(s), 0);
  // The callback reports whether the stream was accepted. A refused stream must not leave vertex
  // 3, a record of the sample, in the new layer.
  skintest::Mutate(skintest::Bytes(s), [](KVXMathStream& ioStream, bool) {
    LayerPtr back = NewLayer();
    const bool ok = back->Unstream(ioStream) == 0;
    if (!ok) {
      EXPECT_FALSE(Has(*back, 3));
    }
    // A layer read in full streams again.
    KVXMathStream out;
    if (ok) {
      EXPECT_EQ(back->Stream(out), 0);
    }
    return ok;
  });
}

}  // namespace
