/*
 * Checks ModelScanner's search of a fake home for downloaded local models. Ollama models are found
 * as manifests four folders below .ollama/models/manifests, whose layer and config digests name
 * files in .ollama/models/blobs. Model folders are found in LM Studio and Hugging Face caches.
 * Sizes, times, open files and trust come from leftover_home.h helpers: Sizes overrides what a
 * path measures, setTimes dates a path, and a ScanContext carries an InUse set of open files. Each
 * candidate is checked for title, id, size, last use, safety, cleanup action and reason.
 */
#include "corvale/model_scanner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "deep_tree.h"
#include "kit/temp_dir.h"
#include "leftover_home.h"

using namespace corvale;
using namespace leftovertest;
using testkit::FakeHome;
namespace fs = std::filesystem;

namespace {

// Both paths are relative to the fake home.
const fs::path manifests = ".ollama/models/manifests";
const fs::path blobs = ".ollama/models/blobs";

// Writes a manifest at manifests/`where` with the given config (none: no "config" key) and layers.
void manifest(const FakeHome& home, const fs::path& where, std::optional<std::string> config,
              const std::vector<std::string>& layers) {
    nlohmann::json json{{"schemaVersion", 2}};
    // Some cases leave the config out to show it is optional.
    if (config) json["config"] = {{"digest", *config}, {"size", 1}};
    json["layers"] = nlohmann::json::array();
    for (const auto& digest : layers) json["layers"].push_back({{"digest", digest}});
    home.file(manifests / where, json.dump());
}

// Blob files are named by the digest with ':' turned into '-', so "sha256:aa" is stored as
// "sha256-aa". Each holds 10 bytes of 'x' by default.
fs::path blob(const FakeHome& home, std::string digest, std::size_t bytes = 10) {
    std::replace(digest.begin(), digest.end(), ':', '-');
    return home.file(blobs / digest, std::string(bytes, 'x'));
}

// Sorted so the checks do not depend on the scanner's order.
std::vector<std::string> titles(const std::vector<Candidate>& candidates) {
    std::vector<std::string> found;
    for (const auto& candidate : candidates) found.push_back(candidate.title());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// The path below manifests is host/namespace/model/tag. The library namespace on
// registry.ollama.ai collapses to model:tag, and any other namespace or host stays in the name.
// Three or five parts give no name.
TEST(ModelScanner, OllamaNames) {
    const fs::path root = "/h/.ollama/models/manifests";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"registry.ollama.ai/library/m/t", "m:t"},
        {"registry.ollama.ai/n/m/t", "n/m:t"},
        {"h/n/m/t", "h/n/m:t"},
        {"a/b/c", std::nullopt},
        {"a/b/c/d/e", std::nullopt},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ModelScanner::ollamaName(root / path, root), name) << path;
}

// twin and other use only blobs that mine also uses, and they are not listed. mine alone owns
// "sha256:0f", so its size is that blob's 4,096 bytes.
TEST(ModelScanner, OllamaModelsAreSizedByTheirOwnBlobs) {
    FakeHome home;
    Sizes sizes;
    const std::string shared = "sha256:aa", config = "sha256:cc", own = "sha256:0f";
    blob(home, shared);
    blob(home, config);
    const fs::path ownBlob = blob(home, own);
    sizes.set(ownBlob, 4'096);
    manifest(home, "registry.ollama.ai/library/twin/latest", config, {shared});
    manifest(home, "registry.ollama.ai/library/other/latest", config, {shared});
    manifest(home, "registry.ollama.ai/library/mine/7b", config, {shared, own});
    // Wrong depths are no manifests, and their digests are no uses.
    manifest(home, "registry.ollama.ai/deep/x/y/z", std::nullopt, {own});
    manifest(home, "registry.ollama.ai/shallow/x", std::nullopt, {own});
    const fs::path file = manifests / "registry.ollama.ai/library/mine/7b";
    // The manifest's modification time becomes the model's last use.
    setTimes(home / file, now - 40 * day);

    const auto found = ModelScanner::ollama(context(home.path()));
    ASSERT_EQ(found.size(), 1u);
    const Candidate& mine = found[0];
    EXPECT_EQ(mine.id(), "models:" + (home / file).string());
    EXPECT_EQ(mine.title(), "mine:7b");
    EXPECT_EQ(mine.bytes(), 4'096);
    EXPECT_EQ(mine.lastUsed(), now - 40 * day);
    EXPECT_EQ(mine.safety(), Safety::review);
    EXPECT_EQ(mine.action(), CleanupAction(CleanupAction::RemoveOllamaModel{"mine:7b"}));
    EXPECT_EQ(mine.location(), home / file);
    EXPECT_TRUE(mine.reason().starts_with("Ollama model, downloaded in ")) << mine.reason();
    EXPECT_TRUE(mine.reason().ends_with(". Getting it back means downloading it again."))
        << mine.reason();

    // A blob some process holds open keeps its model off the list.
    ScanContext busy = context(home.path());
    // With the model's own blob marked open, the model is not offered at all.
    busy.inUse = InUse({ownBlob.string()}, true);
    EXPECT_TRUE(ModelScanner::ollama(busy).empty());
}

// A manifest lies four folders down: a tree of any depth below costs no more than those four
// levels.
TEST(ModelScanner, ADeepManifestTreeCostsOnlyItsFirstLevels) {
    FakeHome home;
    const std::string own = "sha256:0f";
    blob(home, own);
    manifest(home, "registry.ollama.ai/library/mine/7b", std::nullopt, {own});
    // 10,000 nested folders below one namespace. nest hands back the deepest folder's descriptor,
    // which is only closed here.
    const int deepest =
        testkit::nest(home.folder(manifests / "registry.ollama.ai/library/deep"), 10'000, "d");
    ASSERT_GE(deepest, 0);
    ::close(deepest);
    std::vector<std::string> titles;
    const auto growth = testkit::peakGrowth([&] {
        for (const auto& candidate : ModelScanner::ollama(context(home.path())))
            titles.push_back(candidate.title());
        // Inside the measured child, wrong titles end it with status 2, so the result cannot be
        // mistaken for a clean walk.
        if (titles != std::vector<std::string>{"mine:7b"}) std::_Exit(2);
    });
    ASSERT_TRUE(growth) << "the walk failed, or its child could not tell";
    // The peak memory growth of the walk must stay under 50 MiB, however deep the tree goes.
    EXPECT_LT(*growth, 50 << 20);
}

TEST(ModelScanner, ManifestShapes) {
    struct Case {
        const char* name;
        std::string text;
        bool listed;
    };
    const auto layersOnly = [](const std::string& digest) {
        return nlohmann::json{{"layers", {{{"digest", digest}}}}}.dump();
    };
    // The config is optional and may be null, but an object config needs a digest. Layers are
    // required, and each needs a digest. Hex digits of either case are accepted.
    const Case cases[] = {
        {"no config", layersOnly("sha256:01ab"), true},
        {"null config", R"({"config":null,"layers":[{"digest":"sha256:01"}]})", true},
        {"uppercase hex", layersOnly("sha256:ABCDEF"), true},
        {"no layers", R"({"config":{"digest":"sha256:01"}})", false},
        {"layer without digest", R"({"layers":[{"size":3}]})", false},
        {"config without digest", R"({"config":{},"layers":[{"digest":"sha256:01"}]})", false},
        {"not json", "FROM llama", false},
        // A digest names a file in the blobs folder: only algorithm:hex stays inside it.
        {"climbing digest", layersOnly("sha256:../../x"), false},
        {"slash in digest", layersOnly("sha256:ab/cd"), false},
        {"no algorithm", layersOnly(":abcd"), false},
        {"no hash", layersOnly("sha256:"), false},
        {"no colon", layersOnly("sha256-abcd"), false},
        {"two colons", layersOnly("sha256:ab:cd"), false},
        {"climbing algorithm", layersOnly("..:abcd"), false},
    };
    for (const auto& c : cases) {
        FakeHome home;
        // No blob files exist here, yet valid shapes are still listed: a manifest counts without
        // its blobs on disk.
        home.file(manifests / "registry.ollama.ai/library/m/t", c.text);
        EXPECT_EQ(ModelScanner::ollama(context(home.path())).size(), c.listed ? 1u : 0u) << c.name;
    }
}

TEST(ModelScanner, ModelFolders) {
    FakeHome home;
    Sizes sizes;
    const fs::path small = home.folder(".lmstudio/models/pub/small");
    const fs::path enough = home.folder(".lmstudio/models/pub/enough");
    const fs::path cached = home.folder(".cache/lm-studio/models/other/q4");
    const fs::path hf = home.folder(".cache/huggingface/hub/models--org--model");
    // Hugging Face entries other than models--org--model (datasets here) are not listed.
    home.folder(".cache/huggingface/hub/datasets--x--y");
    home.folder("elsewhere/pub/linked-model");
    // Links, whether to a publisher folder or to a model folder, are never listed as models.
    home.link(".lmstudio/models/linked-pub", home / "elsewhere/pub");
    home.link(".lmstudio/models/pub/linked-model", home / "elsewhere/pub/linked-model");
    home.link(".cache/huggingface/hub/models--linked--x", home / "elsewhere/pub/linked-model");
    // Every path measures 5,000,000 bytes unless set otherwise. small then falls just below the
    // 1,000,000-byte floor, and enough sits exactly on it and is kept.
    sizes.all(5'000'000);
    sizes.set(small, 999'999);
    sizes.set(enough, 1'000'000);
    // Mid-March in every time zone.
    setTimes(enough, 1'742'040'000);

    const auto found = ModelScanner::folders(context(home.path()));
    EXPECT_EQ(titles(found), (std::vector<std::string>{"org/model", "other/q4", "pub/enough"}));
    const auto it = std::find_if(found.begin(), found.end(),
                                 [](const auto& c) { return c.title() == "pub/enough"; });
    EXPECT_EQ(it->reason(),
              "LM Studio model, downloaded in March. Getting it back means downloading it again.");
    EXPECT_EQ(it->id(), "models:" + enough.string());
    EXPECT_EQ(it->bytes(), 1'000'000);
    EXPECT_EQ(it->lastUsed(), 1'742'040'000);
    EXPECT_EQ(it->safety(), Safety::review);
    // Folder models are removed by moving the folder to the trash.
    EXPECT_EQ(it->action(), CleanupAction(CleanupAction::Trash{{enough}}));
    const auto hub = std::find_if(found.begin(), found.end(),
                                  [](const auto& c) { return c.title() == "org/model"; });
    EXPECT_TRUE(hub->reason().starts_with("Hugging Face model, downloaded in ")) << hub->reason();
    EXPECT_EQ(hub->location(), hf);

    ScanContext busy = context(home.path());
    // A file open inside the lm-studio cache folder keeps other/q4 off the list.
    busy.inUse = InUse({(cached / "model.gguf").string()}, true);
    EXPECT_EQ(titles(ModelScanner::folders(busy)),
              (std::vector<std::string>{"org/model", "pub/enough"}));
}

TEST(ModelScanner, UntrustedSnapshotListsNothing) {
    FakeHome home;
    Sizes sizes;
    sizes.all(5'000'000);
    blob(home, "sha256:01");
    manifest(home, "registry.ollama.ai/library/m/t", std::nullopt, {"sha256:01"});
    home.folder(".lmstudio/models/pub/model");
    EXPECT_EQ(ModelScanner::ollama(context(home.path())).size(), 1u);
    EXPECT_EQ(ModelScanner::folders(context(home.path())).size(), 1u);
    // With context's second argument false, both scanners return nothing for a home that otherwise
    // yields one model each.
    EXPECT_TRUE(ModelScanner::ollama(context(home.path(), false)).empty());
    EXPECT_TRUE(ModelScanner::folders(context(home.path(), false)).empty());
}
