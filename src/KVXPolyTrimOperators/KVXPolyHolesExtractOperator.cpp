/*
 * Finds the free borders of a mesh and returns each as a curve through its vertices. The triangles
 * are scanned in index order, and a free bar not walked yet starts a walk that goes from bar to
 * bar until it returns to its start. Marks shared by the scan and the walks keep a bar from being
 * walked twice. The finished curves then pass to the caller and the working state is dropped.
 */
#include "KVXPolyHolesExtractOperator.h"

#include "KVXGMQOutput.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyUtil.h"

namespace {

KVXPolyMPoint VertexPoint(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXPolyMPoint p;
  KVXMathPoint position;
  iMesh.GetVertexPosition(iVertex, position);
  p.SetVertex(iVertex);
  p.SetPosition(position);
  return p;
}

}  // namespace

// Takes no reference here; Extract does that for the time of its work, so the mesh must still be
// alive when Run is called.
KVXPolyHolesExtractOperator::KVXPolyHolesExtractOperator(KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

KVXPolyHolesExtractOperator::~KVXPolyHolesExtractOperator() { ReleaseAll(); }

void KVXPolyHolesExtractOperator::ReleaseAll() {
  KVXPolyUtil::ReleaseObjects(_holes);
  delete _PolyTopo;
  _PolyTopo = nullptr;
  if (_PolyMesh) _PolyMesh->Release();
  _PolyMesh = nullptr;
  _walkedBars.clear();
}

bool KVXPolyHolesExtractOperator::Run(KVXListPtrKVXPolyMCurve& oHoles) {
  Extract();
  // The references made with the curves pass to the caller's list.
  for (int i = 1; i <= _holes.Size(); ++i) oHoles.Append(_holes[i]);
  // The list must be emptied before ReleaseAll, which would otherwise release the curves just
  // handed over.
  _holes.RemoveAll();
  ReleaseAll();
  return true;
}

// Names a bar by its triangle and the corner it starts from, with one bit per corner: corner 2
// sets the value 4. False means the bar was marked before, or the triangle could not be read or
// lacks that vertex.
bool KVXPolyHolesExtractOperator::MarkBar(int iTriangle, int iFirst) {
  int c[3];
  if (_PolyMesh->GetTriangle(iTriangle, c) < 0) return false;
  const int k = c[0] == iFirst ? 0 : (c[1] == iFirst ? 1 : (c[2] == iFirst ? 2 : -1));
  if (k < 0) return false;
  std::uint8_t& bits = _walkedBars[static_cast<std::size_t>(iTriangle)];
  if (bits & (1u << k)) return false;
  bits = static_cast<std::uint8_t>(bits | (1u << k));
  return true;
}

void KVXPolyHolesExtractOperator::Extract() {
  ReleaseAll();
  _TriangleFlags.Size(0);
  if (!_mesh) return;
  _PolyMesh = _mesh;
  _PolyMesh->AddRef();
  _PolyTopo = new KVXPolyTopoUtil(_PolyMesh);
  const int maxTriangle = _PolyMesh->GetMaxTriangleIndex();
  _TriangleFlags.Size(maxTriangle > 0 ? maxTriangle : 0);
  // One entry more than the highest index, so that triangle numbers, which start at 1, index it
  // directly.
  _walkedBars.assign(static_cast<std::size_t>(maxTriangle > 0 ? maxTriangle : 0) + 1, 0);
  for (int t = 1; t <= maxTriangle; ++t) {
    if (!_PolyMesh->IsTriangle(t)) continue;
    int bars[6], count = 0;
    if (_PolyTopo->GetHoleBarsFromTriangle(t, bars, count) < 0) continue;
    // Every free bar belongs to one walk: a triangle whose bars lie on two
    // holes starts the second one too when the first walk did not pass there.
    for (int k = 0; k < count; ++k) {
      int c[3];
      _PolyMesh->GetTriangle(t, c);
      const int corner = c[0] == bars[2 * k] ? 0 : (c[1] == bars[2 * k] ? 1 : 2);
      // When a triangle has two free bars on the same hole, the walk begun at the first normally
      // marks the second, which is then skipped here.
      if (_walkedBars[static_cast<std::size_t>(t)] & (1u << corner)) continue;
      if (!KVX_ASSERT_TEXT(bars[2 * k] && bars[2 * k + 1], "vrtx0 && vrtx1")) continue;
      ExtractHole(t, bars[2 * k], bars[2 * k + 1]);
    }
  }
}

bool KVXPolyHolesExtractOperator::ExtractHole(int iStartTriangle, int iFirstVertex, int iSecondVertex) {
  if (!KVX_ASSERT_TEXT(_PolyMesh && _PolyTopo, "_PolyMesh && _PolyTopo")) return false;
  if (!KVX_ASSERT_TEXT(iStartTriangle && iFirstVertex && iSecondVertex,
                       "startTriangle && firstVertex && secondVertex"))
    return false;
  if (iStartTriangle > _TriangleFlags.Size()) return false;
  KVXPolyMCurve* hole = new KVXPolyMCurve(_PolyMesh);
  _holes.Append(hole);
  const int h = _holes.Size();

  int t = iStartTriangle, a = iFirstVertex, b = iSecondVertex;
  hole->AppendPoint(VertexPoint(*_PolyMesh, a));
  // Keeps the number of the first hole to reach the triangle; a later hole does not overwrite it.
  if (!_TriangleFlags[t]) _TriangleFlags[t] = h;
  MarkBar(t, a);
  bool closed = false;
  bool stuck = _PolyTopo->GetNextHoleBar(t, a, b) < 0;
  while (!stuck) {
    // The whole bar is compared, not just its vertex, because a border can pass through the same
    // vertex more than once.
    if (a == iFirstVertex && b == iSecondVertex && t == iStartTriangle) {
      closed = true;
      break;
    }
    // A bar walked before that is not the first one: the border runs through
    // a vertex where the walk cannot tell which way it goes on.
    if (!MarkBar(t, a)) break;
    hole->AppendPoint(VertexPoint(*_PolyMesh, a));
    if (!_TriangleFlags[t]) _TriangleFlags[t] = h;
    stuck = _PolyTopo->GetNextHoleBar(t, a, b) < 0;
  }
  if (!closed)
    KVXGMQOutput::GetOut() << "KVXPolyHolesExtractOperator::ExtractHole : hole " << h << " from triangle "
                           << iStartTriangle << " could not be walked back to its first bar; closed at vertex "
                           << iFirstVertex << "\n";
  KVXPolyMPoint first;
  hole->GetStartPoint(first);
  // Repeats the first point to close the curve, also after a walk that broke off: vertices 5, 8
  // and 9 become 5, 8, 9, 5.
  hole->AppendPoint(first);
  return closed;
}
