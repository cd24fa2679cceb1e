/*
 * Turns triangles from several sources into fixed-size integer records on a scratch stream, the
 * input of a voxel hull. InitVoxelGrid must come first: it fixes the box, the scale from world to
 * grid units and opens the stream. AddTriangle, AddPolygon and AddPolyBody then all end in
 * WriteTriangle, which writes a triangle whole or refuses it, and they return how many were
 * written. As long as no stream is open, each of them returns 0. The interface class keeps the
 * observer, which it does not own, and the progress callback, on which it holds a reference.
 */
#include "KVXPolyVoxelConvexHull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXGetEnv.h"
#include "KVXIPolyMesh.h"
#include "KVXGetFunctionAddress.h"
#include "KVXMathPoint.h"
#include "KVXMathTransformation.h"
#include "KVXPolyBody.h"
#include "KVXPolyCell.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyTessellatedPolygon.h"
#include "KVXProgressCallback.h"
#include "KVXSoftwareConfiguration.h"
#include "KVXVCHOutputPolygon.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"
#include "internal/KVXVCHRecordIO.h"

namespace {

using CreateVCHImplFunction = KVXPolyVoxelConvexHull* (*)(const char*, void*);

// Read when the library is loaded; only read afterwards.
const bool gMultipleOuterHullsDefault = KVXPolyVoxelConvexHullImp::ReadMultipleOuterHullsSwitch();

// Smallest box side, in world units, for which a scale is computed; a shorter side leaves the grid
// without a stream.
constexpr double kMinExtent = 1e-12;
constexpr int kGridUnits = 65535;

}  // namespace

// ---------------------------------------------------------------------------
// Interface

KVXPolyVoxelConvexHull* KVXPolyVoxelConvexHull::New(const char* iName) { return New(iName, nullptr); }

// A null name is allowed and selects the in-memory streams. An empty name or one longer than
// kMaxNameLength is refused with a message and a null result, before anything is created.
KVXPolyVoxelConvexHull* KVXPolyVoxelConvexHull::New(const char* iName, KVXSoftwareConfiguration* iConfiguration) {
  if (iName) {
    const std::size_t length = std::strlen(iName);
    if (length == 0 || length > static_cast<std::size_t>(kMaxNameLength)) {
      KVXGMQOutput::GetOut() << "KVXPolyVoxelConvexHull::New : nom refuse (1 a " << kMaxNameLength
                             << " caracteres)\n";
      return nullptr;
    }
  }
  // The optional sibling implementation; the look-up loads libraries named by
  // an absolute path only, so the bare name finds nothing and ours serves.
  if (void* address = KVXGetFunctionAddress("KVXPolyConvexHullMT", "CreateVCHImpl", nullptr, -1, 1, 0))
    return reinterpret_cast<CreateVCHImplFunction>(address)(iName, nullptr);
  return new (std::nothrow) KVXPolyVoxelConvexHullImp(iName, iConfiguration);
}

// The copy shares the progress callback and takes its own reference, because each destructor
// releases one. The observer pointer is copied without a reference.
KVXPolyVoxelConvexHull::KVXPolyVoxelConvexHull(const KVXPolyVoxelConvexHull& iOther)
    : _observer(iOther._observer), _progress(iOther._progress) {
  if (_progress) _progress->AddRef();
}

KVXPolyVoxelConvexHull::~KVXPolyVoxelConvexHull() {
  _observer = nullptr;
  if (_progress) _progress->Release();
  _progress = nullptr;
}

// Setting the same callback again must return early: releasing it first could drop the last
// reference and destroy the object that is about to be kept.
void KVXPolyVoxelConvexHull::SetProgressCallback(KVXProgressCallback* iCallback) {
  if (iCallback == _progress) return;
  if (_progress) _progress->Release();
  _progress = iCallback;
  if (_progress) _progress->AddRef();
}

// ---------------------------------------------------------------------------
// Implementation

bool KVXPolyVoxelConvexHullImp::ReadMultipleOuterHullsSwitch() {
  // Only the variable's presence counts, so setting it to 0 also turns the switch on.
  return KVXGetEnv("KVXPolyVCH_MultipleOuterHulls") != nullptr;
}

bool KVXPolyVoxelConvexHullImp::MultipleOuterHullsDefault() { return gMultipleOuterHullsDefault; }

// The name becomes part of the scratch stream names, and its absence selects the other stream
// mode. Free-edge removal depends on the level of the configuration, so without a configuration
// the member keeps its default.
KVXPolyVoxelConvexHullImp::KVXPolyVoxelConvexHullImp(const char* iName, KVXSoftwareConfiguration* iConfiguration)
    : _name(iName ? iName : "InMemory"), _streams(iName ? 0 : 1), _configuration(iConfiguration) {
  if (_configuration) {
    _configuration->AddRef();
    _removeFreeEdges = GetGMQLevel(_configuration, "KVXPolyVoxelConvexHullImp::KVXPolyVoxelConvexHullImp") >=
                               KVXGMQVersionLevel_VoxelConvexHull_RemoveFreeEdges
                           ? 1
                           : 0;
  }
  _multipleOuterHulls = gMultipleOuterHullsDefault ? 1 : 0;
  KVXPolyQuellarHook::Construct(KVXPolyQuellarHook::VoxelHullName(), this, _extension);
}

// The observer is told first, while it is still valid, since the hook call receives it next. The
// stream is closed before its records are deleted.
KVXPolyVoxelConvexHullImp::~KVXPolyVoxelConvexHullImp() {
  if (_observer) _observer->ReactToDestruction();
  KVXPolyQuellarHook::Destruct(KVXPolyQuellarHook::VoxelHullName(), _observer, _extension);
  if (_inputStream) _streams.Close(_inputStream);
  _inputStream = nullptr;
  // Scratch records of a hull that was never run are not left behind.
  if (_inputWritten) _streams.Delete(StreamName("_IF").c_str());
  if (_configuration) _configuration->Release();
  _configuration = nullptr;
}

// Starts a new input: drops earlier records, stores box and counts, checks them, derives the
// scales and opens the stream last. Each early return leaves _inputStream null, and that is how
// later calls learn that the grid was refused.
void KVXPolyVoxelConvexHullImp::InitVoxelGrid(double iXMin, double iXMax, double iYMin, double iYMax, double iZMin,
                                              double iZMax, int iNx, int iNy, int iNz) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << "KVXPolyVoxelConvexHullImp::InitVoxelGrid :";
  if (_observer) _observer->ReactToInitVoxelGrid(iXMin, iXMax, iYMin, iYMax, iZMin, iZMax, iNx, iNy, iNz);
  const double values[6] = {iXMin, iXMax, iYMin, iYMax, iZMin, iZMax};
  const char* labels[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
  for (int k = 0; k < 6; ++k) {
    char text[64];
    std::snprintf(text, sizeof text, " %s=%.20g", labels[k], values[k]);
    out << text;
  }
  out << " iNVx=" << iNx << " iNVy=" << iNy << " iNVz=" << iNz << "\n";

  // A second call starts the input over.
  if (_inputStream) _streams.Close(_inputStream);
  _inputStream = nullptr;
  if (_inputWritten) _streams.Delete(StreamName("_IF").c_str());
  _inputWritten = false;

  _min[0] = iXMin, _max[0] = iXMax, _min[1] = iYMin, _max[1] = iYMax, _min[2] = iZMin, _max[2] = iZMax;
  _nx = iNx, _ny = iNy, _nz = iNz;
  // The product is formed in 64 bits because counts that are valid one by one can overflow an int
  // together: 65535 by 65535 is about 4.29e9 and is refused below.
  const long long columns = static_cast<long long>(iNx) * static_cast<long long>(iNy);
  const double scaledColumns = std::trunc(static_cast<double>(columns) * 1.05);
  const int counts[3] = {iNx, iNy, iNz};
  bool countsOk = columns + 1 <= 0x7FFFFFFFLL && scaledColumns <= 2147483647.0;
  for (int k = 0; k < 3; ++k) countsOk = countsOk && counts[k] >= 1 && counts[k] <= kGridUnits;
  if (!countsOk) {
    _nx = _ny = _nz = 0;
    _progressTotal = 0;
    out << "KVXPolyVoxelConvexHullImp::InitVoxelGrid : nombre de voxels refuse\n";
    return;
  }
  // The larger of 105 percent of the columns and the columns plus one. One column gives max(1, 2)
  // = 2, and 100 by 100 gives max(10500, 10001) = 10500. The check above has made sure that either
  // value fits an int.
  _progressTotal = static_cast<int>(std::max(scaledColumns, static_cast<double>(columns + 1)));

  for (int k = 0; k < 3; ++k) {
    const double extent = _max[k] - _min[k];
    if (!std::isfinite(_min[k]) || !std::isfinite(_max[k]) || !std::isfinite(extent)) {
      out << "KVXPolyVoxelConvexHullImp::InitVoxelGrid : boite non finie\n";
      return;
    }
    // This also catches a reversed box, whose extent is negative. Unlike the cases above it
    // returns without a message.
    if (extent < kMinExtent) return;
  }
  // An axis of length 65535 gets step 1 and scale 1. The voxel size is in grid units, not world
  // units: one voxel spans 65535 of them, four voxels span 16383.75 each.
  for (int k = 0; k < 3; ++k) {
    _step[k] = (_max[k] - _min[k]) / kGridUnits;
    _scale[k] = 1.0 / _step[k];
    _voxelSize[k] = static_cast<double>(kGridUnits) / counts[k];
  }
  _inputStream = _streams.OpenForWrite(StreamName("_IF").c_str());
  if (!_inputStream) {
    out << "KVXPolyVoxelConvexHullImp::InitVoxelGrid : pb a l'open de Initial File ( _IF )"
        << "\n";
    return;
  }
  // Set only once the stream has opened; it tells the destructor and the next InitVoxelGrid that
  // there are records to delete.
  _inputWritten = true;
}

// All nine coordinates are converted before the first is written, so a refused triangle leaves no
// partial record in the stream. Returns 1 for a triangle written, 0 otherwise.
int KVXPolyVoxelConvexHullImp::WriteTriangle(const double iCoords[9]) {
  if (!_inputStream) return 0;
  std::uint16_t grid[9];
  for (int v = 0; v < 3; ++v) {
    for (int k = 0; k < 3; ++k) {
      // The box minimum is taken off in double so that coordinates far from
      // the origin keep their precision.
      const double u = (iCoords[3 * v + k] - _min[k]) * _scale[k];
      // Both bounds are strict, so a vertex on the box border is refused, and a NaN fails the test
      // as well. This keeps the cast below in range; it truncates, so 12.7 becomes 12.
      if (!(u > 0.0 && u < kGridUnits)) return 0;
      grid[3 * v + k] = static_cast<std::uint16_t>(u);
    }
  }
  for (std::uint16_t g : grid) kvxvch::PutU16(*_inputStream, g);
  // The stream state is read after the nine values, so a failed write is not counted.
  return _inputStream->good() ? 1 : 0;
}

int KVXPolyVoxelConvexHullImp::AddTriangle(const float iCoords[9]) {
  if (!iCoords) return 0;
  if (_observer) _observer->ReactToAddTriangle(iCoords);
  double coords[9];
  for (int i = 0; i < 9; ++i) coords[i] = iCoords[i];
  return WriteTriangle(coords);
}

// GetTessellation hands over two arrays that this method frees on its single way out. Vertex
// indices count from 0, with three coordinates per vertex.
int KVXPolyVoxelConvexHullImp::AddPolygon(KVXPolyTessellatedPolygon* iPolygon) {
  if (!iPolygon) return 0;
  int nbVertices = 0, nbTriangles = 0;
  double* coords = nullptr;
  int* triangles = nullptr;
  iPolygon->GetTessellation(nbVertices, coords, nbTriangles, triangles);
  KVXGMQOutput::GetOut() << "KVXPolyVoxelConvexHullImp::AddPolygon : NbVertices =  " << nbVertices
                         << " ,NbTriangles = " << nbTriangles << "\n";
  int written = 0;
  if (nbVertices > 0 && nbTriangles > 0 && coords && triangles) {
    for (int t = 0; t < nbTriangles; ++t) {
      const int* tri = triangles + 3 * t;
      // A triangle naming a vertex the polygon does not have is skipped.
      if (tri[0] < 0 || tri[0] >= nbVertices || tri[1] < 0 || tri[1] >= nbVertices || tri[2] < 0 ||
          tri[2] >= nbVertices)
        continue;
      double world[9];
      float asFloat[9];
      for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k) {
          world[3 * v + k] = coords[3 * tri[v] + k];
          asFloat[3 * v + k] = static_cast<float>(world[3 * v + k]);
        }
      // The observer gets a float copy, while the record is made from the doubles to keep their
      // precision. It hears of the triangle even if the grid then refuses it; the returned count
      // does not include that one.
      if (_observer) _observer->ReactToAddTriangle(asFloat);
      written += WriteTriangle(world);
    }
  }
  delete[] coords;
  delete[] triangles;
  return written;
}

// Walks the faces, counted from 1, and writes each triangle after moving it by the transformation,
// if there is one. Faces without a polygon mesh and triangles whose positions cannot be read are
// passed over. A result of 0 can therefore mean an empty body, a grid that was refused or
// triangles outside the box.
int KVXPolyVoxelConvexHullImp::AddPolyBody(KVXPolyBody* iBody, KVXMathTransformation* iTransformation) {
  if (!iBody) return 0;
  int written = 0;
  for (int f = 1; f <= iBody->GetNbFaces(); ++f) {
    KVXPolyFace* face = iBody->GetFace(f);
    KVXIPolySurface* surface = face ? face->GetSurface() : nullptr;
    KVXIPolyMesh* mesh = surface ? surface->CastToPolyMesh() : nullptr;
    if (!mesh) continue;
    KVXIPolyMeshTriangleIterator* it = mesh->GetTriangleIterator();
    if (!it) continue;
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathPoint positions[3];
      if (mesh->GetTrianglePositions(it->Get(), positions) != KVX_S_OK) continue;
      double world[9];
      float asFloat[9];
      for (int v = 0; v < 3; ++v) {
        const KVXMathPoint p = iTransformation ? (*iTransformation) * positions[v] : positions[v];
        const double xyz[3] = {p.GetX(), p.GetY(), p.GetZ()};
        for (int k = 0; k < 3; ++k) {
          world[3 * v + k] = xyz[k];
          asFloat[3 * v + k] = static_cast<float>(xyz[k]);
        }
      }
      if (_observer) _observer->ReactToAddTriangle(asFloat);
      written += WriteTriangle(world);
    }
    // The iterator is released once per face; the continue inside the loop skips a triangle, not
    // this call.
    it->Release();
  }
  return written;
}

// Replaces, for this object, the default that the constructor took from the environment switch.
void KVXPolyVoxelConvexHullImp::SetMultipleOuterHulls(bool iOn) {
  if (_observer) _observer->ReactToSetMultipleOuterHulls(_multipleOuterHulls != 0);
  _multipleOuterHulls = iOn ? 1 : 0;
}
