// Docker's size texts ("512kB", "1.5GB (37%)"): a whole number of a unit reads as exactly that
// many bytes, and any text reads as the plain reference reading (strtod on the leading digits and
// points, then the unit) does.
#include <cmath>
#include <cstdlib>

#include "corvale/docker_scanner.h"
#include "fuzz_kit.h"

using fuzzkit::require;
using corvale::DockerScanner::parseSize;

namespace {

constexpr std::pair<std::string_view, double> units[] = {{"B", 1}, {"kB", 1e3}, {"MB", 1e6}, {"GB", 1e9}, {"TB", 1e12}};

std::optional<std::int64_t> reference(std::string_view text) {
    const auto end = text.find_first_not_of("0123456789.");
    if (end == 0 || end == std::string_view::npos) return std::nullopt;
    const std::string number(text.substr(0, end));
    for (const auto& [unit, factor] : units) {
        if (!text.substr(end).starts_with(unit)) continue;
        char* stop = nullptr;
        const double value = std::strtod(number.c_str(), &stop);
        if (stop != number.c_str() + number.size()) return std::nullopt;
        const double bytes = std::trunc(value * factor);
        if (!(bytes >= 0 && bytes < 9223372036854775808.0)) return std::nullopt;
        return static_cast<std::int64_t>(bytes);
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto whole = in.ConsumeIntegralInRange<std::uint64_t>(0, 9'000'000);
    const auto& [unit, factor] = units[in.ConsumeIntegralInRange<std::size_t>(0, std::size(units) - 1)];
    const std::string text = std::to_string(whole) + std::string(unit) + in.ConsumeRandomLengthString(8);
    require(parseSize(text) == static_cast<std::int64_t>(static_cast<double>(whole) * factor),
            "a whole number of a unit reads exactly");

    const std::string any = in.ConsumeRemainingBytesAsString();
    require(parseSize(any) == reference(any), "a size reads as the reference reads it");
    return 0;
}
