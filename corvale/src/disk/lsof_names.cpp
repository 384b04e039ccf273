#include "disk/lsof_names.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "corvale/split.h"

namespace corvale::lsof {
namespace {

constexpr std::size_t maxReadings = 256;

// lsof writes "\xhh" in lower case, so "\xC3" is no escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<char> namedControl(char c) {
    switch (c) {
        case '\\': return '\\';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
    }
}

// The byte "^c" stands for; none for "^@" (no name holds a zero byte) and for the controls lsof
// prints with a backslash ("\b", "\t", "\n", "\f", "\r"). "^?" is 0xFF where lsof is built with an
// unsigned char.
std::optional<char> caretControl(char c) {
    if (c == '?') return '\xff';
    if (c <= '@' || c > '_') return std::nullopt;
    const char control = static_cast<char>(c - '@');
    if (std::string_view("\b\t\n\f\r").find(control) != std::string_view::npos) return std::nullopt;
    return control;
}

// The escape at `at` ("\\", "\t", "\xHH"...): its byte and its length; none when there is none.
std::optional<std::pair<char, std::size_t>> escape(std::string_view in, std::size_t at) {
    if (in[at] != '\\' || at + 1 >= in.size()) return std::nullopt;
    if (const auto control = namedControl(in[at + 1])) return std::pair{*control, std::size_t{2}};
    // Only bytes from 0x7F up: lsof prints the others as they are or in one of the forms above.
    if (in[at + 1] == 'x' && at + 3 < in.size() && hexValue(in[at + 2]) >= 0 && hexValue(in[at + 3]) >= 0) {
        const int value = hexValue(in[at + 2]) * 16 + hexValue(in[at + 3]);
        if (value >= 0x7F) return std::pair{static_cast<char>(value), std::size_t{4}};
    }
    return std::nullopt;
}

bool caretPair(std::string_view in, std::size_t at) {
    return in[at] == '^' && at + 1 < in.size() && caretControl(in[at + 1]);
}

// Reads the printed text from `at`. At every caret pair the reading forks: the control byte, or a
// literal "^" with the decoding going on from the next character (which may start an escape or
// another pair). The all-literal reading comes first.
class Walk {
public:
    explicit Walk(std::string_view in) : in_(in) {}

    void all(std::size_t at, std::string prefix, std::vector<std::string>& out) const {
        while (at < in_.size()) {
            if (caretPair(in_, at)) {
                all(at + 1, prefix + '^', out);
                prefix += *caretControl(in_[at + 1]);
                at += 2;
                continue;
            }
            at = step(at, prefix);
        }
        out.push_back(std::move(prefix));
    }

    // The reading that takes every caret literally, or every pair as a control byte.
    std::string one(bool controls) const {
        std::string out;
        for (std::size_t at = 0; at < in_.size();) {
            if (controls && caretPair(in_, at)) {
                out += *caretControl(in_[at + 1]);
                at += 2;
                continue;
            }
            at = step(at, out);
        }
        return out;
    }

    // How many readings there are, counting no further than `cap + 1`.
    std::size_t count(std::size_t cap) const {
        // readings[i]: the readings of the text from i; filled from the end.
        std::vector<std::size_t> readings(in_.size() + 2, 1);
        for (std::size_t at = in_.size(); at-- > 0;) {
            if (caretPair(in_, at)) {
                readings[at] = std::min(cap + 1, readings[at + 1] + readings[at + 2]);
            } else if (const auto e = escape(in_, at)) {
                readings[at] = readings[at + e->second];
            } else {
                readings[at] = readings[at + 1];
            }
        }
        return readings[0];
    }

private:
    // One escape or one plain character.
    std::size_t step(std::size_t at, std::string& out) const {
        if (const auto e = escape(in_, at)) {
            out += e->first;
            return at + e->second;
        }
        out += in_[at];
        return at + 1;
    }

    std::string_view in_;
};

}  // namespace

std::vector<std::string> decodeName(std::string_view printed) {
    const Walk walk(printed);
    if (walk.count(maxReadings) > maxReadings) return {walk.one(false), walk.one(true)};
    std::vector<std::string> all;
    walk.all(0, {}, all);
    return all;
}

std::vector<std::string> openPaths(std::string_view listing) {
    std::vector<std::string> paths;
    for (const auto line : splitLines(listing)) {
        if (!line.starts_with("n/")) continue;
        for (auto& path : decodeName(line.substr(1))) paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace corvale::lsof
