#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading application bundles and the definitions that launch them.
namespace corvale::apps {

// A regular file of at most 1 MiB, whole; none for anything else (a FIFO or device is never
// opened for reading, a bigger file is not a definition worth reading).
std::optional<std::string> readDefinition(const std::filesystem::path& path);

// A property list (XML or binary) whose root is a dictionary.
class PropertyList {
public:
    static std::optional<PropertyList> read(const std::filesystem::path& path);
    // The bytes of one, at most 1 MiB; none for anything nested too deep for libplist to read.
    static std::optional<PropertyList> parse(std::string_view bytes);

    std::optional<std::string> string(const char* key) const;
    // The value when it is an array of strings only.
    std::optional<std::vector<std::string>> strings(const char* key) const;

private:
    explicit PropertyList(void* root);
    std::shared_ptr<void> root_;
};

struct BundleInfo {
    std::optional<std::string> identifier;
    std::optional<std::filesystem::path>
        executable;  // the main executable, where the bundle names one
};
// From "Contents/Info.plist"; empty when it is missing or unreadable.
BundleInfo bundleInfo(const std::filesystem::path& bundle);

}  // namespace corvale::apps
