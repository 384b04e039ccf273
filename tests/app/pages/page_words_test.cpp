// The pages' own words: progress and button titles, and what stopping a running item does.
#include <gtest/gtest.h>

#include "model/wording.h"
#include "pages/page_words.h"

using namespace brindlecap;

namespace {

// The first argument is a zero-based index and the words count from one, so 0 of 3 reads "1 of 3".
// The shown number is held at the total: index 2 gives 3, and index 3 also gives 3 rather than "4
// of 3".
TEST(PageWords, ProgressCountsFromOneAndNeverPassesTheTotal) {
    EXPECT_EQ(PageWords::progress("Deleting", 0, 3), "Deleting 1 of 3");
    EXPECT_EQ(PageWords::progress("Stopping", 2, 3), "Stopping 3 of 3");
    EXPECT_EQ(PageWords::progress("Stopping", 3, 3), "Stopping 3 of 3");
}

// The locale is set first because the sizes in the titles are formatted through Wording. A count
// of zero reads "Nothing selected" whatever size comes with it, as the 5 GB case shows.
TEST(PageWords, ButtonTitles) {
    Wording::useLocale("en_US", "America/New_York");
    EXPECT_EQ(PageWords::stop(0), "Nothing selected");
    EXPECT_EQ(PageWords::stop(1), "Stop 1");
    EXPECT_EQ(PageWords::stop(12), "Stop 12");
    EXPECT_EQ(PageWords::remove(0, Wording::shownParts(5'000'000'000, 0)), "Nothing selected");
    EXPECT_EQ(PageWords::remove(2, Wording::shownParts(1'500'000'000, 0)), "Delete 1.5 GB");
    // Parts deleted now and moved to the Trash: the figure they add up to, as the header's.
    EXPECT_EQ(PageWords::remove(2, Wording::shownParts(6'400'000, 377'400'000)), "Delete 383 MB");
    // The two parts add up to 10.78 GB yet read 10.7, as 383.8 MB reads 383 in the case above:
    // these figures are never rounded up.
    EXPECT_EQ(PageWords::remove(2, Wording::shownParts(5'340'000'000, 5'440'000'000)),
              "Delete 10.7 GB");
}

// The home folder becomes "~" only when it is a whole leading part of the path, and a trailing
// slash on home is ignored. A longer name sharing the prefix ("anna") is left alone, as is home
// appearing later in the path. A home of "/" or an empty home never shortens anything.
TEST(PageWords, HomeBecomesATildeOnlyAsALeadingFolder) {
    struct Case {
        const char* folder;
        const char* home;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/ann/code/site", "/home/ann", "~/code/site"},
        {"/home/ann/code/site", "/home/ann/", "~/code/site"},
        {"/home/ann", "/home/ann", "~"},
        {"/home/anna/site", "/home/ann", "/home/anna/site"},
        {"/srv/home/ann/site", "/home/ann", "/srv/home/ann/site"},
        {"/tmp/home/ann/x/home/ann", "/home/ann", "/tmp/home/ann/x/home/ann"},
        {"/opt/site", "/", "/opt/site"},
        {"/opt/site", "", "/opt/site"},
    };
    // The folder and home are streamed into the failure message so that a failing row names
    // itself.
    for (const Case& c : cases)
        EXPECT_EQ(PageWords::homeRelative(c.folder, c.home), c.shown) << c.folder << " " << c.home;
}

// Only a server's detail uses its folder, shortened against home and isolated. Its key name uses
// U+2011, a non-breaking hyphen.
TEST(PageWords, StopDetailNamesTheFolderThenWhatStoppingDoes) {
    corvale::RunningItem server;
    server.kind = corvale::RunningItem::Kind::server;
    server.folder = "/home/ann/code/site";
    // The folder's name is outside text: isolated, a right-to-left mark in it stays in it.
    EXPECT_EQ(PageWords::stopDetail(server, "/home/ann"),
              "In " + Wording::isolated(QStringLiteral("~/code/site")) +
                  ". Stop asks it to quit, like Control\u2011C.");
    // The key's name never breaks at its hyphen.
    EXPECT_FALSE(PageWords::stopDetail(server, "/home/ann").contains("Control-"));
    // A folder outside home is shown in full, and the trailing U+200F is kept in the isolated
    // text, not stripped.
    server.folder = "/srv/site\u200F";
    EXPECT_EQ(PageWords::stopDetail(server, "/home/ann"),
              "In " + Wording::isolated(QStringLiteral("/srv/site\u200F")) +
                  ". Stop asks it to quit, like Control\u2011C.");

    corvale::RunningItem simulator;
    simulator.kind = corvale::RunningItem::Kind::simulator;
    // The simulator and container have no folder set, so the home argument does not change their
    // fixed sentences.
    EXPECT_EQ(PageWords::stopDetail(simulator, "/home/ann"),
              "Stop shuts the simulator down. Its apps and data stay.");
    corvale::RunningItem container;
    container.kind = corvale::RunningItem::Kind::container;
    EXPECT_EQ(PageWords::stopDetail(container, "/home/ann"),
              "Stop stops the container. It isn't removed.");
}

}  // namespace
