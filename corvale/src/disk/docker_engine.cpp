/*
 * Works out which Docker engine the client would reach and whether it runs on this machine, and
 * phrases a note when it does not. locate takes DOCKER_HOST first. Otherwise it finds the config
 * folder and the current context, from the environment or config.json, and looks up that context's
 * docker host in the context metadata. isLocal and loopback judge the address. records splits JSON
 * text into rows.
 */
#include "corvale/docker_engine.h"

#include <arpa/inet.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "corvale/files.h"
#include "corvale/paths.h"
#include "corvale/shell.h"
#include "corvale/split.h"

namespace corvale::DockerEngine {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::json;

constexpr const char* defaultSocket = "unix:///var/run/docker.sock";
// Passed to readFile as the size limit for a config file: 1,048,576 bytes.
constexpr std::size_t configLimit = 1 << 20;

std::string valueOf(const std::map<std::string, std::string>& environment, const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

std::optional<json> readJson(const fs::path& file) {
    const auto text = readFile(file, configLimit);
    if (!text) return std::nullopt;
    // Parsing without exceptions gives a discarded value on bad text, which is not an object, so a
    // malformed file yields none.
    json value = json::parse(*text, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::string stringAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The docker endpoint's address of the named context: its meta.json lies in a folder named after
// the name's digest, and holds the name itself too.
std::string contextAddress(const fs::path& config, const std::string& name) {
    std::error_code error;
    // Every folder under contexts/meta is tried and matched by its Name field; an iteration error
    // ends the search with no address.
    for (fs::directory_iterator it(config / "contexts/meta", error), end; !error && it != end;
         it.increment(error)) {
        const auto meta = readJson(it->path() / "meta.json");
        if (!meta || stringAt(*meta, "Name") != name) continue;
        const auto endpoints = meta->find("Endpoints");
        // The first folder that names the context decides: without an Endpoints object or a docker
        // endpoint, the address is empty.
        if (endpoints == meta->end() || !endpoints->is_object()) return {};
        const auto docker = endpoints->find("docker");
        return docker != endpoints->end() && docker->is_object() ? stringAt(*docker, "Host")
                                                                 : std::string();
    }
    return {};
}

bool loopback(std::string host) {
    if (host == "localhost") return true;
    // Strips the brackets so that "[::1]" parses as an IPv6 address.
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

}  // namespace

bool isLocal(std::string_view address) {
    const auto scheme = address.find("://");
    const std::string_view kind =
        scheme == std::string_view::npos ? "tcp" : address.substr(0, scheme);
    const std::string_view rest =
        scheme == std::string_view::npos ? address : address.substr(scheme + 3);
    // An address without a scheme is read as tcp, and a unix socket is always local; any scheme
    // other than tcp, http or https counts as remote.
    if (kind == "unix") return true;
    if (kind != "tcp" && kind != "http" && kind != "https") return false;
    std::string_view host = rest.substr(0, rest.find('/'));
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(0, close + 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return loopback(std::string(host));
}

Place locate(const std::map<std::string, std::string>& environment) {
    if (auto host = valueOf(environment, "DOCKER_HOST"); !host.empty()) {
        const bool local = isLocal(host);
        return {std::move(host), "", local};
    }
    fs::path config = valueOf(environment, "DOCKER_CONFIG");
    if (config.empty()) {
        const std::string home = valueOf(environment, "HOME");
        config = (home.empty() ? homeFolder() : fs::path(home)) / ".docker";
    }
    std::string context = valueOf(environment, "DOCKER_CONTEXT");
    if (context.empty()) {
        if (const auto settings = readJson(config / "config.json"))
            context = stringAt(*settings, "currentContext");
    }
    // No context, or the one named "default", means the default unix socket.
    if (context.empty() || context == "default") return {defaultSocket, "", true};
    std::string address = contextAddress(config, context);
    // A context whose address cannot be found is never treated as local.
    const bool local = !address.empty() && isLocal(address);
    return {std::move(address), std::move(context), local};
}

Place current() {
    return locate(Shell::environment());
}

std::optional<std::string> elsewhere(const Place& place) {
    if (place.local) return std::nullopt;
    if (place.address.empty()) {
        return "Brindlecap can't tell where Docker's context \"" + place.context +
               "\" leads, so Disk and Running leave Docker out.";
    }
    return "Docker here uses the engine at " + place.address +
           ", on another computer, so Disk and Running leave it out.";
}

std::vector<nlohmann::json> records(std::string_view text) {
    std::vector<nlohmann::json> rows;
    // A whole JSON array gives its elements; anything else is parsed one line at a time, and a bad
    // line yields a discarded value.
    if (auto whole = nlohmann::json::parse(text, nullptr, false); whole.is_array()) {
        for (auto& row : whole) rows.push_back(std::move(row));
        return rows;
    }
    for (const auto line : splitLines(text)) rows.push_back(nlohmann::json::parse(line, nullptr, false));
    return rows;
}

}  // namespace corvale::DockerEngine
