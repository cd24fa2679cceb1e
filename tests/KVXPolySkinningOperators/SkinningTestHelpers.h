#pragma once
// Helpers of the skinning tests: positions and normals read back by vertex
// rank, meshes with normal and tangent-frame layers, and stream mutations.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXMathStream.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestMeshes.h"

namespace skintest {

using kvxtest::MeshPtr;

// Vertex ids in iterator order (rank order).
inline std::vector<int> Ranks(const KVXIPolySurface& iSurface) {
  KVXRawCollint ids;
  iSurface.GetVertices(ids);
  return std::vector<int>(ids.begin(), ids.end());
}

inline std::vector<KVXMathPoint> Positions(const KVXIPolySurface& iSurface) {
  std::vector<KVXMathPoint> out;
  for (int v : Ranks(iSurface)) {
    KVXMathPoint p;
    iSurface.GetVertexPosition(v, p);
    out.push_back(p);
  }
  return out;
}

inline std::vector<KVXMathVector> Vectors(KVXIPolySurfaceVertexVectorConstLayer* iLayer, const KVXIPolySurface& iSurface) {
  std::vector<KVXMathVector> out;
  for (int v : Ranks(iSurface)) {
    KVXMathVector n;
    iLayer->Get(v, n);
    out.push_back(n);
  }
  iLayer->Release();
  return out;
}

// Sets every vertex's normal (and tangent and binormal, when asked) to a
// function of its rank, making the layers first.
inline void AddFrame(KVXPolyMeshImpl& ioMesh, bool iTangents) {
  ioMesh.CreateVertexNormalLayer();
  KVXIPolySurfaceVertexNormalLayer* normals = ioMesh.GetVertexNormalLayer();
  KVXIPolySurfaceVertexTangentLayer* tangents = nullptr;
  KVXIPolySurfaceVertexBinormalLayer* binormals = nullptr;
  if (iTangents) {
    ioMesh.CreateVertexTextureCoordinateLayer();
    ioMesh.CreateVertexTangentLayer();
    ioMesh.CreateVertexBinormalLayer();
    tangents = ioMesh.GetVertexTangentLayer();
    binormals = ioMesh.GetVertexBinormalLayer();
  }
  for (int v : Ranks(ioMesh)) {
    normals->Set(v, 0.0, 0.0, 1.0);
    if (tangents) tangents->Set(v, 1.0, 0.0, 0.0);
    if (binormals) binormals->Set(v, 0.0, 1.0, 0.0);
  }
  normals->Release();
  if (tangents) tangents->Release();
  if (binormals) binormals->Release();
}

// A copy of iMesh moved by iShift (same vertex ids).
inline MeshPtr Translated(const KVXIPolyMesh& iMesh, const KVXMathVector& iShift) {
  MeshPtr copy = kvxtest::Subdivided(iMesh, 0);
  for (int v : Ranks(*copy)) {
    KVXMathPoint p;
    copy->GetVertexPosition(v, p);
    copy->SetVertexPosition(v, p + iShift);
  }
  return copy;
}

inline std::vector<unsigned char> Bytes(const KVXMathStream& iStream) {
  const unsigned char* d = iStream.GetData();
  return d ? std::vector<unsigned char>(d, d + iStream.GetLength()) : std::vector<unsigned char>();
}

// Calls iRead on every strict prefix of iBytes (each must be refused), then on
// copies with a few bytes changed from a fixed seed (any answer, but no fault
// the sanitizers see).
template <class F>
void Mutate(const std::vector<unsigned char>& iBytes, F&& iRead) {
  for (std::size_t n = 0; n < iBytes.size(); ++n) {
    SCOPED_TRACE(n);
    KVXMathStream s(iBytes.data(), n);
    EXPECT_FALSE(iRead(s, false)) << "a stream cut after " << n << " bytes was accepted";
  }
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<unsigned char> b = iBytes;
    const int flips = 1 + trial % 3;
    for (int k = 0; k < flips && !b.empty(); ++k) b[rng() % b.size()] = static_cast<unsigned char>(rng());
    KVXMathStream s(b.data(), b.size());
    iRead(s, true);
  }
}

}  // namespace skintest
