/*
 * Tests how Wording formats text by locale: times and days relative to a now, distances and
 * durations, byte counts, percentages, lists, pace advice, and the bidirectional isolation of
 * outside text. The locale and zone persist across tests. So each test pins them through Pinned,
 * or sets the POSIX locale variables, restores them and pins again. Times are offsets from a fixed
 * Friday 10:00 instant, which keeps expected strings stable. Helpers write US strings with narrow
 * no-break spaces, read ICU bidi levels and build bare forecasts. The last test feeds NaN,
 * infinities and extreme integers to check that every call still returns.
 */
#include "model/wording.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <cmath>
#include <limits>
#include <memory>

#include "kit/print.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
namespace W = brindlecap::Wording;

namespace {

// Friday 14 March 2025, 10:00 in New York (14:00 UTC).
constexpr double friday10 = 1741960800;
// In seconds, the unit Wording's times use here.
constexpr double hour = 3600;
constexpr double minute = 60;

// Each test pins the locale and the time zone; the United States English forms of ICU put a
// narrow no-break space before the am/pm marker.
struct Pinned {
    // Pinned only sets the locale and restores nothing on destruction, so the last pin stays in
    // effect for later tests.
    explicit Pinned(const char* locale) { W::useLocale(locale, "America/New_York"); }
};

// The bidirectional embedding level of each character of a left-to-right paragraph (0: laid out
// left to right in its place).
std::vector<int> levels(const QString& text) {
    // status starts as success. Once it holds an error, ICU calls do nothing and the loop stops
    // early, returning fewer levels than characters.
    UErrorCode status = U_ZERO_ERROR;
    // ubidi_close as the deleter frees the bidi object on every path out.
    const std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), ubidi_close);
    // UBIDI_LTR fixes the paragraph level at 0. A level of 0 then means plain left-to-right text
    // in its place, while odd levels are right-to-left runs.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.utf16()),
                  static_cast<int32_t>(text.size()), UBIDI_LTR, nullptr, &status);
    std::vector<int> result;
    for (qsizetype i = 0; U_SUCCESS(status) && i < text.size(); ++i)
        result.push_back(ubidi_getLevelAt(bidi.get(), static_cast<int32_t>(i)));
    return result;
}

QString us(const char16_t* text) {
    // Lets expected strings write the narrow no-break space as _: us(u"3:05_PM") gives 3:05, then
    // U+202F, then PM.
    return QString::fromUtf16(text).replace(u'_', QChar(0x202F));
}

corvale::Forecast forecast(double used, double rate) {
    // Only used and rate are set; advice is tested from these two alone.
    corvale::Forecast f;
    f.limit.used = used;
    f.rate = rate;
    return f;
}

}  // namespace

// friday20 is 20:00 Friday. A day name needs both a new calendar day and at least six hours ahead:
// 01:59 Saturday fails the first, 16:00 Friday fails the second, and 02:00 Saturday passes. A past
// time gives none, and eight days ahead gives only the weekday.
TEST(Wording, DayIfLaterNeedsSixHoursAndAnotherDay) {
    const Pinned pinned("en_US");
    const double friday20 = friday10 + 10 * hour;
    EXPECT_EQ(W::dayIfLater(friday20 + 5 * hour + 59 * minute, friday20), std::nullopt)
        << "after midnight, but too soon";
    EXPECT_EQ(W::dayIfLater(friday10 + 6 * hour, friday10), std::nullopt)
        << "six hours, but the same day";
    EXPECT_EQ(W::dayIfLater(friday20 + 6 * hour, friday20), u"Saturday"_s);
    EXPECT_EQ(W::dayIfLater(friday10 + 8 * 24 * hour, friday10), u"Saturday"_s)
        << "over a week: the weekday alone";
    EXPECT_EQ(W::dayIfLater(friday10 - 30 * hour, friday10), std::nullopt);
}

TEST(Wording, TimesInBothClocks) {
    struct Case {
        const char* locale;
        QString soon, later, clockLater, hourMinute;
        std::optional<QString> pm, am;
        QString dayMonth;
    };
    // Two hours after 10:00 is 12:00 on the same day, so no weekday is shown. Six hours after
    // 20:00 crosses into Saturday.
    const double friday20 = friday10 + 10 * hour;
    const Case table[] = {
        {"en_US", us(u"at 12:00_PM"), us(u"Saturday at 2:00_AM"), us(u"Sat 2:00_AM"), u"3:05"_s,
         u"PM"_s, u"AM"_s, u"March 14"_s},
        {"en_GB", u"at 12:00"_s, u"Saturday at 02:00"_s, u"Sat 02:00"_s, u"15:05"_s, std::nullopt,
         std::nullopt, u"14 March"_s},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.locale);
        const Pinned pinned(c.locale);
        EXPECT_EQ(W::moment(friday10 + 2 * hour, friday10), c.soon);
        EXPECT_EQ(W::moment(friday20 + 6 * hour, friday20), c.later);
        EXPECT_EQ(W::clock(friday20 + 6 * hour, friday20), c.clockLater);
        EXPECT_FALSE(W::clock(friday20 + 6 * hour, friday20).contains(u" at "_s));
        // clock is moment without the leading "at ", so mid(3) cuts those three characters.
        EXPECT_EQ(W::clock(friday10 + 2 * hour, friday10), c.soon.mid(3));
        // In en_US 15:05 shows as 3:05 without a marker, and amPM supplies the marker separately.
        // en_GB uses the 24-hour form and has no marker.
        EXPECT_EQ(W::hourMinute(friday10 + 5 * hour + 5 * minute), c.hourMinute);
        EXPECT_EQ(W::amPM(friday10 + 5 * hour), c.pm);
        // One hour before 10:00 is 09:00, a morning hour.
        EXPECT_EQ(W::amPM(friday10 - hour), c.am);
        EXPECT_EQ(W::dayMonth(friday10), c.dayMonth);
    }
}

TEST(Wording, TimeWeekdayAndHourAlone) {
    {
        const Pinned pinned("en_US");
        EXPECT_EQ(W::time(friday10 + 5 * hour + 5 * minute), us(u"3:05_PM"));
        EXPECT_EQ(W::shortWeekday(friday10), u"Fri"_s);
        EXPECT_EQ(W::hour(friday10 + 5 * hour), us(u"3_PM"));
        // The zone name is the one pinned, passed through as given.
        EXPECT_EQ(W::timeZoneName(), u"America/New_York"_s);
    }
    const Pinned pinned("en_GB");
    EXPECT_EQ(W::time(friday10 + 5 * hour + 5 * minute), u"15:05"_s);
    EXPECT_EQ(W::shortWeekday(friday10), u"Fri"_s);
}

// A desktop's region choice sets LC_TIME and LC_NUMERIC while LANG (and LC_MESSAGES) stay the
// language: the clock follows the first, the decimal mark and units the second, each read the
// POSIX way (LC_ALL, then the category, then LANG; an empty one counts as unset), and the
// sentences stay English.
TEST(Wording, FormatsFollowTheirOwnCategories) {
    struct Case {
        const char *all, *time, *numeric, *messages, *lang;
        QString clock, weekday, size, unit, list;
    };
    const QString en_US = us(u"3:05_PM");
    const Case table[] = {
        {"", "en_GB.UTF-8", "", "", "en_US.UTF-8", u"15:05"_s, u"Saturday"_s, u"1.9 GB"_s,
         u"GB"_s, u"a, b, and c"_s},
        {"", "de_DE.UTF-8", "de_DE.UTF-8", "", "en_US.UTF-8", u"15:05"_s, u"Samstag"_s,
         u"1,9 GB"_s, u"GB"_s, u"a, b, and c"_s},
        {"", "", "", "de_DE.UTF-8", "en_US.UTF-8", en_US, u"Saturday"_s, u"1.9 GB"_s, u"GB"_s,
         u"a, b, and c"_s},
        {"", "", "fr_FR.UTF-8", "", "en_US.UTF-8", en_US, u"Saturday"_s, u"1,9 Go"_s,
         u"Go"_s, u"a, b, and c"_s},
        {"", "", "", "", "en_GB.UTF-8", u"15:05"_s, u"Saturday"_s, u"1.9 GB"_s, u"GB"_s,
         u"a, b and c"_s},
        {"", "", "", "", "de_DE.UTF-8", u"15:05"_s, u"Samstag"_s, u"1,9 GB"_s, u"GB"_s,
         u"a, b, and c"_s},
        {"fr_FR.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8", u"15:05"_s,
         u"samedi"_s, u"1,9 Go"_s, u"Go"_s, u"a, b, and c"_s},
    };
    const Pinned zone("en_US");
    // The five variables are saved here and restored after the loop, because setenv changes the
    // environment of the whole process.
    const char* names[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    const double friday20 = friday10 + 10 * hour;
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.all) + "|" + c.time + "|" + c.numeric + "|" + c.messages + "|" +
                     c.lang);
        const char* values[] = {c.all, c.time, c.numeric, c.messages, c.lang};
        // Empty strings are written rather than unset; per the comment above, an empty one counts
        // as unset.
        for (std::size_t i = 0; i < std::size(names); ++i) setenv(names[i], values[i], 1);
        // Rereads the variables. Each row follows LC_ALL, then the category, then LANG; in the
        // last row, the French LC_ALL wins over every en_US category.
        W::useEnvironmentLocales();
        EXPECT_EQ(W::time(friday10 + 5 * hour + 5 * minute), c.clock);
        EXPECT_EQ(W::moment(friday20 + 6 * hour, friday20).section(u' ', 0, 1),
                  c.weekday + u" at"_s);
        // Narrow no-break spaces are turned into no-break spaces, so one expected string fits
        // either spacing. 1,940,000,000 bytes is 1.94 GB, shown with one decimal as 1.9.
        EXPECT_EQ(W::sizeText(1'940'000'000).replace(QChar(0x202F), QChar(0xA0)), c.size);
        EXPECT_EQ(W::headNumber(1'940'000'000).second, c.unit);
        EXPECT_EQ(W::list({u"a"_s, u"b"_s, u"c"_s}), c.list);
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    // Restores the pinned locale, since the last row's environment settings would otherwise
    // remain.
    W::useLocale("en_US", "America/New_York");
}

TEST(Wording, DistanceWidthsAndRounding) {
    struct Case {
        double minutes;
        bool wide;
        const char16_t* us;  // en_US
        const char16_t* gb;  // en_GB
    };
    // Minutes are truncated (45.9 gives 45), and a negative span shows as zero. From an hour up,
    // the narrow form gives at most two units, and from two days on only days. So 1499 min is 1d
    // with 59 min dropped, 1570 is 1d 2h, and 3000 is 2d.
    const Case table[] = {
        {0, false, u"0 min", u"0 mins"},
        {-30, false, u"0 min", u"0 mins"},  // a later date that is in fact earlier
        {45.9, false, u"45 min", u"45 mins"},
        {59, false, u"59 min", u"59 mins"},
        {60, false, u"1h", u"1h"},
        {323, false, u"5h 23m", u"5h 23m"},
        {1440, false, u"1d", u"1d"},
        {1499, false, u"1d", u"1d"},
        {1570, false, u"1d 2h", u"1d 2h"},
        {2879, false, u"1d 23h", u"1d 23h"},
        {2880, false, u"2d", u"2d"},
        {3000, false, u"2d", u"2d"},
        {323, true, u"5 hours, 23 minutes", u"5 hours, 23 minutes"},
        {45, true, u"45 minutes", u"45 minutes"},
    };
    for (const char* locale : {"en_US", "en_GB"}) {
        const Pinned pinned(locale);
        for (const Case& c : table) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(c.minutes));
            const QString expected =
                QString::fromUtf16(std::string(locale) == "en_US" ? c.us : c.gb);
            // The narrow flag is passed both ways, and every row gives the same text either way.
            EXPECT_EQ(W::distance(friday10, friday10 + c.minutes * minute, false, c.wide),
                      expected);
            EXPECT_EQ(W::distance(friday10, friday10 + c.minutes * minute, true, c.wide), expected)
                << "narrow: no effect";
        }
    }
}

TEST(Wording, ByteCounts) {
    const Pinned pinned("en_US");
    struct Case {
        std::int64_t bytes;
        const char16_t* gigabytes;
        const char16_t* sizeText;
        const char16_t* number;
        const char16_t* unit;
        std::int64_t shown;  // what `gigabytes` stands for
    };
    // gigabytes stays in MB below a billion bytes, rounding to whole MB (999,999,999 gives 1,000
    // MB). From there it shows GB with one decimal below 10 and whole numbers above, so 9.99 GB
    // becomes 10. sizeText switches to GB at 100,000,000 with one decimal. Negatives stay in MB,
    // and the halves -2.5 and 3.5 MB give -2 and 4.
    const Case table[] = {
        {0, u"0 MB", u"0 MB", u"0", u"MB", 0},
        {87'000'000, u"87 MB", u"87 MB", u"87", u"MB", 87'000'000},
        {99'999'999, u"100 MB", u"100 MB", u"100", u"MB", 100'000'000},
        {100'000'000, u"100 MB", u"0.1 GB", u"100", u"MB", 100'000'000},
        {512'300'000, u"512 MB", u"0.5 GB", u"512", u"MB", 512'000'000},
        {999'999'999, u"1,000 MB", u"1.0 GB", u"1,000", u"MB", 1'000'000'000},
        {1'000'000'000, u"1 GB", u"1.0 GB", u"1", u"GB", 1'000'000'000},
        {1'540'000'000, u"1.5 GB", u"1.5 GB", u"1.5", u"GB", 1'500'000'000},
        {1'550'000'000, u"1.6 GB", u"1.6 GB", u"1.6", u"GB", 1'600'000'000},
        {2'000'000'000, u"2 GB", u"2.0 GB", u"2", u"GB", 2'000'000'000},
        {9'990'000'000, u"10 GB", u"10.0 GB", u"10", u"GB", 10'000'000'000},
        {12'400'000'000, u"12 GB", u"12.4 GB", u"12", u"GB", 12'000'000'000},
        {1'234'500'000'000, u"1,234 GB", u"1,234.5 GB", u"1,234", u"GB", 1'234'000'000'000},
        {-5'000'000'000, u"-5,000 MB", u"-5,000 MB", u"-5,000", u"MB", -5'000'000'000},
        {-2'500'000, u"-2 MB", u"-2 MB", u"-2", u"MB", -2'000'000},
        {3'500'000, u"4 MB", u"4 MB", u"4", u"MB", 4'000'000},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(W::gigabytes(c.bytes), QString::fromUtf16(c.gigabytes));
        EXPECT_EQ(W::sizeText(c.bytes), QString::fromUtf16(c.sizeText));
        EXPECT_EQ(W::headNumber(c.bytes),
                  std::pair(QString::fromUtf16(c.number), QString::fromUtf16(c.unit)));
        // The byte count that the gigabytes text stands for: 1,540,000,000 shows as 1.5 GB, which
        // stands for 1,500,000,000.
        EXPECT_EQ(W::gigabytesShown(c.bytes), c.shown);
    }
    // The true argument keeps tenths, where headNumber alone would round 12.3 GB to 12.
    EXPECT_EQ(W::headNumber(12'300'000'000, true).first, u"12.3"_s) << "a sum of parts in tenths";
}

TEST(Wording, TheLocaleSetsTheSeparators) {
    const Pinned pinned("de_DE");
    // de_DE swaps the marks: a comma for decimals and a dot for thousands.
    EXPECT_EQ(W::headNumber(1'540'000'000).first, u"1,5"_s);
    EXPECT_EQ(W::headNumber(1'234'500'000'000).first, u"1.234"_s);
}

TEST(Wording, Advice) {
    const Pinned pinned("en_US");
    struct Case {
        double used, rate, hoursAhead;
        const char16_t* text;
    };
    // A rate that would use exactly the rest by `until` is at the same pace. With 30 used, one
    // hour needs 70 against 100, so 30% slower. With 50 used over two hours, it needs 25 an hour
    // against 20, so 25% faster. Rounding turns 40/40.4 (0.99% slower) into 1%, and 0.25% into
    // none.
    const Case table[] = {
        {50, 0, 1, u""},                   // no rate
        {50, 20, 0, u""},                  // until is now
        {50, 20, -1, u""},                 // until has passed
        {60, 40, 1, u"at the same pace"},  // runs out exactly then
        {30, 100, 1, u"if you go 30% slower"},
        {50, 20, 2, u"if you go 25% faster"},
        {60, 40.1, 1, u"at the same pace"},  // 0.25% slower rounds to none
        {60, 39.9, 1, u"at the same pace"},
        {60, 40.4, 1, u"if you go 1% slower"},  // 0.99% rounds up
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.used) + " " + std::to_string(c.rate));
        EXPECT_EQ(W::advice(forecast(c.used, c.rate), friday10 + c.hoursAhead * hour, friday10),
                  QString::fromUtf16(c.text));
    }
}

TEST(Wording, PercentListsAndDurations) {
    struct Case {
        const char* locale;
        const char16_t *list3, *list2, *quarter, *day;
    };
    // en_GB drops the serial comma and pluralizes the unit abbreviations. 900 s is a quarter hour
    // and 86400 s a day. A single list item comes back unchanged.
    const Case table[] = {
        {"en_US", u"Docker, Xcode, and 3 more", u"caches and the Trash", u"15 min", u"24 hr"},
        {"en_GB", u"Docker, Xcode and 3 more", u"caches and the Trash", u"15 mins", u"24 hrs"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.locale);
        const Pinned pinned(c.locale);
        EXPECT_EQ(W::list({u"Docker"_s, u"Xcode"_s, u"3 more"_s}), QString::fromUtf16(c.list3));
        EXPECT_EQ(W::list({u"caches"_s, u"the Trash"_s}), QString::fromUtf16(c.list2));
        EXPECT_EQ(W::list({u"caches"_s}), u"caches"_s);
        EXPECT_EQ(W::duration(900), QString::fromUtf16(c.quarter));
        EXPECT_EQ(W::duration(86400), QString::fromUtf16(c.day));
        EXPECT_EQ(W::percent(0.42), u"42%"_s);
        EXPECT_EQ(W::percent(0.805), u"80%"_s) << "half to even";
    }
}

TEST(Wording, OutsideTextIsIsolatedFromTheSentenceAroundIt) {
    // A folder's name ending in an unterminated right-to-left mark and override.
    const QString name = u"site"_s + QChar(0x200F) + QChar(0x202E) + u"1"_s;
    const QString after = u": It didn't stop. 2 stopped."_s;
    // Without isolation, the override leaves the trailing sentence at a nonzero level, so it would
    // be reordered.
    const auto plain = levels(name + after);
    ASSERT_NE(plain.back(), 0) << "unisolated, the name reorders what follows";
    // Wrapped, both the three characters "In " before the name and everything after it stay at
    // level 0.
    const QString sentence = u"In "_s + W::isolated(name) + after;
    const auto isolated = levels(sentence);
    ASSERT_EQ(isolated.size(), static_cast<std::size_t>(sentence.size()));
    for (qsizetype i = sentence.size() - after.size(); i < sentence.size(); ++i)
        EXPECT_EQ(isolated[static_cast<std::size_t>(i)], 0) << i;
    for (qsizetype i = 0; i < 3; ++i) EXPECT_EQ(isolated[static_cast<std::size_t>(i)], 0) << i;

    // U+2068 opens an isolate, U+2067 opens a right-to-left one, U+2069 closes either.
    struct Case {
        QString text, expected;
    };
    const Case table[] = {
        {u"code"_s, u"\u2068code\u2069"_s},
        {QString(), u"\u2068\u2069"_s},
        // A stray pop would end ours early; an open isolate of its own would keep ours open.
        {u"a\u2069b"_s, u"\u2068ab\u2069"_s},
        {u"a\u2067b"_s, u"\u2068a\u2067b\u2069\u2069"_s},
        {u"\u2067b\u2069"_s, u"\u2068\u2067b\u2069\u2069"_s},
        // Control characters show as a mark, never as a break: C0, DEL, C1, the separators.
        {u"nl\nrepo"_s, u"\u2068nl\uFFFDrepo\u2069"_s},
        {u"a\tb\rc\u0000d\u007Fe\u0085f\u009Bg\u2028h\u2029i"_s,
         u"\u2068a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFDg\uFFFDh\uFFFDi\u2069"_s},
        {u"caf\u00E9 \u00A0x"_s, u"\u2068caf\u00E9 \u00A0x\u2069"_s},
    };
    // Even empty text gets the opening and closing marks.
    for (const Case& c : table) EXPECT_EQ(W::isolated(c.text), c.expected) << c.text.toStdString();
    // The std::string overload takes UTF-8, so its two trailing bytes become é.
    EXPECT_EQ(W::isolated(std::string("caf\xc3\xa9")), u"\u2068café\u2069"_s);
}

TEST(Wording, LimitNamesIsolateTheModelTheAgentReported) {
    // With no model, the name is the tool then the window. A reported model goes between them,
    // isolated as outside text.
    corvale::Limit limit{corvale::Tool::claude, corvale::Limit::Window::week, std::nullopt, 10, 0};
    EXPECT_EQ(W::limitName(limit), u"Claude week"_s);
    limit.model = "Opus";
    limit.window = corvale::Limit::Window::fiveHours;
    EXPECT_EQ(W::limitName(limit), u"Claude "_s + W::isolated(u"Opus"_s) + u" 5h"_s);
}

TEST(Wording, AnyNumberIsTakenWithoutHarm) {
    const Pinned pinned("en_US");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, infinities and huge values must not fail. The calls that return text must also give
    // non-empty text, while amPM, dayIfLater, advice and percent are only required to return.
    for (const double odd : {nan, inf, -inf, 1e300, -1e300}) {
        SCOPED_TRACE(odd);
        EXPECT_FALSE(W::moment(odd, friday10).isEmpty());
        EXPECT_FALSE(W::clock(friday10, odd).isEmpty());
        EXPECT_FALSE(W::hourMinute(odd).isEmpty());
        EXPECT_FALSE(W::dayMonth(odd).isEmpty());
        (void)W::amPM(odd);
        (void)W::dayIfLater(odd, friday10);
        EXPECT_FALSE(W::distance(friday10, odd, false, false).isEmpty());
        EXPECT_FALSE(W::distance(odd, friday10, false, true).isEmpty());
        EXPECT_FALSE(W::duration(odd).isEmpty());
        (void)W::advice(forecast(odd, 10), friday10 + hour, friday10);
        (void)W::advice(forecast(50, odd), friday10 + hour, friday10);
        (void)W::advice(forecast(50, 10), odd, friday10);
        (void)W::percent(odd);
    }
    // An infinite distance still comes out in days.
    EXPECT_TRUE(W::distance(friday10, inf, false, false).endsWith(u'd'))
        << "clamped to a huge number of days";
    // Both int64 extremes, where negating the minimum would overflow, must still give text.
    for (const std::int64_t bytes :
         {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_FALSE(W::gigabytes(bytes).isEmpty());
        EXPECT_FALSE(W::sizeText(bytes).isEmpty());
        EXPECT_FALSE(W::headNumber(bytes).first.isEmpty());
    }
}
