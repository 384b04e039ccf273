#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvale/models.h"
#include "corvale/scan_context.h"

// Language models that local model runners downloaded into the home folder: Ollama's store, and the
// model folders of LM Studio and the Hugging Face hub cache. Every model is offered for review.
namespace corvale::ModelScanner {

// One candidate per Ollama model that has blobs of its own, sized by those blobs alone.
std::vector<Candidate> ollama(const ScanContext& context);
// LM Studio and Hugging Face model folders of at least 1,000,000 reclaimable bytes.
std::vector<Candidate> folders(const ScanContext& context);

// The model name as Ollama's command line writes it, for a manifest four levels below
// `manifests` (host/namespace/model/tag); none otherwise.
std::optional<std::string> ollamaName(const std::filesystem::path& manifest,
                                      const std::filesystem::path& manifests);

// The digests ("algorithm:hex") of an Ollama manifest, the config's first, then the layers' in
// order; none when the text is not a manifest or a digest has another form.
std::optional<std::vector<std::string>> manifestDigests(const std::string& text);

// Folder names under the general cache folders that belong to this scanner.
const std::set<std::string>& cacheNames();

}  // namespace corvale::ModelScanner
