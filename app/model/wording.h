#pragma once

// How the model and the pages word times, spans, byte counts and a slower pace, in the user's
// formats and time zone. Times, dates, weekdays and spans follow the time formats (LC_TIME);
// numbers, sizes and percentages the number formats (LC_NUMERIC); each read the POSIX way, so a
// desktop's region choice counts whatever the language. Byte units are decimal (1 GB = 10^9
// bytes). The sentences are English in every language ("at ", "if you go ", the "and" of a list,
// which follows the user's English where LC_MESSAGES names one).
// Pure functions of their arguments and the formats; any thread. Every one takes any value
// without undefined behaviour: non-finite or huge numbers are clamped first.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/date.h"
#include "corvale/limits.h"

namespace brindlecap::Wording {

using corvale::Date;

// The full weekday name ("Tuesday"), only when `date` lies at least six hours after `now` and on
// a later calendar day.
std::optional<QString> dayIfLater(Date date, Date now);
// "at 3:05 PM", or "Tuesday at 3:05 PM" on a later day.
QString moment(Date date, Date now);
// "3:05 PM", or "Tue 3:05 PM" on a later day.
QString clock(Date date, Date now);
// The hour and two-digit minute without an am/pm marker ("3:05", "15:05").
QString hourMinute(Date date);
// The am or pm symbol, only where the locale uses a 12-hour clock.
std::optional<QString> amPM(Date date);
// The day of the month and the full month name ("March 14", "14 March").
QString dayMonth(Date date);
// The time alone, shortened ("3:05 PM", "15:05").
QString time(Date date);
// The abbreviated weekday alone ("Tue").
QString shortWeekday(Date date);
// The hour alone with an abbreviated day period ("3 PM"); where the locale's clock has no day
// period, the hour as that clock writes it.
QString hour(Date date);
// The span from `from` to `to` in days, hours and minutes: from a day on without minutes, from two
// days on in whole days. Wide with `wide`, else narrow above 59 minutes ("5h 23m"), else
// abbreviated ("45 min"). `narrow` changes nothing.
QString distance(Date from, Date to, bool narrow, bool wide);

// "512 MB" below 1 GB, "1.5 GB" (at most one decimal) below 10 GB, else "12 GB". With `tenths`,
// one decimal is allowed from 10 GB on too: for a total of parts that show one.
QString gigabytes(std::int64_t bytes, bool tenths = false);
// "87 MB" below 0.1 GB, else gigabytes with exactly one decimal ("0.1 GB", "12.0 GB").
QString sizeText(std::int64_t bytes);
// The header's large number and its unit as the number formats abbreviate it (as `gigabytes`
// does): ("512", "MB"), ("1.5", "GB"), ("12", "GB"). With `tenths`, one decimal is allowed from
// 10 GB on too: for a total of parts that show one.
std::pair<QString, QString> headNumber(std::int64_t bytes, bool tenths = false);
// The amount `gigabytes` stands for once rounded as it words it: whole megabytes below 1 GB,
// tenths of a gigabyte below 10 GB, else whole gigabytes; halves to even.
std::int64_t gigabytesShown(std::int64_t bytes);

// An amount shown in two parts ("6 MB now · 377 MB after the Trash") and as one figure: when both
// parts are there, each is rounded as `gigabytes` shows it and the figure is their sum, worded
// with `tenths` (so "5.3 GB" and "5.4 GB" add up to "10.7 GB"); else the parts as they are.
struct Parts {
    std::int64_t first = 0, second = 0;
    bool tenths = false;
    std::int64_t total() const { return first + second; }
};
Parts shownParts(std::int64_t first, std::int64_t second);

// How much slower (or faster) the pace must be for the forecast's limit to last until `until`:
// "if you go 30% slower", "if you go 25% faster", "at the same pace"; empty without a positive
// rate or a target after `now`.
QString advice(const corvale::Forecast& forecast, Date until, Date now);

// A fraction as a whole percent ("42%").
QString percent(double fraction);
// The items as an "and" list at standard width ("Docker, Xcode, and 3 more").
QString list(const std::vector<QString>& items);
// Outside text (a folder's, a program's or a model's name) to set inside a sentence of ours:
// between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE, with its own isolates balanced, so its
// direction marks, embeddings and right-to-left letters never reorder the sentence around it; its
// control characters (tabs, line breaks, other C0 and C1 controls, DEL, the line and paragraph
// separators) each show as U+FFFD, never as a break.
QString isolated(const QString& text);
QString isolated(std::string_view text);  // UTF-8
// The limit's name for a sentence ("Claude 5h", "Claude Opus week"), the model's name the agent
// reported isolated.
QString limitName(const corvale::Limit& limit);

// A length in hours and minutes, abbreviated, zero units left out ("15 min", "24 hr").
QString duration(double seconds);

// The tz database name of the time zone the wording uses ("Europe/Paris").
QString timeZoneName();

// The locale the environment names for a category ("LC_TIME", "LC_NUMERIC"): LC_ALL, then the
// category's own variable, then LANG, the first that is set and not empty; else "C".
std::string posixLocale(const char* category);
// Makes the formats and the sentences' English this locale and ICU's default time zone this one
// (for tests), and drops the cached formatters of every thread.
void useLocale(const char* locale, const char* timeZone);
// Takes the formats from the environment again (as at start), dropping the cached formatters.
void useEnvironmentLocales();
// Makes ICU's default time zone this tz database name and drops the cached formatters; a name ICU
// does not know changes nothing.
void useTimeZone(const std::string& timeZone);

}  // namespace brindlecap::Wording
