/*
 * Wraps a real mesh so that tests can make chosen calls fail while the others behave normally.
 * ForwardingMesh passes its calls on to the mesh it holds; EditFailingMesh looks up a rule for the
 * kind of edit before forwarding. FailAfter and ThrowAfter arm a rule, Passes counts it down at
 * each edit and decides the outcome, and Code supplies the result of a refusal. The decision comes
 * before the forwarding, so a failed edit never reaches the inner mesh.
 */
#pragma once
// A mesh that forwards every call to a real one. Derive from it and override
// the calls whose answers a test wants to change (a failing read, a missing
// iterator or layer), to see how an operator copes with a mesh that
// misbehaves. It can live on the stack (nothing may hold a reference past its
// scope) or be made with new and handed out by reference count.
#include <array>
#include <new>
#include <utility>

#include "KVXTestMeshes.h"

namespace kvxtest {

// Overrides in a derived class are seen only by callers that hold the wrapper. Calls the inner
// mesh makes on itself stay inside it and do not come back here.
class ForwardingMesh : public KVXIPolyMesh {
 public:
  // iMesh must not be null: the forwarding methods dereference it without a test.
  explicit ForwardingMesh(MeshPtr iMesh) : _m(std::move(iMesh)) {}
  // Public, so that a wrapper can be a local variable.
  ~ForwardingMesh() override = default;

  // Edits made through this reference go round the overrides of derived classes, which lets a test
  // prepare the mesh without using up an armed count.
  KVXPolyMeshImpl& Inner() const { return *_m; }

  // Both casts answer the wrapper itself; handing out the inner mesh would let a caller slip past
  // the overrides.
  KVXIPolyMesh* CastToPolyMesh() override { return this; }
  const KVXIPolyMesh* CastToPolyMesh() const override { return this; }
  int GetNbVertices() const override { return _m->GetNbVertices(); }
  int GetNbFacets() const override { return _m->GetNbFacets(); }
  int GetMaxVertexIndex() const override { return _m->GetMaxVertexIndex(); }
  int GetMaxFacetIndex() const override { return _m->GetMaxFacetIndex(); }
  bool IsVertex(int v) const override { return _m->IsVertex(v); }
  bool IsFacet(int f) const override { return _m->IsFacet(f); }
  bool IsVertexReferenced(int v) const override { return _m->IsVertexReferenced(v); }
  KVXResult GetFacetVertices(int f, KVXRawCollint& o) const override { return _m->GetFacetVertices(f, o); }
  KVXResult GetVertices(KVXRawCollint& o) const override { return _m->GetVertices(o); }
  KVXResult GetVertexPosition(int v, KVXMathPoint& o) const override { return _m->GetVertexPosition(v, o); }
  KVXResult SetVertexPosition(int v, const KVXMathPoint& p) override { return _m->SetVertexPosition(v, p); }
  KVXResult GetBoundingBox(KVXMathBox& o) const override { return _m->GetBoundingBox(o); }
  KVXResult AddVertex(const KVXMathPoint& p, int& o) override { return _m->AddVertex(p, o); }
  KVXResult AddEmptyVertex(int& o) override { return _m->AddEmptyVertex(o); }
  KVXResult RemoveVertex(int v) override { return _m->RemoveVertex(v); }
  KVXResult MergeVertices(int a, int b) override { return _m->MergeVertices(a, b); }
  KVXResult SplitBar(int a, int b, int& o) override { return _m->SplitBar(a, b, o); }
  KVXResult Compact() override { return _m->Compact(); }
  KVXResult Reserve(int v, int f) override { return _m->Reserve(v, f); }
  KVXResult CompleteUpdate() override { return _m->CompleteUpdate(); }
  // The iterators belong to the inner mesh and walk its contents, so overriding IsVertex or
  // GetMaxVertexIndex does not change what they visit.
  KVXIPolySurfaceVertexIterator* GetVertexIterator() const override { return _m->GetVertexIterator(); }
  KVXIPolySurfaceFacetIterator* GetFacetIterator() const override { return _m->GetFacetIterator(); }
  // Positions written through this layer do not pass through SetVertexPosition here. A test that
  // wants every position access to fail has to override the layer getters too.
  KVXIPolySurfaceVertexPositionLayer* GetVertexPositionLayer() override { return _m->GetVertexPositionLayer(); }
  KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override {
    return _m->GetVertexPositionConstLayer();
  }
  KVXIPolySurfaceVertexNormalLayer* GetVertexNormalLayer() override { return _m->GetVertexNormalLayer(); }
  KVXIPolySurfaceVertexNormalConstLayer* GetVertexNormalConstLayer() const override {
    return _m->GetVertexNormalConstLayer();
  }
  KVXIPolySurfaceVertexTextureCoordinateLayer* GetVertexTextureCoordinateLayer() override {
    return _m->GetVertexTextureCoordinateLayer();
  }
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* GetVertexTextureCoordinateConstLayer() const override {
    return _m->GetVertexTextureCoordinateConstLayer();
  }
  KVXIPolySurfaceVertexTangentLayer* GetVertexTangentLayer() override { return _m->GetVertexTangentLayer(); }
  KVXIPolySurfaceVertexTangentConstLayer* GetVertexTangentConstLayer() const override {
    return _m->GetVertexTangentConstLayer();
  }
  KVXIPolySurfaceVertexBinormalLayer* GetVertexBinormalLayer() override { return _m->GetVertexBinormalLayer(); }
  KVXIPolySurfaceVertexBinormalConstLayer* GetVertexBinormalConstLayer() const override {
    return _m->GetVertexBinormalConstLayer();
  }
  // Observers attach to the inner mesh, so an edit refused by a derived class gives them nothing
  // to observe.
  KVXResult RegisterObserver(KVXIPolySurfaceObserver* o) const override { return _m->RegisterObserver(o); }
  KVXResult UnregisterObserver(KVXIPolySurfaceObserver* o) const override { return _m->UnregisterObserver(o); }

  int GetNbTriangles() const override { return _m->GetNbTriangles(); }
  int GetMaxTriangleIndex() const override { return _m->GetMaxTriangleIndex(); }
  bool IsTriangle(int t) const override { return _m->IsTriangle(t); }
  using KVXIPolyMesh::GetTriangle;
  // Overriding this overload alone would hide the base's others of the same name, hence the
  // using-declaration above.
  KVXResult GetTriangle(int t, int o[3]) const override { return _m->GetTriangle(t, o); }
  KVXResult GetTriangleNeighbors(int t, int o[3]) const override { return _m->GetTriangleNeighbors(t, o); }
  KVXResult GetTriangleAndNeighbors(int t, int v[3], int n[3]) const override {
    return _m->GetTriangleAndNeighbors(t, v, n);
  }
  KVXResult GetBarTriangles(int a, int b, int& t1, int& t2) const override {
    return _m->GetBarTriangles(a, b, t1, t2);
  }
  KVXResult GetTrianglesAroundBar(int a, int b, KVXRawCollint& o) const override {
    return _m->GetTrianglesAroundBar(a, b, o);
  }
  KVXResult GetTrianglesAroundVertex(int v, KVXRawCollint& o) const override {
    return _m->GetTrianglesAroundVertex(v, o);
  }
  KVXResult GetVerticesAroundVertex(int v, KVXRawCollint& o) const override {
    return _m->GetVerticesAroundVertex(v, o);
  }
  KVXResult GetTriangles(KVXRawCollint& o) const override { return _m->GetTriangles(o); }
  KVXResult GetBar(int t, int s, int& a, int& b) const override { return _m->GetBar(t, s, a, b); }
  KVXResult GetSharedBar(int t1, int t2, int& a, int& b) const override { return _m->GetSharedBar(t1, t2, a, b); }
  int GetNbTrianglesAroundBar(int a, int b) const override { return _m->GetNbTrianglesAroundBar(a, b); }
  bool IsBar(int a, int b) const override { return _m->IsBar(a, b); }
  bool IsBoundaryBar(int a, int b) const override { return _m->IsBoundaryBar(a, b); }
  bool IsManifoldBar(int a, int b) const override { return _m->IsManifoldBar(a, b); }
  bool IsBoundaryVertex(int v) const override { return _m->IsBoundaryVertex(v); }
  bool IsManifoldVertex(int v) const override { return _m->IsManifoldVertex(v); }
  int GetTriangleTag(int t) const override { return _m->GetTriangleTag(t); }
  KVXResult SetTriangleTag(int t, int tag) override { return _m->SetTriangleTag(t, tag); }
  KVXResult GetTrianglePositions(int t, KVXMathPoint o[3]) const override { return _m->GetTrianglePositions(t, o); }
  KVXResult AddTriangle(int a, int b, int c, int& o) override { return _m->AddTriangle(a, b, c, o); }
  // Goes straight to the inner mesh and not through AddTriangle, so a derived class that
  // intercepts triangle creation must override both.
  KVXResult AddTriangleWithTag(int a, int b, int c, int tag, int& o) override {
    return _m->AddTriangleWithTag(a, b, c, tag, o);
  }
  KVXResult RemoveTriangle(int t, int r) override { return _m->RemoveTriangle(t, r); }
  KVXResult SetTriangle(int t, int a, int b, int c) override { return _m->SetTriangle(t, a, b, c); }
  KVXResult ReverseTriangle(int t) override { return _m->ReverseTriangle(t); }
  KVXResult FlipBar(int a, int b) override { return _m->FlipBar(a, b); }
  KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override { return _m->GetTriangleIterator(); }
  KVXIPolyMeshTriangleVertexIterator* GetTriangleVertexIterator() const override {
    return _m->GetTriangleVertexIterator();
  }

 private:
  MeshPtr _m;
};

// A mesh whose edits of one kind succeed a given number of times and then
// fail: with a code, as a host mesh that refuses the edit, or by throwing
// std::bad_alloc, as a mesh that cannot grow. A failed edit changes nothing.
// Edits of a kind that was not armed always pass.
class EditFailingMesh : public ForwardingMesh {
 public:
  // The position of each kind is its slot in _rules, so a new kind needs a larger array as well as
  // an override that asks Passes.
  enum class Edit { AddVertex, AddTriangle, RemoveTriangle, SetTriangle, MergeVertices, SplitBar };
  using ForwardingMesh::ForwardingMesh;

  // From now on iSuccesses more edits of the kind pass, then each fails with
  // iCode; with iFailures >= 0, only that many fail and the later ones pass.
  void FailAfter(Edit iEdit, int iSuccesses, KVXResult iCode = KVX_E_FAIL, int iFailures = -1) {
    // For example, iSuccesses = 2 with iFailures = 1 passes two edits, fails the third and passes
    // the rest; iSuccesses = 0 fails the very next one.
    Arm(iEdit, iSuccesses, iCode, false, iFailures);
  }
  // The same, failing by throwing std::bad_alloc.
  void ThrowAfter(Edit iEdit, int iSuccesses, int iFailures = -1) {
    // The code is only stored here: Passes throws before a caller could ask for it.
    Arm(iEdit, iSuccesses, KVX_E_OUTOFMEMORY, true, iFailures);
  }
  // Number of edits of the kind that failed so far.
  int Failures(Edit iEdit) const { return _rules[Index(iEdit)].failures; }

  KVXResult AddVertex(const KVXMathPoint& p, int& o) override {
    // Passes must be asked exactly once per edit because it changes the counts. On a refusal the
    // output argument is left as it was.
    return Passes(Edit::AddVertex) ? ForwardingMesh::AddVertex(p, o) : Code(Edit::AddVertex);
  }
  KVXResult AddTriangle(int a, int b, int c, int& o) override {
    return Passes(Edit::AddTriangle) ? ForwardingMesh::AddTriangle(a, b, c, o) : Code(Edit::AddTriangle);
  }
  KVXResult AddTriangleWithTag(int a, int b, int c, int tag, int& o) override {
    // Shares the rule of AddTriangle: with two successes armed, one plain and one tagged triangle
    // use them up.
    return Passes(Edit::AddTriangle) ? ForwardingMesh::AddTriangleWithTag(a, b, c, tag, o) : Code(Edit::AddTriangle);
  }
  KVXResult RemoveTriangle(int t, int r) override {
    return Passes(Edit::RemoveTriangle) ? ForwardingMesh::RemoveTriangle(t, r) : Code(Edit::RemoveTriangle);
  }
  KVXResult SetTriangle(int t, int a, int b, int c) override {
    return Passes(Edit::SetTriangle) ? ForwardingMesh::SetTriangle(t, a, b, c) : Code(Edit::SetTriangle);
  }
  KVXResult MergeVertices(int a, int b) override {
    return Passes(Edit::MergeVertices) ? ForwardingMesh::MergeVertices(a, b) : Code(Edit::MergeVertices);
  }
  KVXResult SplitBar(int a, int b, int& o) override {
    // Counts as one SplitBar edit, whatever the inner mesh adds or changes to carry it out; the
    // rules for vertices and triangles are not consulted.
    return Passes(Edit::SplitBar) ? ForwardingMesh::SplitBar(a, b, o) : Code(Edit::SplitBar);
  }

 private:
  struct Rule {
    bool armed = false;
    int successesLeft = 0;
    KVXResult code = KVX_E_FAIL;
    bool throws = false;
    // Negative means no limit, a positive value counts down, and 0 means the rule is spent and
    // edits pass again.
    int failuresLeft = -1;
    int failures = 0;
  };
  static std::size_t Index(Edit iEdit) { return static_cast<std::size_t>(iEdit); }
  void Arm(Edit iEdit, int iSuccesses, KVXResult iCode, bool iThrows, int iFailures) {
    // Arming again replaces the earlier rule at once, but the failures total is kept, so Failures
    // adds up over successive armings.
    Rule& r = _rules[Index(iEdit)];
    r.armed = true;
    r.successesLeft = iSuccesses;
    r.code = iCode;
    r.throws = iThrows;
    r.failuresLeft = iFailures;
  }
  bool Passes(Edit iEdit) {
    Rule& r = _rules[Index(iEdit)];
    // A spent rule is recognised before the successes are looked at, so arming with iFailures = 0
    // lets all edits of the kind pass.
    if (!r.armed || r.failuresLeft == 0) return true;
    if (r.successesLeft > 0) {
      --r.successesLeft;
      return true;
    }
    // Only a positive limit is counted down; -1 stays as it is and the rule goes on failing.
    if (r.failuresLeft > 0) --r.failuresLeft;
    // Counted before the throw, so that Failures includes the edits that ended in an exception.
    ++r.failures;
    if (r.throws) throw std::bad_alloc();
    return false;
  }
  // Meant for use right after Passes has answered false; for a kind never armed it would give the
  // default KVX_E_FAIL.
  KVXResult Code(Edit iEdit) const { return _rules[Index(iEdit)].code; }

  // One slot for each of the six Edit values, all unarmed at first.
  std::array<Rule, 6> _rules{};
};

}  // namespace kvxtest
