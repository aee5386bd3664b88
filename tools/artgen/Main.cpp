// gravlin_artgen: draws the editor's skin images and writes them as PNG files.
//
//   gravlin_artgen <Inter.ttf> <output folder> [--preview <folder>]
//
// tools/artgen.sh runs it on resources/. With --preview it also writes two check pictures
// (preview_off.png, preview_lit.png: the panel with knobs and buttons in place) into the
// given folder; they are not part of the skin.
#include "ArtGen.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace {

bool writePng(const juce::Image& image, const juce::File& file) {
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out) && out.getStatus().wasOk();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: gravlin_artgen <Inter.ttf> <output folder> [--preview <folder>]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File fontFile = cwd.getChildFile(juce::String::fromUTF8(argv[1]));
    const juce::File outDir = cwd.getChildFile(juce::String::fromUTF8(argv[2]));
    juce::MemoryBlock font;
    if (!fontFile.loadFileAsData(font) || font.getSize() == 0) {
        std::fprintf(stderr, "gravlin_artgen: cannot read %s\n", fontFile.getFullPathName().toRawUTF8());
        return 1;
    }
    if (!outDir.createDirectory()) {
        std::fprintf(stderr, "gravlin_artgen: cannot create %s\n", outDir.getFullPathName().toRawUTF8());
        return 1;
    }
    const artgen::Generator gen(font);
    for (const auto& art : gen.renderAll()) {
        if (!writePng(art.image, outDir.getChildFile(art.fileName))) {
            std::fprintf(stderr, "gravlin_artgen: cannot write %s\n", art.fileName.toRawUTF8());
            return 1;
        }
    }
    if (argc == 5) {
        if (juce::String(argv[3]) != "--preview") {
            std::fprintf(stderr, "gravlin_artgen: unknown option %s\n", argv[3]);
            return 2;
        }
        const juce::File previewDir = cwd.getChildFile(juce::String::fromUTF8(argv[4]));
        previewDir.createDirectory();
        if (!writePng(gen.renderPreview(false), previewDir.getChildFile("preview_off.png"))
            || !writePng(gen.renderPreview(true), previewDir.getChildFile("preview_lit.png"))) {
            std::fprintf(stderr, "gravlin_artgen: cannot write the previews\n");
            return 1;
        }
    }
    return 0;
}
