/*
 * Checks what a triangle mesh tells its registered observers: which notifications an edit sends,
 * in which order, and whether they come before or after the change. RecordingObserver keeps the
 * notifications as texts, and a test collects them with Take, which also empties the list.
 * StateCheckingObserver reads the mesh from inside the callbacks, and Fixture keeps one registered
 * on a small quad. The table test compares complete event lists, the next expects silence from
 * refused edits, and the last two cover reference counts and observers removed while a
 * notification is being delivered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PolyMeshTestHelpers.h"

using namespace polymeshtest;
using Events = std::vector<std::string>;

namespace {

// Reads the mesh at every notification: what each one promises about the
// mesh's state when it comes, and that the adjacency is whole mid-edit.
class StateCheckingObserver : public RecordingObserver {
 public:
  // The mesh holds a reference on its observers, so this side keeps a bare pointer; a counted one
  // would form a cycle that frees neither.
  explicit StateCheckingObserver(const KVXPolyMeshImpl* iMesh) : _mesh(iMesh) {}
  KVXResult ReactToAddVertex(int v) override {
    EXPECT_TRUE(_mesh->IsVertex(v));
    return RecordingObserver::ReactToAddVertex(v);
  }
  // Comes before the removal: the vertex still exists, but no triangle may use it any more.
  // RemoveTriangle(2, 1) therefore tells of triangle 2 first and of vertex 4 second.
  KVXResult PrepareToRemoveVertex(int v) override {
    EXPECT_TRUE(_mesh->IsVertex(v));
    EXPECT_FALSE(_mesh->IsVertexReferenced(v));
    return RecordingObserver::PrepareToRemoveVertex(v);
  }
  // Comes once the triangles have been moved off r or removed, so r has no users left while k is
  // still a vertex.
  KVXResult ReactToMergeVertices(int k, int r) override {
    EXPECT_TRUE(_mesh->IsVertex(k));
    EXPECT_FALSE(_mesh->IsVertexReferenced(r));
    return RecordingObserver::ReactToMergeVertices(k, r);
  }
  // The new triangle can already be read. Its corners are compared as an ordered list, so the
  // rotation (5, 3, 2) would not pass for (2, 5, 3).
  KVXResult ReactToAddTriangle(int a, int b, int c, int t) override {
    int v[3];
    EXPECT_EQ(_mesh->GetTriangle(t, v), KVX_S_OK);
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{a, b, c}));
    return RecordingObserver::ReactToAddTriangle(a, b, c, t);
  }
  KVXResult PrepareToRemoveTriangle(int t) override {
    EXPECT_TRUE(_mesh->IsTriangle(t));
    return RecordingObserver::PrepareToRemoveTriangle(t);
  }
  // Comes before the corner changes: v1 is the vertex being replaced and v2 the one that takes its
  // place. For 4->2 on triangle 2 the mesh still reads (1, 3, 4).
  KVXResult ReactToUpdateTriangle(int t1, int t2, int v1, int v2) override {
    EXPECT_EQ(t1, t2);
    int v[3];
    EXPECT_EQ(_mesh->GetTriangle(t1, v), KVX_S_OK);
    EXPECT_TRUE(Holds(v, v1)) << "t1 still reads with v1 when told";
    EXPECT_FALSE(Holds(v, v2));
    return RecordingObserver::ReactToUpdateTriangle(t1, t2, v1, v2);
  }
  // The split triangle lives on as t1 under its old index, and the other half t2 is already in the
  // mesh.
  KVXResult ReactToSplitTriangle(int t, int t1, int t2) override {
    EXPECT_EQ(t, t1);
    EXPECT_TRUE(_mesh->IsTriangle(t2));
    return RecordingObserver::ReactToSplitTriangle(t, t1, t2);
  }

 private:
  ~StateCheckingObserver() override = default;
  // Checking in this hook covers any event whose text passes through it, including those that have
  // no override above.
  KVXResult Add(const std::string& e) override {
    ExpectConsistent(*_mesh);
    return RecordingObserver::Add(e);
  }
  const KVXPolyMeshImpl* _mesh;
};

// Unregisters its target (itself or another observer) from the first
// notification it gets.
class UnregisteringObserver : public RecordingObserver {
 public:
  UnregisteringObserver(const KVXPolyMeshImpl* iMesh, bool* iDeleted) : _mesh(iMesh), _deleted(iDeleted) {}
  // Set after construction because the target may be this very object. No reference is taken on
  // it.
  void SetTarget(KVXIPolySurfaceObserver* iTarget) { _target = iTarget; }

 private:
  // The flag belongs to the test and must outlive this object. It shows the destruction when the
  // test holds no reference to ask.
  ~UnregisteringObserver() override { *_deleted = true; }
  // The target is cleared before the call, so a later notification only records; a second attempt
  // would fail, as the target is no longer registered.
  KVXResult Add(const std::string& e) override {
    RecordingObserver::Add(e);
    if (KVXIPolySurfaceObserver* target = _target) {
      _target = nullptr;
      EXPECT_EQ(_mesh->UnregisterObserver(target), KVX_S_OK);
      // The mesh keeps its own reference until this call returns, so the
      // object may still touch its members.
      events.push_back("after unregister");
    }
    return KVX_S_OK;
  }
  const KVXPolyMeshImpl* _mesh;
  bool* _deleted;
  KVXIPolySurfaceObserver* _target = nullptr;
};

// The mesh member is declared first because the observer is built from it; by then iMesh has been
// moved from.
struct Fixture {
  MeshPtr mesh;
  kvxtest::RefPtr<RecordingObserver> rec;
  explicit Fixture(MeshPtr iMesh) : mesh(std::move(iMesh)), rec(new StateCheckingObserver(mesh.get())) {
    EXPECT_EQ(mesh->RegisterObserver(rec.get()), KVX_S_OK);
  }
  ~Fixture() { mesh->UnregisterObserver(rec.get()); }
};

// A quad 1-2-3-4 as (1, 2, 3) and (1, 3, 4), plus a free vertex 5.
MeshPtr QuadWithFreeVertex() {
  // Vertices and triangles count from 1, so the next new ones are vertex 6 and triangle 3. Vertex
  // 5 gives the edits a vertex that can be removed or merged into at once.
  MeshPtr m = FromArrays({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 5, 5}, {1, 2, 3, 1, 3, 4});
  return m;
}

}  // namespace

TEST(KVXPolyMeshObservers, EveryEditTellsItsExactSequence) {
  struct Case {
    const char* name;
    std::function<KVXResult(KVXPolyMeshImpl&)> edit;
    Events expected;
  };
  int out = 0;
  // Bar edits, traced on the quad. Splitting 1-3 turns triangle 1 from (1, 2, 3) into (1, 2, 6)
  // and adds (6, 2, 3): the old triangle keeps the end named first. Flipping 1-3 makes triangle 2
  // (1, 2, 4) and then triangle 1 (4, 2, 3), so they share 2-4. A merge rewrites triangles holding
  // only the vertex that goes, and removes those holding both, which would collapse.
  const std::vector<Case> cases = {
      {"add vertex", [&](KVXPolyMeshImpl& m) { return m.AddVertex(KVXMathPoint(1, 2, 3), out); }, {"AddVertex 6"}},
      {"add empty vertex", [&](KVXPolyMeshImpl& m) { return m.AddEmptyVertex(out); }, {"AddVertex 6"}},
      {"remove vertex", [](KVXPolyMeshImpl& m) { return m.RemoveVertex(5); }, {"RemoveVertex 5"}},
      {"move vertex", [](KVXPolyMeshImpl& m) { return m.SetVertexPosition(2, KVXMathPoint(2, 0, 0)); },
       {"MoveVertex 2"}},
      {"move through the position layer",
       [](KVXPolyMeshImpl& m) {
         // The smart pointer takes over the reference handed out by the getter and releases it on
         // return.
         kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer(m.GetVertexPositionLayer());
         return layer->Set(3, 4, 4, 4);
       },
       {"MoveVertex 3"}},
      {"add triangle", [&](KVXPolyMeshImpl& m) { return m.AddTriangleWithTag(2, 5, 3, 7, out); },
       {"AddTriangle 2 5 3 t3"}},
      {"remove triangle", [](KVXPolyMeshImpl& m) { return m.RemoveTriangle(2); }, {"RemoveTriangle t2"}},
      {"remove triangle and its lone vertex", [](KVXPolyMeshImpl& m) { return m.RemoveTriangle(2, 1); },
       {"RemoveTriangle t2", "RemoveVertex 4"}},
      {"set triangle", [](KVXPolyMeshImpl& m) { return m.SetTriangle(2, 3, 5, 4); },
       {"RemoveTriangle t2", "AddTriangle 3 5 4 t2"}},
      {"reverse triangle", [](KVXPolyMeshImpl& m) { return m.ReverseTriangle(1); }, {"ReverseTriangle t1"}},
      {"merge vertices", [](KVXPolyMeshImpl& m) { return m.MergeVertices(2, 4); },
       {"PrepareMerge 2 4", "UpdateTriangle t2 t2 4->2", "Merge 2 4"}},
      {"merge along a bar", [](KVXPolyMeshImpl& m) { return m.MergeVertices(3, 4); },
       {"PrepareMerge 3 4", "RemoveTriangle t2", "Merge 3 4"}},
      {"merge the shared bar's ends", [](KVXPolyMeshImpl& m) { return m.MergeVertices(1, 3); },
       {"PrepareMerge 1 3", "RemoveTriangle t1", "RemoveTriangle t2", "Merge 1 3"}},
      {"merge into a free vertex", [](KVXPolyMeshImpl& m) { return m.MergeVertices(5, 1); },
       {"PrepareMerge 5 1", "UpdateTriangle t1 t1 1->5", "UpdateTriangle t2 t2 1->5", "Merge 5 1"}},
      {"split interior bar", [&](KVXPolyMeshImpl& m) { return m.SplitBar(1, 3, out); },
       {"AddVertex 6", "UpdateTriangle t1 t1 3->6", "AddTriangle 6 2 3 t3", "SplitTriangle t1 t1 t3",
        "UpdateTriangle t2 t2 3->6", "AddTriangle 6 3 4 t4", "SplitTriangle t2 t2 t4", "SplitBar 1 3 6"}},
      {"split boundary bar", [&](KVXPolyMeshImpl& m) { return m.SplitBar(3, 2, out); },
       {"AddVertex 6", "UpdateTriangle t1 t1 2->6", "AddTriangle 1 2 6 t3", "SplitTriangle t1 t1 t3",
        "SplitBar 3 2 6"}},
      {"flip bar", [](KVXPolyMeshImpl& m) { return m.FlipBar(1, 3); },
       {"UpdateTriangle t2 t2 3->2", "UpdateTriangle t1 t1 1->4", "FlipBar 1 3 t2 t1"}},
      {"compact",
       [](KVXPolyMeshImpl& m) {
         // The compact event maps old indices to new ones, with 0 for a removed one: vertices 1 to
         // 4 stay, 5 is gone, and triangle 2 becomes 1.
         m.RemoveTriangle(1);
         m.RemoveVertex(5);
         return m.Compact();
       },
       {"RemoveTriangle t1", "RemoveVertex 5", "Compact v 1 2 3 4 0 t 0 1"}},
      {"compact of a removed vertex 2",
       [](KVXPolyMeshImpl& m) {
         // Only triangle 1 uses vertex 2, so it has to go first. The gap then shifts the later
         // vertices down: 3, 4, 5 become 2, 3, 4.
         m.RemoveTriangle(1);
         m.RemoveVertex(2);
         return m.Compact();
       },
       {"RemoveTriangle t1", "RemoveVertex 2", "Compact v 1 0 2 3 4 t 0 1"}},
      {"build over content",
       [](KVXPolyMeshImpl& m) {
         // The old content is told away triangles first, since a vertex in use cannot be removed,
         // and the new numbering starts again at 1.
         const double p[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
         const int t[] = {3, 2, 1};
         return m.Build(p, 3, t, 1);
       },
       {"RemoveTriangle t1", "RemoveTriangle t2", "RemoveVertex 1", "RemoveVertex 2", "RemoveVertex 3",
        "RemoveVertex 4", "RemoveVertex 5", "AddVertex 1", "AddVertex 2", "AddVertex 3", "AddTriangle 3 2 1 t1"}},
      {"clear", [](KVXPolyMeshImpl& m) {
         m.Clear();
         return KVX_S_OK;
       },
       {"RemoveTriangle t1", "RemoveTriangle t2", "RemoveVertex 1", "RemoveVertex 2", "RemoveVertex 3",
        "RemoveVertex 4", "RemoveVertex 5"}},
      {"tags, reserve and complete update tell nothing",
       [](KVXPolyMeshImpl& m) {
         m.SetTriangleTag(1, 3);
         m.Reserve(100, 100);
         return m.CompleteUpdate();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh quad for each case keeps the expected indices independent of the edits before it.
    Fixture f(QuadWithFreeVertex());
    EXPECT_EQ(c.edit(*f.mesh), KVX_S_OK);
    EXPECT_EQ(f.rec->Take(), c.expected);
    ExpectConsistent(*f.mesh);
  }
}

// Among the refusals: vertex 1 is in use, 1-2 has a triangle on one side only and cannot flip, and
// 2-4 is the diagonal that is not a bar.
TEST(KVXPolyMeshObservers, RefusedEditsTellNothing) {
  Fixture f(QuadWithFreeVertex());
  int out = 0;
  EXPECT_EQ(f.mesh->RemoveVertex(1), KVX_E_FAIL);
  EXPECT_EQ(f.mesh->AddTriangle(1, 1, 2, out), KVX_E_INVALIDARG);
  EXPECT_EQ(f.mesh->SetTriangle(1, 1, 2, 9), KVX_E_INVALIDARG);
  EXPECT_EQ(f.mesh->FlipBar(1, 2), KVX_E_FAIL);
  EXPECT_EQ(f.mesh->SplitBar(2, 4, out), KVX_E_FAIL);
  EXPECT_EQ(f.mesh->MergeVertices(3, 3), KVX_E_INVALIDARG);
  EXPECT_EQ(f.mesh->SetVertexPosition(9, KVXMathPoint()), KVX_E_INVALIDARG);
  // Index 7 exceeds the three vertices given. Build has to find this before it removes the old
  // content, or removal events would show up.
  const int bad[] = {1, 2, 7};
  const double p[9] = {};
  EXPECT_EQ(f.mesh->Build(p, 3, bad, 1), KVX_E_INVALIDARG);
  EXPECT_EQ(f.rec->Take(), Events{});
}

TEST(KVXPolyMeshObservers, RegistrationHoldsOneReference) {
  kvxtest::RefPtr<RecordingObserver> a(new RecordingObserver), b(new RecordingObserver);
  {
    MeshPtr m = QuadWithFreeVertex();
    EXPECT_EQ(m->RegisterObserver(a.get()), KVX_S_OK);
    // One reference is the test's and one the mesh's. The refused second registration below must
    // not add a third.
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(m->RegisterObserver(a.get()), KVX_E_FAIL);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(m->UnregisterObserver(b.get()), KVX_E_FAIL);
    EXPECT_EQ(m->RegisterObserver(nullptr), KVX_E_POINTER);
    EXPECT_EQ(m->RegisterObserver(b.get()), KVX_S_OK);
    int v = 0;
    m->AddVertex(KVXMathPoint(), v);
    EXPECT_EQ(a->Take(), Events{"AddVertex 6"});
    EXPECT_EQ(b->Take(), Events{"AddVertex 6"});
    EXPECT_EQ(m->UnregisterObserver(a.get()), KVX_S_OK);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(m->UnregisterObserver(a.get()), KVX_E_FAIL);
    m->AddVertex(KVXMathPoint(), v);
    EXPECT_EQ(a->Take(), Events{});
    EXPECT_EQ(b->Take(), Events{"AddVertex 7"});
    // Observing is allowed through a const view.
    const KVXPolyMeshImpl& view = *m;
    // Registered again so that the mesh dies with both observers still on its list and has to
    // release them itself.
    EXPECT_EQ(view.RegisterObserver(a.get()), KVX_S_OK);
    EXPECT_EQ(a->GetRefCount(), 2u);
  }
  EXPECT_EQ(a->GetRefCount(), 1u) << "the mesh releases its observers when it dies";
  EXPECT_EQ(b->GetRefCount(), 1u);
}

// Three observers stand in a row and the middle one unregisters either itself or the one after it
// during the first notification. The second vertex shows who is still listening.
TEST(KVXPolyMeshObservers, UnregisteringDuringANotificationIsSafe) {
  for (bool self : {true, false}) {
    SCOPED_TRACE(self ? "itself" : "a later observer");
    MeshPtr m = QuadWithFreeVertex();
    kvxtest::RefPtr<RecordingObserver> first(new RecordingObserver), last(new RecordingObserver);
    bool deleted = false;
    UnregisteringObserver* middle = new UnregisteringObserver(m.get(), &deleted);
    middle->SetTarget(self ? static_cast<KVXIPolySurfaceObserver*>(middle) : last.get());
    ASSERT_EQ(m->RegisterObserver(first.get()), KVX_S_OK);
    ASSERT_EQ(m->RegisterObserver(middle), KVX_S_OK);
    ASSERT_EQ(m->RegisterObserver(last.get()), KVX_S_OK);
    if (self) middle->Release();  // from now on only the mesh holds it
    int v = 0;
    m->AddVertex(KVXMathPoint(), v);
    m->AddVertex(KVXMathPoint(), v);
    EXPECT_EQ(first->Take(), (Events{"AddVertex 6", "AddVertex 7"}));
    if (self) {
      EXPECT_TRUE(deleted) << "released once its notification returned";
      // Losing the middle entry during the walk must not make the mesh skip the observer behind
      // it.
      EXPECT_EQ(last->Take(), (Events{"AddVertex 6", "AddVertex 7"}));
    } else {
      EXPECT_EQ(middle->Take(), (Events{"AddVertex 6", "after unregister", "AddVertex 7"}));
      EXPECT_EQ(last->Take(), Events{}) << "removed before its turn came";
      EXPECT_EQ(last->GetRefCount(), 1u);
      // Here the test kept its own reference, so the object survives unregistering and dies at the
      // Release that follows.
      EXPECT_EQ(m->UnregisterObserver(middle), KVX_S_OK);
      middle->Release();
      EXPECT_TRUE(deleted);
    }
    if (!self) {
      // An observer dropped in mid-notification can be registered again and hears the next edit.
      EXPECT_EQ(m->RegisterObserver(last.get()), KVX_S_OK);
      m->AddVertex(KVXMathPoint(), v);
      EXPECT_EQ(first->Take(), Events{"AddVertex 8"});
      EXPECT_EQ(last->Take(), Events{"AddVertex 8"});
    }
  }
}
