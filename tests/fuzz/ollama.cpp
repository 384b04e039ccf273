// Ollama manifests: every digest read names a blob file inside the blobs folder, and a manifest
// built from digests of random text reads back exactly the digests of the "algorithm:hex" form.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "corvale/model_scanner.h"
#include "fuzz_kit.h"

using fuzzkit::require;
using corvale::ModelScanner::manifestDigests;
using nlohmann::json;

namespace {

// The first colon must split a non-empty algorithm of lowercase letters and digits from non-empty
// hex of either case; "sha256:aB3" passes, while ":ab", "sha256:" and "a:b:c" fail, the last
// because the second colon is not hex.
bool wellFormed(const std::string& digest) {
    const auto colon = digest.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == digest.size()) return false;
    const auto algorithm = std::string_view(digest).substr(0, colon);
    const auto hex = std::string_view(digest).substr(colon + 1);
    return algorithm.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string_view::npos &&
           hex.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// With ':' turned into '-', the name joined to /m/blobs must keep both its folder and its name
// after lexical normalisation, so no digest read can climb out or go deeper.
void blobsStayInside(const std::vector<std::string>& digests) {
    const std::filesystem::path blobs = "/m/blobs";
    for (auto digest : digests) {
        require(wellFormed(digest), "a digest read is algorithm:hex");
        std::replace(digest.begin(), digest.end(), ':', '-');
        const auto blob = (blobs / digest).lexically_normal();
        require(blob.parent_path() == blobs && blob.filename() == digest, "a digest's blob lies inside the blobs folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        std::vector<std::string> digests;
        json layers = json::array();
        bool valid = true;
        const bool hasConfig = in.ConsumeBool();
        // Zero to four layers are drawn, plus one more when there is a config, which takes the
        // first digest.
        for (int n = in.ConsumeIntegralInRange(0, 4) + (hasConfig ? 1 : 0); n > 0; --n) {
            // Half the digests start "sha256:" and are mostly well formed; the rest are up to 16
            // raw characters and mostly not.
            std::string digest = in.ConsumeBool() ? "sha256:" + in.ConsumeRandomLengthString(8) : in.ConsumeRandomLengthString(16);
            // Masking to seven bits keeps the text ASCII, so dumping the JSON cannot throw on
            // invalid UTF-8.
            for (char& c : digest) c = static_cast<char>(c & 0x7F);
            valid = valid && wellFormed(digest);
            digests.push_back(digest);
            // The config's digest is left out of the layers, so the read order is config first,
            // then layers.
            if (!(hasConfig && digests.size() == 1)) layers.push_back({{"digest", digest}, {"size", 1}});
        }
        json manifest = {{"schemaVersion", 2}, {"layers", layers}};
        if (hasConfig) manifest["config"] = {{"digest", digests.front()}};
        const auto read = manifestDigests(manifest.dump());
        require(read.has_value() == valid, "a manifest is refused exactly when a digest has another form");
        if (read) require(*read == digests, "the digests are the config's, then the layers'");
        return 0;
    }
    // Raw bytes need only not crash; the blob check applies only when they read.
    if (const auto read = manifestDigests(in.ConsumeRemainingBytesAsString())) blobsStayInside(*read);
    return 0;
}
