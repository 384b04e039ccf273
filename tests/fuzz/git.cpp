// Git's porcelain output with NUL-terminated fields: worktree lists and statuses built from random
// paths, branches and record kinds read back as exactly those worktrees, ignored paths and
// dirtiness, whatever bytes the paths hold.
#include <algorithm>

#include "corvale/worktree_scanner.h"
#include "fuzz_kit.h"

using fuzzkit::require;
using namespace corvale::WorktreeScanner;

namespace {

// A zero byte would end the field early, so each one becomes a slash. Every other byte is kept,
// including spaces and newlines.
std::string field(FuzzedDataProvider& in, std::size_t most = 24) {
    std::string s = in.ConsumeRandomLengthString(most);
    std::replace(s.begin(), s.end(), '\0', '/');
    return s;
}

void worktreeList(FuzzedDataProvider& in) {
    const std::filesystem::path repo = "/r/main";
    // The main worktree's record comes first, and an empty field ends each record. Expected holds
    // no entry for it, so parseList must leave it out.
    std::string out = "worktree /r/main" + std::string(1, '\0') + "HEAD 0123" + '\0' + "branch refs/heads/main" + '\0' + '\0';
    std::vector<Entry> expected;
    for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        // Each entry starts with the main repository, an absolute path, no branch and no lock.
        Entry entry{repo, "/" + field(in), std::nullopt, false};
        out += "worktree " + entry.path.string() + '\0' + "HEAD 4567" + '\0';
        if (in.ConsumeBool()) {
            entry.branch = field(in);
            // The branch is expected without its refs/heads/ prefix.
            out += "branch refs/heads/" + *entry.branch + '\0';
        } else {
            out += std::string("detached") + '\0';
        }
        if (in.ConsumeBool()) {
            entry.isLocked = true;
            // A lock with or without a reason sets isLocked alike.
            out += (in.ConsumeBool() ? "locked " + field(in) : std::string("locked")) + '\0';
        }
        // A prunable line adds nothing to the expected entry.
        if (in.ConsumeBool()) out += "prunable " + field(in) + '\0';
        out += '\0';
        expected.push_back(entry);
    }
    require(parseList(out, repo) == expected, "a worktree list reads back as written");
}

void status(FuzzedDataProvider& in) {
    std::string out;
    std::vector<std::string> ignored;
    bool dirty = false;
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        const std::string path = field(in);
        if (path.empty()) continue;  // git lists no empty path
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
                out += "!! " + path + '\0';
                ignored.push_back(path);
                break;
            case 1:
                out += "?? " + path + '\0';
                dirty = true;
                break;
            case 2: {
                const char codes[] = " MADU";
                // Two codes from " MADU" fill the two status columns. For example, " M" or "AD"
                // each mark the tree dirty.
                out += std::string{codes[in.ConsumeIntegralInRange(0, 4)], codes[in.ConsumeIntegralInRange(0, 4)]} +
                       " " + path + '\0';
                dirty = true;
                break;
            }
            default:  // a rename or copy, then the original path, which may read like a record
                // A rename or copy line is followed by its source path as a separate field,
                // written like "!! path". It must not be counted as an ignored path.
                out += std::string(in.ConsumeBool() ? "R " : " C") + " " + path + '\0' + "!! " + field(in) + '\0';
                dirty = true;
        }
    }
    const Status read = parseStatus(out);
    require(read.ignored == ignored && read.isDirty == dirty, "a status reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: worktreeList(in); break;
        case 1: status(in); break;
        default: {
            const std::string any = in.ConsumeRemainingBytesAsString();
            // Arbitrary bytes may give any entries, but each must carry the repository it was
            // parsed for.
            for (const auto& entry : parseList(any, "/r")) require(entry.repo == "/r", "entries keep their repository");
            (void)parseStatus(any);
        }
    }
    return 0;
}
