// The session-log line reader and its byte search: a needle is found where std::string_view::find
// finds it, and a read hands over exactly the complete lines after the start that hold every
// needle, returning the offset after the last line break, as a plain split of the file does.
#include <fstream>

#include "fuzz_kit.h"
#include "usage/log_lines.h"
#include "usage/needle.h"

using fuzzkit::require;
using namespace corvale::usage;

namespace {

// The path is computed on the first call and kept in a static, so every run of the target
// overwrites the same file.
const std::string& scratchFile() {
    static const std::string path = (fuzzkit::scratch() / "log.jsonl").string();
    return path;
}

// Line breaks are dropped because the expected lines are split at '\n', so a needle holding one
// could never lie in a line; an empty result becomes a single quote, so every needle has at least
// one byte.
std::string needleText(FuzzedDataProvider& in) {
    std::string text = in.ConsumeRandomLengthString(12);
    std::erase(text, '\n');
    return text.empty() ? std::string("\"") : text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> texts(in.ConsumeIntegralInRange(0, 3));
    for (auto& text : texts) text = needleText(in);
    // The anchor is drawn only when at least one needle exists.
    const bool anchored = !texts.empty() && in.ConsumeBool();
    const std::string anchorText = anchored ? needleText(in) : "";
    const std::string content = in.ConsumeRemainingBytesAsString();
    // The start is the first input byte taken modulo one more than the content's length, so it
    // lies in 0..size and may fall mid-line: with data[0] = 7 and 5 bytes of content it is 7 % 6 =
    // 1.
    const auto from = static_cast<std::int64_t>(content.empty() ? 0 : data[0] % (content.size() + 1));

    LineFilter filter;
    for (const auto& text : texts) {
        filter.needles.emplace_back(text);
        const Needle& needle = filter.needles.back();
        require(needle.in(content) == (content.find(text) != std::string::npos), "a needle is found where find finds it");
        const char* at = needle.find(content.data(), content.data() + content.size());
        require(at == nullptr || static_cast<std::size_t>(at - content.data()) == content.find(text),
                "a needle's first occurrence is find's");
    }
    if (anchored) filter.anchor.emplace(anchorText);

    // The expected lines are every '\n'-terminated line from the start on; a trailing piece with
    // no line break is never complete, so "ab\ncd" read from 0 gives only "ab" and an end of 3,
    // and with no line break the end stays at the start.
    std::vector<std::string> expected;
    std::size_t end = static_cast<std::size_t>(from);
    for (std::size_t at = end, nl; (nl = content.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string_view line(content.data() + at, nl - at);
        // A line is kept only when it holds the anchor (if any) and every needle.
        bool holds = !anchored || line.find(anchorText) != std::string_view::npos;
        for (const auto& text : texts) holds = holds && line.find(text) != std::string_view::npos;
        if (holds) expected.emplace_back(line);
        end = nl + 1;
    }

    // The file is written in binary with truncation, so it holds exactly the content's bytes
    // before the reader runs.
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc) << content;
    std::vector<std::string> lines;
    const auto offset = scanLines(scratchFile(), from, filter, [&](std::string_view line) { lines.emplace_back(line); });
    require(lines == expected, "the lines handed over are the complete lines holding every needle");
    require(offset == static_cast<std::int64_t>(end), "the offset is just after the last line break read");
    return 0;
}
