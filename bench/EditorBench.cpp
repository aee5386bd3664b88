// Editor painting cost with JUCE's software renderer, at display scales 1 and 2: the static
// layer rebuild, a steady frame with the needle moving and the drawer closed (the frame step
// and the repaint of the meter area), a frame with the drawer open (meter and drawer areas),
// and the number of static rebuilds over 300 steady frames (0 expected); with the drawer open,
// how many scope and reference traces were rendered (once per capture and view). Prints CPU
// milliseconds per operation (thread CPU time, mean and the fastest of the passes).
// Run: build/release/bench/gravlin_editor_bench [frames per pass]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <juce_events/juce_events.h>

#include "Drive.h"
#include "FrameMath.h"
#include "SkinLayout.h"

namespace {

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Stat {
    double mean = 0.0, best = 1e9;
    void add(double ms, int n) {
        mean += ms / n;
        best = std::min(best, ms);
    }
};

// What a peer does for one repaint: the editor and its children, clipped to the areas asked.
void paintAreas(SkinEditor& editor, juce::Image& target, float scale, const std::vector<juce::Rectangle<int>>& areas) {
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(scale));
    juce::RectangleList<int> clip;
    for (const auto& a : areas)
        clip.add(a);
    g.reduceClipRegion(clip);
    editor.paintEntireComponent(g, true);
}

struct Result {
    Stat rebuild, firstRebuild, steady, drawer;
    int rebuildsOver300 = -1;
    int rebuildsOpen = -1;  // over the drawer-open frames
    // Drawer-open frames: captures shown, scope traces rendered (a full trace when a capture
    // is shown, its ghost when it fades), reference traces rendered after one settings change.
    int shown = 0, scopeRenders = 0, refRenders = 0;
};

Result run(float scale, int frames) {
    Result res;
    GravlinProcessor proc;
    gv_drive::Feeder feeder(proc);
    {
        SkinEditor editor(proc);
        const float s = editor.panelScale();
        juce::Image target(juce::Image::ARGB, (int) std::ceil(1159.0f * scale), (int) std::ceil(736.0f * scale), true);
        double clock = 100.0;

        // Rebuilds: the first at a new scale resamples the skin images; the others reuse them.
        paintAreas(editor, target, scale, {editor.getLocalBounds()});
        const float k = scale * s;
        for (int i = 0; i < 4; ++i) {
            editor.rebuildStatic(k * 0.8f);
            const double t0 = cpuNow();
            editor.rebuildStatic(k);
            res.firstRebuild.add((cpuNow() - t0) * 1000.0, 4);
        }
        const int rebuilds = 20;
        for (int i = 0; i < rebuilds; ++i) {
            const double t0 = cpuNow();
            editor.rebuildStatic(k);
            res.rebuild.add((cpuNow() - t0) * 1000.0, rebuilds);
        }

        // Steady frames, drawer closed: audio runs (untimed), each frame steps the editor and
        // repaints the meter area (the frame step's own rectangle).
        feeder.run(2.0, &editor, clock);
        paintAreas(editor, target, scale, {editor.getLocalBounds()});
        const std::vector<juce::Rectangle<int>> meterArea{gv_frame::marginRect(editor.meterRect, s)};
        const int before = editor.staticRebuilds;
        for (int f = 0; f < frames; ++f) {
            clock += feeder.block();
            const double t0 = cpuNow();
            editor.frame(clock, clock);
            paintAreas(editor, target, scale, meterArea);
            const double ms = (cpuNow() - t0) * 1000.0;
            res.steady.add(ms, frames);
            if (f == 299)
                res.rebuildsOver300 = editor.staticRebuilds - before;
        }

        // Drawer open: the meter area and the drawer band every frame.
        editor.setDrawer(true);
        feeder.run(1.0, &editor, clock);
        paintAreas(editor, target, scale, {editor.getLocalBounds()});
        const std::vector<juce::Rectangle<int>> openAreas{gv_frame::marginRect(editor.meterRect, s),
                                                          gv_frame::drawerArea(s)};
        const int openBefore = editor.staticRebuilds;
        const int scopeBefore = editor.scopeRenders, refBefore = editor.refRenders;
        double lastShown = editor.lastShown;
        for (int f = 0; f < frames; ++f) {
            if (f == frames / 2) {  // a knob turned: the capture on screen becomes the reference
                auto* attack = proc.apvts.getParameter("attack");
                attack->setValueNotifyingHost(attack->getValue() < 0.5f ? 0.7f : 0.3f);
            }
            clock += feeder.block();
            const double t0 = cpuNow();
            editor.frame(clock, clock);
            paintAreas(editor, target, scale, openAreas);
            res.drawer.add((cpuNow() - t0) * 1000.0, frames);
            if (editor.lastShown != lastShown) {
                lastShown = editor.lastShown;
                ++res.shown;
            }
        }
        res.rebuildsOpen = editor.staticRebuilds - openBefore;
        res.scopeRenders = editor.scopeRenders - scopeBefore;
        res.refRenders = editor.refRenders - refBefore;
        editor.setDrawer(false);
    }
    feeder.release();
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(300, std::atoi(argv[1])) : 600;
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::printf("editor, software renderer, %d frames per pass (CPU ms: mean / fastest)\n", frames);
    std::printf("%-6s %-22s %-22s %-22s %-22s %s\n", "scale", "static rebuild", "rebuild, new scale",
                "steady frame (closed)", "frame (drawer open)", "rebuilds: 300 closed, all open");
    for (const float scale : {1.0f, 2.0f}) {
        const Result r = run(scale, frames);
        std::printf("%-6.1f %8.3f / %-11.3f %8.3f / %-11.3f %8.3f / %-11.3f %8.3f / %-11.3f %d, %d\n", scale,
                    r.rebuild.mean, r.rebuild.best, r.firstRebuild.mean, r.firstRebuild.best, r.steady.mean,
                    r.steady.best, r.drawer.mean, r.drawer.best, r.rebuildsOver300, r.rebuildsOpen);
        std::printf(
            "       drawer frames: %d captures shown, %d scope traces rendered, %d reference traces "
            "rendered after one settings change\n",
            r.shown, r.scopeRenders, r.refRenders);
    }
    return 0;
}
