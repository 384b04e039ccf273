/*
 * Tests how the Docker engine is found and judged. isLocal classifies an address string. locate
 * follows the docker command's order: DOCKER_HOST first, then DOCKER_CONTEXT, then config.json's
 * currentContext, resolved through the contexts' meta.json files. elsewhere turns a place that
 * isn't local into a note. DockerConfig writes a throwaway configuration folder that locate reads
 * through DOCKER_CONFIG, and SetEnv sets process variables so code that calls current() sees them.
 * The later tests check that the scanners never run docker against a remote engine, and that a
 * context made by the real client is read the same way.
 */
#include "corvale/docker_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "corvale/docker_scanner.h"
#include "corvale/running_scanner.h"
#include "corvale/shell.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;
using testkit::FakeTools;

namespace {

// An address that names another computer; nothing here ever connects to it.
const std::string remote = "tcp://203.0.113.7:2376";

// The docker command's configuration folder, with its contexts' meta.json files (each in a folder
// named as the CLI names it; the name inside is what counts).
struct DockerConfig {
    // The folder whose path environment() hands over as DOCKER_CONFIG.
    testkit::TempDir dir;
    // Rewrites config.json on every call, so one folder serves every case of a loop; an empty name
    // writes an empty currentContext, which the cases treat as none chosen.
    void current(const std::string& name) const {
        dir.file("config.json", R"({"currentContext":")" + name + R"("})");
    }
    void context(const std::string& name, const std::string& host) const {
        // The folder is named by std::hash of the name, so a match has to come from the Name field
        // inside meta.json, not from the folder name.
        dir.file("contexts/meta/" + std::to_string(std::hash<std::string>{}(name)) + "/meta.json",
                 R"({"Name":")" + name + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" +
                     host + R"(","SkipTLSVerify":false}}})");
    }
    // Takes the extra variables by value and adds DOCKER_CONFIG last, so it overrides any
    // DOCKER_CONFIG a case passes; no HOME is set, so only this folder is read.
    std::map<std::string, std::string> environment(
        std::map<std::string, std::string> more = {}) const {
        more["DOCKER_CONFIG"] = dir.path().string();
        return more;
    }
};

// Sets an environment variable of this process for a test's length.
struct SetEnv {
    std::string name;
    // The overwrite flag of 1 replaces any value already set. Instances are destroyed in reverse
    // order of declaration, so a later SetEnv is unset first.
    SetEnv(std::string n, const std::string& value) : name(std::move(n)) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Unsets the variable; it does not put back a value that was there before.
    ~SetEnv() { ::unsetenv(name.c_str()); }
};

}  // namespace

TEST(DockerEngine, LocalIsAUnixSocketOrTcpToLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"unix:///var/run/docker.sock", true},
        {"unix:///run/user/1000/docker.sock", true},
        {"tcp://127.0.0.1:2375", true},
        {"tcp://127.8.9.1:2375", true},
        {"tcp://localhost:2375", true},
        {"tcp://[::1]:2375", true},
        {"tcp://[::ffff:127.0.0.1]:2375", true},
        {"localhost:2375", true},
        {"tcp://203.0.113.7:2376", false},
        {"tcp://128.0.0.1:2375", false},
        {"tcp://[2001:db8::1]:2375", false},
        {"tcp://localhost.example.com:2375", false},
        {"tcp://staging:2376", false},
        {"ssh://deploy@staging", false},
        {"ssh://me@localhost", false},
        {"fd://", false},
        {"npipe:////./pipe/docker_engine", false},
    };
    for (const auto& [address, local] : cases)
        EXPECT_EQ(DockerEngine::isLocal(address), local) << address;
}

TEST(DockerEngine, FindsTheEngineAsTheDockerCommandDoes) {
    DockerConfig config;
    config.context("staging", remote);
    config.context("rootless", "unix:///run/user/1000/docker.sock");
    config.context("hostless", "");
    // Each case rewrites currentContext and passes its own variables. A context that can't be
    // resolved expects an empty address with local false.
    const struct {
        const char* what;
        const char* current;  // config.json's currentContext, none when empty
        std::map<std::string, std::string> environment;
        std::string address;
        bool local;
    } cases[] = {
        {"nothing set", "", {}, "unix:///var/run/docker.sock", true},
        {"DOCKER_HOST", "", {{"DOCKER_HOST", remote}}, remote, false},
        {"DOCKER_HOST over the current context",
         "staging",
         {{"DOCKER_HOST", "unix:///tmp/d.sock"}},
         "unix:///tmp/d.sock",
         true},
        {"the current context", "staging", {}, remote, false},
        {"DOCKER_CONTEXT over the current one",
         "staging",
         {{"DOCKER_CONTEXT", "rootless"}},
         "unix:///run/user/1000/docker.sock",
         true},
        {"DOCKER_CONTEXT", "", {{"DOCKER_CONTEXT", "staging"}}, remote, false},
        {"the default context", "default", {}, "unix:///var/run/docker.sock", true},
        {"a context without its meta.json", "", {{"DOCKER_CONTEXT", "gone"}}, "", false},
        {"a context without an address", "", {{"DOCKER_CONTEXT", "hostless"}}, "", false},
    };
    for (const auto& c : cases) {
        config.current(c.current);
        const auto place = DockerEngine::locate(config.environment(c.environment));
        EXPECT_EQ(place.address, c.address) << c.what;
        EXPECT_EQ(place.local, c.local) << c.what;
        // elsewhere gives a note exactly when the place isn't local, so an unresolved context also
        // gets one.
        EXPECT_EQ(DockerEngine::elsewhere(place).has_value(), !c.local) << c.what;
    }
    EXPECT_EQ(DockerEngine::elsewhere({remote, "staging", false}),
              "Docker here uses the engine at tcp://203.0.113.7:2376, on another computer, so Disk "
              "and Running "
              "leave it out.");
    // With no address to show, the note names the context instead.
    EXPECT_EQ(DockerEngine::elsewhere({"", "gone", false}),
              "Brindlecap can't tell where Docker's context \"gone\" leads, so Disk and Running "
              "leave Docker out.");

    // Without DOCKER_CONFIG the configuration is HOME/.docker.
    testkit::TempDir home;
    home.file(".docker/config.json", R"({"currentContext":"staging"})");
    // The folder name "x" matches no hash, so this passes only because locate goes by the Name
    // field.
    home.file(".docker/contexts/meta/x/meta.json",
              R"({"Name":"staging","Endpoints":{"docker":{"Host":")" + remote + R"("}}})");
    EXPECT_EQ(DockerEngine::locate({{"HOME", home.path().string()}}).address, remote);
}

// Disk and Running leave another computer's engine out, and never ask it anything.
TEST(DockerEngine, AnotherComputersEngineIsLeftOutUnasked) {
    FakeTools tools;
    // Every docker call fails, and the call is recorded; the final check proves none was made
    // while the remote context was chosen.
    tools.fallback("docker", "", 1, "the engine on another computer was asked");
    DockerConfig config;
    config.context("staging", remote);
    config.current("staging");
    // The scanners call current(), which reads this process's environment, so the variable has to
    // be really set rather than passed in a map.
    const SetEnv where("DOCKER_CONFIG", config.dir.path().string());

    testkit::FakeHome home;
    const auto result =
        DockerScanner::scan({home.path(), ScanSettings(home.path()), InUse({}, true), 1717200000});
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_EQ(result.note, DockerEngine::elsewhere(DockerEngine::current()));
    EXPECT_TRUE(RunningScanner::containers().empty());
    EXPECT_TRUE(tools.calls("docker").empty());

    // The same engine chosen on this computer's socket is asked.
    const SetEnv here("DOCKER_HOST", "unix:///run/docker.sock");
    tools.answer(
        "docker", {"ps", "--no-trunc", "--format", "{{json .}}"},
        R"({"ID":"abc123","Names":"web","Labels":"","CreatedAt":"2024-05-01 09:30:00 +0200 CEST"})"
        "\n");
    tools.answer("docker", {"stats", "--no-stream", "--format", "{{.ID}}\t{{.MemUsage}}"},
                 "abc123\t10MiB / 1GiB\n");
    // One container: the ps line joined with its stats line by the ID abc123.
    ASSERT_EQ(RunningScanner::containers().size(), 1u);
    EXPECT_FALSE(tools.calls("docker").empty());
}

// The context the real docker command makes and chooses is read as it wrote it; making and choosing
// it contacts nothing.
TEST(DockerEngine, ReadsTheContextTheRealDockerCommandMade) {
    if (!Shell::find("docker")) GTEST_SKIP() << "no docker client on this machine";
    testkit::TempDir config;
    const SetEnv here("DOCKER_CONFIG", config.path().string());
    // Creating and choosing a context only writes files under DOCKER_CONFIG, so this needs no
    // engine.
    const auto made =
        Shell::run("docker", {"context", "create", "staging", "--docker", "host=" + remote}, 60);
    ASSERT_TRUE(made.ok()) << made.stderr;
    // A context that exists but isn't chosen leaves the default local socket in use.
    EXPECT_TRUE(DockerEngine::current().local) << "made, not yet chosen";
    ASSERT_TRUE(Shell::run("docker", {"context", "use", "staging"}, 60).ok());
    const auto place = DockerEngine::current();
    EXPECT_EQ(place.address, remote);
    EXPECT_EQ(place.context, "staging");
    EXPECT_FALSE(place.local);
}
