#pragma once
// Longest-bar bisection that keeps a mesh conforming. Before the longest bar of
// a triangle is split, every other triangle on that bar whose own longest bar
// is a different one is refined first, and so on outward (an explicit stack, no
// recursion). A bar is split with the mesh's SplitBar, which cuts every
// triangle on it at one new vertex, so no vertex is ever left inside another
// triangle's bar. The new vertex's position (and normal) is written by an
// observer the moment the mesh adds it.
//
// The longest bar of a triangle (w0, w1, w2): bar i runs from wi to w(i+1 mod 3);
// the first of the longest in the order 0, 1, 2 is taken.
#include <cstddef>
#include <cstdint>

#include "KVXHTable_D.h"
#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXIPolySurfaceObserver.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyMeshBisector {
 public:
  // May veto the split of a bar (and with it the whole chain it belongs to).
  class BarFilter {
   public:
    virtual ~BarFilter() = default;
    // True when the bar (iVertex1, iVertex2) of iMesh, iSquaredLength long
    // squared, may be split.
    virtual bool IsBarToSplit(KVXIPolyMesh& iMesh, int iVertex1, int iVertex2, double iSquaredLength) = 0;
  };

  // Places the vertex that splits a bar (the midpoint when none is given).
  class SplitVertexCalculator {
   public:
    virtual void CalculateSplitVertex(KVXIPolySurfaceVertexPositionLayer& iLayer, int iVertex1, int iVertex2,
                                      KVXMathPoint& oPoint) = 0;

   protected:
    ~SplitVertexCalculator() = default;
  };

  // Splits bars of one mesh.
  class BarSplitter {
   public:
    virtual ~BarSplitter() = default;
    // The code of the mesh's SplitBar, or KVX_E_FAIL when the new vertex's
    // position cannot be written.
    virtual KVXResult Split(int iVertex1, int iVertex2) = 0;
  };

  // Walks the triangles on a bar, possibly in several meshes (a bar seen in
  // each mesh through its own vertex numbers).
  class NeighborIterator {
   public:
    virtual ~NeighborIterator() = default;
    virtual void Init(KVXIPolyMesh& iMesh, KVXIPolySurfaceVertexPositionLayer& iLayer,
                      const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood, int iVertex1, int iVertex2) = 0;
    virtual bool IsEnd() const = 0;
    virtual void Next() = 0;
    // The current neighbour: its mesh, layer, neighbourhood, the bar as seen in
    // its mesh and its triangle number.
    virtual const KVXIPolyMesh* GetMesh() const = 0;
    virtual KVXIPolyMesh* GetMesh() = 0;
    virtual const KVXIPolySurfaceVertexPositionLayer* GetPositionLayer() const = 0;
    virtual KVXIPolySurfaceVertexPositionLayer* GetPositionLayer() = 0;
    virtual const KVXIPolySurfaceVertexFacetNeighborhood* GetNeighborhood() const = 0;
    virtual int GetVertex1() const = 0;
    virtual int GetVertex2() const = 0;
    virtual int GetTriangle() const = 0;
  };

  // Entries of five slots (mesh, position layer, neighbourhood, triangle,
  // splitter), room for 64 at first, doubling when full.
  class RefinerBisectionStack {
   public:
    RefinerBisectionStack();
    // KVX_E_FAIL when the stack cannot grow.
    KVXResult Push(KVXIPolyMesh* iMesh, KVXIPolySurfaceVertexPositionLayer* iLayer,
                   const KVXIPolySurfaceVertexFacetNeighborhood* iNeighborhood, int iTriangle,
                   BarSplitter* iSplitter);
    // False, with every output null or 0, when the stack is empty.
    bool Pop(KVXIPolyMesh*& oMesh, KVXIPolySurfaceVertexPositionLayer*& oLayer,
             const KVXIPolySurfaceVertexFacetNeighborhood*& oNeighborhood, int& oTriangle, BarSplitter*& oSplitter);
    bool IsEmpty() const { return _count == 0; }
    int GetCount() const { return _count; }
    // True when an entry holds the triangle of that mesh.
    bool Holds(const KVXIPolyMesh* iMesh, int iTriangle) const { return _held.Contains({iMesh, iTriangle}); }

   private:
    struct Key {
      const void* mesh = nullptr;
      int triangle = 0;
      bool operator==(const Key& iOther) const { return mesh == iOther.mesh && triangle == iOther.triangle; }
    };
    struct KeyHash {
      std::size_t operator()(const Key& iKey) const {
        return reinterpret_cast<std::uintptr_t>(iKey.mesh) * 31u + static_cast<std::size_t>(iKey.triangle);
      }
    };

    KVXRawCollPV _slots;
    int _capacity;
    int _count;
    // The (mesh, triangle) of every entry, for Holds.
    KVXHTable_D<Key, KeyHash> _held;
  };

  // Accepts a bar whose squared length is at least L².
  class BarLengthFilter : public BarFilter {
   public:
    explicit BarLengthFilter(double iLength) : _squaredLength(iLength * iLength) {}
    bool IsBarToSplit(KVXIPolyMesh& iMesh, int iVertex1, int iVertex2, double iSquaredLength) override;

   private:
    double _squaredLength;
  };

  // Writes the pending position (and normal) to the first vertex the mesh adds
  // after a split is asked for. Holds a reference on each layer.
  class SplitVertexObserver : public KVXIPolySurfaceObserver {
   public:
    SplitVertexObserver(KVXIPolySurfaceVertexPositionLayer* iPositions, KVXIPolySurfaceVertexNormalLayer* iNormals);
    KVXResult ReactToAddVertex(int iVertex) override;

    KVXIPolySurfaceVertexPositionLayer* GetPositionLayer() const { return _positions; }
    KVXIPolySurfaceVertexNormalLayer* GetNormalLayer() const { return _normals; }
    void SetPending(const KVXMathPoint& iPosition);
    void SetPending(const KVXMathPoint& iPosition, const KVXMathVector& iNormal);

   protected:
    ~SplitVertexObserver() override;

   private:
    KVXIPolySurfaceVertexPositionLayer* _positions;
    KVXIPolySurfaceVertexNormalLayer* _normals;
    double _pendingPosition[3];
    KVXMathVector _pendingNormal;
    bool _pending;
  };

  // Places the new vertex with a calculator.
  class CalculatorSplitter : public BarSplitter {
   public:
    CalculatorSplitter(KVXIPolyMesh& iMesh, SplitVertexCalculator& iCalculator, SplitVertexObserver* iObserver);
    // Unregisters the observer from the mesh and releases it.
    ~CalculatorSplitter() override;
    KVXResult Split(int iVertex1, int iVertex2) override;

   private:
    KVXIPolyMesh& _mesh;
    SplitVertexCalculator& _calculator;
    SplitVertexObserver* _observer;
  };

  // Places the new vertex at the bar's midpoint, its normal (when the mesh has
  // normals) the normalised mean of the ends' normals.
  class MidPointSplitter : public BarSplitter {
   public:
    MidPointSplitter(KVXIPolyMesh& iMesh, SplitVertexObserver* iObserver);
    // Unregisters the observer from the mesh and releases it.
    ~MidPointSplitter() override;
    KVXResult Split(int iVertex1, int iVertex2) override;

   private:
    KVXIPolyMesh& _mesh;
    SplitVertexObserver* _observer;
  };

  // The triangles on a bar of one mesh: those around its first vertex that use
  // its second, listed at Init.
  class BarNeighborIterator : public NeighborIterator {
   public:
    BarNeighborIterator() = default;
    void Init(KVXIPolyMesh& iMesh, KVXIPolySurfaceVertexPositionLayer& iLayer,
              const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood, int iVertex1, int iVertex2) override;
    bool IsEnd() const override { return _position > _triangles.Size(); }
    void Next() override;
    const KVXIPolyMesh* GetMesh() const override { return _mesh; }
    KVXIPolyMesh* GetMesh() override { return _mesh; }
    const KVXIPolySurfaceVertexPositionLayer* GetPositionLayer() const override { return _layer; }
    KVXIPolySurfaceVertexPositionLayer* GetPositionLayer() override { return _layer; }
    const KVXIPolySurfaceVertexFacetNeighborhood* GetNeighborhood() const override { return _neighborhood; }
    int GetVertex1() const override { return _vertex1; }
    int GetVertex2() const override { return _vertex2; }
    int GetTriangle() const override { return IsEnd() ? 0 : _triangles[_position]; }

   private:
    // From _position on, the first listed triangle that uses _vertex2.
    void Advance();

    KVXIPolyMesh* _mesh = nullptr;
    KVXIPolySurfaceVertexPositionLayer* _layer = nullptr;
    const KVXIPolySurfaceVertexFacetNeighborhood* _neighborhood = nullptr;
    int _vertex1 = 0;
    int _vertex2 = 0;
    KVXRawCollint _triangles;
    int _position = 1;
  };

  // None of the three is owned; each may be null.
  explicit KVXPolyMeshBisector(NeighborIterator* iNeighbors = nullptr, BarFilter* iFilter = nullptr,
                               SplitVertexCalculator* iCalculator = nullptr);
  ~KVXPolyMeshBisector();
  KVXPolyMeshBisector(const KVXPolyMeshBisector&) = delete;
  KVXPolyMeshBisector& operator=(const KVXPolyMeshBisector&) = delete;

  // A new BarLengthFilter (bars at least iLength long pass); the caller deletes it.
  static BarFilter* NewBarLengthFilter(double iLength);

  // A splitter for iMesh: with a calculator a CalculatorSplitter, else a
  // MidPointSplitter. Its observer (registered on iMesh) exists when the mesh
  // has a writable position layer; without it every Split fails. Null when it
  // cannot be made. The caller deletes it.
  BarSplitter* NewSplitter(KVXIPolyMesh& iMesh);

  // Splits the longest bar of iTriangle, after refining first the triangles on
  // it whose longest bar is another one (and theirs, outward). Edits the mesh in
  // place; no observer of the bisector stays registered after the call.
  // Returns 0 (or another non-negative code of the mesh) when the triangle's
  // longest bar was split; 1 when nothing more was split because the filter
  // refused a bar of the chain, a triangle of the chain has its three corners
  // at one position, or the chain ran past 8 steps per triangle of the mesh
  // (splits made earlier in the chain stay), or no splitter could be made;
  // negative on failure: KVX_E_INVALIDARG when a position read along the
  // chain is not finite (splits made earlier stay), KVX_E_FAIL when no new
  // vertex position can be written or the stack cannot grow, else the mesh's
  // code (also for a number that is no triangle of the mesh).
  //
  // Bars are compared by length without overflow or underflow for any finite
  // coordinates; the midpoint of two finite positions is finite.
  KVXResult Run(KVXIPolyMesh& iMesh, KVXIPolySurfaceVertexPositionLayer& iLayer,
                const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood, int iTriangle);
  // The same with the mesh's own writable position layer and neighbourhood; 1
  // when the mesh has either missing.
  KVXResult Run(KVXIPolyMesh& iMesh, int iTriangle);

 private:
  KVXResult Refine(RefinerBisectionStack& ioStack);

  NeighborIterator* _neighbors;
  BarFilter* _filter;
  SplitVertexCalculator* _calculator;
};
