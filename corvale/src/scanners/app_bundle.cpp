#include "scanners/app_bundle.h"

#include <plist/plist.h>

#include <cstdlib>

#include "corvale/files.h"

namespace corvale::apps {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t definitionLimit = 1 << 20;

std::optional<std::string> stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value) return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

}  // namespace

std::optional<std::string> readDefinition(const fs::path& path) {
    auto bytes = readFile(path, definitionLimit + 1);
    if (!bytes || bytes->size() > definitionLimit) return std::nullopt;
    return bytes;
}

PropertyList::PropertyList(void* root)
    : root_(root, [](void* node) { plist_free(static_cast<plist_t>(node)); }) {}

std::optional<PropertyList> PropertyList::read(const fs::path& path) {
    const auto bytes = readDefinition(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &root);
    if (!root) return std::nullopt;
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
        if (!value) return std::nullopt;
        values.push_back(std::move(*value));
    }
    return values;
}

BundleInfo bundleInfo(const fs::path& bundle) {
    const auto info = PropertyList::read(bundle / "Contents/Info.plist");
    if (!info) return {};
    BundleInfo result{info->string("CFBundleIdentifier"), std::nullopt};
    // A name with a "/" would lead out of the executables folder.
    if (auto name = info->string("CFBundleExecutable"); name && !name->empty() &&
                                                        name->find('/') == std::string::npos &&
                                                        *name != "." && *name != "..") {
        result.executable = bundle / "Contents/MacOS" / *name;
    }
    return result;
}

}  // namespace corvale::apps
