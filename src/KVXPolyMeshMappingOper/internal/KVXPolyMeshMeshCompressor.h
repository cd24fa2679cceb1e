#pragma once
// Writes one triangle mesh with a texture-coordinate layer into the compressed
// form of the mapping stream, or reads one back into a new mesh.
//
// Connectivity is coded by the valence-driven conquest (KVXPolyMeshConquestBase):
// in write mode the hooks look at the mesh and emit symbols, in read mode they
// consume symbols and build empty faces and vertices that RebuildMesh turns
// into a mesh. Symbols (D the number of decimal digits of the maximum valence):
// d, 1 <= d <= maximum valence, a new vertex of d neighbours; -d a new
// temporary vertex (the centre of a closed hole); p x 10^D + r the vertex at
// position p of the active list, the face at ring offset r of it. Symbols are
// Huffman-coded with a table built from their counts in a first pass. Holes of
// more than three vertices are closed around a temporary centre before coding
// and dropped again; a three-vertex hole is closed by one triangle that stays.
// Only the connected part holding triangle 1 is coded.
//
// Stream records, in order: long 0; long table size n; long maximum valence;
// n times (long symbol, long code length); the bit section (the n codes, then
// the symbols of the walk); positions then texture coordinates of the
// non-temporary vertices in creation order, as 32-bit floats, or compacted
// against predictions (KVXFloatCompactor) from version 1700 on.
//
// Reading trusts nothing: counts are bounded by what the stream still holds,
// codes are at most 64 bits and prefix-free, symbols lie within the announced
// maximum valence, and the first failed read ends the run.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyMeshConquest.h"
#include "KVXRawCollint.h"

class KVXMathStream;
class KVXPolyMeshBitStream;
class KVXPolyMeshHuffmanTable;
class KVXIPolySurfaceVertexFacetNeighborhood;
class KVXPolyMeshImpl;

class KVXPolyMeshCompressFace : public KVXPolyMeshConquestFace {
 public:
  explicit KVXPolyMeshCompressFace(int iTriangle) : _triangle(iTriangle) {}
  // Write mode: the mesh triangle; read mode: 0 until the rebuild numbers it.
  int _triangle;
  // Set when one of its vertices is temporary.
  int _touchesTemporary = 0;
};

class KVXPolyMeshCompressVertex : public KVXPolyMeshConquestVertex {
 public:
  // A ring of iValence slots; with an index from 1 and a mesh, the fan of
  // triangles around the vertex in ring order.
  KVXPolyMeshCompressVertex(int iValence, int iVertex, const KVXIPolyMesh* iMesh,
                            const KVXIPolySurfaceVertexFacetNeighborhood* iNeighborhood);
  void SetTemporary() { _temporary = 1; }
  // The triangle at fan position iPos (1-based); 0 with an error line outside the fan.
  int GetFanTriangle(int iPos) const;
  // The fan position of iTriangle, 0 when absent.
  int LocateFanTriangle(int iTriangle) const;

  unsigned char _temporary = 0;
  int _vertex;
  double _x = 0.0, _y = 0.0, _z = 0.0;
  std::vector<int> _fan;

 private:
  void BuildTriangleFan(const KVXIPolyMesh& iMesh, const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood);
};

class KVXPolyMeshMeshCompressor : public KVXPolyMeshConquestBase {
 public:
  // iMode 0 writes, 1 reads. The stream is not owned.
  KVXPolyMeshMeshCompressor(KVXMathStream* iStream, int iMode);
  ~KVXPolyMeshMeshCompressor() override;

  // Write mode: the mesh to code (a reference is taken; Run adds temporary
  // elements, removes them and compacts the mesh). 0, or 1 when the bit
  // stream, the mesh or its neighbourhood is missing.
  int SetMesh(KVXIPolyMesh* iMesh);
  // The mesh (read mode: the decoded mesh after Run), no reference taken.
  KVXIPolyMesh* GetMesh() const { return _mesh; }
  // 0 on success, otherwise the number of failures.
  virtual int Run();
  // Stream bytes this compressor wrote (write mode, after Run).
  std::size_t GetWrittenSize() const { return _writtenSize; }

  KVXPolyMeshConquestFace* CreateFace(KVXPolyMeshConquestVertex* iVertex, int iSlot) override;
  KVXPolyMeshConquestFace* CreateSeedFace() override;
  KVXPolyMeshConquestVertex* CreateVertex(KVXPolyMeshConquestFace* iFace, int iSlot) override;
  KVXPolyMeshConquestVertex* GetExistingVertex(KVXPolyMeshConquestFace* iFace, int iSlot) override;
  int GetVertexSlot(KVXPolyMeshConquestFace* iFace, KVXPolyMeshConquestVertex* iVertex) override;

 private:
  int WriteMesh();
  int ReadMesh();
  int CloseHole(const KVXRawCollint& iHole);
  int WriteTopology();
  int ReadTopology();
  int RebuildMesh();
  int DoubleCompression(int iMode);
  void ReportStreamSize(const char* iName);
  int Valence(int iVertex) const;
  void Emit(std::int64_t iSymbol);
  void ClearLists();
  void Fail() { _walkFailed = true; }

  std::vector<KVXPolyMeshCompressVertex*> _vertices;
  std::vector<KVXPolyMeshCompressFace*> _faces;
  KVXRawCollint _temporaryTriangles;
  KVXRawCollint _temporaryVertices;
  KVXIPolyMesh* _mesh = nullptr;
  KVXIPolySurfaceVertexFacetNeighborhood* _neighborhood = nullptr;
  KVXPolyMeshBitStream* _bits = nullptr;
  KVXMathStream* _stream;
  int _mode;
  KVXPolyMeshHuffmanTable* _table = nullptr;
  int _maxValence = 0;
  // 10^D for the maximum valence.
  std::int64_t _splitBase = 10;
  int _pendingPosition = -1;
  std::int64_t _pendingSymbol = 0;
  int _reserved = 0;
  bool _codesReady = false;
  bool _compacted = false;
  // A hook met what a consistent mesh or stream never gives: the walk goes on
  // without creating anything, and the run fails.
  bool _walkFailed = false;
  // Write mode: the created vertices of each mesh vertex (a mesh vertex is
  // created once unless the mesh is inconsistent).
  std::unordered_map<int, KVXPolyMeshCompressVertex*> _byIndex;
  std::vector<unsigned char> _isTemporaryVertex;
  std::size_t _lastReportedLength = 0;
  std::size_t _startLength = 0;
  std::size_t _writtenSize = 0;
  // Read mode: bound on the vertices and faces the walk may make, from what
  // the stream holds.
  std::int64_t _elementBudget = 0;
};
