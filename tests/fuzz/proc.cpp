// /proc/PID/stat and status: a command name of any bytes, blanks and parentheses included, never
// shifts the fields read after it, and the user ids come from the "Uid:" line alone. The TCP
// tables are read whatever their lines hold.
#include <unistd.h>

#include <cmath>
#include <map>

#include "fuzz_kit.h"
#include "running/proc_fs.h"

using fuzzkit::require;
using namespace corvale::procfs;

namespace {

// As the kernel writes the name on status's first line.
std::string escaped(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // Only a line break and a backslash are escaped; tabs, blanks and parentheses pass through
        // as they are.
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Any status of up to 512 bytes and any stat are read only to show that they do not crash; the
    // result is discarded.
    if (in.ConsumeBool()) {
        (void)basics(in.ConsumeRandomLengthString(512), in.ConsumeRemainingBytesAsString());
        return 0;
    }
    if (in.ConsumeBool()) {  // a /proc/net/tcp table: any line, any address
        (void)tcpDisplayClients({in.ConsumeRandomLengthString(4096), in.ConsumeRemainingBytesAsString()});
        return 0;
    }
    // The name is up to 15 bytes with zero bytes removed, so it may hold blanks, parentheses or
    // line breaks, as in "a) b (".
    std::string name = in.ConsumeRandomLengthString(15);
    std::erase(name, '\0');
    // Z, X and x are the states that must read as ended.
    const char state = "RSDZTtXxI"[in.ConsumeIntegralInRange(0, 8)];
    const auto ppid = in.ConsumeIntegralInRange<std::int32_t>(0, 4194304);
    const auto flags = in.ConsumeIntegral<std::uint32_t>();
    const auto start = in.ConsumeIntegralInRange<std::uint64_t>(0, 1ULL << 40);
    const std::array<uid_t, 3> uids{in.ConsumeIntegral<uid_t>(), in.ConsumeIntegral<uid_t>(), in.ConsumeIntegral<uid_t>()};

    // The pid, the parenthesised name, the state and the parent fill fields 1 to 4, so a name with
    // ") " inside tests that later fields are not shifted.
    std::string stat = std::to_string(in.ConsumeIntegralInRange(1, 4194304)) + " (" + name + ") " + state + " " +
                       std::to_string(ppid);
    std::map<int, std::uint64_t> written;
    // Fields 5 to 52 are random 16-bit values, except field 9 (the flags) and field 22 (the
    // start); the map keeps every value for the checks below.
    for (int field = 5; field <= 52; ++field) {
        const std::uint64_t value = field == 9 ? flags : field == 22 ? start : in.ConsumeIntegral<std::uint16_t>();
        written[field] = value;
        stat += " " + std::to_string(value);
    }
    stat += "\n";
    // The Uid line has four ids, the fourth repeating the first, and only the first three are
    // compared.
    const std::string status = "Name:\t" + escaped(name) + "\nUmask:\t0022\nState:\t" + state + "\nPPid:\t" +
                               std::to_string(ppid) + "\nUid:\t" + std::to_string(uids[0]) + "\t" +
                               std::to_string(uids[1]) + "\t" + std::to_string(uids[2]) + "\t" +
                               std::to_string(uids[0]) + "\nGid:\t0\t0\t0\t0\n";

    const auto read = basics(status, stat);
    require(read.has_value(), "a well-formed stat and status read");
    require(read->ppid == ppid && read->uids == uids, "the parent and user ids are the ones written");
    require(read->pgid == static_cast<std::int32_t>(written[5]) && read->sid == static_cast<std::int32_t>(written[6]) &&
                read->tty == static_cast<std::int32_t>(written[7]),
            "the group, session and terminal are fields 5 to 7");
    // Only bit 0x00200000 of field 9 decides the kernel-thread flag.
    require(read->kernelThread == ((flags & 0x00200000) != 0), "the kernel-thread flag is field 9's");
    require(read->ended == (state == 'Z' || state == 'X' || state == 'x'), "the state is field 3's");
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // The start is the boot time plus field 22 in clock ticks: 1000 ticks at 100 per second is
    // boot time plus 10 seconds, within 1e-3.
    require(std::abs(read->started - (bootTime() + static_cast<double>(start) / ticks)) < 1e-3,
            "the start is field 22's");
    return 0;
}
