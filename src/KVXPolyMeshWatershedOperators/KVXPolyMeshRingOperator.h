#pragma once
// One-rings of the vertices of a terrain mesh (z up): the neighbour vertices in
// the order they surround a vertex, the ring decomposed into alternating vertex
// and triangle elements, and its wedges (the runs of the ring wholly below or
// wholly above the vertex).
//
// Heights are compared by a total order: z first, then x, then y
// (LocalCmpPoint), so two vertices at different positions are never level.
#include <memory>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXPolyMeshWatershedCallback;

// A vertex's ring, as parts (fans of triangles around the vertex), or its
// wedges (each part is then one wedge). Elements are shared between copies.
class KVXPolyMeshRingDecomposition {
 public:
  // One element of a ring: a vertex (kind 1) or a triangle (kind 0), linked to
  // its neighbours around the ring (empty links where the ring is open).
  struct AroundElem_t : std::enable_shared_from_this<AroundElem_t> {
    AroundElem_t() = default;
    AroundElem_t(int iId, int iKind) : id(iId), kind(iKind) {}
    int id = 0;
    int kind = 0;
    std::weak_ptr<AroundElem_t> previous;
    std::weak_ptr<AroundElem_t> next;
  };
  // One fan in walking order, starting and alternating with vertex elements.
  using RingPart_t = std::vector<std::shared_ptr<AroundElem_t>>;

  static constexpr int kTriangleElem = 0;
  static constexpr int kVertexElem = 1;

  KVXPolyMeshRingDecomposition() = default;
  KVXPolyMeshRingDecomposition(const KVXPolyMeshRingDecomposition&) = default;
  KVXPolyMeshRingDecomposition(KVXPolyMeshRingDecomposition&&) = default;
  KVXPolyMeshRingDecomposition& operator=(const KVXPolyMeshRingDecomposition&) = default;
  KVXPolyMeshRingDecomposition& operator=(KVXPolyMeshRingDecomposition&&) = default;
  ~KVXPolyMeshRingDecomposition() = default;

  // True when the part is open: vertex elements at both ends, the first with
  // no previous and the last with no next element.
  static bool IsBoundaryVertex(const RingPart_t& iPart);
  // False when the last element is a vertex; otherwise whether the last
  // element's next is the first.
  static bool IsFullVertex(const RingPart_t& iPart);
  // True when the part is a closed ring: first a vertex, last a triangle,
  // linked to each other.
  static bool IsRingPartCyclic(const RingPart_t& iPart);

  std::vector<RingPart_t> m_Parts;
  int m_Vertex = 0;
};

// Made by CreateInstance; deleted by the caller through this interface. The
// mesh must outlive the operator and stay unchanged from Run on.
class KVXPolyMeshRingOperator {
 public:
  KVXPolyMeshRingOperator() = default;
  KVXPolyMeshRingOperator(const KVXPolyMeshRingOperator&) {}
  KVXPolyMeshRingOperator& operator=(const KVXPolyMeshRingOperator&) { return *this; }
  virtual ~KVXPolyMeshRingOperator() {}

  // Stores the callback (null removes it); the caller keeps it.
  virtual void SetCallback(KVXPolyMeshWatershedCallback* iCallback) = 0;

  // Appends v's neighbours in ring order, from the smallest id, walking across
  // the two triangles of each bar (the direction follows triangle ids, not the
  // orientation). 0, and nothing appended, for a vertex without neighbours;
  // 0x80004005 for a boundary or non-manifold vertex (with the line
  // "KVXPolyMeshRingOperatorImpl::GetOrderedOneRing : missing elems in onering !"
  // when the walk closes early). A vertex that Run never listed throws
  // std::out_of_range("invalid unordered_map<K, T> key").
  virtual KVXResult GetOrderedOneRing(int iVertex, std::vector<int>& ioRing) const = 0;
  // Copies v's decomposition; 0x80004005 when v has none (before Run).
  virtual KVXResult GetDecomposedOneRing(const int& iVertex, KVXPolyMeshRingDecomposition& oRing) const = 0;
  // Copies v's lower wedges (iWhich != 0) or upper wedges (iWhich == 0);
  // 0x80004005 when v has none.
  virtual KVXResult GetWedges(const int& iVertex, KVXPolyMeshRingDecomposition& oWedges, int iWhich) const = 0;
  // Whether vertex a is lower than vertex b in the order z, x, y.
  virtual bool IsLower(int iVertexA, int iVertexB) const = 0;
  virtual bool HasResults() const = 0;
  // Computes the rings, decompositions and wedges of every vertex, once: a
  // second Run writes "KVXPolyMeshRingOperatorImpl::Run : has already results,
  // skip" and returns 0. Fails with 0x80004005 when the mesh has no vertex or
  // holds an isolated or non-manifold vertex (its wedges cannot be computed;
  // the wedge lines go to the standard output stream), with 0x80070057 and a
  // line when a vertex position is not finite. An interrupted run returns 0
  // with the results flag clear; a later Run starts again.
  virtual KVXResult Run() = 0;

  // A new ring operator over iMesh, or null. Does not use the object it is
  // called on.
  KVXPolyMeshRingOperator* CreateInstance(const KVXIPolyMesh& iMesh);

  // a lower than b: z first, then x, then y; equal points compare false.
  static bool LocalCmpPoint(const KVXMathPoint& iA, const KVXMathPoint& iB);
  static bool LocalCmpVector(const KVXMathVector& iA, const KVXMathVector& iB);
};
