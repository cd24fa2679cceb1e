/*
 * Appends one mesh to another in steps that build on each other: the vertices first, which fills
 * the vertex map, then the vertex layers, then the triangles, whose corners are translated through
 * that map. An entry of 0 means no copy, and the layer copy skips it. The overload with tables
 * runs the same copy and turns its arrays into tables. A failure stops the copy but leaves what
 * was already appended in the target, and the maps are still handed out as far as they were
 * filled.
 */
#include "KVXPolyMeshCopier.h"

namespace {

// Copies one optional layer where both meshes have it; the holders release
// the layer references however the copy ends.
template <class ConstLayer, class Layer, class Read, class Write>
void CopyLayer(ConstLayer* iFrom, Layer* iTo, const KVXRawCollint& iVertexMap, Read iRead, Write iWrite) {
  if (iFrom && iTo) {
    for (int v = 1; v <= iVertexMap.Size(); ++v)
      if (iVertexMap[v]) iWrite(*iTo, iVertexMap[v], iRead(*iFrom, v));
  }
  if (iFrom) iFrom->Release();
  if (iTo) iTo->Release();
}

// Normals, tangents and binormals: one vector per vertex.
void CopyVectorLayer(KVXIPolySurfaceVertexVectorConstLayer* iFrom, KVXIPolySurfaceVertexVectorLayer* iTo,
                     const KVXRawCollint& iVertexMap) {
  CopyLayer(
      iFrom, iTo, iVertexMap,
      [](const KVXIPolySurfaceVertexVectorConstLayer& l, int v) {
        KVXMathVector n;
        l.Get(v, n);
        return n;
      },
      [](KVXIPolySurfaceVertexVectorLayer& l, int v, const KVXMathVector& n) { l.Set(v, n); });
}

}  // namespace

KVXResult KVXPolyMeshCopier::Copy(const KVXIPolyMesh& iSource, KVXIPolyMesh& ioTarget, KVXRawCollint* oVertexMap,
                                  KVXRawCollint* oTriangleMap) {
  // The bounds are taken first so that copying a mesh into itself stops at the
  // original content.
  const int maxV = iSource.GetMaxVertexIndex(), maxT = iSource.GetMaxTriangleIndex();
  KVXRawCollint vmap, tmap;
  vmap.Size(maxV);
  tmap.Size(maxT);
  // Room is counted from the target's maximum index, not its live count, because gaps keep their
  // slots. With 10 target indices and 4 source vertices, room for 14 is asked for.
  ioTarget.Reserve(ioTarget.GetMaxVertexIndex() + iSource.GetNbVertices(),
                   ioTarget.GetMaxTriangleIndex() + iSource.GetNbTriangles());
  KVXResult result = KVX_S_OK;
  for (int v = 1; v <= maxV && result >= 0; ++v) {
    if (!iSource.IsVertex(v)) continue;
    KVXMathPoint p;
    result = iSource.GetVertexPosition(v, p);
    int nv = 0;
    if (result >= 0) result = ioTarget.AddVertex(p, nv);
    if (result >= 0) vmap[v] = nv;
  }
  if (result >= 0) {
    CopyVectorLayer(iSource.GetVertexNormalConstLayer(), ioTarget.GetVertexNormalLayer(), vmap);
    CopyVectorLayer(iSource.GetVertexTangentConstLayer(), ioTarget.GetVertexTangentLayer(), vmap);
    CopyVectorLayer(iSource.GetVertexBinormalConstLayer(), ioTarget.GetVertexBinormalLayer(), vmap);
    CopyLayer(
        iSource.GetVertexTextureCoordinateConstLayer(), ioTarget.GetVertexTextureCoordinateLayer(), vmap,
        [](const KVXIPolySurfaceVertexTextureCoordinateConstLayer& l, int v) {
          double uv[2] = {0.0, 0.0};
          l.Get(v, uv[0], uv[1]);
          return std::pair<double, double>(uv[0], uv[1]);
        },
        [](KVXIPolySurfaceVertexTextureCoordinateLayer& l, int v, const std::pair<double, double>& uv) {
          l.Set(v, uv.first, uv.second);
        });
  }
  for (int t = 1; t <= maxT && result >= 0; ++t) {
    int tv[3];
    // An index that cannot be read is taken as a gap and skipped without failing the copy.
    if (iSource.GetTriangle(t, tv) < 0) continue;
    int nt = 0;
    // The range test keeps the map from being read out of bounds. A corner without a copy becomes
    // 0, which KVXPolyMeshImpl refuses as a vertex.
    const int a = tv[0] >= 1 && tv[0] <= maxV ? vmap[tv[0]] : 0;
    const int b = tv[1] >= 1 && tv[1] <= maxV ? vmap[tv[1]] : 0;
    const int c = tv[2] >= 1 && tv[2] <= maxV ? vmap[tv[2]] : 0;
    result = ioTarget.AddTriangleWithTag(a, b, c, iSource.GetTriangleTag(t), nt);
    if (result >= 0) tmap[t] = nt;
  }
  if (oVertexMap) *oVertexMap = vmap;
  if (oTriangleMap) *oTriangleMap = tmap;
  return result < 0 ? result : KVX_S_OK;
}

KVXResult KVXPolyMeshCopier::Copy(const KVXIPolyMesh& iSource, KVXIPolyMesh& ioTarget, KVXMapOfIntToInt& oVertexMap,
                                  KVXMapOfIntToInt& oTriangleMap) {
  KVXRawCollint vmap, tmap;
  const KVXResult result = Copy(iSource, ioTarget, &vmap, &tmap);
  oVertexMap = KVXMapOfIntToInt(vmap.Size());
  oTriangleMap = KVXMapOfIntToInt(tmap.Size());
  for (int v = 1; v <= vmap.Size(); ++v)
    if (vmap[v]) oVertexMap.Insert(v, vmap[v]);
  for (int t = 1; t <= tmap.Size(); ++t)
    if (tmap[t]) oTriangleMap.Insert(t, tmap[t]);
  return result;
}
