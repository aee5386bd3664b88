// User preset files: the folder and its listing, reading a file (safely: it may come from any
// folder or from a path stored in a host project), and loading and saving the current settings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <string>

#include "NumberText.h"
#include "PlainXml.h"
#include "Parameters.h"
#include "PresetRules.h"
#include "SkinEditor.h"
#include "Utf8.h"

namespace {

constexpr const char* kRootTag = "GravlinPreset";
constexpr const char* kParamTag = "param";

// A value from the file as a float in parameter units; false when it is not finite or too
// large for a float (such an element is skipped). No number reads 0.
bool valueOf(const juce::XmlElement& e, float& out) {
    const double v = e.hasAttribute("value") ? gravlin::text::readDouble(e.getStringAttribute("value")) : 0.0;
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX))
        return false;
    out = static_cast<float>(v);
    return true;
}

bool isOn(float v) {
    return v >= 0.5f;
}

// The bytes of a plain file of at most kMaxPresetBytes. Anything else (a folder, a FIFO, a
// device, a larger file, a relative path) is refused without being read; a FIFO or device is
// never even opened.
bool readSmallFile(const juce::File& file, juce::MemoryBlock& out) {
    const juce::String path = file.getFullPathName();
    if (!gv_presets::isUsablePresetPath(path))
        return false;
    const char* cpath = path.toRawUTF8();
    struct stat st {};
    if (::stat(cpath, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > gv_presets::kMaxPresetBytes)
        return false;

    const int fd = ::open(cpath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // The file may have been replaced since the first look: check what was opened.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= gv_presets::kMaxPresetBytes;
    char buffer[gv_presets::kMaxPresetBytes + 1];
    std::size_t total = 0;
    while (ok && total < sizeof(buffer)) {
        const ssize_t n = ::read(fd, buffer + total, sizeof(buffer) - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok || total > static_cast<std::size_t>(gv_presets::kMaxPresetBytes))
        return false;
    out.replaceAll(buffer, total);
    return true;
}

}  // namespace

juce::File SkinEditor::userDir() {
#if JUCE_MAC
    return gv_presets::userFolderIn(juce::File::getSpecialLocation(juce::File::userHomeDirectory), true);
#else
    return gv_presets::userFolderIn(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), false);
#endif
}

juce::Array<juce::File> SkinEditor::userFiles() {
    juce::Array<juce::File> files;
    const juce::File dir = userDir();
    if (!dir.isDirectory())
        return files;
    // Hidden files count; the extension matches in any letter case on every platform.
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false, "*"))
        if (gv_presets::isPresetFileName(f.getFileName()))
            files.add(f);
    gv_presets::sortPresetFiles(files, gv_presets::kNamesIgnoreCase);
    if (files.size() > gv_presets::kMaxUserFiles)
        files.removeRange(gv_presets::kMaxUserFiles, files.size() - gv_presets::kMaxUserFiles);
    return files;
}

bool SkinEditor::readPreset(const juce::File& file, gv_presets::Preset& record, UserExt* userExt) {
    juce::MemoryBlock data;
    if (!readSmallFile(file, data))
        return false;
    return readPresetData(static_cast<const char*>(data.getData()), data.getSize(), record, userExt);
}

bool SkinEditor::readPresetData(const char* data, std::size_t size, gv_presets::Preset& record, UserExt* userExt) {
    if (data == nullptr || size > static_cast<std::size_t>(gv_presets::kMaxPresetBytes))
        return false;
    // A text editor may have saved the file with a byte-order mark, and as UTF-16 then.
    std::string text;
    if (!gravlin::text::withoutByteOrderMark(data, size, text))
        return false;
    // The text ends at a zero byte. Plain XML only, as for saved states: no document type
    // (its entities could name other files or expand without end), no processing instruction
    // after the declaration, no nesting deeper than JUCE's recursive parser can take.
    const std::size_t len = std::min(text.find('\0'), text.size());
    const std::unique_ptr<juce::XmlElement> root = gravlin::text::parsePlainXml(text.data(), len);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(kRootTag))
        return false;

    // Read into copies; the caller's record changes only when the file was accepted.
    gv_presets::Preset r = record;
    UserExt x = userExt != nullptr ? *userExt : UserExt{};
    for (const juce::XmlElement* e : root->getChildIterator()) {
        if (!e->getTagName().equalsIgnoreCase(kParamTag))
            continue;
        float v = 0.0f;
        if (!valueOf(*e, v))
            continue;
        const juce::String id = e->getStringAttribute("id");
        if (id == "input")
            r.input = v;
        else if (id == "output")
            r.output = v;
        else if (id == "attack")
            r.attack = v;
        else if (id == "release")
            r.release = v;
        else if (id == "ratio")
            r.ratio = static_cast<std::int32_t>(std::nearbyint(juce::jlimit(0.0f, 4.0f, v)));  // halves to even
        else if (id == "mix")
            r.mix = juce::jlimit(0.0f, 100.0f, v);
        else if (id == "hf")
            r.hf = isOn(v);
        else if (id == "punch")
            r.punch = isOn(v);
        else if (id == "scf")
            r.scf = isOn(v);
        else if (id == "scfhz")
            r.scfhz = juce::jlimit(gravlin::params::kScfHzMin, gravlin::params::kScfHzMax, v);
        else if (id == "link")
            r.link = isOn(v) ? 1 : 0;
        else if (id == "ext")
            x.on = isOn(v);
        else if (id == "extdb") {
            x.db = juce::jlimit(gravlin::params::kExtDbMin, gravlin::params::kExtDbMax, v);
            x.hasDb = true;
        }
    }
    record = r;
    if (userExt != nullptr)
        *userExt = x;
    return true;
}

bool SkinEditor::loadUserPreset(const juce::File& file) {
    gv_presets::Preset record = currentValues();
    UserExt ext{};
    if (!readPreset(file, record, &ext))
        return false;

    applyValues(record, false, ext.on);
    if (ext.hasDb)
        if (auto* p = proc.apvts.getParameter("extdb")) {
            const float v = p->convertTo0to1(ext.db);
            p->beginChangeGesture();
            p->setValueNotifyingHost(v);
            p->endChangeGesture();
        }

    presetIndex = -2;
    userPresetPath = file.getFullPathName();
    userPresetName = file.getFileNameWithoutExtension();
    presetModified = false;
    baseline = record;
    baselineExt = ext;
    proc.apvts.state.setProperty("preset", userPresetName, nullptr);
    proc.apvts.state.setProperty("presetFile", userPresetPath, nullptr);
    staticDirty = true;
    repaint();
    return true;
}

void SkinEditor::saveUserPreset(const juce::File& file) {
    const gv_presets::Preset record = currentValues();
    auto plain = [this](const char* id) {
        auto* p = proc.apvts.getParameter(id);
        return p != nullptr ? p->convertFrom0to1(p->getValue()) : 0.0f;
    };
    const bool extOn = plain("ext") >= 0.5f;
    const float extDb = plain("extdb");

    juce::XmlElement root(kRootTag);
    root.setAttribute("version", 1);
    // Numbers in the classic form whatever the host's locale ("0.5", never "0,5").
    auto add = [&root](const char* id, double v) {
        auto* e = root.createNewChildElement(kParamTag);
        e->setAttribute("id", id);
        e->setAttribute("value", gravlin::text::serialise(v));
    };
    add("input", record.input);
    add("output", record.output);
    add("attack", record.attack);
    add("release", record.release);
    add("ratio", record.ratio);
    add("mix", record.mix);
    add("hf", record.hf ? 1 : 0);
    add("punch", record.punch ? 1 : 0);
    add("scf", record.scf ? 1 : 0);
    add("scfhz", record.scfhz);
    add("link", record.link);
    add("ext", extOn ? 1 : 0);
    add("extdb", extDb);

    file.getParentDirectory().createDirectory();
    // Written to a temporary file beside the target, which then replaces it.
    if (!root.writeTo(file))
        return;

    presetIndex = -2;
    userPresetPath = file.getFullPathName();
    userPresetName = file.getFileNameWithoutExtension();
    baseline = record;
    baselineExt = UserExt{extOn, extDb, true};
    presetModified = false;
    proc.apvts.state.setProperty("preset", userPresetName, nullptr);
    proc.apvts.state.setProperty("presetFile", userPresetPath, nullptr);
    staticDirty = true;
    repaint();
}
