// Loaded by dlopen from a thread that had already restricted itself, the
// library takes the process mask from the main thread, not from the loader.
// QUELM_LIBRARY names the library to load.
#include "cpu_list.h"
#include "kernel_cpus.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace quelm_test;

TEST(LoadedFromAThread, TheProcessMaskIsTheMainThreadsAffinity)
{
    const char *path = std::getenv("QUELM_LIBRARY"); // NOLINT(concurrency-mt-unsafe)
    ASSERT_NE(path, nullptr);
    const CpuSet main_cpus = kernel_thread_cpus();
    const CpuSet low = cpus_below_32(main_cpus);
    if (main_cpus.size() < 2)
        std::printf("note: one CPU; the loader's and the main thread's affinity are the same\n");

    std::thread loader([&] {
        const unsigned pinned = *main_cpus.rbegin();
        kernel_set_thread_cpus({pinned});

        void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror(); // NOLINT(concurrency-mt-unsafe): one loader
        auto *query = reinterpret_cast<decltype(&GetProcessAffinityMask)>(dlsym(library, "GetProcessAffinityMask"));
        auto *request = reinterpret_cast<decltype(&SetThreadAffinityMask)>(dlsym(library, "SetThreadAffinityMask"));
        ASSERT_NE(query, nullptr);
        ASSERT_NE(request, nullptr);

        DWORD_PTR process = 0, system = 0;
        ASSERT_TRUE(query(GetCurrentProcess(), &process, &system));
        EXPECT_EQ(process, fold(main_cpus));
        EXPECT_EQ(system & process, process);

        // The loader may move onto CPUs of the process that it had left.
        DWORD_PTR previous = fold({pinned});
        if (!low.empty()) {
            EXPECT_EQ(request(GetCurrentThread(), DWORD_PTR{1} << *low.begin()), previous);
            EXPECT_EQ(kernel_thread_cpus(), CpuSet{*low.begin()});
            previous = DWORD_PTR{1} << *low.begin();
        }
        EXPECT_EQ(request(GetCurrentThread(), ~DWORD_PTR{0}), previous);
        EXPECT_EQ(kernel_thread_cpus(), main_cpus);
        dlclose(library);
    });
    loader.join();
}

} // namespace
