#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kit/temp_dir.h"

namespace testkit {

// A folder of fake command-line tools, put first on the runner's search path for the fixture's
// lifetime. Each fake logs every call's argument vector and answers from what the test registered.
class FakeTools {
public:
    FakeTools();
    ~FakeTools();  // restores the search folders it replaced

    const std::filesystem::path& folder() const { return dir_.path(); }

    // When `tool` is called with exactly `args`: sleeps `seconds`, prints `out` and `err`, exits
    // with `status`. The first registered match wins. Calls that match nothing print a complaint
    // to standard error and exit 99, unless a fallback was set.
    void answer(const std::string& tool, const std::vector<std::string>& args, const std::string& out,
                int status = 0, const std::string& err = "", double seconds = 0);
    // The answer for calls that match no registered argument vector.
    void fallback(const std::string& tool, const std::string& out, int status = 0, const std::string& err = "");
    // A tool whose behaviour is the given bash body (after the call is logged). "$FAKE_DIR" is this
    // folder.
    void script(const std::string& tool, const std::string& body);

    // Every call of `tool` so far, in order, as argument vectors.
    std::vector<std::vector<std::string>> calls(const std::string& tool) const;

private:
    void install(const std::string& tool);
    TempDir dir_{"brindlecap-fakes"};
    std::vector<std::filesystem::path> previous_;
    int answers_ = 0;
};

}  // namespace testkit
