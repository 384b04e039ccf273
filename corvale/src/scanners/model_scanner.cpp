/*
 * Finds downloaded AI models under the home folder and offers each as a candidate to review.
 * Ollama models are read from their manifests, each listing blob digests; a model is offered
 * through its manifest, measured by the blobs no other model lists, with an action that removes it
 * by name. LM Studio and Hugging Face models are whole folders, offered for the Trash when not in
 * use and holding at least a million reclaimable bytes. Measuring goes through the leftovers
 * helpers, so a MeasureOverride on the calling thread applies here as well.
 */
#include "corvale/model_scanner.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "corvale/cancel.h"
#include "corvale/files.h"
#include "scanners/leftover_folders.h"

namespace corvale::ModelScanner {
namespace fs = std::filesystem;
using namespace leftovers;
namespace {

constexpr const char* defaultRegistry = "registry.ollama.ai";
constexpr std::size_t manifestLimit = 1 << 20;
constexpr int manifestLevels = 4;  // host, namespace, model, tag
// Applies to LM Studio and Hugging Face folders only; Ollama models have no size floor.
constexpr std::int64_t modelAtLeast = 1'000'000;
constexpr const char* downloadAgain = ". Getting it back means downloading it again.";

// ", downloaded in March" in the user's locale and time zone; empty without a date.
std::string downloaded(std::optional<Date> date) {
    if (!date) return "";
    const time_t seconds = static_cast<time_t>(*date);
    struct tm local {};
    char month[64];
    // localtime_r fills a local struct rather than shared state; strftime returns 0 when the month
    // name does not fit or is empty, and either case adds no phrase.
    if (!::localtime_r(&seconds, &local) || ::strftime(month, sizeof month, "%B", &local) == 0)
        return "";
    return std::string(", downloaded in ") + month;
}

// "algorithm:hex", the only form whose blob file stays inside the blobs folder.
bool validDigest(const std::string& digest) {
    const auto colon = digest.find(':');
    // Rejects a missing colon, an empty algorithm and an empty hex part: "sha256:ab12" passes,
    // "sha256:" and ":ab12" fail.
    if (colon == 0 || colon == std::string::npos || colon + 1 == digest.size()) return false;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const char c = digest[i];
        const bool ok = i < colon ? (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                                  : i == colon || std::isxdigit(static_cast<unsigned char>(c));
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> layerDigest(const nlohmann::json& layer) {
    if (!layer.is_object()) return std::nullopt;
    const auto digest = layer.find("digest");
    if (digest == layer.end() || !digest->is_string() || !validDigest(digest->get<std::string>()))
        return std::nullopt;
    return digest->get<std::string>();
}

}  // namespace

std::optional<std::vector<std::string>> manifestDigests(const std::string& text) {
    // With exceptions off, bad JSON gives a discarded value, which is not an object, so malformed
    // text yields none.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    std::vector<std::string> digests;
    // A missing or null config is allowed, but a config with a bad digest rejects the whole
    // manifest.
    if (const auto config = json.find("config"); config != json.end() && !config->is_null()) {
        auto digest = layerDigest(*config);
        if (!digest) return std::nullopt;
        digests.push_back(std::move(*digest));
    }
    const auto layers = json.find("layers");
    // layers must be an array; an empty one is accepted.
    if (layers == json.end() || !layers->is_array()) return std::nullopt;
    for (const auto& layer : *layers) {
        auto digest = layerDigest(layer);
        // One bad layer rejects the manifest, so a model is never listed with only part of its
        // blobs.
        if (!digest) return std::nullopt;
        digests.push_back(std::move(*digest));
    }
    return digests;
}

namespace {

struct Model {
    std::string name;
    fs::path manifest;
    std::vector<std::string> digests;
};

// A manifest lies exactly four levels down (host, namespace, model, tag): nothing deeper is looked
// at.
std::vector<Model> ollamaModels(const fs::path& manifests) {
    std::vector<Model> models;
    forEachBelow(manifests, manifestLevels, [&](const fs::directory_entry& entry, int level) {
        std::error_code error;
        // is_regular_file follows links, so the separate is_symlink test is what keeps links to
        // files out.
        if (level != manifestLevels || stopRequested() || !entry.is_regular_file(error) ||
            entry.is_symlink(error))
            return;
        // Asks for one byte past the limit so that a text longer than manifestLimit shows the file
        // is too big; such manifests are skipped rather than parsed cut short.
        const auto text = readFile(entry.path(), manifestLimit + 1);
        if (!text || text->size() > manifestLimit) return;
        auto digests = manifestDigests(*text);
        auto name = ollamaName(entry.path(), manifests);
        if (digests && name)
            models.push_back({std::move(*name), entry.path(), std::move(*digests)});
    });
    return models;
}

std::optional<Candidate> modelFolder(const fs::path& folder, const std::string& name,
                                     const std::string& source, const ScanContext& context) {
    // Checked before measuring, so a folder in use is never walked.
    if (context.inUse.touches(folder)) return std::nullopt;
    const DiskUsage usage = sizeOf(folder);
    if (usage.reclaimable < modelAtLeast) return std::nullopt;
    const auto date = modified(folder);
    return Candidate(folder.string(), Category::models, name,
                     source + " model" + downloaded(date) + downloadAgain + usage.sharedNote(),
                     usage.reclaimable, date, Safety::review, CleanupAction::Trash{{folder}},
                     folder, std::nullopt);
}

std::vector<Candidate> lmStudio(const fs::path& root, const ScanContext& context) {
    std::vector<Candidate> found;
    for (const auto& publisher : children(root)) {
        if (!isRealDirectory(publisher)) continue;
        for (const auto& model : children(publisher)) {
            if (!isRealDirectory(model)) continue;
            const std::string name =
                publisher.filename().string() + "/" + model.filename().string();
            if (auto candidate = modelFolder(model, name, "LM Studio", context))
                found.push_back(std::move(*candidate));
        }
    }
    return found;
}

// "models--org--model" gives "org/model"; anything else is not a model folder.
std::optional<std::string> huggingFaceName(const std::string& folderName) {
    constexpr std::string_view prefix = "models--";
    if (!folderName.starts_with(prefix)) return std::nullopt;
    std::string name = folderName.substr(prefix.size());
    // Every "--" becomes "/": "models--org--model" gives "org/model", and "a----b" gives "a//b"
    // because the search resumes on the shortened string.
    for (auto at = name.find("--"); at != std::string::npos; at = name.find("--", at + 1))
        name.replace(at, 2, "/");
    return name;
}

std::vector<Candidate> huggingFace(const fs::path& hub, const ScanContext& context) {
    std::vector<Candidate> found;
    for (const auto& entry : children(hub)) {
        const auto name = huggingFaceName(entry.filename().string());
        // The cheap name test runs before the directory check.
        if (!name || !isRealDirectory(entry)) continue;
        if (auto candidate = modelFolder(entry, *name, "Hugging Face", context))
            found.push_back(std::move(*candidate));
    }
    return found;
}

}  // namespace

const std::set<std::string>& cacheNames() {
    static const std::set<std::string> names{"huggingface", "lm-studio"};
    return names;
}

std::optional<std::string> ollamaName(const fs::path& manifest, const fs::path& manifests) {
    const auto rel = manifest.lexically_relative(manifests);
    std::vector<std::string> parts;
    for (const auto& part : rel) parts.push_back(part.string());
    // Exactly four components, the first not "..", so a path outside the manifests folder or at
    // another depth gives none.
    if (parts.size() != 4 || parts.front() == "..") return std::nullopt;
    const std::string& host = parts[0];
    const std::string& space = parts[1];
    const std::string& model = parts[2];
    const std::string& tag = parts[3];
    // "registry.ollama.ai/library/llama3/latest" gives "llama3:latest",
    // "registry.ollama.ai/user/m/t" gives "user/m:t", and any other host keeps all four parts.
    if (host != defaultRegistry) return host + "/" + space + "/" + model + ":" + tag;
    if (space != "library") return space + "/" + model + ":" + tag;
    return model + ":" + tag;
}

std::vector<Candidate> ollama(const ScanContext& context) {
    const fs::path root = context.home / ".ollama/models";
    const auto models = ollamaModels(root / "manifests");
    std::unordered_map<std::string, int> uses;
    for (const auto& model : models) {
        // Counts how many times each digest appears across all manifests, so uses says whether a
        // blob belongs to one model alone.
        for (const auto& digest : model.digests) ++uses[digest];
    }
    std::vector<Candidate> found;
    for (const auto& model : models) {
        std::vector<fs::path> blobs;
        for (auto digest : model.digests) {
            // Only blobs counted exactly once are this model's own; two tags sharing weights each
            // keep only the blobs the other lacks.
            if (uses[digest] != 1) continue;
            // The blob file is the digest with ':' turned to '-', as in "sha256-ab12" for
            // "sha256:ab12".
            std::replace(digest.begin(), digest.end(), ':', '-');
            blobs.push_back(root / "blobs" / digest);
        }
        if (blobs.empty()) continue;  // everything it holds is shared with another model
        // One blob in use is enough to skip the whole model.
        if (std::any_of(blobs.begin(), blobs.end(),
                        [&](const auto& blob) { return context.inUse.touches(blob); })) {
            continue;
        }
        const auto date = modified(model.manifest);
        // The id and date come from the manifest, while the size is the total of the unshared
        // blobs only.
        found.emplace_back(model.manifest.string(), Category::models, model.name,
                           "Ollama model" + downloaded(date) + downloadAgain,
                           sizeOf(blobs).reclaimable, date, Safety::review,
                           CleanupAction::RemoveOllamaModel{model.name}, model.manifest,
                           std::nullopt);
    }
    return found;
}

std::vector<Candidate> folders(const ScanContext& context) {
    auto found = lmStudio(context.home / ".lmstudio/models", context);
    // Both LM Studio locations are read, then the Hugging Face hub; a missing folder adds nothing,
    // since children gives an empty list.
    for (auto more : {lmStudio(context.home / ".cache/lm-studio/models", context),
                      huggingFace(context.home / ".cache/huggingface/hub", context)}) {
        found.insert(found.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    }
    return found;
}

}  // namespace corvale::ModelScanner
