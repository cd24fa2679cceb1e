/*
 * Writes a mesh to a stream and rebuilds it with the same vertex and triangle numbers, gaps
 * included. The data runs as a header (counts and layer flags), then one record per vertex index,
 * then one per triangle index, and the reader must take the fields in exactly the order the writer
 * puts them. The reader first gathers and checks everything in local arrays, and only then makes a
 * mesh, fills its gaps with placeholders and removes these at the end. The output pointer stays
 * null unless every step succeeds.
 */
#include "KVXPolyStreamSurface.h"

#include <cstdint>
#include <vector>

#include "KVXIPolySurfaceLayers.h"
#include "KVXPolyMeshImpl.h"

namespace {

// First value of the stream; the reader refuses data that does not begin with it.
constexpr std::int32_t kMagic = 0x4B565853;

// Holds one layer reference and releases it on every way out, early error returns included. Null
// stands for a layer the mesh does not have. Copying is barred because two holders would release
// the same reference twice.
template <class Layer>
struct LayerRef {
  Layer* layer;
  explicit LayerRef(Layer* iLayer) : layer(iLayer) {}
  ~LayerRef() {
    if (layer) layer->Release();
  }
  LayerRef(const LayerRef&) = delete;
  LayerRef& operator=(const LayerRef&) = delete;
};

}  // namespace

KVXResult KVXPolyStreamSurface(KVXMathStream& ioStream, const KVXPolyMeshImpl* iMesh, unsigned int iMask) {
  if (!iMesh) return KVX_E_POINTER;
  // These are the highest indices, not the live counts: with vertices 1 and 3 live and 2 removed,
  // nv is 3 and vertex 2 is written as a lone false flag.
  const int nv = iMesh->GetMaxVertexIndex();
  const int nt = iMesh->GetMaxTriangleIndex();
  LayerRef<KVXIPolySurfaceVertexNormalConstLayer> normals(
      iMesh->HasVertexNormals() ? iMesh->GetVertexNormalConstLayer() : nullptr);
  LayerRef<KVXIPolySurfaceVertexTextureCoordinateConstLayer> uv(
      iMesh->HasVertexTextureCoordinates() ? iMesh->GetVertexTextureCoordinateConstLayer() : nullptr);
  KVXResult r = KVX_S_OK;
  if ((r = ioStream.WriteLong(kMagic)) < 0 || (r = ioStream.WriteLong(static_cast<std::int32_t>(iMask))) < 0 ||
      (r = ioStream.WriteLong(nv)) < 0 || (r = ioStream.WriteLong(nt)) < 0 ||
      (r = ioStream.WriteBoolean(normals.layer != nullptr)) < 0 || (r = ioStream.WriteBoolean(uv.layer != nullptr)) < 0)
    return r;
  for (int v = 1; v <= nv; ++v) {
    const bool live = iMesh->IsVertex(v);
    if ((r = ioStream.WriteBoolean(live)) < 0) return r;
    if (!live) continue;
    // Room for the largest record: 3 coordinates, 3 normal components and 2 texture coordinates.
    double values[8];
    int n = 0;
    KVXMathPoint p;
    if ((r = iMesh->GetVertexPosition(v, p)) < 0) return r;
    p.GetCoord(values);
    n = 3;
    if (normals.layer) {
      KVXMathVector normal;
      if ((r = normals.layer->Get(v, normal)) < 0) return r;
      normal.GetCoord(values[3], values[4], values[5]);
      n = 6;
    }
    if (uv.layer) {
      // n is 6 after a normal and 3 without one, so the record stays packed and its length follows
      // from the two header flags.
      if ((r = uv.layer->Get(v, values[n], values[n + 1])) < 0) return r;
      n += 2;
    }
    if ((r = ioStream.WriteDouble(values, n)) < 0) return r;
  }
  for (int t = 1; t <= nt; ++t) {
    std::int32_t rec[4] = {0, 0, 0, 0};
    const bool live = iMesh->IsTriangle(t);
    if (live) {
      int v[3];
      if ((r = iMesh->GetTriangle(t, v)) < 0) return r;
      rec[0] = v[0];
      rec[1] = v[1];
      rec[2] = v[2];
      rec[3] = iMesh->GetTriangleTag(t);
    }
    // A live triangle takes four values, the last its tag; a removed one takes three zeros and no
    // tag. Vertex indices start at 1, so the zeros cannot be mistaken for a live triangle.
    for (int k = 0; k < (live ? 4 : 3); ++k)
      if ((r = ioStream.WriteLong(rec[k])) < 0) return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyUnstreamSurface(KVXMathStream& ioStream, KVXPolyMeshImpl*& oMesh, unsigned int) {
  oMesh = nullptr;
  std::int32_t magic = 0, mask = 0, nv = 0, nt = 0;
  bool hasNormals = false, hasUV = false;
  if (ioStream.ReadLong(magic) < 0 || magic != kMagic || ioStream.ReadLong(mask) < 0 || ioStream.ReadLong(nv) < 0 ||
      ioStream.ReadLong(nt) < 0 || ioStream.ReadBoolean(hasNormals) < 0 || ioStream.ReadBoolean(hasUV) < 0)
    return KVX_E_FAIL;
  // Each vertex index takes at least one byte and each triangle index twelve:
  // larger counts cannot be what the stream holds.
  if (nv < 0 || nt < 0 || static_cast<std::size_t>(nv) > ioStream.GetRemainingLength() ||
      static_cast<std::size_t>(nt) > ioStream.GetRemainingLength() / 12)
    return KVX_E_FAIL;
  // Doubles per live vertex, from 3 with no layer to 8 with both; it must match what the writer
  // packed.
  const int perVertex = 3 + (hasNormals ? 3 : 0) + (hasUV ? 2 : 0);
  std::vector<unsigned char> live(static_cast<std::size_t>(nv), 0);
  std::vector<double> positions(3u * static_cast<std::size_t>(nv), 0.0);
  std::vector<double> extra;
  for (int v = 1; v <= nv; ++v) {
    bool isLive = false;
    if (ioStream.ReadBoolean(isLive) < 0) return KVX_E_FAIL;
    if (!isLive) continue;
    double values[8];
    if (ioStream.ReadDouble(values, perVertex) < 0) return KVX_E_FAIL;
    live[static_cast<std::size_t>(v - 1)] = 1;
    for (int k = 0; k < 3; ++k) positions[3u * static_cast<std::size_t>(v - 1) + static_cast<std::size_t>(k)] = values[k];
    if (perVertex > 3) {
      // Allocated at the first live vertex. If there is none it stays empty, and the layer loop
      // below skips every vertex before indexing it.
      if (extra.empty()) extra.assign(static_cast<std::size_t>(perVertex - 3) * static_cast<std::size_t>(nv), 0.0);
      for (int k = 3; k < perVertex; ++k)
        extra[static_cast<std::size_t>(perVertex - 3) * static_cast<std::size_t>(v - 1) + static_cast<std::size_t>(k - 3)] =
            values[k];
    }
  }
  std::vector<int> triangles(3u * static_cast<std::size_t>(nt), 0);
  std::vector<int> tags(static_cast<std::size_t>(nt), 0);
  std::vector<int> removedTriangles;
  for (int t = 1; t <= nt; ++t) {
    std::int32_t rec[3];
    for (int k = 0; k < 3; ++k)
      if (ioStream.ReadLong(rec[k]) < 0) return KVX_E_FAIL;
    int* tri = &triangles[3u * static_cast<std::size_t>(t - 1)];
    if (rec[0] == 0 && rec[1] == 0 && rec[2] == 0) {
      // A removed index: a stand-in triangle keeps the numbering until it is removed.
      if (nv < 3) return KVX_E_FAIL;
      // Vertices 1 to 3 will do even if they are removed ones, since Build makes all nv vertices
      // and removals come later.
      tri[0] = 1;
      tri[1] = 2;
      tri[2] = 3;
      removedTriangles.push_back(t);
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      // Also refuses a partly zero triple such as (0, 2, 3), and a triangle on a removed vertex,
      // which would block that vertex's removal at the end.
      if (rec[k] < 1 || rec[k] > nv || !live[static_cast<std::size_t>(rec[k] - 1)]) return KVX_E_FAIL;
      tri[k] = rec[k];
    }
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) return KVX_E_FAIL;
    std::int32_t tag = 0;
    if (ioStream.ReadLong(tag) < 0) return KVX_E_FAIL;
    tags[static_cast<std::size_t>(t - 1)] = tag;
  }

  KVXPolyMeshImpl* mesh = KVXPolyMeshImpl::New();
  if (!mesh) return KVX_E_OUTOFMEMORY;
  // Every index from 1 to nv and 1 to nt is filled here, so Build numbers them as in the stream;
  // removed vertices sit at the origin for now.
  KVXResult r = mesh->Build(positions.data(), nv, triangles.data(), nt);
  if (r >= 0 && hasNormals) r = mesh->CreateVertexNormalLayer();
  if (r >= 0 && hasUV) r = mesh->CreateVertexTextureCoordinateLayer();
  if (r >= 0 && perVertex > 3) {
    LayerRef<KVXIPolySurfaceVertexNormalLayer> normals(hasNormals ? mesh->GetVertexNormalLayer() : nullptr);
    LayerRef<KVXIPolySurfaceVertexTextureCoordinateLayer> uv(hasUV ? mesh->GetVertexTextureCoordinateLayer() : nullptr);
    if ((hasNormals && !normals.layer) || (hasUV && !uv.layer)) r = KVX_E_OUTOFMEMORY;
    for (int v = 1; r >= 0 && v <= nv; ++v) {
      if (!live[static_cast<std::size_t>(v - 1)]) continue;
      // Normals come first in a vertex's extras: with both layers the stride is 5, so vertex 3
      // starts at entry 10, its texture coordinates at 13. With texture coordinates alone they
      // start at e[0].
      const double* e = &extra[static_cast<std::size_t>(perVertex - 3) * static_cast<std::size_t>(v - 1)];
      if (normals.layer) r = normals.layer->Set(v, e[0], e[1], e[2]);
      if (r >= 0 && uv.layer) r = uv.layer->Set(v, e[hasNormals ? 3 : 0], e[hasNormals ? 4 : 1]);
    }
  }
  for (int t = 1; r >= 0 && t <= nt; ++t)
    if (tags[static_cast<std::size_t>(t - 1)] != 0) r = mesh->SetTriangleTag(t, tags[static_cast<std::size_t>(t - 1)]);
  // Triangles go before vertices, because RemoveVertex refuses a vertex that a triangle still
  // uses, and the placeholders use vertices 1 to 3.
  for (std::size_t i = 0; r >= 0 && i < removedTriangles.size(); ++i) r = mesh->RemoveTriangle(removedTriangles[i], 0);
  for (int v = 1; r >= 0 && v <= nv; ++v)
    if (!live[static_cast<std::size_t>(v - 1)]) r = mesh->RemoveVertex(v);
  // The layer holders have gone out of scope by now, so the mesh reference is the last one to give
  // back. Failures other than lack of memory are all reported as KVX_E_FAIL.
  if (r < 0) {
    mesh->Release();
    return r == KVX_E_OUTOFMEMORY ? r : KVX_E_FAIL;
  }
  oMesh = mesh;
  return KVX_S_OK;
}
