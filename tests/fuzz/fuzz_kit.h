#pragma once

// Shared by the fuzz targets: each checks a property beyond "no crash", and a broken property
// aborts with a line saying which, so that libFuzzer keeps the input.

#include <fuzzer/FuzzedDataProvider.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzkit {

inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this run's own under /tmp, removed at exit.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/brindlecap-fuzz-XXXXXX";
        const std::filesystem::path made = ::mkdtemp(name);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return made;
    }();
    return folder;
}

}  // namespace fuzzkit
