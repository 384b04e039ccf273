// The sweep as a table: pointer events over three lines and what each move applies.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pages/list_stack.h"
#include "pages/sweep.h"

using namespace brindlecap;

namespace {

// Three lines of 32 with 4 between them: a at 0...32, b at 36...68, c at 72...104.
LineFrames threeLines() {
    // Each frame spans x from 0 to 400. hitLine counts a y as part of a line only from 4 below its
    // top to 4 above its bottom, so line a is hit only for y from 4 up to 28.
    return {{"a", {0, 0, 400, 32}}, {"b", {0, 36, 400, 32}}, {"c", {0, 72, 400, 32}}};
}

// Release and reset carry no point; their x and y stay 0.
struct Event {
    enum Kind { press, move, release, reset } kind;
    double x = 0, y = 0;
};
Event press(double x, double y) { return {Event::press, x, y}; }
Event move(double x, double y) { return {Event::move, x, y}; }
Event release() { return {Event::release}; }
Event reset() { return {Event::reset}; }

struct Case {
    const char* name;
    std::set<std::string> ticked;  // lines whose candidates are all ticked
    std::vector<Event> events;
    std::vector<Sweep::Step> steps;  // one per move, empty steps left out
    bool clickSuppressed;            // a click delivered with the release does nothing
};

// The 12 threshold is a straight-line distance. (105,26) is about 11.2 away and (108,24) about
// 11.3 away, so both remain clicks, while (112,16) is exactly 12. The ticked set never changes
// during a case, so it only describes each line's state before the sweep. In the reset case, c
// counts as unticked, so the second sweep ticks.
const Case cases[] = {
    {"a press without a move is a click", {}, {press(100, 16), release()}, {}, false},
    {"moving less than 12 is a click", {}, {press(100, 16), move(105, 26), release()}, {}, false},
    {"just under 12 on a slant is a click", {}, {press(100, 16), move(108, 24), release()}, {},
     false},
    {"12 exactly starts the sweep on the start line", {}, {press(100, 16), move(112, 16)},
     {{{"a"}, true}}, true},
    {"a drag from an unticked line ticks every line it rests on", {},
     {press(100, 16), move(100, 52), move(100, 88), release()},
     {{{"a", "b"}, true}, {{"c"}, true}}, true},
    {"a drag from a ticked line unticks", {"a"}, {press(100, 16), move(100, 52)},
     {{{"a", "b"}, false}}, true},
    {"the start line decides, whatever the others", {"b", "c"},
     {press(100, 16), move(100, 52), move(100, 88)}, {{{"a", "b"}, true}, {{"c"}, true}}, true},
    {"coming back over a swept line does nothing", {},
     {press(100, 16), move(100, 52), move(100, 20), move(100, 52)}, {{{"a", "b"}, true}}, true},
    {"a line crossed between two moves is not applied", {}, {press(100, 16), move(100, 90)},
     {{{"a", "c"}, true}}, true},
    {"a drag from the gap between lines does nothing", {},
     {press(100, 34), move(100, 52), move(100, 88), release()}, {}, false},
    {"a drag from a line's top band does nothing", {}, {press(100, 2), move(100, 52)}, {},
     false},
    {"the bottom band and the gap belong to no line", {},
     {press(100, 16), move(100, 30), move(100, 66), move(100, 70)}, {{{"a"}, true}}, true},
    {"leaving every line applies only the start", {}, {press(100, 16), move(100, 400)},
     {{{"a"}, true}}, true},
    {"after a reset the next press starts afresh", {"a"},
     {press(100, 16), move(100, 52), release(), reset(), press(100, 88), move(100, 52)},
     {{{"a", "b"}, false}, {{"c", "b"}, true}}, true},
    {"a reset ends the suppression", {}, {press(100, 16), move(100, 52), release(), reset()},
     {{{"a", "b"}, true}}, false},
};

class SweepTable : public ::testing::TestWithParam<Case> {};

// Moves that apply no line are dropped before comparison. As a result, a case's steps list only
// the moves that changed something.
TEST_P(SweepTable, AppliesEachLineOnce) {
    const Case& c = GetParam();
    const LineFrames frames = threeLines();
    const auto isTicked = [&c](const std::string& line) { return c.ticked.count(line) > 0; };
    const auto hit = [&frames](ListPoint p) { return hitLine(frames, p); };
    Sweep sweep;
    std::vector<Sweep::Step> steps;
    for (const Event& event : c.events) {
        switch (event.kind) {
            case Event::press:
                sweep.press({event.x, event.y});
                break;
            case Event::move:
                // move receives the hit test and the ticked query as callbacks, so Sweep itself
                // holds no line geometry or tick state.
                if (auto step = sweep.move({event.x, event.y}, hit, isTicked);
                    !step.lines.empty())
                    steps.push_back(step);
                break;
            case Event::release:
                sweep.release();
                break;
            case Event::reset:
                sweep.reset();
                break;
        }
    }
    ASSERT_EQ(steps.size(), c.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].lines, c.steps[i].lines) << "step " << i;
        EXPECT_EQ(steps[i].on, c.steps[i].on) << "step " << i;
    }
    // A release alone leaves isSweeping true. Only reset clears it, as the last two cases show.
    EXPECT_EQ(sweep.isSweeping(), c.clickSuppressed);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// The cast to unsigned char keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Events, SweepTable, ::testing::ValuesIn(cases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(HitLine, FindsTheLineInsideItsBands) {
    const LineFrames frames = threeLines();
    struct Probe {
        double y;
        std::optional<std::string> line;
    };
    // The ranges are half-open. 4 and 27.9 hit a, but 28 does not. 100 is the end of c's band (c
    // runs from 72 to 104), so it misses.
    for (const Probe& probe : {Probe{3.9, std::nullopt}, {4, "a"}, {27.9, "a"}, {28, std::nullopt},
                               {34, std::nullopt}, {40, "b"}, {100, std::nullopt}})
        EXPECT_EQ(hitLine(frames, {10, probe.y}), probe.line) << "at " << probe.y;
    EXPECT_EQ(hitLine(frames, {400, 16}), std::nullopt);  // the right edge is outside
}

TEST(ListStack, PlacesEntriesWithSpacingLiftAndIndent) {
    const std::vector<StackEntry> entries = {
        {"head-safe", 28, 0, 0, false},  {"row", 32, 0, 0, true},   {"item", 32, 24, 0, true},
        {"head-review", 52, 0, 8, false}, {"row2", 32, 0, 0, true},
    };
    // Here 20 is the left inset, 400 the content width and 4 the gap. The head is 28 high, so the
    // row starts at 28+4=32, and the item at 32+32+4=68, indented to 20+24=44 and 376 wide.
    const Stack stacked = stack(entries, 20, 400, 4);
    ASSERT_EQ(stacked.frames.size(), 5u);
    EXPECT_DOUBLE_EQ(stacked.frames[1].y, 32);
    EXPECT_DOUBLE_EQ(stacked.frames[2].x, 44);
    EXPECT_DOUBLE_EQ(stacked.frames[2].width, 376);
    // The item ends at 68+32=100, so the head would start at 104. Its lift of 8 moves it up to 96.
    EXPECT_DOUBLE_EQ(stacked.frames[3].y, 104 - 8);  // the head's space above overlaps the gap
    EXPECT_DOUBLE_EQ(stacked.frames[4].y, 96 + 52 + 4);
    // The last row starts at 96+52+4=152 and ends at 152+32=184.
    EXPECT_DOUBLE_EQ(stacked.height, 184);
    const LineFrames frames = lineFrames(entries, stacked);
    // Only entries flagged as lines get line frames: row, item and row2.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].first, "item");
    EXPECT_DOUBLE_EQ(stack({}, 20, 400, 4).height, 0);
}

}  // namespace
