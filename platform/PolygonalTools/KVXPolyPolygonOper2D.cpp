/*
 * Turns segments between numbered points into bars of a polygon, has them resolved and faces built
 * from them, and then finds the face for a directed segment. After SetPolygon, AddVertices and
 * AddSegment collect the input, Run does the work, and GetFace returns null until a Run has
 * succeeded. During Run a tracker observes the polygon and records vertex merges and bar splits;
 * GetFace follows these records from the caller's point numbers to a key in the face map.
 */
#include "KVXPolyPolygonOper2D.h"

#include <new>

#include "KVXResult.h"
#include "internal/KVXPolyArrangement2D.h"

using KVXPolyArrangement2D::HalfEdgeKey;

// Follows the polygon's edits during Run.
class KVXPolyPolygonOper2D::Tracker : public KVXPolyPolygonObserver2D {
 public:
  explicit Tracker(KVXPolyPolygonOper2D& iOwner) : _owner(&iOwner) {}
  void ReactToSplitBar(const KVXPolyBar2D* iOld, KVXPolyVertex2D* iVertex, KVXPolyBar2D*, KVXPolyBar2D*,
                       double) override {
    const int a = KVXPolyPolygon2D::GetVertexIndex(iOld->GetStartVertex());
    const int b = KVXPolyPolygon2D::GetVertexIndex(iOld->GetEndVertex());
    const int v = KVXPolyPolygon2D::GetVertexIndex(iVertex);
    // Both directions lead to the piece at the bar's start: splitting 1 -> 2 at 5 records (1, 2)
    // to (1, 5) and (2, 1) to (5, 1).
    _owner->_firstPiece->Set(HalfEdgeKey(a, b), HalfEdgeKey(a, v));
    _owner->_firstPiece->Set(HalfEdgeKey(b, a), HalfEdgeKey(v, a));
  }
  void ReactToMergeVertices(KVXPolyVertex2D* iKept, const KVXPolyVertex2D* iRemoved) override {
    std::vector<int>& merged = _owner->_mergedInto;
    const std::size_t r = static_cast<std::size_t>(KVXPolyPolygon2D::GetVertexIndex(iRemoved));
    // Vertex numbers start at 1, so 0 can mean that a vertex was not merged.
    if (merged.size() <= r) merged.resize(r + 1, 0);
    merged[r] = KVXPolyPolygon2D::GetVertexIndex(iKept);
  }

 private:
  KVXPolyPolygonOper2D* _owner;
};

KVXPolyPolygonOper2D::KVXPolyPolygonOper2D(const KVXPolyExactArithmetic& iArithmetic)
    : _arithmetic(&iArithmetic),
      _faces(std::make_unique<KVXPolyArrangement2D::FaceMap>()),
      _firstPiece(std::make_unique<KVXHTable_K_D<std::uint64_t, std::uint64_t, KVXPolyArrangement2D::KeyHash>>()) {}

KVXPolyPolygonOper2D::~KVXPolyPolygonOper2D() = default;

void KVXPolyPolygonOper2D::SetPolygon(KVXPolyPolygon2D* iPolygon) {
  // The collected vertex pointers belong to the former polygon, so points and segments must be
  // given again.
  _polygon = iPolygon;
  _vertices.clear();
  _segments.clear();
  _faces->RemoveAll();
  _mergedInto.clear();
  _firstPiece->RemoveAll();
  _built = false;
}

long KVXPolyPolygonOper2D::AddVertices(int iNbPoints, const KVXMathPoint2D* iPoints, KVXRawCollPV& oVertices) {
  if (!_polygon) return KVX_E_FAIL;
  if (iNbPoints > 0 && !iPoints) return KVX_E_INVALIDARG;
  try {
    _vertices.reserve(_vertices.size() + static_cast<std::size_t>(std::max(iNbPoints, 0)));
    for (int i = 0; i < iNbPoints; ++i) {
      KVXPolyVertex2D* v = nullptr;
      const long rc = _polygon->AddVertex(iPoints[i], v);
      if (rc < 0) return rc;
      _vertices.push_back(v);
      oVertices.Append(v);
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

long KVXPolyPolygonOper2D::AddSegment(int i, int j) {
  const int n = static_cast<int>(_vertices.size());
  if (i < 0 || j < 0 || i >= n || j >= n) return KVX_E_INVALIDARG;
  // AddBar refuses equal ends, which would make Run fail, so such a segment is dropped here.
  if (i == j) return KVX_S_OK;
  try {
    _segments.emplace_back(i, j);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

long KVXPolyPolygonOper2D::Run() {
  if (!_polygon) return KVX_E_FAIL;
  _faces->RemoveAll();
  _mergedInto.clear();
  _firstPiece->RemoveAll();
  _built = false;
  Tracker tracker(*this);
  long rc = _polygon->RegisterObserver(&tracker);
  if (rc < 0) return rc;
  for (const auto& [i, j] : _segments) {
    KVXPolyBar2D* bar = nullptr;
    rc = _polygon->AddBar(_vertices[static_cast<std::size_t>(i)], _vertices[static_cast<std::size_t>(j)], bar);
    // Leaves the loop instead of returning, so that the tracker, a local object, is still
    // unregistered below.
    if (rc < 0) break;
  }
  if (rc >= 0) rc = KVXPolyArrangement2D::Resolve(*_polygon, *_arithmetic, false);
  _polygon->UnregisterObserver(&tracker);
  if (rc >= 0) rc = KVXPolyArrangement2D::BuildFaces(*_polygon, *_arithmetic, *_faces);
  _built = rc >= 0;
  return rc;
}

int KVXPolyPolygonOper2D::Current(int iVertexNumber) const {
  int v = KVXPolyPolygon2D::GetVertexIndex(_vertices[static_cast<std::size_t>(iVertexNumber)]);
  // Successive merges can chain: with 5 merged into 3 and later 3 into 1, vertex 5 ends at 1.
  while (static_cast<std::size_t>(v) < _mergedInto.size() && _mergedInto[static_cast<std::size_t>(v)] != 0)
    v = _mergedInto[static_cast<std::size_t>(v)];
  return v;
}

KVXPolyFace2D* KVXPolyPolygonOper2D::GetFace(int i, int j) const {
  const int n = static_cast<int>(_vertices.size());
  if (!_built || i < 0 || j < 0 || i >= n || j >= n) return nullptr;
  std::uint64_t key = HalfEdgeKey(Current(i), Current(j));
  // A split segment answers through its first piece; each split shortens it.
  for (int guard = 0; guard <= _polygon->GetNbVertices(); ++guard) {
    // With (1, 2) split at 5 and then (1, 5) at 7, the keys tried are (1, 2), (1, 5) and (1, 7),
    // stopping at the first one in the face map.
    if (KVXPolyFace2D* const* f = _faces->Locate(key)) return *f;
    const std::uint64_t* piece = _firstPiece->Locate(key);
    if (!piece) return nullptr;
    key = *piece;
  }
  return nullptr;
}
