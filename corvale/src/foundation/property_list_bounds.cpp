#include "foundation/property_list_bounds.h"

#include <vector>

#include "usage/bplist.h"

namespace corvale::plist {
namespace {

// Walks the tree as libplist builds it, without recursion: every reference is followed where it
// is used, so a cycle only ends at the depth bound.
bool binaryWithinBounds(std::string_view bytes) {
    const auto reader = bplist::Reader::open(bytes);
    if (!reader) return false;
    struct Level {
        bplist::Reader::Container children;
        std::uint64_t next = 0;
    };
    std::vector<Level> path;
    std::size_t values = 0;
    const auto visit = [&](std::uint64_t ref) {
        const auto children = reader->children(ref);
        if (!children || ++values > maxValues) return false;
        if (children->count == 0) return true;
        if (path.size() >= maxDepth) return false;
        path.push_back({*children});
        return true;
    };
    if (!visit(reader->top())) return false;
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.children.count) {
            path.pop_back();
            continue;
        }
        if (!visit(reader->item(level.children, level.next++))) return false;
    }
    return true;
}

// The end of the text `close` from `at`, or the end of the bytes.
std::size_t after(std::string_view xml, std::size_t at, std::string_view close) {
    const auto end = xml.find(close, at);
    return end == std::string_view::npos ? xml.size() : end + close.size();
}

// Counts open elements: "<a>" opens, "</a>" closes, "<a/>", comments, CDATA, the XML declaration
// and the document type open nothing. Text holds no raw "<" in well-formed XML. Where libplist
// would end a construct later than this scan does (a quoted "?>"), the scan counts more, never
// less.
bool xmlWithinBounds(std::string_view xml) {
    std::size_t depth = 0;
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<!--")) {
            at = after(xml, at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = after(xml, at + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            at = after(xml, at + 2, "?>");
        } else if (rest.starts_with("<!")) {
            // A document type, with its internal subset up to "]>" when it has one.
            const auto end = xml.find_first_of("[>", at);
            at = end != std::string_view::npos && xml[end] == '[' ? after(xml, end, "]>") : after(xml, at, ">");
        } else {
            // The tag's end, passing over quoted attribute values.
            std::size_t end = at + 1;
            char quote = 0;
            for (; end < xml.size(); ++end) {
                const char c = xml[end];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (rest.starts_with("</")) {
                if (depth > 0) --depth;
            } else if (end >= xml.size() || xml[end - 1] != '/') {
                if (++depth > maxDepth) return false;
            }
            at = end;
        }
    }
    return true;
}

}  // namespace

bool withinBounds(std::string_view bytes) {
    return bytes.starts_with("bplist") ? binaryWithinBounds(bytes) : xmlWithinBounds(bytes);
}

}  // namespace corvale::plist
