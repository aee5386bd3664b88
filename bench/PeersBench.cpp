// Gravlin beside peer compressors, measured in the same run: CPU seconds per second of
// audio of the engine and of two LV2 compressors (LSP Compressor stereo, Calf Compressor)
// loaded through lilv, on the same generated program material (48 kHz stereo, 512-sample
// blocks, ratio 4:1, thresholds set for about 6 dB of gain reduction). Absolute figures move
// with the machine and its load; the ratios of figures taken in the same round do not.
//
// Run: build/release/bench/gravlin_peers_bench [seconds of audio per measurement] [rounds]
// A peer that is not installed is reported and left out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "ExtComp.h"
#include "Program.h"

namespace {

// Both engines are prepared or instantiated at this rate, and it converts a sample count back to
// seconds when the CPU time is normalised.
constexpr double kFs = 48000.0;
// Largest block handed to any process or run call. The final block of the material may be shorter:
// 5 s is 240000 samples, or 468 full blocks and one of 384.
constexpr int kBlock = 512;

// Material and one measurement's result.
struct Material {
    // Both channels must have the same length, because the loops take their sample count from l
    // alone and index r with it.
    std::vector<float> l, r;
};

// A default Figure has ok false, so it doubles as the failure result. The rtf and grDb values mean
// something only when ok is true.
struct Figure {
    double rtf = 0.0;   // CPU seconds per second of audio (best of the repeats)
    double grDb = 0.0;  // mean gain reduction over the second half, dB (positive)
    bool ok = false;
};

// --- Gravlin -------------------------------------------------------------------------

Figure runGravlin(const Material& m, bool track, int repeats) {
    const int n = static_cast<int>(m.l.size());
    Figure f;
    // Starts far above any real figure so that the first repeat always replaces it through
    // std::min.
    f.rtf = 1e9;
    for (int rep = 0; rep < repeats; ++rep) {
        mx4x::ExtComp e;
        e.setTrackMode(track);
        mx4::Params p;
        p.input = 0.22;  // about 6 dB of reduction on this material, ratio 4:1
        p.ratio = 0;
        e.setParams(p);
        e.setExt(mx4x::ExtParams{});
        e.prepare(kFs, kBlock);
        // These copies are made before the clock starts, so allocation and copying stay out of the
        // measured time.
        std::vector<float> l = m.l, r = m.r, tap(kBlock);
        double grSum = 0.0;
        long grCount = 0;
        const double t0 = gravlin_bench::processCpuNow();
        for (int pos = 0; pos < n; pos += kBlock) {
            const int len = std::min(kBlock, n - pos);
            e.process(l.data() + pos, r.data() + pos, len, nullptr, nullptr, tap.data());
            // Only blocks that start in the second half count, which leaves the engine's initial
            // settling out of the mean. With 240000 samples the first counted block starts at
            // 120320.
            if (pos >= n / 2)
                for (int i = 0; i < len; ++i, ++grCount)
                    grSum -= tap[static_cast<std::size_t>(i)];
        }
        const double t = gravlin_bench::processCpuNow() - t0;
        // Here n / kFs is the real length of the material in seconds, so 0.05 s of CPU for 240000
        // samples gives 0.01.
        f.rtf = std::min(f.rtf, t / (n / kFs));
        f.grDb = grCount > 0 ? grSum / static_cast<double>(grCount) : 0.0;
    }
    f.ok = true;
    return f;
}

// --- LV2 host ------------------------------------------------------------------------

class UridMap {
public:
    LV2_URID map(const char* uri) {
        auto it = ids.find(uri);
        if (it != ids.end())
            return it->second;
        // Ids start at 1 because LV2 reserves 0 to mean "no id". Entries are never removed, so
        // size() + 1 cannot repeat an id.
        const LV2_URID id = static_cast<LV2_URID>(ids.size() + 1);
        ids.emplace(uri, id);
        return id;
    }
    // LV2 wants a plain C function plus an opaque handle. The handle must be the UridMap itself,
    // as the Host constructor sets it.
    static LV2_URID mapThunk(LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); }

private:
    std::map<std::string, LV2_URID> ids;
};

struct Peer {
    const char* name;
    const char* uri;
    // Control inputs set by symbol; every other control input keeps its default.
    std::vector<std::pair<const char*, float>> controls;
    // May be null, in which case no meter port is looked up and the mean reduction comes out as
    // NaN.
    const char* grPort;  // control output with the gain reduction as a linear gain
};

// Owns the lilv world and the feature data passed to each plug-in. The options and features hold
// pointers to this object's own members, which is why copying is deleted: a copy would still point
// into the original.
class Host {
public:
    Host() {
        world = lilv_world_new();
        lilv_world_load_all(world);
        plugins = lilv_world_get_all_plugins(world);
        urid.map = &UridMap::mapThunk;
        urid.handle = &uridMap;
        // These two ids are looked up once here because resetAtoms needs them before every block.
        atomSequence = uridMap.map(LV2_ATOM__Sequence);
        atomChunk = uridMap.map(LV2_ATOM__Chunk);
        const LV2_URID atomInt = uridMap.map(LV2_ATOM__Int);
        const LV2_URID atomFloat = uridMap.map(LV2_ATOM__Float);
        blockLen = kBlock;
        rate = static_cast<float>(kFs);
        seqSize = 8192;
        // Each option carries the address of a member, not its value, so the members must keep
        // their place and contents while a plug-in may read them. A minimum length of 1 permits
        // the short last block.
        options[0] = {LV2_OPTIONS_INSTANCE, 0,       uridMap.map(LV2_BUF_SIZE__minBlockLength),
                      sizeof(int32_t),      atomInt, &minLen};
        options[1] = {LV2_OPTIONS_INSTANCE, 0,       uridMap.map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t),      atomInt, &blockLen};
        options[2] = {LV2_OPTIONS_INSTANCE, 0,       uridMap.map(LV2_BUF_SIZE__nominalBlockLength),
                      sizeof(int32_t),      atomInt, &blockLen};
        options[3] = {LV2_OPTIONS_INSTANCE, 0,       uridMap.map(LV2_BUF_SIZE__sequenceSize),
                      sizeof(int32_t),      atomInt, &seqSize};
        options[4] = {LV2_OPTIONS_INSTANCE, 0,         uridMap.map("http://lv2plug.in/ns/ext/parameters#sampleRate"),
                      sizeof(float),        atomFloat, &rate};
        // An all-zero entry ends the option list; plug-ins read up to it without being given a
        // count.
        options[5] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        fUrid = {LV2_URID__map, &urid};
        fOptions = {LV2_OPTIONS__options, options};
        fBounded = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features[0] = &fUrid;
        features[1] = &fOptions;
        features[2] = &fBounded;
        // The feature array is likewise ended by a null pointer, as lilv_plugin_instantiate
        // expects.
        features[3] = nullptr;
    }
    // Freeing the world also releases the plug-in collection, so plugins needs no release of its
    // own. Instances must be gone by then, and run frees each one before it returns.
    ~Host() { lilv_world_free(world); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Runs the peer over the material; ok false (with a reason) when it cannot be loaded.
    Figure run(const Peer& peer, const Material& m, int repeats, std::string& why) {
        Figure f;
        LilvNode* uri = lilv_new_uri(world, peer.uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(plugins, uri);
        // The node serves only for the lookup. The plugin pointer belongs to the world and must
        // not be freed here.
        lilv_node_free(uri);
        if (plugin == nullptr) {
            why = "not installed";
            return f;
        }
        f.rtf = 1e9;
        for (int rep = 0; rep < repeats; ++rep) {
            LilvInstance* inst = lilv_plugin_instantiate(plugin, kFs, features);
            if (inst == nullptr) {
                why = "cannot be instantiated";
                // Returns a fresh Figure rather than f, so a failure in a later repeat does not
                // pass on the timing of earlier ones.
                return Figure{};
            }
            // The instance keeps raw pointers into this object once connect has run, so it has to
            // outlive the instance, which is freed before the end of the loop body.
            Ports ports;
            if (!connect(plugin, inst, peer, ports, why)) {
                // The instance has not been activated yet, so it is freed without a deactivate
                // call.
                lilv_instance_free(inst);
                return Figure{};
            }
            lilv_instance_activate(inst);
            const int n = static_cast<int>(m.l.size());
            // Separate input and output buffers, so the peer never has to support in-place
            // processing. They keep their addresses throughout, so connecting them once is enough.
            std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
            lilv_instance_connect_port(inst, ports.audioIn[0], inL.data());
            lilv_instance_connect_port(inst, ports.audioIn[1], inR.data());
            lilv_instance_connect_port(inst, ports.audioOut[0], outL.data());
            lilv_instance_connect_port(inst, ports.audioOut[1], outR.data());
            double grSum = 0.0;
            long grCount = 0;
            double busy = 0.0;
            for (int pos = 0; pos < n; pos += kBlock) {
                const int len = std::min(kBlock, n - pos);
                std::copy(m.l.begin() + pos, m.l.begin() + pos + len, inL.begin());
                std::copy(m.r.begin() + pos, m.r.begin() + pos + len, inR.begin());
                // Needed before every run, because a plug-in overwrites the header of an output
                // sequence and would otherwise find its own last result where the capacity should
                // be.
                ports.resetAtoms(atomSequence, atomChunk);
                const double t0 = gravlin_bench::processCpuNow();
                lilv_instance_run(inst, static_cast<uint32_t>(len));
                // Only the run call is timed; filling the inputs, resetting the atoms and reading
                // the meter are left out.
                busy += gravlin_bench::processCpuNow() - t0;
                if (pos >= n / 2 && ports.gr >= 0) {
                    const float g = ports.control[static_cast<std::size_t>(ports.gr)];
                    // Turns a linear gain into positive decibels: 0.5 gives about 6.02 and 1.0
                    // gives 0. Gains at or below 1e-6 count as 120 dB, which keeps log10 away from
                    // zero. The meter is read once per block, not per sample.
                    grSum += g > 1e-6f ? -20.0 * std::log10(static_cast<double>(g)) : 120.0;
                    ++grCount;
                }
            }
            lilv_instance_deactivate(inst);
            lilv_instance_free(inst);
            f.rtf = std::min(f.rtf, busy / (n / kFs));
            // NaN marks a peer whose meter port was not found, as distinct from a true reduction
            // of 0 dB.
            f.grDb = grCount > 0 ? grSum / static_cast<double>(grCount) : std::nan("");
        }
        f.ok = true;
        return f;
    }

private:
    // Storage behind the connected ports, indexed by port number. After connect the vectors must
    // not be resized, since the plug-in holds addresses of their elements.
    struct Ports {
        std::vector<float> control;                // one value per port index
        std::vector<std::vector<uint64_t>> atoms;  // sequence buffers (8-byte aligned)
        std::vector<bool> atomIsInput;
        uint32_t audioIn[2] = {0, 0}, audioOut[2] = {0, 0};
        int gr = -1;  // port index of the reduction meter
        void resetAtoms(LV2_URID seq, LV2_URID chunk) {
            for (std::size_t i = 0; i < atoms.size(); ++i) {
                // Ports that are not atom ports keep an empty buffer, so the index still matches
                // the port number.
                if (atoms[i].empty())
                    continue;
                auto* s = reinterpret_cast<LV2_Atom_Sequence*>(atoms[i].data());
                if (atomIsInput[i]) {
                    // An atom's size leaves out its own header, so a size of just the sequence
                    // body means a sequence with no events.
                    s->atom.size = sizeof(LV2_Atom_Sequence_Body);
                    s->atom.type = seq;
                    s->body.unit = 0;
                    s->body.pad = 0;
                } else {
                    // For an output, the size tells the plug-in how much room it has: 1024 words
                    // of 8 bytes less the 8-byte atom header is 8184.
                    s->atom.size = static_cast<uint32_t>(atoms[i].size() * 8 - sizeof(LV2_Atom));
                    s->atom.type = chunk;
                }
            }
        }
    };

    // Sorts the ports by class, connects control and atom ports to storage in ports, and only
    // records the audio port indices, which run connects to its own buffers. Returns false with a
    // reason unless there are exactly two audio inputs and two outputs; the caller still owns the
    // instance then.
    bool connect(const LilvPlugin* plugin, LilvInstance* inst, const Peer& peer, Ports& ports, std::string& why) {
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(count, 0.0f), mins(count, 0.0f), maxs(count, 0.0f);
        // lilv writes NaN for a port that lacks a given value, which the fallback for control
        // ports below relies on.
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
        // Sized for all ports before the loop, because the loop hands out element addresses that a
        // later reallocation would invalidate.
        ports.control.assign(count, 0.0f);
        ports.atoms.assign(count, {});
        ports.atomIsInput.assign(count, false);
        int nIn = 0, nOut = 0;
        // Cleared when a third audio port turns up in either direction, so a plug-in with
        // additional audio inputs is turned down rather than run with one unconnected.
        bool good = true;
        for (uint32_t i = 0; i < count; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool isIn = lilv_port_is_a(plugin, port, input);
            const char* sym = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            if (lilv_port_is_a(plugin, port, audio)) {
                if (isIn && nIn < 2)
                    ports.audioIn[nIn++] = i;
                else if (!isIn && nOut < 2)
                    ports.audioOut[nOut++] = i;
                else
                    good = false;
            } else if (lilv_port_is_a(plugin, port, control)) {
                // Takes the default, else the minimum, else 0; a matching entry in the peer's
                // controls then overrides it.
                float v = std::isnan(defaults[i]) ? (std::isnan(mins[i]) ? 0.0f : mins[i]) : defaults[i];
                for (const auto& c : peer.controls)
                    if (std::strcmp(c.first, sym) == 0)
                        v = c.second;
                ports.control[i] = v;
                if (peer.grPort != nullptr && std::strcmp(sym, peer.grPort) == 0)
                    ports.gr = static_cast<int>(i);
                lilv_instance_connect_port(inst, i, &ports.control[i]);
            } else if (lilv_port_is_a(plugin, port, atom)) {
                // 1024 words of 8 bytes make 8192 bytes, the same figure as the sequence size
                // announced in the options. Change both together.
                ports.atoms[i].assign(1024, 0);
                ports.atomIsInput[i] = isIn;
                lilv_instance_connect_port(inst, i, ports.atoms[i].data());
            } else {
                lilv_instance_connect_port(inst, i, nullptr);
            }
        }
        // The class nodes are freed ahead of the check so that both return paths release them.
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(input);
        lilv_node_free(atom);
        if (!good || nIn != 2 || nOut != 2) {
            why = "not a stereo plug-in";
            return false;
        }
        return true;
    }

    LilvWorld* world = nullptr;
    const LilvPlugins* plugins = nullptr;
    UridMap uridMap;
    LV2_URID_Map urid{};
    LV2_URID atomSequence = 0, atomChunk = 0;
    int32_t minLen = 1, blockLen = kBlock, seqSize = 8192;
    float rate = 48000.0f;
    LV2_Options_Option options[6]{};
    LV2_Feature fUrid{}, fOptions{}, fBounded{};
    const LV2_Feature* features[4]{};
};

// Comparable settings: ratio 4:1, attack 20 ms, release 100 ms, the threshold placed for
// about 6 dB of reduction on the material, peak detection, no make-up, fully wet.
const Peer kPeers[] = {
    {"LSP Compressor stereo",
     "http://lsp-plug.in/plugins/lv2/compressor_stereo",
     {{"cr", 4.0f},
      {"al", 0.075f},
      {"at", 20.0f},
      {"rt", 100.0f},
      {"kn", 0.5f},
      {"mk", 1.0f},
      {"cdr", 0.0f},
      {"cwt", 1.0f},
      {"scm", 0.0f}},
     "rlm"},
    {"Calf Compressor",
     "http://calf.sourceforge.net/plugins/Compressor",
     {{"ratio", 4.0f},
      {"threshold", 0.085f},
      {"attack", 20.0f},
      {"release", 100.0f},
      {"knee", 2.0f},
      {"makeup", 1.0f},
      {"detection", 1.0f},
      {"stereo_link", 1.0f},
      {"mix", 1.0f}},
     "compression"},
};
// Sizes the per-peer arrays in main, so another entry in kPeers needs no further change there.
constexpr int kNumPeers = sizeof(kPeers) / sizeof(kPeers[0]);

// Starts inverted, with lo above hi, so the first value added sets both ends and any() can tell an
// empty range from a filled one.
struct Range {
    double lo = 1e300, hi = -1e300;
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool any() const { return lo <= hi; }
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number parses as 0 and is raised to the minimum of 0.5 s; the round count
    // below is likewise held to at least 1.
    const double secs = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 5.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int repeats = 3;

    Material m;
    const std::size_t n = static_cast<std::size_t>(secs * kFs);
    m.l.resize(n);
    m.r.resize(n);
    gravlin_bench::program(m.l, m.r, kFs, 1);

    std::printf(
        "CPU seconds per second of audio, 48 kHz stereo, %d-sample blocks, %.1f s of program,\n"
        "best of %d per round, %d rounds; ratios are taken within each round\n",
        kBlock, secs, repeats, rounds);

    // Built once for all rounds, so plug-in discovery happens outside every measurement.
    Host host;
    const char* ours[2] = {"Gravlin normal", "Gravlin track"};
    Range ourRange[2], peerRange[kNumPeers], ratio[2][kNumPeers];
    bool peerOk[kNumPeers] = {};
    std::string why[kNumPeers];
    // Each round measures both engine modes and then every peer close together, so that a change
    // in machine load affects the figures being divided in a similar way.
    for (int round = 0; round < rounds; ++round) {
        Figure g[2], p[kNumPeers];
        for (int t = 0; t < 2; ++t)
            g[t] = runGravlin(m, t == 1, repeats);
        for (int k = 0; k < kNumPeers; ++k)
            p[k] = host.run(kPeers[k], m, repeats, why[k]);
        std::printf("round %d:", round + 1);
        for (int t = 0; t < 2; ++t) {
            std::printf("  %s %.4f (%.1f dB)", ours[t], g[t].rtf, g[t].grDb);
            ourRange[t].add(g[t].rtf);
        }
        for (int k = 0; k < kNumPeers; ++k) {
            // Holds the outcome of the latest round, and the summary uses it to choose between a
            // range and the reason for failure.
            peerOk[k] = p[k].ok;
            if (!p[k].ok)
                continue;
            std::printf("  %s %.4f (%.1f dB)", kPeers[k].name, p[k].rtf, p[k].grDb);
            peerRange[k].add(p[k].rtf);
            for (int t = 0; t < 2; ++t)
                ratio[t][k].add(g[t].rtf / p[k].rtf);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::printf("\nranges over %d rounds (CPU s per audio s):\n", rounds);
    for (int t = 0; t < 2; ++t)
        std::printf("  %-24s %.4f - %.4f\n", ours[t], ourRange[t].lo, ourRange[t].hi);
    for (int k = 0; k < kNumPeers; ++k) {
        if (peerOk[k])
            std::printf("  %-24s %.4f - %.4f\n", kPeers[k].name, peerRange[k].lo, peerRange[k].hi);
        else
            std::printf("  %-24s missing: %s\n", kPeers[k].name, why[k].c_str());
    }
    std::printf("Gravlin / peer, same round:\n");
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < kNumPeers; ++k)
            if (peerOk[k] && ratio[t][k].any())
                std::printf("  %-16s / %-22s %.2fx - %.2fx\n", ours[t], kPeers[k].name, ratio[t][k].lo, ratio[t][k].hi);
    return 0;
}
