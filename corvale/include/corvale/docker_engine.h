#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which engine the `docker` command talks to, as the command itself works it out, and whether that
// engine runs on this computer. Disk and Running look only at an engine here.
namespace corvale::DockerEngine {

struct Place {
    // The engine's address ("unix:///var/run/docker.sock", "tcp://10.0.0.5:2376",
    // "ssh://deploy@staging"); empty when a context names no readable address.
    std::string address;
    // The context that named it; empty for DOCKER_HOST and the default engine.
    std::string context;
    bool local = true;
};

// DOCKER_HOST when set; else the context DOCKER_CONTEXT names, else the CLI configuration's
// "currentContext" (config.json in DOCKER_CONFIG, else HOME/.docker), whose meta.json holds its
// address; else the default socket. A context that is named but can't be read is not local.
Place locate(const std::map<std::string, std::string>& environment);
// The engine the program's tools reach.
Place current();

// A unix socket, or TCP to a loopback address ("localhost", 127.0.0.0/8, ::1); a bare "host:port"
// is TCP, as for the docker command.
bool isLocal(std::string_view address);

// The sentence for an engine that is not here; none for one that is.
std::optional<std::string> elsewhere(const Place& place);

// The records of a listing the engine printed: Docker prints one JSON object a line, Podman (also
// behind `docker`) one JSON array of them. A line that isn't JSON gives a discarded value.
std::vector<nlohmann::json> records(std::string_view text);

}  // namespace corvale::DockerEngine
