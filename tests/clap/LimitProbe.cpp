// A fresh process that loads a module the way a host scans and then uses it, and prints its
// open-file limits after each step. Usage: clap_limit_probe <module> <plug-in id> <soft> <hard>
// It first sets its own limits to <soft> / <hard>; then it prints "<step> <soft> <hard>" for
// the steps set, dlopen, init (clap_entry.init and the factory), instance (created and
// initialised, then destroyed) and unload (deinit and dlclose).
// Exit code 2: the limits could not be set; 3: the module or the plug-in did not load.

#include "TestHost.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/resource.h>

namespace {
void print(const char* step) {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    std::printf("%s %llu %llu\n", step, (unsigned long long) lim.rlim_cur, (unsigned long long) lim.rlim_max);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 1;
    rlimit lim{};
    lim.rlim_cur = std::strtoull(argv[3], nullptr, 10);
    lim.rlim_max = std::strtoull(argv[4], nullptr, 10);
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0)
        return 2;
    print("set");

    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return 3;
    print("dlopen");
    {
        clapt::TestHost host(argv[1]);
        if (!host.library.ok())
            return 3;
        print("init");
        if (!host.create(argv[2]))
            return 3;
        host.destroy();
        print("instance");
    }
    dlclose(handle);
    print("unload");
    return 0;
}
