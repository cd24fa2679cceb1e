/*
 * Writes a triangle mesh and its vertex texture coordinates as a compressed walk over the
 * connectivity, and reads them back. The writer closes the holes with temporary elements, then
 * makes the same walk twice: once to collect symbols for the Huffman table and once to write their
 * codes. The reader makes that walk with the hooks decoding symbols instead of looking at a mesh,
 * so it creates vertices in the writer's order. Positions and coordinates follow in that order and
 * need no indices. Run drives either direction, removes the temporary elements and can succeed
 * only once per object.
 */
#include "KVXPolyMeshMeshCompressor.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

#include "KVXFixedPoint64.h"
#include "KVXFloatCompactor.h"
#include "KVXGMQOutput.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathDebug.h"
#include "KVXMathStream.h"
#include "KVXMathStreamImpl.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMeshBitStream.h"
#include "KVXPolyMeshHuffmanTable.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyMeshMappingDiagnostics.h"

namespace {

// Brings the remainder into 0 to iSize - 1, since % keeps the sign in C++: Mod(-1, 3) gives 2. The
// size must be positive.
inline int Mod(int iValue, int iSize) {
  const int r = iValue % iSize;
  return r < 0 ? r + iSize : r;
}

// Rounds to float without leaving the float range undefined: beyond it, an
// infinity of the same sign.
float ToFloat(double iValue) {
  if (std::isnan(iValue)) return static_cast<float>(iValue);
  if (iValue > FLT_MAX) return INFINITY;
  if (iValue < -FLT_MAX) return -INFINITY;
  return static_cast<float>(iValue);
}

// 2P - Q in fixed-point numbers, the same bits on every host.
float Predict(float iP, float iQ) {
  // Extends the last step of a sequence: after 2 and 3 it predicts 3 + 3 - 2 = 4. Writer and
  // reader code each value relative to this result, so a difference in a single bit would change
  // what is read back.
  const KVXFixedPoint64 p(iP), q(iQ);
  return KVXFixedPoint64::Add(KVXFixedPoint64::Add(p, p, 0), q, 1).ToFloat();
}

// Gives the base that packs a position and a ring slot into one symbol: 9 gives 10, while 10 and
// 12 give 100. The result is strictly above the maximum valence, so a slot fits below it and a
// packed symbol cannot be taken for a valence. The 64-bit type leaves room for a power above the
// largest int.
std::int64_t PowerOfTenAbove(int iValue) {
  std::int64_t power = 10;
  while (power <= iValue) power *= 10;
  return power;
}

// The switch that forces the compressed form: above 1 forces it, above 2 with
// compacted geometry. Only read when the modeller's debug facility is there.
int ForcedStreamForm() { return KVXGMQDebugAvailable() ? KVXMathDebug::_integerGetEnv("AdvParamAlwaysTestStream") : 0; }

}  // namespace

// Vertices -----------------------------------------------------------------------

KVXPolyMeshCompressVertex::KVXPolyMeshCompressVertex(int iValence, int iVertex, const KVXIPolyMesh* iMesh,
                                                     const KVXIPolySurfaceVertexFacetNeighborhood* iNeighborhood)
    : KVXPolyMeshConquestVertex(iValence), _vertex(iVertex) {
  // The reader passes vertex 0 and no mesh, so its vertices have an empty fan.
  if (iVertex >= 1 && iMesh && iNeighborhood) BuildTriangleFan(*iMesh, *iNeighborhood);
}

// Orders the triangles around the vertex by stepping from neighbour to neighbour, always in the
// same turning direction. The walk ends early at a border or an inconsistent triangle, and the
// shorter fan then makes CreateFace fail for the slots it does not reach.
void KVXPolyMeshCompressVertex::BuildTriangleFan(const KVXIPolyMesh& iMesh,
                                                 const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood) {
  KVXRawCollint listed;
  if (iNeighborhood.GetFacetNeighborsOfVertex(_vertex, listed) < 0 || listed.Size() == 0) return;
  const int count = listed.Size();
  int t = listed[1];
  // The count stops a closed fan after one turn; without it the walk would circle the vertex for
  // ever.
  while (t > 0 && static_cast<int>(_fan.size()) < count) {
    _fan.push_back(t);
    int v[3], n[3];
    if (iMesh.GetTriangleAndNeighbors(t, v, n) < 0) break;
    int k = 0;
    while (k < 3 && v[k] != _vertex) ++k;
    // With the vertex at corner 0, the index below wraps to neighbour 2; at corner 1 it is
    // neighbour 0.
    if (k == 3) break;
    // Across the bar from the corner before the vertex to the vertex.
    t = n[Mod(k - 1, 3)];
  }
}

// Positions count from 1, which leaves 0 free to mean no triangle.
int KVXPolyMeshCompressVertex::GetFanTriangle(int iPos) const {
  if (iPos < 1 || iPos > static_cast<int>(_fan.size())) {
    KVX_COMPRESSOR_ERROR("invalid args ");
    return 0;
  }
  return _fan[static_cast<std::size_t>(iPos - 1)];
}

// Returns a position from 1, or 0 when the triangle is not in the fan. Callers test for 0 before
// computing with the position.
int KVXPolyMeshCompressVertex::LocateFanTriangle(int iTriangle) const {
  for (std::size_t i = 0; i < _fan.size(); ++i)
    if (_fan[i] == iTriangle) return static_cast<int>(i) + 1;
  return 0;
}

// Compressor ---------------------------------------------------------------------

KVXPolyMeshMeshCompressor::KVXPolyMeshMeshCompressor(KVXMathStream* iStream, int iMode)
    : _bits(new (std::nothrow) KVXPolyMeshBitStream(iStream, iMode)), _stream(iStream), _mode(iMode) {}

KVXPolyMeshMeshCompressor::~KVXPolyMeshMeshCompressor() {
  KVXPolyReleasePtr(_neighborhood);
  KVXPolyReleasePtr(_mesh);
  delete _table;
  delete _bits;
  ClearLists();
}

void KVXPolyMeshMeshCompressor::ClearLists() {
  // The active list refers to vertices deleted below, so it is emptied first. The index map must
  // go as well, or the second walk would find deleted vertices in it.
  ClearActiveList();
  for (KVXPolyMeshCompressFace* f : _faces) delete f;
  for (KVXPolyMeshCompressVertex* v : _vertices) delete v;
  _faces.clear();
  _vertices.clear();
  _byIndex.clear();
}

// Needed before Run when writing; when reading, RebuildMesh creates the mesh and refuses to run if
// one is already set. It fails once Run has finished, as the bit stream is gone by then.
int KVXPolyMeshMeshCompressor::SetMesh(KVXIPolyMesh* iMesh) {
  KVXPolyReleasePtr(_neighborhood);
  KVXPolyReleasePtr(_mesh);
  if (!_bits || !iMesh) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  _neighborhood = iMesh->GetVertexFacetNeighborhood();
  if (!_neighborhood) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  iMesh->AddRef();
  _mesh = iMesh;
  return 0;
}

// Counts neighbouring vertices, not triangles. The two agree around a vertex of a closed manifold,
// but a border vertex has one more neighbour than triangles, so valences are taken after the holes
// are closed. A failure gives 0, which CreateVertex refuses.
int KVXPolyMeshMeshCompressor::Valence(int iVertex) const {
  if (!_neighborhood) return 0;
  KVXRawCollint around;
  if (_neighborhood->GetVertexNeighborsOfVertex(iVertex, around) < 0) return 0;
  return around.Size();
}

// Serves both writing walks: until the codes are ready it only adds the symbol to the table,
// afterwards it writes the symbol's code. The walks must therefore emit the same symbols.
void KVXPolyMeshMeshCompressor::Emit(std::int64_t iSymbol) {
  // Symbols are stored as int, so a packed position that outgrows it fails the walk instead of
  // wrapping round.
  if (iSymbol > INT_MAX || iSymbol < -INT_MAX || !_table) {
    Fail();
    return;
  }
  const int symbol = static_cast<int>(iSymbol);
  if (!_codesReady) {
    if (_table->AddSymbol(symbol)) Fail();
    return;
  }
  int length = 0;
  const unsigned char* code = _table->GetCode(symbol, length);
  if (!code || _bits->WriteBits(code, length)) Fail();
}

// Returns 0 on success. Cleanup also runs when writing or reading failed, so a mesh whose holes
// were partly closed loses the recorded temporary elements too.
int KVXPolyMeshMeshCompressor::Run() {
  if (!_bits || !_stream || !_stream->GetImpl()) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  const int forced = ForcedStreamForm();
  if (forced > 1) {
    // A forced 2 compresses the topology only, and 3 or more the geometry as well.
    _compacted = forced > 2;
  } else {
    const int version = _stream->GetImpl()->GetVersion();
    if (version < 1696) {
      KVX_COMPRESSOR_ERROR(" unknown version");
      return 1;
    }
    if (version < 1700) {
      KVXGMQOutput::GetOut() << "  --> Topology compression \n";
    } else {
      _compacted = true;
      KVXGMQOutput::GetOut() << "  --> Topology + geometries compression \n";
    }
  }
  _startLength = _stream->GetLength();
  int result = _mode == 0 ? WriteMesh() : ReadMesh();
  if (_mode == 0) _writtenSize = _stream->GetLength() - _startLength;
  if (_mesh) {
    // Triangles go before the vertices they use, and within each list the last one added goes
    // first.
    for (int i = _temporaryTriangles.Size(); i >= 1; --i)
      if (_mesh->RemoveTriangle(_temporaryTriangles[i], 0) < 0) ++result;
    for (int i = _temporaryVertices.Size(); i >= 1; --i)
      if (_mesh->RemoveVertex(_temporaryVertices[i]) < 0) ++result;
    _mesh->Compact();
  } else {
    ++result;
  }
  _temporaryTriangles.RemoveAll();
  _temporaryVertices.RemoveAll();
  // Without the bit stream, a second Run or SetMesh on this object returns 1.
  delete _bits;
  _bits = nullptr;
  return result;
}

// Writing ------------------------------------------------------------------------

int KVXPolyMeshMeshCompressor::CloseHole(const KVXRawCollint& iHole) {
  // The hole list repeats its first vertex at the end, so n is the number of bars and entry i + 1
  // exists for each bar.
  const int n = iHole.Size() - 1;
  if (n < 3) return 1;
  {
    std::vector<int> distinct;
    for (int i = 1; i <= n && distinct.size() < 3; ++i)
      if (std::find(distinct.begin(), distinct.end(), iHole[i]) == distinct.end()) distinct.push_back(iHole[i]);
    if (distinct.size() < 3) return 1;
    // A three-entry hole that repeats a vertex has fewer than three distinct ones.
    if (n == 3 && (iHole[1] == iHole[2] || iHole[2] == iHole[3] || iHole[1] == iHole[3])) return 1;
  }
  int centre = 0;
  int nbBars = 1;
  // A larger hole gets a temporary vertex at the mean of its corners and one triangle per bar, so
  // five bars give one vertex and five triangles. A hole of three bars needs a single triangle,
  // with its third vertex as centre.
  if (n > 3) {
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 1; i <= n; ++i) {
      KVXMathPoint p;
      if (_mesh->GetVertexPosition(iHole[i], p) < 0) return 1;
      sum[0] += p.GetX();
      sum[1] += p.GetY();
      sum[2] += p.GetZ();
    }
    const int before = _mesh->GetMaxVertexIndex();
    if (_mesh->AddVertex(KVXMathPoint(sum[0] / n, sum[1] / n, sum[2] / n), centre) < 0 || centre != before + 1)
      return 1;
    _temporaryVertices.Append(centre);
    KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> uv(_mesh->GetVertexTextureCoordinateLayer());
    // The coordinates of a temporary vertex are not written to the stream; zeros just give its
    // entry in the layer a value.
    if (!uv.Get() || uv.Get()->Set(centre, 0.0, 0.0) < 0) return 1;
    nbBars = n;
  } else {
    centre = iHole[3];
  }
  for (int i = 1; i <= nbBars; ++i) {
    const int a = iHole[i], b = iHole[i + 1];
    int t1 = 0, t2 = 0;
    // A border bar has exactly one triangle. Two would mean that the bar is already closed, and
    // none that it does not exist.
    if (_mesh->GetBarTriangles(a, b, t1, t2) < 0 || (t1 && t2) || (!t1 && !t2)) return 1;
    int v[3];
    if (_mesh->GetTriangle(t1 ? t1 : t2, v) < 0) return 1;
    int ka = 0;
    while (ka < 3 && v[ka] != a) ++ka;
    if (ka == 3) return 1;
    // Neighbouring triangles must run along their common bar in opposite directions: if the
    // existing one goes from a to b, the new one goes from b to a.
    const bool bFollowsA = v[(ka + 1) % 3] == b;
    const int before = _mesh->GetMaxTriangleIndex();
    int t = 0;
    const KVXResult r = bFollowsA ? _mesh->AddTriangle(b, a, centre, t) : _mesh->AddTriangle(a, b, centre, t);
    if (r < 0 || t != before + 1) return 1;
    // Recorded so that Run can take it out again once the mesh is written.
    _temporaryTriangles.Append(t);
  }
  return 0;
}

// Writes the reserved long, the topology, the positions and then the coordinates; ReadMesh depends
// on this order. Holes must be closed before anything is counted, since that changes valences and
// indices.
int KVXPolyMeshMeshCompressor::WriteMesh() {
  if (!_bits || !_mesh) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  _temporaryTriangles.RemoveAll();
  _temporaryVertices.RemoveAll();
  {
    KVXPolyGetHolesOper holes;
    holes.SetMesh(_mesh);
    if (holes.Run() < 0) {
      KVX_COMPRESSOR_ERROR("HolesOper.Run failed ");
      return 1;
    }
    KVXGMQOutput::GetOut() << " NbHoles : " << holes.GetNbHoles() << "\n";
    for (int h = holes.GetNbHoles(); h >= 1; --h)
      if (CloseHole(holes.GetHole(h))) {
        KVX_COMPRESSOR_ERROR(" CloseHole failed ");
        return 1;
      }
  }
  // Sized after the holes are closed, so that it covers the indices of the temporary vertices.
  _isTemporaryVertex.assign(static_cast<std::size_t>(_mesh->GetMaxVertexIndex()) + 1, 0);
  for (int i = 1; i <= _temporaryVertices.Size(); ++i) _isTemporaryVertex[static_cast<std::size_t>(_temporaryVertices[i])] = 1;
  // The reader refuses a maximum valence below 3, so the count starts there.
  _maxValence = 3;
  {
    KVXRawCollint vertices;
    _mesh->GetVertices(vertices);
    for (int i = 1; i <= vertices.Size(); ++i) {
      const int d = Valence(vertices[i]);
      if (d > _maxValence) _maxValence = d;
    }
  }
  // Set before the walk, because GetVertexSlot builds its symbols with it.
  _splitBase = PowerOfTenAbove(_maxValence);
  ReportStreamSize("PolyMeshMeshCompressorInitialStreamSize");
  if (_bits->WriteLong(_reserved)) return 1;
  if (WriteTopology()) return 1;
  ReportStreamSize("PolyMeshMeshCompressor_TopologyCompression");
  if (_compacted) {
    if (DoubleCompression(0)) return 1;
  } else {
    KVXGMQOutput::GetOut() << "  NbVertices  written " << static_cast<int>(_vertices.size()) << "\n";
    // The list holds the vertices in walk order, which is how the reader matches values to
    // vertices. Positions are narrowed to float in this form.
    for (KVXPolyMeshCompressVertex* v : _vertices) {
      if (v->_temporary) continue;
      KVXMathPoint p;
      if (_mesh->GetVertexPosition(v->_vertex, p) < 0) return 1;
      const float xyz[3] = {ToFloat(p.GetX()), ToFloat(p.GetY()), ToFloat(p.GetZ())};
      if (_bits->WriteFloat(xyz, 3)) return 1;
    }
  }
  ReportStreamSize("PolyMeshMeshCompressor_GeometryCompression");
  if (_compacted) {
    if (DoubleCompression(1)) return 1;
  } else {
    KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateConstLayer> uv(_mesh->GetVertexTextureCoordinateConstLayer());
    if (!uv.Get()) return 1;
    // The same order and the same skipping as for the positions, so the two sequences match vertex
    // by vertex.
    for (KVXPolyMeshCompressVertex* v : _vertices) {
      if (v->_temporary) continue;
      double u = 0.0, w = 0.0;
      if (uv.Get()->Get(v->_vertex, u, w) < 0) return 1;
      const float pair[2] = {ToFloat(u), ToFloat(w)};
      if (_bits->WriteFloat(pair, 2)) return 1;
    }
  }
  ReportStreamSize("PolyMeshMeshCompressor_UVLayerCompression");
  return 0;
}

// Writes the table size, the maximum valence, a symbol and length for each code, the bits of the
// codes and last the coded walk.
int KVXPolyMeshMeshCompressor::WriteTopology() {
  delete _table;
  _table = new (std::nothrow) KVXPolyMeshHuffmanTable(1);
  if (!_table) return 1;
  _codesReady = false;
  _walkFailed = false;
  // Both the walk's own result and the flag for failures inside the hooks have to be tested.
  if (Conquer() || _walkFailed) {
    KVX_COMPRESSOR_ERROR(" the mesh cannot be walked ");
    return 1;
  }
  if (_table->BuildHuffmanCodes()) return 1;
  // The second walk has to start from nothing: CreateSeedFace refuses a seed while faces exist,
  // and known vertices would be taken as already met. After the second walk the lists stay, as the
  // positions and coordinates are written from them.
  ClearLists();
  _codesReady = true;
  const KVXPolyMeshSobListOfHuffmanCell& cells = _table->GetCells();
  if (_bits->WriteLong(cells.Size()) || _bits->WriteLong(_maxValence)) return 1;
  for (int i = 1; i <= cells.Size(); ++i)
    if (_bits->WriteLong(cells[i]->_symbol) || _bits->WriteLong(cells[i]->_codeLength)) return 1;
  if (_bits->BeginBits()) return 1;
  for (int i = 1; i <= cells.Size(); ++i) {
    // The reader refuses longer codes, since its buffer has this fixed size.
    if (cells[i]->_codeLength > kKVXPolyMeshMaxCodeLength) {
      KVX_COMPRESSOR_ERROR(" code longer than 64 bits ");
      return 1;
    }
    if (_bits->WriteBits(cells[i]->_code, cells[i]->_codeLength)) return 1;
  }
  // The second walk repeats the first and now writes each symbol's code.
  if (Conquer() || _walkFailed) return 1;
  return _bits->EndBits() ? 1 : 0;
}

// Write-mode hooks ----------------------------------------------------------------

KVXPolyMeshConquestFace* KVXPolyMeshMeshCompressor::CreateSeedFace() {
  // One seed per walk means one connected part per stream. Writing starts at triangle 1; when
  // reading, the number stays 0 until RebuildMesh adds the triangle.
  if (!_faces.empty()) return nullptr;
  KVXPolyMeshCompressFace* face = new (std::nothrow) KVXPolyMeshCompressFace(_mode == 0 ? 1 : 0);
  if (!face) {
    KVX_COMPRESSOR_NULL();
    Fail();
    return nullptr;
  }
  _faces.push_back(face);
  return face;
}

// Makes the face for a ring slot of a vertex. The writer finds the mesh triangle that belongs
// there, while the reader needs only an empty face.
KVXPolyMeshConquestFace* KVXPolyMeshMeshCompressor::CreateFace(KVXPolyMeshConquestVertex* iVertex, int iSlot) {
  int triangle = 0;
  if (_mode == 0) {
    auto* v = static_cast<KVXPolyMeshCompressVertex*>(iVertex);
    if (!v || v->_vertex < 1 || !v->Get(0)) return nullptr;
    const int d = v->GetSize();
    const int p0 = v->LocateFanTriangle(static_cast<KVXPolyMeshCompressFace*>(v->Get(0))->_triangle);
    if (p0 == 0 || d < 1) return nullptr;
    // Slots count from the face in slot 0, fan positions from the fan's own start. With valence 6,
    // slot 0 at fan position 5 and slot 3 asked for, Mod(3 + 5 - 1, 6) + 1 gives position 2,
    // reached through 5, 6, 1, 2.
    triangle = v->GetFanTriangle(Mod(Mod(iSlot, d) + p0 - 1, d) + 1);
    // A ring that does not map onto the vertex's fan: the mesh is not a closed
    // manifold around this vertex.
    if (triangle == 0) return nullptr;
  } else {
    // Each face uses up the budget set in ReadTopology, so damaged data cannot make the walk grow
    // without end.
    if (_walkFailed || --_elementBudget < 0) {
      Fail();
      return nullptr;
    }
  }
  KVXPolyMeshCompressFace* face = new (std::nothrow) KVXPolyMeshCompressFace(triangle);
  if (!face) {
    KVX_COMPRESSOR_NULL();
    Fail();
    return nullptr;
  }
  _faces.push_back(face);
  return face;
}

// Returns a new vertex, or null when the walk has met a known one or has failed. For a known
// vertex the pending symbol or position is left for GetExistingVertex and GetVertexSlot, which
// must be called next and in that order.
KVXPolyMeshConquestVertex* KVXPolyMeshMeshCompressor::CreateVertex(KVXPolyMeshConquestFace* iFace, int iSlot) {
  if (_walkFailed) return nullptr;
  if (_mode == 1) {
    int symbol = 0;
    // A plain symbol up to the maximum valence is the valence of a new vertex, and a negative one
    // that of a temporary vertex. Zero or a value below minus the maximum is not something the
    // writer emits.
    if (!_table || _table->DecodeSymbol(*_bits, symbol) || symbol == 0 || symbol < -_maxValence) {
      Fail();
      return nullptr;
    }
    // Above the maximum valence the symbol packs an active position and a slot. With a maximum of
    // 12 and base 100, 307 means position 3 and slot 7.
    if (symbol > _maxValence) {
      _pendingSymbol = symbol;
      return nullptr;
    }
    const int d = symbol < 0 ? -symbol : symbol;
    // The ring slots count against the budget before the vertex is allocated, so a huge valence is
    // refused first.
    _elementBudget -= d;
    if (_elementBudget < 0) {
      Fail();
      return nullptr;
    }
    KVXPolyMeshCompressVertex* v = new (std::nothrow) KVXPolyMeshCompressVertex(d, 0, nullptr, nullptr);
    if (!v) {
      KVX_COMPRESSOR_NULL();
      Fail();
      return nullptr;
    }
    _vertices.push_back(v);
    if (symbol < 0) v->SetTemporary();
    return v;
  }
  auto* face = static_cast<KVXPolyMeshCompressFace*>(iFace);
  if (!face || face->_triangle < 1) return nullptr;
  int corners[3];
  if (_mesh->GetTriangle(face->_triangle, corners) < 0) {
    Fail();
    return nullptr;
  }
  int corner = 0;
  // Later slots count on from the corner that holds the face's first vertex. If that is corner 2,
  // slot 1 is corner (2 + 1) % 3 = 0.
  if (Mod(iSlot, 3) != 0) {
    auto* first = static_cast<KVXPolyMeshCompressVertex*>(face->Get(0));
    if (!first) return nullptr;
    int c = 0;
    while (c < 3 && corners[c] != first->_vertex) ++c;
    if (c == 3) return nullptr;
    corner = (c + Mod(iSlot, 3)) % 3;
  }
  const int w = corners[corner];
  auto found = _byIndex.find(w);
  if (found != _byIndex.end()) {
    // A vertex already met has to be on the active list; its position there goes into the symbol
    // that GetVertexSlot emits.
    const int p = GetActivePosition(found->second);
    if (p == 0) {
      // Met again after its ring was closed: the mesh is not manifold here.
      Fail();
      return nullptr;
    }
    _pendingPosition = p;
    return nullptr;
  }
  const int d = Valence(w);
  if (d < 1) return nullptr;
  KVXPolyMeshCompressVertex* v = new (std::nothrow) KVXPolyMeshCompressVertex(d, w, _mesh, _neighborhood);
  if (!v) {
    KVX_COMPRESSOR_NULL();
    Fail();
    return nullptr;
  }
  _vertices.push_back(v);
  _byIndex.emplace(w, v);
  // The sign of the valence is all that tells the reader that a vertex is temporary and has no
  // position or coordinates in the stream.
  if (w < static_cast<int>(_isTemporaryVertex.size()) && _isTemporaryVertex[static_cast<std::size_t>(w)]) {
    v->SetTemporary();
    Emit(-static_cast<std::int64_t>(d));
  } else {
    Emit(d);
  }
  return v;
}

// Gives the vertex that CreateVertex found already known. The writer uses the stored position and
// the reader the quotient of the pending symbol.
KVXPolyMeshConquestVertex* KVXPolyMeshMeshCompressor::GetExistingVertex(KVXPolyMeshConquestFace*, int) {
  if (_walkFailed) return nullptr;
  if (_mode == 0) return _pendingPosition < 1 ? nullptr : GetActiveVertex(_pendingPosition);
  if (_maxValence < 1) {
    KVX_COMPRESSOR_NULL();
    Fail();
    return nullptr;
  }
  const std::int64_t p = _pendingSymbol / _splitBase;
  // The position comes from the stream, so it is checked against the active list before use.
  if (p < 1 || p > GetActiveSize()) {
    KVX_COMPRESSOR_NULL();
    Fail();
    return nullptr;
  }
  return GetActiveVertex(static_cast<int>(p));
}

// Gives the ring slot where the face meets the known vertex. The writer computes and emits it; the
// reader takes the remainder of the pending symbol.
int KVXPolyMeshMeshCompressor::GetVertexSlot(KVXPolyMeshConquestFace* iFace, KVXPolyMeshConquestVertex* iVertex) {
  if (!iVertex || _walkFailed) return 0;
  if (_mode == 1) {
    if (_maxValence < 1) {
      KVX_COMPRESSOR_NULL();
      Fail();
      return 0;
    }
    const int r = static_cast<int>(_pendingSymbol % _splitBase);
    _pendingSymbol = 0;
    return r;
  }
  auto* v = static_cast<KVXPolyMeshCompressVertex*>(iVertex);
  auto* first = static_cast<KVXPolyMeshCompressFace*>(v->Get(0));
  if (!first) return 1;
  const int d = v->GetSize();
  const int pf = v->LocateFanTriangle(static_cast<KVXPolyMeshCompressFace*>(iFace)->_triangle);
  const int p0 = v->LocateFanTriangle(first->_triangle);
  if (pf == 0 || p0 == 0 || d < 1) {
    Fail();
    return 0;
  }
  // The reverse of the mapping in CreateFace: with valence 6, the face at fan position 2 and slot
  // 0 at position 5, Mod(2 - 5, 6) gives slot 3.
  const int r = Mod(pf - p0, d);
  // This single symbol carries both position and slot, so nothing is emitted when CreateVertex
  // finds the known vertex.
  Emit(static_cast<std::int64_t>(_pendingPosition) * _splitBase + r);
  _pendingPosition = -1;
  return r;
}

// Reading ------------------------------------------------------------------------

int KVXPolyMeshMeshCompressor::ReadTopology() {
  delete _table;
  _table = new (std::nothrow) KVXPolyMeshHuffmanTable(0);
  if (!_table) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  int n = 0;
  // Read in the order WriteTopology wrote them. Both sizes are checked below before memory is
  // allocated from them.
  if (_bits->ReadLong(n) || _bits->ReadLong(_maxValence)) return 1;
  const std::size_t remaining = _stream->GetRemainingLength();
  // Each table entry takes two longs; a vertex has at most one neighbour per
  // symbol of the walk, and every symbol takes at least one bit.
  if (n < 1 || static_cast<std::size_t>(n) > remaining / 8) {
    KVX_COMPRESSOR_ERROR(" corrupt table size");
    return 1;
  }
  if (_maxValence < 3 || static_cast<std::size_t>(_maxValence) > 8 * remaining) {
    KVX_COMPRESSOR_ERROR(" corrupt maximum valence");
    return 1;
  }
  // The base is not stored: it follows from the maximum valence, as in the writer.
  _splitBase = PowerOfTenAbove(_maxValence);
  std::vector<int> symbols(static_cast<std::size_t>(n)), lengths(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (_bits->ReadLong(symbols[static_cast<std::size_t>(i)]) || _bits->ReadLong(lengths[static_cast<std::size_t>(i)]))
      return 1;
    const int symbol = symbols[static_cast<std::size_t>(i)], length = lengths[static_cast<std::size_t>(i)];
    // Symbols the writer never makes: 0 and temporary valences beyond the
    // maximum (INT_MIN among them).
    if (symbol == 0 || symbol < -_maxValence || length < 1 || length > kKVXPolyMeshMaxCodeLength) {
      KVX_COMPRESSOR_ERROR(" corrupt table entry");
      return 1;
    }
  }
  // Vertices and ring slots the walk may make: bounded by the bits left.
  _elementBudget = 64 * 8 * static_cast<std::int64_t>(_stream->GetRemainingLength()) + 1024;
  if (_bits->BeginBits()) return 1;
  for (int i = 0; i < n; ++i) {
    // The buffer holds the longest permitted code, which is why the lengths were checked in the
    // loop above.
    unsigned char code[kKVXPolyMeshMaxCodeLength / 8] = {};
    if (_bits->ReadBits(lengths[static_cast<std::size_t>(i)], code)) return 1;
    // Entries are inserted in stream order, which pairs each code with the symbol and length read
    // at the same rank.
    if (_table->InsertCode(symbols[static_cast<std::size_t>(i)], code, lengths[static_cast<std::size_t>(i)])) {
      KVX_COMPRESSOR_ERROR(" corrupt code table");
      return 1;
    }
  }
  _walkFailed = false;
  if (Conquer() || _walkFailed) {
    KVX_COMPRESSOR_ERROR(" corrupt connectivity");
    return 1;
  }
  return _bits->EndBits() ? 1 : 0;
}

// Turns the walked faces and vertices into a mesh without the temporary parts. Positions must
// already be in the vertices, since they are passed on as each vertex is added.
int KVXPolyMeshMeshCompressor::RebuildMesh() {
  if (_mesh) return 1;
  _temporaryTriangles.RemoveAll();
  _temporaryVertices.RemoveAll();
  for (KVXPolyMeshCompressFace* f : _faces) {
    if (!f->IsComplete()) return 1;
    for (int k = 0; k < 3; ++k) {
      auto* v = static_cast<KVXPolyMeshCompressVertex*>(f->Get(k));
      if (!v) return 1;
      // A face with a temporary corner was made to close a hole, so leaving it out opens the hole
      // again. The single triangle that closes a three-bar hole has no such corner and stays.
      if (v->_temporary) f->_touchesTemporary = 1;
    }
  }
  // Incomplete faces or rings are refused before the mesh is created.
  for (KVXPolyMeshCompressVertex* v : _vertices)
    if (!v->IsComplete()) return 1;
  KVXPolyMeshImpl* mesh = KVXPolyMeshImpl::New(0, 0, 1);
  if (!mesh) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  _mesh = mesh;
  _neighborhood = nullptr;
  if (_mesh->Reserve(static_cast<int>(_vertices.size()), static_cast<int>(_faces.size())) < 0) return 1;
  for (KVXPolyMeshCompressVertex* v : _vertices) {
    if (v->_temporary) continue;
    // The new index is stored in the vertex; the triangles below and the later reading of the
    // coordinates both use it.
    if (_mesh->AddVertex(KVXMathPoint(v->_x, v->_y, v->_z), v->_vertex) < 0) return 1;
  }
  for (KVXPolyMeshCompressFace* f : _faces) {
    if (f->_touchesTemporary) continue;
    const int a = static_cast<KVXPolyMeshCompressVertex*>(f->Get(0))->_vertex;
    const int b = static_cast<KVXPolyMeshCompressVertex*>(f->Get(1))->_vertex;
    const int c = static_cast<KVXPolyMeshCompressVertex*>(f->Get(2))->_vertex;
    if (_mesh->AddTriangle(a, b, c, f->_triangle) < 0) return 1;
  }
  return 0;
}

// Mirrors WriteMesh. Positions are read before the mesh is built and coordinates after it, because
// they go straight into the mesh's layer.
int KVXPolyMeshMeshCompressor::ReadMesh() {
  if (!_bits) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  if (_bits->ReadLong(_reserved)) return 1;
  if (ReadTopology()) return 1;
  if (_compacted) {
    if (DoubleCompression(0)) return 1;
  } else {
    for (KVXPolyMeshCompressVertex* v : _vertices) {
      if (v->_temporary) continue;
      float xyz[3];
      if (_bits->ReadFloat(xyz, 3)) return 1;
      v->_x = xyz[0];
      v->_y = xyz[1];
      v->_z = xyz[2];
    }
    KVXGMQOutput::GetOut() << "  NbVertices  Read  " << static_cast<int>(_vertices.size()) << "\n";
  }
  if (RebuildMesh()) {
    KVX_COMPRESSOR_ERROR(" RebuildMesh failed");
    return 1;
  }
  // The vertex list outlives RebuildMesh, so the coordinates can be matched to the new indices in
  // walk order.
  if (_compacted) return DoubleCompression(1) ? 1 : 0;
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> uv(_mesh->GetVertexTextureCoordinateLayer());
  if (!uv.Get()) return 1;
  for (KVXPolyMeshCompressVertex* v : _vertices) {
    if (v->_temporary) continue;
    float pair[2];
    if (_bits->ReadFloat(pair, 2)) return 1;
    if (uv.Get()->Set(v->_vertex, pair[0], pair[1]) < 0) return 1;
  }
  return 0;
}

// Geometry -----------------------------------------------------------------------

int KVXPolyMeshMeshCompressor::DoubleCompression(int iMode) {
  // Here iMode selects the data, 0 for positions and 1 for texture coordinates, while the member
  // _mode gives the direction.
  if (iMode != 0 && iMode != 1) {
    KVX_COMPRESSOR_ERROR(" DoubleCompression: wrong args");
    return 1;
  }
  KVXMathStreamImpl* impl = _stream ? _stream->GetImpl() : nullptr;
  const bool writing = _mode == 0;
  // Reading positions is the one case without a mesh, as it comes before RebuildMesh.
  if (!impl || (!_mesh && (writing || iMode == 1))) {
    KVX_COMPRESSOR_NULL();
    return 1;
  }
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateConstLayer> uvRead(
      iMode == 1 && writing ? _mesh->GetVertexTextureCoordinateConstLayer() : nullptr);
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> uvWrite(
      iMode == 1 && !writing ? _mesh->GetVertexTextureCoordinateLayer() : nullptr);
  if (iMode == 1 && !uvRead.Get() && !uvWrite.Get()) return 1;
  int failedSets = 0;
  const int nbComponents = iMode == 0 ? 3 : 2;
  // Values go one component at a time: x of every kept vertex, then y, then z. Each component has
  // its own compactor and starts its prediction afresh.
  for (int c = 0; c < nbComponents; ++c) {
    KVXFloatCompactor compactor(impl, writing ? 0 : 1);
    float p = 0.0f, q = 0.0f;
    int rank = 0;
    for (KVXPolyMeshCompressVertex* v : _vertices) {
      if (v->_temporary) continue;
      float value = 0.0f;
      if (writing) {
        if (iMode == 0) {
          KVXMathPoint point;
          if (_mesh->GetVertexPosition(v->_vertex, point) < 0) return 1;
          value = ToFloat(c == 0 ? point.GetX() : c == 1 ? point.GetY() : point.GetZ());
        } else {
          double u = 0.0, w = 0.0;
          if (uvRead.Get()->Get(v->_vertex, u, w) < 0) return 1;
          value = ToFloat(c == 0 ? u : w);
        }
        // The first two values are written as they are, because the prediction needs two
        // predecessors. For 1, 2, 3.5 the third is coded against 2 * 2 - 1 = 3.
        const KVXResult r = rank < 2 ? impl->WriteFloat(value) : compactor.WriteFloatWithRef(value, Predict(p, q), 1, 0, 1);
        if (r < 0) return 1;
      } else {
        const KVXResult r = rank < 2 ? impl->ReadFloat(value) : compactor.ReadFloatWithRef(Predict(p, q), 1, 0, value);
        if (r < 0) return 1;
        if (iMode == 0) {
          (c == 0 ? v->_x : c == 1 ? v->_y : v->_z) = value;
        } else {
          double u = 0.0, w = 0.0;
          // The layer is set in pairs but read by component, so the current pair is fetched first;
          // otherwise the second pass would overwrite u with 0.
          uvWrite.Get()->Get(v->_vertex, u, w);
          (c == 0 ? u : w) = value;
          // A failed set is counted and the loop goes on, so the rest of the values are still
          // read; the count then makes the result nonzero.
          if (uvWrite.Get()->Set(v->_vertex, u, w) < 0) ++failedSets;
        }
      }
      // The older value must move to q before p is replaced. Both hold the narrowed float, which
      // is also what the reader has.
      q = p;
      p = value;
      ++rank;
    }
    // Ends this component's output before the compactor of the next one starts on the same stream.
    if (writing && compactor.EndWrite() < 0) return 1;
  }
  return failedSets;
}

// Prints how much the stream has grown since the previous report: lengths of 100 and then 340 give
// 240. A missing stream or a shorter length gives 0.
void KVXPolyMeshMeshCompressor::ReportStreamSize(const char* iName) {
  const std::size_t now = _stream ? _stream->GetLength() : 0;
  const std::size_t size = now >= _lastReportedLength ? now - _lastReportedLength : 0;
  _lastReportedLength = now;
  // WriteMesh reports while the holes are still closed, so temporary vertices count in the
  // average. The fallback of 1 avoids a division by zero.
  const int nbVertices = _mesh && _mesh->GetNbVertices() > 0 ? _mesh->GetNbVertices() : 1;
  const double perVertex = static_cast<double>(size) / nbVertices;
  const char* dashes = " ------------------------------------------------------\n";
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << dashes << iName << " : " << static_cast<unsigned long long>(size) << "\n"
      << iName << "_per_vtx : " << perVertex << "\n"
      << dashes;
  KVXGMQOutput& status = KVXGMQOutput::GetStatus();
  status << iName << " : " << static_cast<unsigned long long>(size) << "\n" << iName << "_per_vtx : " << perVertex << "\n";
}
