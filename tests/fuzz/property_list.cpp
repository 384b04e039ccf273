// Property lists of applications and launch definitions. Any bytes are read or refused without a
// crash (nesting, shared references, strings with a zero byte); a definition written by libplist,
// as XML or binary, reads back its strings, a string holding a zero byte reading as absent.
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>

#include "corvale/utf8.h"
#include "foundation/property_list_bounds.h"
#include "fuzz_kit.h"
#include "scanners/app_bundle.h"

using fuzzkit::require;
using namespace corvale;

namespace {

std::optional<std::string> expected(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

plist_t stringNode(const std::string& text) { return plist_new_string(text.c_str()); }

void written(FuzzedDataProvider& in) {
    // libplist takes C strings: a zero byte goes in through an XML text of our own.
    const std::string program = decodeUtf8Lossy(in.ConsumeRandomLengthString(40));
    std::vector<std::string> arguments(in.ConsumeIntegralInRange(0, 4));
    for (auto& argument : arguments) argument = decodeUtf8Lossy(in.ConsumeRandomLengthString(20));
    const int depth = in.ConsumeIntegralInRange(0, 100);
    const bool binary = in.ConsumeBool();

    plist_t root = plist_new_dict();
    const bool zeroFree = program.find('\0') == std::string::npos &&
                          std::all_of(arguments.begin(), arguments.end(),
                                      [](const std::string& a) { return a.find('\0') == std::string::npos; });
    if (!zeroFree) {
        plist_free(root);
        // As XML, where a zero byte can stand in the text.
        std::string xml = "<plist><dict><key>Program</key><string>";
        for (const char c : program) xml += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
        xml += "</string></dict></plist>";
        const auto list = apps::PropertyList::parse(xml);
        require(list.has_value(), "a definition with a zero byte in a string reads");
        require(list->string("Program") == expected(program), "a string with a zero byte is absent");
        return;
    }
    plist_dict_set_item(root, "Program", stringNode(program));
    plist_t array = plist_new_array();
    for (const auto& argument : arguments) plist_array_append_item(array, stringNode(argument));
    plist_dict_set_item(root, "ProgramArguments", array);
    plist_t deep = plist_new_string("x");
    for (int i = 0; i < depth; ++i) {
        plist_t outer = plist_new_array();
        plist_array_append_item(outer, deep);
        deep = outer;
    }
    plist_dict_set_item(root, "Deep", deep);

    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (binary) {
        plist_to_bin(root, &bytes, &length);
    } else {
        plist_to_xml(root, &bytes, &length);
    }
    plist_free(root);
    require(bytes != nullptr, "libplist writes the definition");
    const auto list = apps::PropertyList::parse(std::string_view(bytes, length));
    std::free(bytes);
    require(list.has_value(), "a definition nested a hundred deep reads");
    require(list->string("Program") == program, "the program reads back");
    require(list->strings("ProgramArguments") == arguments, "the arguments read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzzkit::bytes(data, size);
    if (size > 0 && data[0] == 0xFF) {
        FuzzedDataProvider in(data + 1, size - 1);
        written(in);
        return 0;
    }
    if (const auto list = apps::PropertyList::parse(bytes)) {
        for (const char* key : {"Program", "CFBundleIdentifier", "CFBundleExecutable"}) (void)list->string(key);
        (void)list->strings("ProgramArguments");
    }
    return 0;
}
