// The Trash ledger and the .trashinfo files. A ledger that reads writes back to one that reads the
// same, and entries added read back as added (or, with a date no file can hold, empty the ledger,
// as any bad value does). An item of any name moved to the Trash gets a .trashinfo whose Path=
// decodes to where it was; a move that fails leaves the item in place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "corvale/files.h"
#include "corvale/held_item.h"
#include "corvale/trash_ledger.h"
#include "corvale/utf8.h"
#include "fuzz_kit.h"
#include "platform/trash.h"

using fuzzkit::require;
using namespace corvale;
namespace fs = std::filesystem;

namespace {

using fuzzkit::scratch;

constexpr Date earliest = -62167219200, latest = 253402300799;  // 0000-01-01, 9999-12-31T23:59:59

void ledgerReadsWhatItWrites(std::string_view file) {
    const TrashLedger ledger(scratch() / "trash.json");
    writeFileAtomically(ledger.file, std::string(file));
    const auto read = ledger.read();
    ledger.remove({});  // writes back every entry
    require(ledger.read() == read, "a ledger that reads writes back to the same entries");
}

void entriesReadBack(FuzzedDataProvider& in) {
    const TrashLedger ledger(scratch() / "trash.json");
    std::vector<TrashEntry> entries(in.ConsumeIntegralInRange(0, 4));
    bool storable = true;
    for (auto& e : entries) {
        e.path = "/t/files/" + in.ConsumeRandomLengthString(16);  // any bytes: not UTF-8 too
        std::replace(e.path.begin(), e.path.end(), '\0', '_');
        e.title = decodeUtf8Lossy(in.ConsumeRandomLengthString(16));
        e.safety = static_cast<Safety>(in.ConsumeIntegralInRange(0, 2));
        e.date = static_cast<Date>(in.ConsumeIntegral<std::int64_t>() % 300'000'000'000);
        storable = storable && e.date >= earliest && e.date <= latest;
        e.fileID = in.ConsumeIntegral<std::uint64_t>();
        if (in.ConsumeBool()) e.maker = decodeUtf8Lossy(in.ConsumeRandomLengthString(8));
        if (in.ConsumeBool()) e.device = in.ConsumeIntegral<std::uint64_t>();
        if (in.ConsumeBool()) e.born = in.ConsumeIntegral<std::int64_t>();
        if (in.ConsumeBool()) {
            e.info = TrashInfoID{decodeUtf8Lossy(in.ConsumeRandomLengthString(24)), in.ConsumeIntegral<std::uint64_t>(),
                                 in.ConsumeIntegral<std::int64_t>()};
        }
    }
    fs::remove(ledger.file);
    ledger.add(entries);
    require(ledger.read() == (storable ? entries : std::vector<TrashEntry>{}),
            "entries added read back, unless a date is beyond what the file holds");
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void trashInfoNamesTheItem(FuzzedDataProvider& in) {
    std::string name = in.ConsumeRemainingBytesAsString().substr(0, 260);
    std::replace(name.begin(), name.end(), '/', '_');
    std::erase(name, '\0');
    if (name.empty() || name == "." || name == "..") return;
    const fs::path folder = scratch() / "items", item = folder / name, data = scratch() / "data";
    fs::create_directories(folder);
    const int fd = ::open(item.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;  // a name too long for the file system
    ::close(fd);

    fs::path trashed;
    try {
        trashed = platform::moveToTrash(HeldItem::hold(item), data);
    } catch (const std::exception&) {
        require(fs::is_regular_file(fs::symlink_status(item)), "a move that fails leaves the item in place");
        fs::remove(item);
        return;
    }
    require(!fs::exists(fs::symlink_status(item)) && fs::is_regular_file(fs::symlink_status(trashed)),
            "the item moved into the Trash");
    const fs::path info = data / "Trash/info" / (trashed.filename().string() + ".trashinfo");
    const auto text = readFile(info);
    require(text.has_value(), "the item has its .trashinfo");
    const auto path = text->find("\nPath="), date = text->find("\nDeletionDate=");
    require(text->starts_with("[Trash Info]\n") && path != std::string::npos && date != std::string::npos,
            "a .trashinfo has its group and keys");
    const std::string encoded = text->substr(path + 6, text->find('\n', path + 1) - path - 6);
    require(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~/%") ==
                std::string::npos,
            "Path= holds only unreserved characters and escapes");
    require(percentDecoded(encoded) == item.string(), "Path= decodes to where the item was");
    fs::remove(trashed);
    fs::remove(info);
}

}  // namespace

// The first byte picks the test: "L" a ledger file, "E" entries to add, anything else a name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzedDataProvider in(data + 1, size - 1);
    if (data[0] == 'L') {
        ledgerReadsWhatItWrites(fuzzkit::bytes(data + 1, size - 1));
    } else if (data[0] == 'E') {
        entriesReadBack(in);
    } else {
        trashInfoNamesTheItem(in);
    }
    return 0;
}
