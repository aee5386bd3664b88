// gravlin_snapshot: renders the editor without a window into a PNG.
//
//   gravlin_snapshot OUT.png [--scale S] [--drawer] [--face 0|1|2] [--audio SECONDS] [--crop x,y,w,h]
//                    [id=value ...]
//
// --scale is the display scale (1 gives the editor's 1159 pixels width, 2 the full panel).
// --drawer opens the analyzer drawer. --face picks the meter window's view (needle, short
// history, short scope). --audio feeds that many seconds of a drum-like programme through the
// processor first, with the editor's frames running, so the meter and the drawer show
// something. --crop keeps a part of the picture (in its own pixels). id=value sets a parameter in its own units
// (ratio=2, attack=3.5, mix=80...).
#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>

#include "Drive.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: gravlin_snapshot OUT.png [--scale S] [--drawer] [--face 0|1|2] [--audio SECONDS] "
                 "[--crop x,y,w,h] [id=value ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    float scale = 1.0f;
    bool drawer = false;
    int face = 0;
    double audio = 0.0;
    juce::StringPairArray values;
    juce::Rectangle<int> crop;
    for (int i = 2; i < argc; ++i) {
        const juce::String arg(argv[i]);
        if (arg == "--scale" && i + 1 < argc)
            scale = juce::String(argv[++i]).getFloatValue();
        else if (arg == "--drawer")
            drawer = true;
        else if (arg == "--face" && i + 1 < argc)
            face = juce::jlimit(0, 2, juce::String(argv[++i]).getIntValue());
        else if (arg == "--audio" && i + 1 < argc)
            audio = juce::String(argv[++i]).getDoubleValue();
        else if (arg == "--crop" && i + 1 < argc) {
            const auto v = juce::StringArray::fromTokens(argv[++i], ",", "");
            if (v.size() != 4)
                return usage();
            crop = {v[0].getIntValue(), v[1].getIntValue(), v[2].getIntValue(), v[3].getIntValue()};
        } else if (arg.containsChar('='))
            values.set(arg.upToFirstOccurrenceOf("=", false, false), arg.fromFirstOccurrenceOf("=", false, false));
        else
            return usage();
    }
    if (!(scale > 0.05f && scale <= 8.0f))
        return usage();

    juce::ScopedJuceInitialiser_GUI juceInit;
    int result = 0;
    {
        GravlinProcessor proc;
        gv_drive::Feeder feeder(proc);
        for (const auto& id : values.getAllKeys()) {
            if (!gv_drive::setParam(proc, id, values[id].getFloatValue())) {
                std::fprintf(stderr, "gravlin_snapshot: unknown parameter %s\n", id.toRawUTF8());
                result = 2;
            }
        }
        if (result == 0) {
            SkinEditor editor(proc);
            editor.setDrawer(drawer);
            editor.faceView = face;
            editor.staticDirty = true;
            double clock = 100.0;
            if (audio > 0.0) {
                feeder.run(audio, &editor, clock);
                // One more frame so the readouts and the needle settle on the last block.
                clock += 1.0 / 60.0;
                editor.frame(clock, clock);
            }

            juce::Image image = editor.createComponentSnapshot(editor.getLocalBounds(), true, scale);
            if (!crop.isEmpty())
                image = image.getClippedImage(crop.getIntersection(image.getBounds()));
            out.deleteFile();
            juce::FileOutputStream stream(out);
            juce::PNGImageFormat png;
            if (!stream.openedOk() || !png.writeImageToStream(image, stream)) {
                std::fprintf(stderr, "gravlin_snapshot: cannot write %s\n", out.getFullPathName().toRawUTF8());
                result = 1;
            } else {
                std::printf("%s: %d x %d\n", out.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
            }
        }
        feeder.release();
    }
    return result;
}
