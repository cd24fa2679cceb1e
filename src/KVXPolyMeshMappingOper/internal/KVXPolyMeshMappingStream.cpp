// The stream forms of the mapping function: both meshes whole (versions below
// 1696), or one compressed mesh carrying mesh 0's positions and mesh 1's x and
// y as texture coordinates.
#include <new>
#include <numeric>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXMathDebug.h"
#include "KVXMathStream.h"
#include "KVXMathStreamImpl.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyMeshMappingDiagnostics.h"
#include "KVXPolyMeshMappingFunctionImp.h"
#include "KVXPolyMeshMeshCompressor.h"
#include "KVXPolyStreamSurface.h"
#include "KVXSoftwareConfiguration.h"

namespace {

// The plain form is written and read with this one mask, so Stream and the reading constructor
// have to keep using the same value.
constexpr unsigned int kSurfaceMask = 0xcfffffffu;

// Finds the representative of a vertex's connected part. Each step first points the vertex at its
// grandparent, so later searches are shorter: with parents 4 to 3 to 2 to 1, a search from 4 sets
// the parent of 4 to 2 and returns 1. The vector is changed even by a plain query.
int FindRoot(std::vector<int>& ioParent, int i) {
  while (ioParent[static_cast<std::size_t>(i)] != i) {
    ioParent[static_cast<std::size_t>(i)] = ioParent[static_cast<std::size_t>(ioParent[static_cast<std::size_t>(i)])];
    i = ioParent[static_cast<std::size_t>(i)];
  }
  return i;
}

// What the compressed form cannot carry, said before it is written: the form
// codes only the connected part holding triangle 1 and closes three-vertex
// holes for good.
void ReportCompressionLoss(const KVXIPolyMesh& iMesh) {
  const int nv = iMesh.GetMaxVertexIndex();
  std::vector<int> parent(static_cast<std::size_t>(nv) + 1);
  std::iota(parent.begin(), parent.end(), 0);
  // Vertices that belong to no triangle stay unmarked, so they are not counted as parts of their
  // own below.
  std::vector<char> used(static_cast<std::size_t>(nv) + 1, 0);
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) used[static_cast<std::size_t>(v[k])] = 1;
    // The root a stays a root through the inner loop, because a merge only re-parents b.
    const int a = FindRoot(parent, v[0]);
    for (int k = 1; k < 3; ++k) {
      const int b = FindRoot(parent, v[k]);
      if (a != b) parent[static_cast<std::size_t>(b)] = a;
    }
  }
  int components = 0;
  // A part is counted once, at the vertex that is its own parent.
  for (int v = 1; v <= nv; ++v)
    if (used[static_cast<std::size_t>(v)] && FindRoot(parent, v) == v) ++components;
  if (components > 1)
    KVX_MAPPING_LINE(" CompressStream: several connected parts, only the part of triangle 1 is written");
  KVXPolyGetHolesOper holes;
  holes.SetMesh(&iMesh);
  // This pass only prints warnings, so a failed hole search ends it without failing the write.
  if (holes.Run() < 0) return;
  for (int h = 1; h <= holes.GetNbHoles(); ++h)
    if (holes.GetHole(h).Size() == 4) {
      KVX_MAPPING_LINE(" CompressStream: a hole of three vertices is read back filled");
      break;
    }
}

// Mesh 1 must hold mesh 0's triangles, vertex for vertex.
bool SameTopology(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1) {
  // Equal counts plus a match of each triangle of mesh 0 leave no room for extra triangles in mesh
  // 1. Corners must agree in order too: (1,2,3) against (2,3,1) is refused.
  if (iMesh0.GetNbTriangles() != iMesh1.GetNbTriangles() || iMesh0.GetNbVertices() != iMesh1.GetNbVertices())
    return false;
  for (int t = 1; t <= iMesh0.GetMaxTriangleIndex(); ++t) {
    if (!iMesh0.IsTriangle(t)) continue;
    int a[3], b[3];
    if (!iMesh1.IsTriangle(t) || iMesh0.GetTriangle(t, a) < 0 || iMesh1.GetTriangle(t, b) < 0) return false;
    if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
  }
  for (int v = 1; v <= iMesh0.GetMaxVertexIndex(); ++v)
    if (iMesh0.IsVertex(v) && !iMesh1.IsVertex(v)) return false;
  return true;
}

}  // namespace

// Stream and the reading constructor both ask this to pick the form, and nothing in the stream
// records the choice, so both sides must get the same answer. By version, 1695 gives the plain
// form, 1696 compressed topology, and 1700 compressed topology and geometry.
bool KVXPolyMeshMappingFunctionImp::UsePlainStream(const KVXMathStream& iStream) {
  if (KVXGMQDebugAvailable()) {
    // A value of 1 forces the plain form and a larger one the compressed form; 0 or a negative
    // value leaves the choice to the stream version.
    const int forced = KVXMathDebug::_integerGetEnv("AdvParamAlwaysTestStream");
    if (forced == 1) return true;
    if (forced > 1) return false;
  }
  if (!iStream.GetImpl()) return false;
  const int version = iStream.GetImpl()->GetVersion();
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << " CurrentVersionStream " << version;
  if (version < 1696)
    out << "  --> NO compression ";
  else if (version < 1700)
    out << "  --> Topology compression ";
  else
    out << "  --> Topology + geometries compression ";
  out << "\n";
  return version < 1696;
}

// Packs both meshes into one working copy, with mesh 0 as positions and mesh 1 as texture
// coordinates, and hands it to the compressor. The z of mesh 1 is not stored and is read back as
// 0.
int KVXPolyMeshMappingFunctionImp::CompressStream(KVXMathStream& ioStream) const {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << " CompressStream\n";
  KVXIPolyMesh* mesh0 = GetMesh0();
  KVXIPolyMesh* mesh1 = GetMesh1();
  if (!mesh0 || !mesh1) {
    KVX_MAPPING_LINE(" StreamWithUVLayer: ptr null ");
    return 1;
  }
  // Refused before anything is written: no triangle to start from, or an
  // image that is not the same mesh.
  if (mesh0->GetNbTriangles() == 0 || !SameTopology(*mesh0, *mesh1)) {
    KVX_MAPPING_LINE(" PolyMeshCompressorOp: failed");
    return 1;
  }
  // The compressor adds temporary vertices and triangles to the mesh it is given and compacts it
  // afterwards, so it works on this copy and mesh 0 keeps its numbering.
  KVXPolyMeshImpl* copy = KVXPolyMeshImpl::New(0, 0, 1);
  if (!copy) {
    KVX_MAPPING_LINE(" StreamWithUVLayer: ptr null ");
    return 1;
  }
  // Copied through an index map, so that a mesh with gaps in its numbering is
  // coded whole (it comes back renumbered, as every compressed mesh does).
  bool ok = copy->Reserve(mesh0->GetNbVertices(), mesh0->GetNbTriangles()) >= 0;
  // Maps an index of mesh 0 to its index in the copy: vertices 1, 2 and 5 become 1, 2 and 3, so
  // entry 5 holds 3. Entries of absent vertices stay 0.
  std::vector<int> newIndex(static_cast<std::size_t>(mesh0->GetMaxVertexIndex()) + 1, 0);
  KVXIPolySurfaceVertexTextureCoordinateLayer* uv = ok ? copy->GetVertexTextureCoordinateLayer() : nullptr;
  if (ok && !uv) {
    KVX_MAPPING_LINE(" StreamWithUVLayer: failed");
    ok = false;
  }
  // The flag in the loop condition stops both loops at the first failure, so that cleanup happens
  // in one place below.
  for (int v = 1; ok && v <= mesh0->GetMaxVertexIndex(); ++v) {
    if (!mesh0->IsVertex(v)) continue;
    KVXMathPoint p0, p1;
    int n = 0;
    ok = mesh0->GetVertexPosition(v, p0) >= 0 && mesh1->GetVertexPosition(v, p1) >= 0 && copy->AddVertex(p0, n) >= 0 &&
         uv->Set(n, p1.GetX(), p1.GetY()) >= 0;
    newIndex[static_cast<std::size_t>(v)] = n;
  }
  // Released before the outcome is tested, since the failure exit below frees just the copy.
  if (uv) uv->Release();
  for (int t = 1; ok && t <= mesh0->GetMaxTriangleIndex(); ++t) {
    if (!mesh0->IsTriangle(t)) continue;
    int v[3], n = 0;
    ok = mesh0->GetTriangle(t, v) >= 0 &&
         copy->AddTriangle(newIndex[static_cast<std::size_t>(v[0])], newIndex[static_cast<std::size_t>(v[1])],
                           newIndex[static_cast<std::size_t>(v[2])], n) >= 0;
  }
  if (!ok) {
    KVX_MAPPING_LINE(" PolyMeshCompressorOp: failed");
    copy->Release();
    return 1;
  }
  // Only warns: the result does not depend on it. Triangle 1 here is the first existing triangle
  // of mesh 0, as the copy is filled in index order.
  ReportCompressionLoss(*copy);
  const int nbVertices = mesh0->GetNbVertices();
  int result = 1;
  {
    // Mode 0 writes. The inner block destroys the compressor, with its references on the copy and
    // its neighbourhood, before the copy itself is released.
    KVXPolyMeshMeshCompressor compressor(&ioStream, 0);
    if (compressor.SetMesh(copy) == 0 && compressor.Run() == 0) {
      const std::size_t size = compressor.GetWrittenSize();
      out << "CompressorSize : " << static_cast<unsigned long long>(size) << "\n";
      out << "CompressorSizePerVtx : " << static_cast<double>(size) / (nbVertices > 0 ? nbVertices : 1) << "\n";
      result = 0;
    } else {
      KVX_MAPPING_LINE(" PolyMeshCompressorOp: failed");
    }
  }
  copy->Release();
  return result;
}

// Splits the decoded mesh back into two: positions go to mesh 0 and the texture coordinates to
// mesh 1 in the plane z = 0. Both outputs stay null unless everything succeeds.
int KVXPolyMeshMappingFunctionImp::UncompressStream(KVXMathStream& ioStream, KVXIPolyMesh*& oMesh0,
                                                    KVXIPolyMesh*& oMesh1) const {
  oMesh0 = oMesh1 = nullptr;
  KVXGMQOutput::GetOut() << "UncompressStream\n";
  KVXIPolyMesh* decoded = nullptr;
  {
    KVXPolyMeshMeshCompressor compressor(&ioStream, 1);
    if (compressor.Run() != 0 || !compressor.GetMesh()) {
      KVX_MAPPING_LINE(" StreamWithUVLayer: ptr null ");
      return 1;
    }
    decoded = compressor.GetMesh();
    // The compressor's destructor releases its mesh, so a reference is taken here to keep the
    // decoded mesh beyond the block.
    decoded->AddRef();
  }
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* uv = decoded->GetVertexTextureCoordinateConstLayer();
  if (!uv) {
    KVX_MAPPING_LINE(" UnStreamWithUVLayer: failed null ");
    decoded->Release();
    return 1;
  }
  KVXPolyMeshImpl* mesh0 = KVXPolyMeshImpl::New(0, 0, 0);
  KVXPolyMeshImpl* mesh1 = KVXPolyMeshImpl::New(0, 0, 0);
  bool ok = mesh0 && mesh1;
  if (!ok) KVX_MAPPING_LINE(" UnStreamWithUVLayer: failed ");
  ok = ok && mesh0->Reserve(decoded->GetNbVertices(), decoded->GetNbTriangles()) >= 0 &&
       mesh1->Reserve(decoded->GetNbVertices(), decoded->GetNbTriangles()) >= 0;
  for (int v = 1; ok && v <= decoded->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    double u = 0.0, w = 0.0;
    int n0 = 0, n1 = 0;
    // Both new meshes must give each vertex the index it has in the decoded mesh, because the
    // triangles below reuse the decoded corner numbers unchanged.
    ok = decoded->GetVertexPosition(v, p) >= 0 && uv->Get(v, u, w) >= 0 && mesh0->AddVertex(p, n0) >= 0 &&
         mesh1->AddVertex(KVXMathPoint(u, w, 0.0), n1) >= 0 && n0 == v && n1 == v;
  }
  for (int t = 1; ok && t <= decoded->GetMaxTriangleIndex(); ++t) {
    int v[3], n0 = 0, n1 = 0;
    ok = decoded->GetTriangle(t, v) >= 0 && mesh0->AddTriangle(v[0], v[1], v[2], n0) >= 0 &&
         mesh1->AddTriangle(v[0], v[1], v[2], n1) >= 0 && n0 == t && n1 == t;
  }
  // From here the new meshes hold all the data, so the layer and the decoded mesh are released
  // whether or not the copy worked.
  uv->Release();
  decoded->Release();
  if (!ok) {
    if (mesh0) mesh0->Release();
    if (mesh1) mesh1->Release();
    return 1;
  }
  oMesh0 = mesh0;
  oMesh1 = mesh1;
  return 0;
}

// Writes mesh 0 before mesh 1 in the plain form, the order in which the constructor below reads
// them.
void KVXPolyMeshMappingFunctionImp::Stream(KVXMathStream& ioStream) const {
  KVXIPolyMesh* mesh0 = GetMesh0();
  KVXIPolyMesh* mesh1 = GetMesh1();
  if (!mesh0 || !mesh1) KVXGMQnull(__FILE__, __LINE__);
  if (UsePlainStream(ioStream)) {
    for (KVXIPolyMesh* mesh : {mesh0, mesh1}) {
      if (!mesh) continue;
      const KVXPolyMeshImpl* impl = KVXPolyMeshImpl::Cast(mesh);
      if (!impl || KVXPolyStreamSurface(ioStream, impl, kSurfaceMask) != 0) KVXGMQnull(__FILE__, __LINE__);
    }
    return;
  }
  if (CompressStream(ioStream) != 0) KVXGMQnull(__FILE__, __LINE__);
}

KVXPolyMeshMappingFunctionImp::KVXPolyMeshMappingFunctionImp(KVXSoftwareConfiguration* iConfiguration,
                                                             KVXMathStream& ioStream)
    : _configuration(iConfiguration) {
  if (_configuration)
    _configuration->AddRef();
  else
    KVXGMQnull(__FILE__, __LINE__);
  KVXIPolyMesh* mesh0 = nullptr;
  KVXIPolyMesh* mesh1 = nullptr;
  if (UsePlainStream(ioStream)) {
    KVXPolyMeshImpl* read0 = nullptr;
    KVXPolyMeshImpl* read1 = nullptr;
    // The second mesh is read only after the first: a failed record leaves the
    // stream at no known position.
    if (KVXPolyUnstreamSurface(ioStream, read0, kSurfaceMask) != 0 || !read0 ||
        KVXPolyUnstreamSurface(ioStream, read1, kSurfaceMask) != 0 || !read1)
      KVXGMQnull(__FILE__, __LINE__);
    mesh0 = read0;
    mesh1 = read1;
  } else if (UncompressStream(ioStream, mesh0, mesh1) != 0) {
    KVXGMQnull(__FILE__, __LINE__);
  }
  // Each evaluator takes its own reference on its mesh, which is why the references obtained from
  // reading are dropped just after.
  _evaluator0 = new (std::nothrow) KVXPolyMeshMappingEvaluator(mesh0, iConfiguration);
  _evaluator1 = new (std::nothrow) KVXPolyMeshMappingEvaluator(mesh1, iConfiguration);
  if (!_evaluator0 || !_evaluator1 || !mesh0 || !mesh1) KVXGMQnull(__FILE__, __LINE__);
  if (mesh0) mesh0->Release();
  if (mesh1) mesh1->Release();
  // Neither stream form carries the seam clusters, so they are computed again from the meshes just
  // read.
  ComputeSeamVertexCoupling();
}
