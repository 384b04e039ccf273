/*
 * Reads launch definitions and property lists from disk with a 1 MiB cap, parses them through
 * libplist, and pulls an application bundle's identifier and main executable from its Info.plist.
 * A PropertyList holds the parsed root in a shared pointer whose deleter calls plist_free, so its
 * copies share one tree that is freed once. Its getters return strings only through stringValue,
 * which reads each string by pointer and length.
 */
#include "scanners/app_bundle.h"

#include <plist/plist.h>

#include <cstdint>
#include <string_view>

#include "corvale/files.h"
#include "foundation/property_list_bounds.h"

namespace corvale::apps {
namespace fs = std::filesystem;
namespace {

// This 1 MiB cap is shared by readDefinition and parse.
constexpr std::size_t definitionLimit = 1 << 20;

// Read by pointer and length: libplist's copying getter aborts on a string that holds a zero
// byte, which no name or path can, so such a string counts as absent.
std::optional<std::string> stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::nullopt;
    // The length the getter reports is taken as the byte count, so an embedded zero byte stays
    // visible to the check below.
    const std::string_view text(value, static_cast<std::size_t>(length));
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<std::string> readDefinition(const fs::path& path) {
    // Asking for one byte more than the cap tells a larger file apart from one of exactly 1 MiB.
    auto bytes = readFile(path, definitionLimit + 1);
    if (!bytes || bytes->size() > definitionLimit) return std::nullopt;
    return bytes;
}

PropertyList::PropertyList(void* root)
    : root_(root, [](void* node) { plist_free(static_cast<plist_t>(node)); }) {}

std::optional<PropertyList> PropertyList::read(const fs::path& path) {
    const auto bytes = readDefinition(path);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
    // An empty buffer, an oversized one, or one that withinBounds rejects never reaches libplist.
    if (bytes.empty() || bytes.size() > definitionLimit || !plist::withinBounds(bytes)) return std::nullopt;
    plist_t root = nullptr;
    // Success is judged by root alone, through the check that follows.
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    // A list whose root is an array or a scalar is freed here, because no PropertyList takes
    // ownership of it.
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return std::nullopt;
    }
    return PropertyList(root);
}

std::optional<std::string> PropertyList::string(const char* key) const {
    return stringValue(plist_dict_get_item(static_cast<plist_t>(root_.get()), key));
}

std::optional<std::vector<std::string>> PropertyList::strings(const char* key) const {
    const plist_t array = plist_dict_get_item(static_cast<plist_t>(root_.get()), key);
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return std::nullopt;
    std::vector<std::string> values;
    for (std::uint32_t i = 0, n = plist_array_get_size(array); i < n; ++i) {
        auto value = stringValue(plist_array_get_item(array, i));
        // A single non-string element makes the whole key count as absent, not a shorter list.
        if (!value) return std::nullopt;
        values.push_back(std::move(*value));
    }
    return values;
}

BundleInfo bundleInfo(const fs::path& bundle) {
    const auto info = PropertyList::read(bundle / "Contents/Info.plist");
    if (!info) return {};
    // The identifier is kept even when the executable name is rejected below.
    BundleInfo result{info->string("CFBundleIdentifier"), std::nullopt};
    // A name with a "/" would lead out of the executables folder.
    if (auto name = info->string("CFBundleExecutable"); name && !name->empty() &&
                                                        name->find('/') == std::string::npos &&
                                                        *name != "." && *name != "..") {
        // Empty names, ".", ".." and any name with a slash are refused above, so this path stays
        // directly inside Contents/MacOS.
        result.executable = bundle / "Contents/MacOS" / *name;
    }
    return result;
}

}  // namespace corvale::apps
