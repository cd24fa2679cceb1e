/*
 * Lays charts out in a square, then scales the result towards the unit square. For bounding-box
 * charts a bisection runs repeated shelf layouts: each trial sorts the list, totals the areas,
 * places the charts and shrinks them, and its code says whether the square had to grow. Six box
 * charts get one direct pass instead, which pairs opposite faces in rows. The charts themselves
 * are changed on the way, and the list of bounding-box charts is reordered.
 */
#include "KVXPolySurfaceVertexTexturePacking.h"

#include <algorithm>
#include <cmath>

#include "KVXPolySurfaceVertexTextureAtlas.h"
#include "KVXPolySurfaceVertexTextureChart.h"

namespace {

KVXPolySurfaceVertexTextureChart* ChartAt(const KVXRawCollPV& iCharts, int iPos) {
  return static_cast<KVXPolySurfaceVertexTextureChart*>(iCharts[iPos]);
}

// The bounding-box chart behind a list entry (no reference), or null.
KVXPolySurfaceVertexTextureChartBBox* AsBBox(const void* iChart) {
  auto* chart = static_cast<KVXPolySurfaceVertexTextureChart*>(const_cast<void*>(iChart));
  if (!chart || !chart->IsInstanceOf(KVXPolySurfaceVertexTextureChart::TypeChartBBox)) return nullptr;
  return static_cast<KVXPolySurfaceVertexTextureChartBBox*>(chart);
}

// Tallest box first; charts of equal height, or not bounding-box charts, tie.
int CompareHeights(const void* iFirst, const void* iSecond) {
  const KVXPolySurfaceVertexTextureChartBBox* a = AsBBox(iFirst);
  const KVXPolySurfaceVertexTextureChartBBox* b = AsBBox(iSecond);
  if (!a || !b) return 0;
  const double ha = a->GetBBHeight(), hb = b->GetBBHeight();
  return ha > hb ? -1 : (ha < hb ? 1 : 0);
}

// A chart with a box of positive, finite area takes part in the packing.
bool HasArea(const KVXPolySurfaceVertexTextureChartBBox& iChart) {
  const double area = iChart.GetBBArea();
  // Zero, NaN and infinite areas all fail here, so they stay out of the area total and away from
  // the divisions by width and height.
  return area > 0.0 && std::isfinite(area);
}

}  // namespace

KVXResult KVXPolySurfaceVertexTexturePacking::Pack(KVXRawCollPV& ioCharts) const {
  double lo = 1.0, hi = 3.0;
  KVXResult code = KVX_S_OK;
  do {
    // The first trial uses 2.0, the next 2.5 if the square grew, else 1.5. Each trial totals the
    // areas afresh, so the shrinking done by the one before does not matter.
    const double s = 0.5 * (lo + hi);
    code = Pack(ioCharts, s);
    if (code < 0) break;
    if (code == 1)
      lo = s;
    else
      hi = s;
  } while (hi - lo > 0.01);
  return code;
}

KVXResult KVXPolySurfaceVertexTexturePacking::ApplyScale(const KVXRawCollPV& iCharts, double iFactor) const {
  KVXResult result = KVX_S_OK;
  for (int i = 1; i <= iCharts.Size(); ++i) {
    KVXPolySurfaceVertexTextureChart* chart = ChartAt(iCharts, i);
    if (!chart) continue;
    // A failing chart does not stop the loop; the first negative code is kept and returned.
    if (const KVXResult r = chart->ScaleTexture(iFactor, 0); r < 0 && result >= 0) result = r;
  }
  return result;
}

KVXResult KVXPolySurfaceVertexTexturePackingBBox::Pack(KVXRawCollPV& ioCharts, double iScale) const {
  const double space = GetSpace();
  if (!(space >= 0.0 && space <= 50.0)) return KVX_E_UNEXPECTED;
  if (ioCharts.Size() == 0) return KVX_E_FAIL;
  ioCharts.QuickSort(&CompareHeights);

  double area = 0.0;
  for (int i = 1; i <= ioCharts.Size(); ++i) {
    const KVXPolySurfaceVertexTextureChartBBox* chart = AsBBox(ioCharts[i]);
    if (chart && HasArea(*chart)) area += chart->GetBBArea();
  }
  double side = std::sqrt(area) * iScale;
  // Fixed from the starting side, even if the side grows later. A total area of 4, a scale of 2
  // and a space of 0.5 give side 4, gap 0.02 and leastSize 0.08.
  const double gap = side * space / 100.0;
  const double leastSize = 4.0 * gap;

  double x = gap, y = gap, top = 0.0;
  bool leftToRight = true;
  KVXResult result = KVX_S_OK;
  for (int i = 1; i <= ioCharts.Size(); ++i) {
    KVXPolySurfaceVertexTextureChartBBox* chart = AsBBox(ioCharts[i]);
    if (!chart) return KVX_E_UNEXPECTED;
    if (!HasArea(*chart)) continue;
    // Stretches a chart that is too thin up to leastSize: width 0.02 against 0.08 gives a factor
    // of 4. The sizes are therefore read again below.
    if (leastSize / chart->GetBBWidth() > 1.0) chart->ScaleTexture(leastSize / chart->GetBBWidth(), 1);
    if (leastSize / chart->GetBBHeight() > 1.0) chart->ScaleTexture(leastSize / chart->GetBBHeight(), 2);
    const double w = chart->GetBBWidth(), h = chart->GetBBHeight();
    // Each new shelf raises the square's side by at least h, so the chart
    // fits on a shelf after a bounded number of shelves.
    for (;;) {
      top = std::max(top, y + h + gap);
      // With the tallest charts first, a shelf's first chart sets its top, so the side does not
      // change halfway along a shelf.
      if (top > side) {
        side = top;
        result = 1;
      }
      if (side > x + w + gap) {
        // x is the length used up from the edge where the shelf starts. With side 4, x 1 and w 1,
        // the corner lands at 1 going right and at 2 going left.
        chart->SetBottomLeftCorner(leftToRight ? x : side - x - w, y);
        x += w + gap;
        break;
      }
      x = gap;
      y = top;
      leftToRight = !leftToRight;
    }
  }
  // Without any chart of positive area there is nothing to bring into the
  // unit square (and no finite factor to do it with).
  if (side > 0.0) ApplyScale(ioCharts, 1.0 / side);
  return result;
}

KVXResult KVXPolySurfaceVertexTexturePackingBox::Pack(KVXRawCollPV&, double) const { return KVX_E_FAIL; }

KVXResult KVXPolySurfaceVertexTexturePackingBox::Pack(KVXRawCollPV& ioCharts) const {
  constexpr int kFaces = 6;
  if (ioCharts.Size() != kFaces) return KVX_E_FAIL;
  KVXPolySurfaceVertexTextureChartBox* faces[kFaces] = {};
  auto releaseFaces = [&faces]() {
    for (KVXPolySurfaceVertexTextureChartBox*& f : faces) KVXPolyReleasePtr(f);
  };
  for (int i = 0; i < kFaces; ++i) {
    faces[i] = KVXPolySurfaceVertexTextureChartBox::Cast(ChartAt(ioCharts, i + 1));
    if (!faces[i]) {
      releaseFaces();
      return KVX_E_FAIL;
    }
  }

  double widest = 0.0, heights = 0.0;
  for (const KVXPolySurfaceVertexTextureChartBox* f : faces) {
    widest = std::max(widest, f->GetBBWidth());
    heights += f->GetBBHeight();
  }
  // Two columns of three rows, so a column is half of all heights. Heights adding up to 8 and a
  // widest face of 3 give max(4, 6) = 6; a space of 0.5 makes gap 0.03, and three margins across
  // bring side to 6.09.
  double side = std::max(heights / 2.0, 2.0 * widest);
  const double gap = side * GetSpace() / 100.0;
  side += (2.0 * widest <= heights / 2.0 ? 4.0 : 3.0) * gap;
  double y = gap;

  KVXResult result = KVX_S_OK;
  bool placed[kFaces] = {};
  for (int a = 0; a < kFaces; ++a) {
    if (placed[a]) continue;
    placed[a] = true;
    KVXMathVector na;
    if (KVXPolySurfaceVertexTextureUtils::ComputeAverageNormal(faces[a]->GetSurface(), na) < 0) {
      result = KVX_E_UNEXPECTED;
      // Leaves the loop rather than the method, so the scaling and the release of the faces still
      // happen.
      break;
    }
    int b = -1;
    for (int k = a + 1; k < kFaces && b < 0; ++k) {
      KVXMathVector nk;
      if (placed[k] || KVXPolySurfaceVertexTextureUtils::ComputeAverageNormal(faces[k]->GetSurface(), nk) < 0)
        continue;
      if (na.Dot(nk) < -0.99) b = k;
    }
    if (b < 0) {
      result = KVX_E_UNEXPECTED;
      break;
    }
    placed[b] = true;
    KVXPolySurfaceVertexTextureChartBox& fa = *faces[a];
    KVXPolySurfaceVertexTextureChartBox& fb = *faces[b];
    if (!(fa.GetBBArea() > 0.0) || !(fb.GetBBArea() > 0.0)) continue;
    const double wa = fa.GetBBWidth();
    fb.ReflexionU();
    fa.SetBottomLeftCorner(gap, y);
    fb.SetBottomLeftCorner(2.0 * gap + wa, y);
    // The shift is the distance between the two corners: gap 0.03 and wa 2 put them at 0.03 and
    // 2.06, which are 2.03 apart.
    fa.SetDeltaU(wa + gap);
    fb.SetDeltaU(-(wa + gap));
    y += fa.GetBBHeight() + gap;
  }
  if (side > 0.0) ApplyScale(ioCharts, 1.0 / side);
  releaseFaces();
  return result;
}
