// The analyzer drawer: its fixed parts (drawn into the static layer), the gain-reduction history
// and the transient scope with its dashed reference trace and fading past captures. The scope
// traces are rendered once per capture buffer and device scale into images, then only
// composited; the frame step drops the images of buffers that receive new samples.
#include <algorithm>
#include <cmath>

#include "DrawerMath.h"
#include "FrameMath.h"
#include "SkinEditor.h"
#include "SkinLayout.h"

namespace {

using ScopeWin = SkinEditor::ScopeWin;

// Both the cached images and the check that they are still valid depend on this factor, so it has
// to be read from the context that will receive the blit, with its transform in place.
float physicalScale(juce::Graphics& g) {
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

// The gain-reduction curve of a capture across the plot area.
juce::Path grCurve(const ScopeWin& w, juce::Rectangle<float> area) {
    // A count of 0 makes dx infinite, but the loop then never runs and the path comes back empty.
    // A count above kScopeMax is cut to it, which bounds the index into grDb.
    juce::Path p;
    const int n = juce::jlimit(0, GravlinProcessor::kScopeMax, w.count);
    p.preallocateSpace(3 * n + 3);
    // The step is width / n, not width / (n - 1), so the last point stops one step short of the
    // right edge: 500 points on a width of 1000 end at 998. renderFull and the rise markers use
    // the same spacing and must change together with this one.
    const float dx = area.getWidth() / (float) n;
    for (int i = 0; i < n; ++i) {
        const float x = area.getX() + (float) i * dx;
        const float y = gv_drawer::grY(w.grDb[i], area.getY(), area.getHeight());
        if (i == 0)
            p.startNewSubPath(x, y);
        else
            p.lineTo(x, y);
    }
    return p;
}

// An image of at least 1 x 1 pixel covering `pixels`, with a context that draws panel pixels
// at device scale ds into it.
juce::Image makeLayer(juce::Rectangle<int> pixels) {
    // The image starts out cleared to transparent, so whatever lies below the plot shows through
    // wherever no trace is drawn.
    return juce::Image(juce::Image::ARGB, std::max(1, pixels.getWidth()), std::max(1, pixels.getHeight()), true);
}

juce::AffineTransform panelToImage(float ds, juce::Rectangle<int> pixels) {
    // Scaling comes first, because the shift is in device pixels. With ds = 2 and pixels starting
    // at (100, 50), the panel point (60, 40) becomes (120, 80) and lands on image pixel (20, 30).
    return juce::AffineTransform::scale(ds).translated((float) -pixels.getX(), (float) -pixels.getY());
}

// The device pixels of a panel rectangle grown by `grow`, kept inside the plot's pixels.
juce::Rectangle<int> pixelsAround(juce::Rectangle<float> bounds, float grow, float ds, juce::Rectangle<int> plotPx) {
    // The margin is added in panel units before scaling, so it grows with the stroke it makes room
    // for: 2.5 units are 5 pixels at ds = 2. The result is rounded outwards so that no partly
    // covered pixel is lost.
    const auto r = (bounds.expanded(grow) * ds).getSmallestIntegerContainer().getIntersection(plotPx);
    // An empty curve, or one wholly outside the plot, still gets one pixel at the plot's corner,
    // so the image and its blit stay valid.
    return r.isEmpty() ? juce::Rectangle<int>(plotPx.getX(), plotPx.getY(), 1, 1) : r;
}

// Draws an image made at device scale ds for `pixels` one to one onto the panel.
void blit(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels, float ds) {
    // This is the inverse of panelToImage: at ds = 2, image pixel (20, 30) of an area starting at
    // (100, 50) goes to (10, 15) + (50, 25) = (60, 40). It is one to one only if ds is the scale
    // of g itself.
    g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / ds).translated((float) pixels.getX() / ds,
                                                                                     (float) pixels.getY() / ds));
}

// The complete trace of a capture: input and output waves, gain-reduction fill and curve.
juce::Image renderFull(const ScopeWin& w, juce::Rectangle<float> area, float ds, juce::Rectangle<int> plotPx) {
    juce::Image image = makeLayer(plotPx);
    juce::Graphics g(image);
    g.addTransform(panelToImage(ds, plotPx));
    g.reduceClipRegion(area.toNearestInt());

    const int n = juce::jlimit(0, GravlinProcessor::kScopeMax, w.count);
    // Each capture is scaled to its own largest input sample, so wave heights of two captures
    // cannot be compared, unlike their gain-reduction curves.
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, std::abs(w.wave[i]));
    const float mid = area.getCentreY();
    // The largest sample reaches 0.425 of the height from the middle, so the input wave spans at
    // most 85 % of the plot. At height 400 and a largest sample of 0.5, k is 340 and that sample
    // lies 170 units from the centre. The small floor avoids a division by zero for a silent
    // capture, which is drawn as a flat line.
    const float k = 0.425f * area.getHeight() / std::max(1.0e-9f, largest);
    const float dx = area.getWidth() / (float) n;

    juce::Path in, out, fill;
    in.preallocateSpace(3 * n + 3);
    out.preallocateSpace(3 * n + 3);
    fill.preallocateSpace(3 * n + 9);
    const juce::Path line = grCurve(w, area);
    for (int i = 0; i < n; ++i) {
        const float x = area.getX() + (float) i * dx;
        const float v = w.wave[i] * k;
        const float yIn = mid - v;
        // The output wave is not stored in the capture: it is the input sample times the linear
        // gain of the reduction at that point, about 0.5 for -6 dB. Sharing k with the input keeps
        // the gap between the two waves true to the reduction.
        const float yOut = mid - v * std::pow(10.0f, w.grDb[i] / 20.0f);
        const float yGr = gv_drawer::grY(w.grDb[i], area.getY(), area.getHeight());
        if (i == 0) {
            in.startNewSubPath(x, yIn);
            out.startNewSubPath(x, yOut);
            // The fill begins on the top edge and takes its first curve point from the lineTo
            // after the branch, which therefore has to run for i = 0 too.
            fill.startNewSubPath(x, area.getY());
        } else {
            in.lineTo(x, yIn);
            out.lineTo(x, yOut);
        }
        fill.lineTo(x, yGr);
    }
    // Without a point no subpath was started, so there is nothing to lead back to the top edge and
    // close.
    if (n > 0) {
        fill.lineTo(area.getX() + (float) (n - 1) * dx, area.getY());
        fill.closeSubPath();
    }
    // Painted from back to front: the faint input lies under the output, and the red curve comes
    // last so that nothing covers it.
    g.setColour(kInk.withAlpha(0.25f));
    g.strokePath(in, juce::PathStrokeType(1.3f));
    g.setColour(kInk.withAlpha(0.8f));
    g.strokePath(out, juce::PathStrokeType(1.3f));
    g.setColour(kRed.withAlpha(0.045f));
    g.fillPath(fill);
    g.setColour(kRed);
    g.strokePath(line, juce::PathStrokeType(2.0f));
    return image;
}

}  // namespace

// The picture depends on histSpan and holdScope through the time axis and the pills, so a layer
// holding it is out of date as soon as either changes.
void SkinEditor::paintDrawerStatic(juce::Graphics& g) {
    // 1. Border round the two screens.
    g.setColour(kBorder);
    g.fillRect(juce::Rectangle<float>(0.0f, 990.0f, 2318.0f, 481.0f));

    // 2. Screens: a framed face each.
    for (const auto& scr : {kScrH, kScrS}) {
        g.setGradientFill(juce::ColourGradient(kFrameTop, 0.0f, scr.getY(), kFrameBot, 0.0f, scr.getBottom(), false));
        g.fillRoundedRectangle(scr, 18.0f);
        const juce::Rectangle<float> face(scr.getX() + 10.0f, scr.getY() + 10.0f,
                                          std::max(0.0f, scr.getWidth() - 20.0f),
                                          std::max(0.0f, scr.getHeight() - 20.0f));
        // A radial gradient from the centre to the top left corner, so the edge colour is reached
        // only in the corners.
        g.setGradientFill(juce::ColourGradient(kFaceMid, face.getCentre(), kFaceEdge, face.getTopLeft(), true));
        g.fillRoundedRectangle(face, 10.0f);
    }

    // 3. Gain-reduction grid and scale on both plots.
    for (const auto& plot : {kPlotH, kPlotS}) {
        for (int d = 0; d <= 24; d += 6) {
            // The grid goes through the same grY as the curves, which keeps lines and traces
            // aligned if that mapping changes. Reduction is negative in dB, hence -d, while the
            // label shows the positive number.
            const float y = gv_drawer::grY((float) -d, plot.getY(), plot.getHeight());
            g.setColour(kInk.withAlpha(d == 0 ? 0.45f : 0.18f));
            g.drawLine(plot.getX(), y, plot.getRight(), y, d == 0 ? 1.6f : 1.0f);
            drawText(g, juce::String(d), {plot.getX() - 26.0f, y}, 17.0f, kInk.withAlpha(0.75f), 0.3f, 0.5f, 0.0f);
        }
    }

    // 4. History time axis.
    const float labelY = kPlotH.getBottom() + 18.0f;
    // The step has to be positive, or the loop below would not end.
    const int step = gv_drawer::histAxisStep(histSpan);
    for (int i = 0; i <= histSpan; i += step) {
        // Time runs backwards from the right edge, where i = 0 is now; i = histSpan falls on the
        // left edge. Both edges get no grid line, only a label where the step meets them.
        const float x = kPlotH.getRight() - (float) i * kPlotH.getWidth() / (float) histSpan;
        if (i > 0 && i < histSpan) {
            g.setColour(kInk.withAlpha(0.15f));
            g.drawLine(x, kPlotH.getY(), x, kPlotH.getBottom(), 1.0f);
        }
        drawText(g, gv_drawer::histAxisLabel(i), {x, labelY}, 16.0f, kInk.withAlpha(0.7f), 0.3f, i == 0 ? 1.0f : 0.5f,
                 0.0f);
    }

    // 5. Scope time axis: -2 .. 18 ms, the trigger at 0.
    for (int t = 0; t <= 16; t += 2) {
        // The plot is 20 ms wide and begins 2 ms before the trigger, so t = 0 lies a tenth of the
        // width from the left and t = 16 at nine tenths.
        const float x = kPlotS.getX() + (float) (t + 2) * kPlotS.getWidth() / 20.0f;
        g.setColour(kInk.withAlpha(t == 0 ? 0.45f : 0.15f));
        g.drawLine(x, kPlotS.getY(), x, kPlotS.getBottom(), t == 0 ? 1.6f : 1.0f);
        // Lines come every 2 ms but numbers only at 0, 4, 8 and 12; 16 carries the unit as well.
        if (t % 4 == 0 && t < 16)
            drawText(g, juce::String(t), {x, labelY}, 16.0f, kInk.withAlpha(0.7f), 0.3f, 0.5f, 0.0f);
        else if (t == 16)
            drawText(g, juce::String(t) + " ms", {x, labelY}, 16.0f, kInk.withAlpha(0.7f), 0.3f, 0.25f, 0.0f);
    }

    // 6. Titles.
    drawText(g, "GAIN REDUCTION HISTORY", {kScrH.getX() + 30.0f, 1053.0f}, 19.0f, kInk.withAlpha(0.85f), 0.45f, 0.0f,
             0.0f);
    drawText(g, "TRANSIENT 20 ms", {kScrS.getX() + 30.0f, 1053.0f}, 19.0f, kInk.withAlpha(0.85f), 0.45f, 0.0f, 0.0f);

    // 7. Legend.
    const juce::Colour legendText = kInk.withAlpha(0.8f);
    // The samples follow the drawer variant of paintHistory: ink area, thin ink line, red line.
    // Their ink is somewhat stronger than in the plot (0.25 against 0.10 for the area), so a
    // change of style there needs one here.
    g.setColour(kInk.withAlpha(0.25f));
    g.fillRect(juce::Rectangle<float>(470.0f, 1046.0f, 26.0f, 14.0f));
    drawText(g, "input peak", {470.0f + 34.0f, 1053.0f}, 16.0f, legendText, 0.3f, 0.0f, 0.0f);
    g.setColour(kInk.withAlpha(0.6f));
    g.drawLine(645.0f, 1053.0f, 645.0f + 26.0f, 1053.0f, 1.6f);
    drawText(g, "output peak", {645.0f + 34.0f, 1053.0f}, 16.0f, legendText, 0.3f, 0.0f, 0.0f);
    g.setColour(kRed);
    g.drawLine(820.0f, 1053.0f, 820.0f + 26.0f, 1053.0f, 2.6f);
    drawText(g, "gain reduction", {820.0f + 34.0f, 1053.0f}, 16.0f, legendText, 0.3f, 0.0f, 0.0f);

    // 8. Span pills, 9. HOLD.
    for (int i = 0; i < 3; ++i)
        pill(g, {kSpanX0 + kSpanStep * (float) i, kSpanY0, kSpanW, kSpanY1 - kSpanY0}, juce::String(kSpans[i]) + " s",
             histSpan == kSpans[i], 16.0f);
    pill(g, kHold, "HOLD", holdScope, 16.0f);
}

// Reduces the history to one value per column, the deepest reduction and the highest peaks, so
// that a short event is not lost when several points share a column. The drawer shows input peaks
// as an area and output peaks as a line; the other variant shows only the output, as an area.
void SkinEditor::paintHistory(juce::Graphics& g, juce::Rectangle<float> area, int points, float scale,
                              bool drawer) const {
    // One column per device pixel; column boundaries are fixed in index space.
    const int n = juce::jlimit(2, gv_drawer::kMaxHistoryPoints, points);
    const int cols = std::max(2, (int) (area.getWidth() * scale));
    // Points per column, which may be below 1. For example, 1200 points on 600 columns give 2.
    const double ppc = (double) n / (double) cols;
    // The column that holds the scroll position: 1001 at 2 points per column is column 500.
    // Because columns are counted from index 0 and not from the plot's edge, a point keeps its
    // column while the picture scrolls, and the column's extremes do not flicker.
    const auto j1 = (std::int64_t) std::floor(scrollPos / ppc);
    // histTotal counts all points ever written, while the ring keeps the last kHistLen. Indices
    // below lo have been overwritten and must not be read.
    const std::int64_t lo = std::max<std::int64_t>(0, histTotal - kHistLen), hi = histTotal;
    const double k = (double) area.getWidth() * scale / cols;
    // Only the peaks are placed by the snapped position; the gain-reduction curve below uses
    // scrollPos itself.
    const double snapped = gv_drawer::snappedScroll(scrollPos, ppc, k);
    const double right = area.getRight(), width = area.getWidth();
    const float top = area.getY(), bottom = area.getBottom(), height = area.getHeight();

    juce::Path peakArea, peakLine, grArea, grLine;
    // The loop runs from j1 - cols - 1 to j1 + 1 inclusive, which is cols + 3 columns. The
    // outermost centres lie beyond the plot's edges, so lines run right through both edges and the
    // clip cuts them.
    const int count = cols + 3;
    peakArea.preallocateSpace(3 * count + 9);
    if (drawer)
        peakLine.preallocateSpace(3 * count + 3);
    grArea.preallocateSpace(3 * count + 9);
    grLine.preallocateSpace(3 * count + 3);

    float dotY = top;
    float lastGrX = 0.0f, lastPeakX = 0.0f;
    for (std::int64_t j = j1 - cols - 1; j <= j1 + 1; ++j) {
        std::int64_t from = 0, to = 0;
        gv_drawer::columnRange(j, ppc, lo, hi, from, to);
        // A column without points keeps these zeros: no reduction and no peak.
        float gr = 0.0f, out = 0.0f, in = 0.0f;
        if (from < to) {
            // The modulo is taken once per column; after that the index wraps by comparison as it
            // steps through the ring.
            auto idx = (int) (from % kHistLen);
            for (auto i = from; i < to; ++i) {
                const HistPoint& p = grHistory[(std::size_t) idx];
                // Reduction is negative, so the deepest value is the minimum, while the peaks
                // below take the maximum.
                gr = std::min(gr, p.grDb);
                out = std::max(out, p.outPeakHeld);
                in = std::max(in, p.inPeakHeld);
                if (++idx == kHistLen)
                    idx = 0;
            }
        }
        const double centre = ((double) j + 0.5) * ppc;
        // A column is placed by its centre's distance from the scroll position. With 2 points per
        // column, n = 1200, width 600 and scrollPos = 1001, column 500 has its centre at 1001 and
        // lies on the right edge; column 499 lies one unit to its left.
        const auto xGr = (float) (right - (scrollPos - centre) / n * width);
        const auto xPeak = (float) (right - (snapped - centre) / n * width);
        const float yGr = gv_drawer::grY(gr, top, height);
        const float yPeak = gv_drawer::peakY(drawer ? in : out, bottom, height);
        if (j == j1)
            dotY = yGr;
        if (j == j1 - cols - 1) {
            grArea.startNewSubPath(xGr, top);
            grLine.startNewSubPath(xGr, yGr);
            peakArea.startNewSubPath(xPeak, bottom);
            if (drawer)
                peakLine.startNewSubPath(xPeak, gv_drawer::peakY(out, bottom, height));
        } else {
            grLine.lineTo(xGr, yGr);
            if (drawer)
                peakLine.lineTo(xPeak, gv_drawer::peakY(out, bottom, height));
        }
        // These two run for the first column as well, since the areas were started on their base
        // lines and still need its curve point.
        grArea.lineTo(xGr, yGr);
        peakArea.lineTo(xPeak, yPeak);
        lastGrX = xGr;
        lastPeakX = xPeak;
    }
    grArea.lineTo(lastGrX, top);
    grArea.closeSubPath();
    peakArea.lineTo(lastPeakX, bottom);
    peakArea.closeSubPath();

    g.saveState();
    g.reduceClipRegion(area.toNearestInt());
    if (drawer) {
        g.setColour(kInk.withAlpha(0.10f));
        g.fillPath(peakArea);  // input peaks
        g.setColour(kInk.withAlpha(0.55f));
        g.strokePath(peakLine, juce::PathStrokeType(1.4f));
    } else {
        g.setColour(kInk.withAlpha(0.12f));
        g.fillPath(peakArea);  // output peaks
    }
    g.setColour(kRed.withAlpha(0.14f));
    g.fillPath(grArea);
    g.setColour(kRed);
    g.strokePath(grLine, juce::PathStrokeType(drawer ? 2.4f : 2.0f));
    // The clip has to be gone before the dot is drawn: it is centred on the right edge and would
    // lose its right half.
    g.restoreState();

    // The newest point, on the right edge.
    const float r = drawer ? 6.0f : 4.5f;
    const float x = area.getRight();
    g.setColour(juce::Colours::white);
    g.fillEllipse(x - r - 2.0f, dotY - r - 2.0f, 2.0f * r + 4.0f, 2.0f * r + 4.0f);
    g.setColour(kRed);
    g.fillEllipse(x - r, dotY - r, 2.0f * r, 2.0f * r);
}

// Although const, this fills the image caches and counts the renders. It reads shownWin and refWin
// without a check, and pastWins[0] while a capture is fading in, so these must point to captures.
void SkinEditor::paintScopePlot(juce::Graphics& g, juce::Rectangle<float> area, bool drawer) const {
    // 1. The text line.
    const float textY = drawer ? area.getBottom() + 46.0f : meterRect.getBottom() - 11.0f;
    const float textSize = drawer ? 19.0f : 15.0f;
    if (!drawer)
        drawText(g, "5 ms/div", {area.getRight(), textY}, 13.0f, kInk.withAlpha(0.7f), 0.3f, 1.0f, 0.0f);

    // 2. Nothing captured yet.
    if (shownWin->count <= 1) {
        drawText(g, "waiting for a transient", area.getCentre(), drawer ? 20.0f : 16.0f, kInk.withAlpha(0.6f), 0.35f,
                 0.5f, 0.0f);
        // This leaves before saveState, so there is no state to restore. A single point counts as
        // nothing captured, because it makes no line.
        return;
    }

    // 3. The newest capture fades in.
    const float fresh = gv_drawer::freshness(frameNow, lastShown);

    // 4. Plot pixels.
    g.saveState();
    g.reduceClipRegion(area.toNearestInt());
    const float ds = physicalScale(g);
    const juce::Rectangle<int> plotPx = (area * ds).getSmallestIntegerContainer();
    // The blits map one image pixel to one device pixel, so smoothing would only cost time and
    // could blur the traces.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    // The drawer and the small plot have separate caches. With a shared one, their different areas
    // would throw out each other's images whenever both are shown.
    auto& cache = winCache[drawer ? 1 : 0];

    // The cache entry of a capture for this scale and plot; images are made on demand.
    const auto entryFor = [&](const ScopeWin& w) -> WinCache& {
        // The key is the buffer's address, so new samples in the same buffer go unnoticed here;
        // its entry has to be dropped when the buffer is refilled, or the old trace stays on
        // screen.
        WinCache& e = cache[&w];
        if (e.scale != ds || e.pixelArea != plotPx) {
            e.full = juce::Image();
            e.ghost = juce::Image();
            e.scale = ds;
            e.pixelArea = plotPx;
        }
        return e;
    };
    const auto drawFull = [&](const ScopeWin& w, float opacity) {
        WinCache& e = entryFor(w);
        if (e.full.isNull()) {
            e.full = renderFull(w, area, ds, plotPx);
            ++scopeRenders;
        }
        // Opacity is applied while compositing and is not part of the image, so a fade goes
        // through all its steps without rendering the trace again.
        g.setOpacity(opacity);
        blit(g, e.full, plotPx, ds);
    };
    const auto drawGhost = [&](const ScopeWin& w, float opacity) {
        WinCache& e = entryFor(w);
        if (e.ghost.isNull()) {
            const juce::Path line = grCurve(w, area);
            // The bounds are those of the bare line. The margin makes room for the stroke, which
            // reaches 0.75 units to either side, and its soft edge. Keeping only this box makes a
            // ghost smaller than a full plot image.
            e.ghostArea = pixelsAround(line.getBounds(), 2.5f, ds, plotPx);
            e.ghost = makeLayer(e.ghostArea);
            juce::Graphics gg(e.ghost);
            gg.addTransform(panelToImage(ds, e.ghostArea));
            gg.setColour(kRed);
            gg.strokePath(line, juce::PathStrokeType(1.5f));
            ++scopeRenders;
        }
        g.setOpacity(opacity);
        blit(g, e.ghost, e.ghostArea, ds);
    };

    // 5. The dashed reference from before the last settings change.
    if (drawer && refWin->count > 1) {
        // Scale and area do not reveal a new reference capture; refDirty does, and has to be set
        // whenever the content of refWin changes.
        if (refDirty || refScale != ds || refPixelArea != plotPx || refImage.isNull()) {
            const juce::Path line = grCurve(*refWin, area);
            juce::Path dashed;
            const float dashes[] = {9.0f, 7.0f};
            juce::PathStrokeType(2.0f).createDashedStroke(dashed, line, dashes, 2);
            refScale = ds;
            refPixelArea = plotPx;
            // The dashed path is already the outline of the stroke, so its bounds include the line
            // width and a margin of 1 is enough.
            refImageArea = pixelsAround(dashed.getBounds(), 1.0f, ds, plotPx);
            refImage = makeLayer(refImageArea);
            juce::Graphics rg(refImage);
            rg.addTransform(panelToImage(ds, refImageArea));
            rg.setColour(kRed.withAlpha(0.45f));
            rg.fillPath(dashed);
            refDirty = false;
            ++refRenders;
        }
        g.setOpacity(1.0f);
        blit(g, refImage, refImageArea, ds);
    }

    // 6. Past captures, oldest first, fading out as ghosts.
    for (int i = pastCount - 1; i >= (fresh >= 1.0f ? 0 : 1); --i) {
        // While the newest capture fades in, entry 0 is left out here because it is drawn in full
        // below. With pastCount = 3 and fresh = 0.4, ghosts 2 and 1 are drawn, then capture 0 at
        // opacity 0.6 and the new one at 0.4.
        const ScopeWin& w = *pastWins[(std::size_t) i];
        const float a = gv_drawer::ghostAlpha(frameNow - pastTimes[(std::size_t) i]);
        if (w.count > 1 && a >= (float) gv_drawer::kGhostFloor)
            drawGhost(w, a);
    }

    // 7. The previous capture cross-fades out while 8. the new one fades in.
    if (fresh < 1.0f && pastWins[0]->count > 1)
        drawFull(*pastWins[0], 1.0f - fresh);
    // At fresh = 0 the new trace would be invisible, so its rendering is put off until it shows.
    if (fresh > 0.0f)
        drawFull(*shownWin, fresh);
    g.setOpacity(1.0f);

    // 9. Rise markers at the 10 % and 90 % crossings.
    if (shownRise.valid) {
        // With top = 0 and deep = -10 dB, depth is -10, and the markers sit at -1 and -9 dB.
        const float depth = shownRise.deep - shownRise.top;
        const auto marker = [&](float t, float level) {
            // t is a position in samples, possibly between two, and uses the curve's width / count
            // spacing so that the dot lies on the trace. count is at least 2 here because of the
            // early return.
            const float x = area.getX() + area.getWidth() * t / (float) shownWin->count;
            const float y = gv_drawer::grY(shownRise.top + level * depth, area.getY(), area.getHeight());
            const juce::Rectangle<float> dot(x - 5.5f, y - 5.5f, 11.0f, 11.0f);
            g.setColour(juce::Colours::white.withAlpha(fresh));
            g.fillEllipse(dot);
            g.setColour(kRed.withAlpha(fresh));
            g.drawEllipse(dot, 2.0f);
        };
        marker(shownRise.t10, 0.1f);
        marker(shownRise.t90, 0.9f);
    }
    // Ends the plot's clip; the readouts lie below the plot area and would otherwise be cut away.
    g.restoreState();

    // 10. Readouts.
    const float rate = shownWin->sampleRate;
    drawText(g, gv_drawer::riseText(riseCount, riseMedian, shownRise, rate, drawer), {area.getX(), textY}, textSize,
             kInk, 0.45f, 0.0f, 0.0f);
    drawText(g, "GR " + gv_frame::signedDb(shownRise.deep) + " dB", {area.getX() + (drawer ? 420.0f : 215.0f), textY},
             textSize, kRed, 0.45f, 0.0f, 0.0f);
    if (drawer && refWin->count > 1)
        drawText(g, gv_drawer::referenceText(refRise, refWin->sampleRate), {area.getX(), textY + 27.0f}, 16.0f,
                 kInk.withAlpha(0.6f), 0.35f, 0.0f, 0.0f);
}
