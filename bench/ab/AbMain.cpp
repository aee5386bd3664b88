// Two versions of the engine in one program (see tools/engine-ab.sh): each scenario runs
// version A and version B in short alternating turns, so that both see the same machine
// state, and the ratio B / A of their summed CPU times is printed. Arguments: rounds
// (default 30), a word that scenario names must contain.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" double runA(int kind, double seconds);
extern "C" double runB(int kind, double seconds);

int main(int argc, char** argv) {
    const char* names[] = {"normal", "track", "worst transient", "unlinked", "silence"};
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const double turn = 0.25;  // seconds of audio per turn
    std::printf("CPU s per audio s; B / A of the sums over %d alternating rounds\n", rounds);
    for (int kind = 0; kind < 5; ++kind) {
        if (argc > 2 && std::strstr(names[kind], argv[2]) == nullptr)
            continue;
        runA(kind, turn);  // warm up both
        runB(kind, turn);
        double a = 0.0, b = 0.0, lo = 1e9, hi = 0.0;
        for (int i = 0; i < rounds; ++i) {
            double ta, tb;
            if (i % 2 == 0) {
                ta = runA(kind, turn);
                tb = runB(kind, turn);
            } else {
                tb = runB(kind, turn);
                ta = runA(kind, turn);
            }
            a += ta;
            b += tb;
            lo = std::min(lo, tb / ta);
            hi = std::max(hi, tb / ta);
        }
        std::printf("%-16s A %.5f  B %.5f  B/A %.3f  (rounds %.3f .. %.3f)\n", names[kind], a / (rounds * turn),
                    b / (rounds * turn), b / a, lo, hi);
    }
    return 0;
}
