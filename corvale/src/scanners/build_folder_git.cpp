// Which build folders git lets go: ignored, and holding no tracked file. Each question is asked
// once per batch of folders; when git's answer cannot be attributed to the folders exactly, each
// folder of the batch is asked alone, so the result is always what one call per folder gives.
#include "build_folder_git.h"

#include <numeric>
#include <unordered_map>

#include "corvale/build_folder_scanner.h"
#include "corvale/git.h"

namespace corvale::BuildFolderScanner {
namespace fs = std::filesystem;

namespace {

// This timeout is passed to every Git::run call in this file.
constexpr double gitTimeout = 60;
constexpr std::size_t batchBytes = 128 * 1024;  // well inside the argument space of one call
// This is the status that Git::run reports when git cannot be started. Each marker treats it as no
// answer.
constexpr int gitMissing = 127;

using Batch = std::vector<std::size_t>;  // indexes into the folder list

std::vector<Batch> batches(const std::vector<fs::path>& folders, const std::vector<std::size_t>& which) {
    std::vector<Batch> result;
    // Starting at the limit forces a new batch for the first folder. A path longer than batchBytes
    // still gets a batch of its own.
    std::size_t bytes = batchBytes;
    for (const std::size_t i : which) {
        // Each path costs its length plus one. With 100-byte paths (101 each), 1,297 fit in a
        // batch, since 130,997 plus 101 would pass 131,072.
        const std::size_t size = folders[i].native().size() + 1;
        if (bytes + size > batchBytes) {
            result.emplace_back();
            bytes = 0;
        }
        result.back().push_back(i);
        bytes += size;
    }
    return result;
}

std::vector<std::string> withPaths(std::vector<std::string> args, const std::vector<fs::path>& folders,
                                   const Batch& batch) {
    for (const std::size_t i : batch) args.push_back(folders[i].native());
    return args;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const auto end = text.find(separator);
        // Empty pieces are dropped, so "a\n\nb\n" gives "a" and "b".
        if (end > 0) pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

// A path as git prints it outside -z: verbatim, or in C-style quotes with backslash escapes and
// octal bytes. None when the quoting is malformed.
std::optional<std::string> unquote(std::string_view text) {
    // A line that is not quoted is taken verbatim.
    if (!text.starts_with('"')) return std::string(text);
    if (text.size() < 2 || !text.ends_with('"')) return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        const char c = text[i];
        // An escape starting with a digit from 0 to 3 is three octal digits, which keeps the value
        // at 0377 or below so it fits in one byte. For example, \303\251 gives two bytes.
        if (c >= '0' && c <= '3') {
            if (i + 2 >= text.size()) return std::nullopt;
            int value = 0;
            for (int k = 0; k < 3; ++k, ++i) {
                if (text[i] < '0' || text[i] > '7') return std::nullopt;
                value = value * 8 + (text[i] - '0');
            }
            // This undoes the inner loop's last step, so the outer ++i lands just after the
            // digits.
            --i;
            out += static_cast<char>(value);
            continue;
        }
        static constexpr std::string_view from = "abtnvfr\"\\", to = "\a\b\t\n\v\f\r\"\\";
        const auto at = from.find(c);
        if (at == std::string_view::npos) return std::nullopt;
        out += to[at];
    }
    return out;
}

bool ignoredAlone(const fs::path& folder, const fs::path& checkout) {
    // With -q, check-ignore prints nothing, and only exit 0 counts as ignored. A timeout or any
    // failure counts as not ignored.
    return Git::run(checkout, {"check-ignore", "-q", "--", folder.native()}, gitTimeout).ok();
}

bool tracksNothingAlone(const fs::path& folder, const fs::path& checkout) {
    const auto result = Git::run(checkout, {"ls-files", "--", folder.native()}, gitTimeout);
    // Any failure counts as tracking something, so the folder is kept.
    return result.ok() && result.stdout.empty();
}

// check-ignore prints each ignored path as it was given; exit 0 when some are, 1 when none are.
void markIgnored(const std::vector<fs::path>& folders, const Batch& batch, const fs::path& checkout,
                 std::vector<char>& ignored) {
    const auto result = Git::run(checkout, withPaths({"check-ignore", "--"}, folders, batch), gitTimeout);
    // A timeout or a missing git leaves the whole batch not ignored, without asking each folder
    // alone.
    if (result.timedOut || result.status == gitMissing) return;
    if (result.status == 0 || result.status == 1) {
        // A multimap is used because the same path may occur twice in folders, and every copy must
        // be marked.
        std::unordered_multimap<std::string, std::size_t> byPath;
        for (const std::size_t i : batch) byPath.emplace(folders[i].native(), i);
        std::vector<std::size_t> hits;
        bool attributed = true;
        for (const auto line : split(result.stdout, '\n')) {
            const auto path = unquote(line);
            const auto [from, to] = byPath.equal_range(path.value_or(""));
            // Every printed line must map back to a folder of the batch. One unknown or malformed
            // line sends the whole batch to calls made one folder at a time.
            attributed = attributed && path && from != to;
            for (auto it = from; it != to; ++it) hits.push_back(it->second);
        }
        // Status 1 must come with no hits and status 0 with some. Any mismatch, or any other
        // status, is settled folder by folder.
        if (attributed && hits.empty() == (result.status == 1)) {
            for (const std::size_t i : hits) ignored[i] = 1;
            return;
        }
    }
    for (const std::size_t i : batch) ignored[i] = ignoredAlone(folders[i], checkout);
}

// ls-files prints the tracked files inside the folders relative to the checkout.
void markTracked(const std::vector<fs::path>& folders, const Batch& batch, const fs::path& checkout,
                 std::vector<char>& tracked) {
    std::unordered_multimap<std::string, std::size_t> byRelative;
    bool attributable = true;
    for (const std::size_t i : batch) {
        const std::string relative = folders[i].lexically_relative(checkout).native();
        // A folder that is the checkout itself, or that lies outside it, cannot be matched to the
        // relative lines, so the whole batch is asked one folder at a time.
        attributable = attributable && !relative.empty() && relative != "." && !relative.starts_with("..");
        byRelative.emplace(relative, i);
    }
    if (attributable) {
        const auto result = Git::run(checkout, withPaths({"ls-files", "-z", "--"}, folders, batch), gitTimeout);
        // Unlike markIgnored, no answer counts as tracked here, so those folders are never
        // deleted.
        if (result.timedOut || result.status == gitMissing) {
            for (const std::size_t i : batch) tracked[i] = 1;
            return;
        }
        bool attributed = result.status == 0;
        for (const auto file : split(result.stdout, '\0')) {
            // The file itself (a submodule at the folder's place) and each folder above it.
            bool found = false;
            // Each prefix up to a slash is tried, then the whole path. For "build/x/y.o" the keys
            // tried are "build", "build/x" and "build/x/y.o".
            for (std::size_t end = file.find('/');; end = file.find('/', end + 1)) {
                const auto [from, to] = byRelative.equal_range(std::string(file.substr(0, end)));
                for (auto it = from; it != to; ++it) tracked[it->second] = 1;
                found = found || from != to;
                if (end == std::string_view::npos) break;
            }
            // A listed file under no folder of the batch means the output cannot be attributed.
            attributed = attributed && found;
        }
        // A nonzero status also ends in the per-folder fallback below.
        if (attributed) return;
    }
    for (const std::size_t i : batch) tracked[i] = !tracksNothingAlone(folders[i], checkout);
}

}  // namespace

std::vector<std::size_t> deletableIndexes(const std::vector<fs::path>& folders, const fs::path& checkout) {
    std::vector<std::size_t> all(folders.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<char> ignored(folders.size(), 0);
    // Only the folders found ignored in this first pass go on to the tracked check, which needs
    // one more git call per batch.
    for (const auto& batch : batches(folders, all)) markIgnored(folders, batch, checkout, ignored);

    std::vector<std::size_t> ignoredOnes;
    for (const std::size_t i : all) {
        if (ignored[i]) ignoredOnes.push_back(i);
    }
    std::vector<char> tracked(folders.size(), 0);
    for (const auto& batch : batches(folders, ignoredOnes)) markTracked(folders, batch, checkout, tracked);

    std::vector<std::size_t> result;
    // The result keeps the folders in their input order.
    for (const std::size_t i : ignoredOnes) {
        if (!tracked[i]) result.push_back(i);
    }
    return result;
}

std::vector<fs::path> deletable(const std::vector<fs::path>& folders, const fs::path& checkout) {
    std::vector<fs::path> result;
    // The indexes are turned back into paths, in the same order.
    for (const std::size_t i : deletableIndexes(folders, checkout)) result.push_back(folders[i]);
    return result;
}

}  // namespace corvale::BuildFolderScanner
