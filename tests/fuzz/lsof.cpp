// lsof's name fields: a name printed the way lsof prints it must be among the readings of what it
// printed, and every reading without a backslash must print back to the same text. A listing of such names gives an
// in-use snapshot holding each name and all its folders.
#include <algorithm>
#include <set>

#include "corvale/in_use.h"
#include "disk/lsof_names.h"
#include "fuzz_kit.h"

using fuzzkit::require;

namespace {

// As lsof prints a name in the C locale; with an unsigned char, 0xFF prints as "^?".
std::string printed(std::string_view name, bool unsignedChar) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else if (b == '\b' || b == '\f' || b == '\n' || b == '\r' || b == '\t') {
            out += '\\';
            out += "bfnrt"[std::string_view("\b\f\n\r\t").find(c)];
        } else if (b < 0x20) {
            out += '^';
            out += static_cast<char>(b + 0x40);
        } else if (b == 0xFF && unsignedChar) {
            out += "^?";
        } else {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// Whether lsof prints the name as the text, 0xFF either way (the text holds both only when a
// literal "^?" or "\xff" is in the name).
bool printsAs(std::string_view name, std::string_view text) {
    std::size_t at = 0;
    for (const char c : name) {
        const std::string_view rest = text.substr(std::min(at, text.size()));
        std::string form = printed(std::string_view(&c, 1), false);
        if (c == '\xff' && rest.starts_with("^?")) form = "^?";
        if (!rest.starts_with(form)) return false;
        at += form.size();
    }
    return at == text.size();
}

// How many "^" in the printed text could start a control byte.
std::size_t caretPairs(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const char next = text[i + 1];
        if (text[i] == '^' && (next == '?' || (next > '@' && next <= '_' && std::string_view("HIJLM").find(next) == std::string_view::npos))) ++n;
    }
    return n;
}

void checkName(const std::string& name, bool unsignedChar) {
    const std::string text = printed(name, unsignedChar);
    const auto readings = corvale::lsof::decodeName(text);
    require(!readings.empty(), "a name has at least one reading");
    const std::set<std::string> distinct(readings.begin(), readings.end());
    require(distinct.size() == readings.size(), "readings are distinct");
    for (const auto& reading : readings) {
        // A backslash that starts no escape is read as itself, which lsof never prints: such
        // readings are extra, not wrong.
        if (reading.find('\\') != std::string::npos) continue;
        require(printsAs(reading, text), "every reading prints back to the same text");
    }
    if (caretPairs(text) <= 8) require(distinct.contains(name), "the name is among its readings");
}

}  // namespace

// The input: one byte whose lowest bit says how lsof was built, then names separated by zero bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool unsignedChar = (data[0] & 1) != 0;
    std::vector<std::string> paths;
    std::string listing = "p1234\n";
    for (auto rest = fuzzkit::bytes(data + 1, size - 1); paths.size() < 8;) {
        const auto cut = rest.find('\0');
        const std::string name(rest.substr(0, std::min<std::size_t>(cut, 255)));
        (void)corvale::lsof::decodeName(name);  // as lsof's output, whatever it holds
        checkName(name, unsignedChar);
        const std::string path = "/" + name;
        paths.push_back(path);
        listing += "f" + std::to_string(paths.size()) + "\nn" + printed(path, unsignedChar) + "\n";
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }

    // The listing's paths: each name, in use with every folder above it.
    const auto open = corvale::lsof::openPaths(listing);
    const corvale::InUse inUse(open, true);
    for (const auto& path : paths) {
        if (caretPairs(printed(path, unsignedChar)) > 8) continue;
        require(std::find(open.begin(), open.end(), path) != open.end(), "the listing gives every name");
        // The path and every path cut at its last "/" down to the root.
        for (std::string folder = path; folder != "/";) {
            require(inUse.folders.contains(folder), "every folder of an open file is in use");
            const auto slash = folder.rfind('/');
            folder = slash == 0 ? "/" : folder.substr(0, slash);
        }
    }
    require(!inUse.folders.contains("/"), "the root is never in use");
    return 0;
}
