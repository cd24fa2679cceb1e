// The conquest walk on its own, with hooks that script what a subclass gives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "internal/KVXPolyMeshConquest.h"

namespace {

// Hooks over a scripted world: the seed face's three vertices get the given
// valences; CreateFace gives faces until the budget is spent (then none);
// every later face slot finds an existing vertex, the first of the active
// list, at ring slot 1.
class ScriptedConquest : public KVXPolyMeshConquestBase {
 public:
  ScriptedConquest(std::vector<int> iValences, int iFaceBudget) : _valences(std::move(iValences)), _budget(iFaceBudget) {}

  KVXPolyMeshConquestFace* CreateSeedFace() override {
    ++_seedCalls;
    if (!_faces.empty()) return nullptr;
    return NewFace();
  }
  KVXPolyMeshConquestFace* CreateFace(KVXPolyMeshConquestVertex* iVertex, int) override {
    _picked.push_back(iVertex);
    if (_budget-- <= 0) return nullptr;
    return NewFace();
  }
  KVXPolyMeshConquestVertex* CreateVertex(KVXPolyMeshConquestFace*, int) override {
    if (_next >= _valences.size()) return nullptr;
    _vertices.push_back(std::make_unique<KVXPolyMeshConquestVertex>(_valences[_next++]));
    return _vertices.back().get();
  }
  KVXPolyMeshConquestVertex* GetExistingVertex(KVXPolyMeshConquestFace*, int) override { return GetActiveVertex(1); }
  int GetVertexSlot(KVXPolyMeshConquestFace*, KVXPolyMeshConquestVertex*) override { return 1; }

  KVXPolyMeshConquestVertex* Vertex(int i) const { return _vertices[static_cast<std::size_t>(i)].get(); }
  int _seedCalls = 0;
  std::vector<KVXPolyMeshConquestVertex*> _picked;

 private:
  KVXPolyMeshConquestFace* NewFace() {
    _faces.push_back(std::make_unique<KVXPolyMeshConquestFace>());
    return _faces.back().get();
  }
  std::vector<int> _valences;
  std::size_t _next = 0;
  int _budget;
  std::vector<std::unique_ptr<KVXPolyMeshConquestFace>> _faces;
  std::vector<std::unique_ptr<KVXPolyMeshConquestVertex>> _vertices;
};

TEST(KVXPolyMeshConquest, FullActiveVerticesEndTheWalkWithoutPicking) {
  // Valence 1: each vertex is full as soon as the seed face is in its slot 0.
  ScriptedConquest walk({1, 1, 1}, 100);
  EXPECT_EQ(walk.Conquer(), 0);
  EXPECT_TRUE(walk._picked.empty());
  EXPECT_EQ(walk._seedCalls, 2);
  // They stay in the active list.
  EXPECT_EQ(walk.GetActiveSize(), 3);
}

TEST(KVXPolyMeshConquest, OfEqualFreeSlotsTheEarlierVertexIsPicked) {
  // Free slots after the seed: 2, 1, 1: the second vertex (first with one) goes first.
  ScriptedConquest walk({3, 2, 2}, 100);
  walk.Conquer();
  ASSERT_FALSE(walk._picked.empty());
  EXPECT_EQ(walk._picked.front(), walk.Vertex(1));
}

TEST(KVXPolyMeshConquest, SlotThatCannotBeFilledEndsTheWalkWithAFailure) {
  // Valence 4 leaves free slots; CreateFace gives nothing: asking again would never end.
  ScriptedConquest walk({4, 4, 4}, 0);
  EXPECT_EQ(walk.Conquer(), 1);
  EXPECT_EQ(walk._picked.size(), 1u);
  // The walk stays ended.
  EXPECT_EQ(walk.Conquer(), 1);
}

TEST(KVXPolyMeshConquestRing, SlotsWrapAndCountFreeSlots) {
  KVXPolyMeshConquestVertex v(4);
  KVXPolyMeshConquestFace f, g;
  EXPECT_EQ(v.GetNbFreeSlots(), 4);
  EXPECT_EQ(v.GetFirstFreeSlot(), 1);
  v.Set(&f, -1);
  EXPECT_EQ(v.Get(3), &f);
  EXPECT_EQ(v.IndexOf(&f), 3);
  v.Set(&g, 1);
  v.Set(&g, 2);
  EXPECT_EQ(v.IndexOf(&g), 1);
  EXPECT_EQ(v.GetNbFreeSlots(), 1);
  // Only slot 0 is left, and slot 0 is never reported.
  EXPECT_EQ(v.GetFirstFreeSlot(), 0);
  EXPECT_FALSE(v.IsComplete());
  v.Set(&f, 0);
  EXPECT_TRUE(v.IsComplete());
  KVXPolyMeshConquestVertex none(0);
  EXPECT_EQ(none.Get(5), nullptr);
  none.Set(&f, 1);
  EXPECT_EQ(none.GetNbFreeSlots(), 0);
}

}  // namespace
