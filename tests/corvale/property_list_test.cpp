/*
 * Checks two guards on property lists. apps::PropertyList::parse drops any string or string array
 * that holds a zero byte, in both XML and binary form. plist::withinBounds rejects binary and XML
 * lists that nest past plist::maxDepth, whose shared references expand to too many values, that
 * reference themselves, or that are cut short, and parse refuses the same inputs. The helpers
 * build binary lists with bplist::Writer and XML lists by repeating tags.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/property_list_bounds.h"
#include "scanners/app_bundle.h"
#include "usage/bplist.h"

using namespace corvale;

namespace {

// `depth` arrays, each holding `refs` references to the next, around an empty dictionary.
std::string nestedArrays(std::uint64_t depth, int refs = 1) {
    // Sized for depth + 1 objects: the arrays and the dictionary that closes the chain.
    bplist::Writer out(depth + 1, 0);
    for (std::uint64_t i = 0; i < depth; ++i) {
        out.arrayHead(static_cast<std::uint64_t>(refs));
        // Array i points only at object i + 1, so depth 2 gives 0 → 1 → 2, with object 2 the
        // dictionary. With refs 2, every value below an array is reached twice, so the expanded
        // count doubles at each level.
        for (int k = 0; k < refs; ++k) out.ref(i + 1);
    }
    out.dictHead(0);
    return std::string(std::move(out).finish()->view());
}

std::string repeat(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// An XML property list whose root array holds `depth` nested arrays in all.
std::string nestedXml(std::size_t depth) {
    // The <plist> element adds one more level on top of `depth`.
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">" + repeat("<array>", depth) + repeat("</array>", depth) +
           "</plist>";
}

}  // namespace

TEST(PropertyList, AStringHoldingAZeroByteIsAbsent) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero byte. A plain literal would end the string at it.
    const auto withZero = apps::PropertyList::parse("<dict><key>Program</key><string>\0</string></dict>"s);
    ASSERT_TRUE(withZero);
    // A string with a zero byte comes back absent rather than cut at the zero.
    EXPECT_EQ(withZero->string("Program"), std::nullopt);

    const auto list = apps::PropertyList::parse(
        "<plist><dict><key>Program</key><string>/opt/a b/run</string>"
        "<key>ProgramArguments</key><array><string>x</string><string>y\0z</string></array>"
        "<key>Clean</key><array><string>x</string></array></dict></plist>"s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->string("Program"), "/opt/a b/run");
    // One bad element makes the whole array absent, not just that element.
    EXPECT_EQ(list->strings("ProgramArguments"), std::nullopt);
    EXPECT_EQ(list->strings("Clean"), std::vector<std::string>{"x"});

    // A binary dictionary of one entry: object 0 is the dictionary, key reference 1 is "Program",
    // and value reference 2 is "a\0b".
    bplist::Writer out(3, 0);
    out.dictHead(1);
    out.ref(1);
    out.ref(2);
    out.string("Program");
    out.string("a\0b"s);
    const auto binary = apps::PropertyList::parse(std::move(out).finish()->view());
    ASSERT_TRUE(binary);
    // value_or covers the case where the value comes back absent. Either way no zero byte may
    // reach the caller.
    EXPECT_EQ(binary->string("Program").value_or("").find('\0'), std::string::npos);  // libplist cuts it short
}

TEST(PropertyList, NestingAndSharedReferencesAreBoundedBeforeLibplistReadsThem) {
    EXPECT_TRUE(plist::withinBounds(nestedArrays(plist::maxDepth)));
    EXPECT_FALSE(plist::withinBounds(nestedArrays(plist::maxDepth + 1)));
    // Keeps the input under 1 MiB, so its rejection rests on nesting rather than on length.
    const std::string deep = nestedArrays(100'000);  // overflows libplist's stack
    ASSERT_LT(deep.size(), std::size_t{1} << 20);
    EXPECT_FALSE(plist::withinBounds(deep));
    // parse refuses it as well, so libplist never gets to read it.
    EXPECT_FALSE(apps::PropertyList::parse(deep));

    EXPECT_TRUE(plist::withinBounds(nestedArrays(17, 2)));   // 2^18 - 1 values once expanded
    EXPECT_FALSE(plist::withinBounds(nestedArrays(40, 2)));  // 2^41 - 1
    // A single array whose only reference is object 0, which is the array itself.
    bplist::Writer cycle(1, 0);
    cycle.arrayHead(1);
    cycle.ref(0);
    EXPECT_FALSE(plist::withinBounds(std::move(cycle).finish()->view()));
    // A binary header followed by text, with no valid object table behind it.
    EXPECT_FALSE(plist::withinBounds("bplist00 cut short"));

    // The <plist> element counts as one level.
    EXPECT_TRUE(plist::withinBounds(nestedXml(plist::maxDepth - 1)));
    // maxDepth arrays plus the <plist> element is one level past the limit.
    EXPECT_FALSE(plist::withinBounds(nestedXml(plist::maxDepth)));
    EXPECT_FALSE(plist::withinBounds(nestedXml(140'000)));
    EXPECT_FALSE(apps::PropertyList::parse(nestedXml(140'000)));
    // Empty elements, comments, CDATA and the document type open nothing.
    const std::string quiet = "<!DOCTYPE plist [ <!ENTITY a \"<array>\"> ]><plist>" +
                              repeat("<array/><!-- <array> --><string><![CDATA[<array>]]></string>", 200) +
                              "</plist>";
    EXPECT_TRUE(plist::withinBounds(quiet));
}
