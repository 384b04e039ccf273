/*
 * Words dates, spans, byte amounts, percentages and lists through ICU formatters behind free
 * functions. Each thread caches one Formatters set, which `formatters()` rebuilds whenever the
 * global generation counter has moved. `useLocale`, `useEnvironmentLocales` and `useTimeZone` bump
 * that counter after changing the chosen locales, under their mutex, or ICU's default zone.
 * `make()` reads the locales and builds every formatter, keeping a failed one as null; the helpers
 * then return an empty string or a plain fallback. Number formatters are made only when first
 * asked for, then kept per unit and fraction range.
 */
#include "model/wording.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace brindlecap::Wording {

using namespace Qt::StringLiterals;

namespace {

// Formatters are slow to make: each thread keeps one set for the current locales and zone.
std::atomic<std::uint64_t> generation{1};

// The locales set by `useLocale`, in place of the environment's.
struct Chosen {
    // Guards the three optionals, which `make()` reads on any thread while `useLocale` and
    // `useEnvironmentLocales` write them.
    std::mutex lock;
    // An empty optional means the environment's variable for that category is read again at each
    // rebuild.
    std::optional<std::string> time, numbers, messages;
};
Chosen& chosen() {
    // A function-local static is built on first use, and its initialization is thread-safe.
    static Chosen shared;
    return shared;
}

// ICU's name for a POSIX locale name: "de_DE.UTF-8" gives "de_DE"; the C locale is ICU's POSIX one.
icu::Locale icuLocale(std::string name) {
    // Cuts at the first '.' or '@': "de_DE.UTF-8@euro" gives "de_DE"; with neither, `npos` keeps
    // the whole name.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return icu::Locale("en_US_POSIX");
    return icu::Locale::createCanonical(name.c_str());
}

// The sentences are English whatever the language: so are the words joining a list in them, in
// the user's English where that is the language.
icu::Locale sentenceLocale(const icu::Locale& language) {
    return std::string_view(language.getLanguage()) == "en" ? language : icu::Locale("en");
}

// Dates beyond about 300,000 years, spans beyond about 2 million years and byte amounts beyond
// 10^18 are clamped: ICU's calendars and integer conversions stay well within range.
constexpr double dateLimit = 1e13;
constexpr double minuteLimit = 1e12;
constexpr double amountLimit = 1e18;

double clamp(double value, double limit) {
    // `std::clamp` would pass NaN through unchanged, so NaN becomes 0; infinities clamp to the
    // limit.
    if (std::isnan(value)) return 0;
    return std::clamp(value, -limit, limit);
}

UDate udate(Date date) {
    // UDate counts milliseconds, hence the factor of 1000 on the clamped seconds.
    return clamp(date, dateLimit) * 1000.0;
}

QString qt(const icu::UnicodeString& text) {
    // Both types hold UTF-16 code units, so the buffer is reused as QChars without conversion.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// Quotes toggle literal text, so a doubled quote leaves the state as it was; "h 'a'" has no
// unquoted 'a'.
bool containsUnquoted(const icu::UnicodeString& pattern, char16_t letter) {
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == letter)
            return true;
    }
    return false;
}

bool isBlank(char16_t c) {
    // Space, no-break space, narrow no-break space and thin space: the separators treated as
    // blanks around a removed field.
    return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

// The pattern without its day-period fields (a, b, B) and the blanks they leave at either end
// or doubled: "h:mm a" gives "h:mm".
icu::UnicodeString withoutDayPeriod(const icu::UnicodeString& pattern) {
    icu::UnicodeString out;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') quoted = !quoted;
        // Quote characters themselves are kept, and so are quoted letters.
        if (!quoted && (c == u'a' || c == u'b' || c == u'B')) continue;
        // Drops a blank at the start or after another blank: "a h:mm" loses 'a', then the leading
        // blank, giving "h:mm".
        if (isBlank(c) && (out.isEmpty() || isBlank(out.charAt(out.length() - 1)))) continue;
        out.append(c);
    }
    while (!out.isEmpty() && isBlank(out.charAt(out.length() - 1))) out.truncate(out.length() - 1);
    return out;
}

// Picks the measure unit that `number()` attaches to a formatter.
enum class Unit { none, megabyte, gigabyte, percent };

struct Formatters {
    // Starts at 0, which the counter (from 1) never equals, so the first call always builds.
    std::uint64_t generation = 0;
    icu::Locale timeLocale, numberLocale, listLocale;
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::SimpleDateFormat> weekday, shortWeekday, hourMinute, dayMonth, hour;
    std::unique_ptr<icu::Calendar> calendar;
    bool twelveHour = false;
    icu::UnicodeString am, pm;
    std::unique_ptr<icu::MeasureFormat> shortUnits, narrowUnits, wideUnits;
    std::unique_ptr<icu::ListFormatter> list;
    // Keyed by unit and fraction range; filled on demand by `number()` and emptied by `make()`.
    std::map<std::tuple<Unit, int, int>, icu::number::LocalizedNumberFormatter> numbers;

    void make() {
        UErrorCode status = U_ZERO_ERROR;
        {
            Chosen& set = chosen();
            // The locale names are read under the lock, and the formatters are built after it is
            // released.
            const std::lock_guard guard(set.lock);
            timeLocale = icuLocale(set.time.value_or(posixLocale("LC_TIME")));
            numberLocale = icuLocale(set.numbers.value_or(posixLocale("LC_NUMERIC")));
            // The list's "and" follows LC_MESSAGES, turned into English by `sentenceLocale`.
            listLocale = sentenceLocale(icuLocale(set.messages.value_or(posixLocale("LC_MESSAGES"))));
        }
        const icu::Locale& locale = timeLocale;
        std::unique_ptr<icu::DateTimePatternGenerator> patterns(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        // Gives an empty pattern when the pattern generator could not be made.
        const auto best = [&](const char16_t* skeleton) {
            UErrorCode error = U_ZERO_ERROR;
            return patterns ? patterns->getBestPattern(icu::UnicodeString(skeleton), error)
                            : icu::UnicodeString();
        };
        const auto format = [&](const icu::UnicodeString& pattern) {
            UErrorCode error = U_ZERO_ERROR;
            auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, error);
            // A format that ICU fails to make is kept as null; `formatDate` then returns an empty
            // string.
            return U_SUCCESS(error) ? std::move(made) : nullptr;
        };
        time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        weekday = format(best(u"EEEE"));
        shortWeekday = format(best(u"EEE"));
        // "j" asks for the locale's preferred hour, then the day period is removed: "h:mm a"
        // becomes "h:mm".
        hourMinute = format(withoutDayPeriod(best(u"jmm")));
        dayMonth = format(best(u"MMMMd"));
        hour = format(best(u"h"));
        // ICU calls do nothing when given a status that already holds a failure, so it is reset
        // before each independent step.
        status = U_ZERO_ERROR;
        // The calendar takes ICU's default zone when made, which is why a zone change must bump
        // the generation.
        calendar.reset(icu::Calendar::createInstance(locale, status));
        // A null calendar makes `localDay` and `amPM` give no value.
        if (U_FAILURE(status)) calendar.reset();

        // A 12-hour locale's preferred hour pattern carries an unquoted 'a' day period.
        twelveHour = containsUnquoted(best(u"j"), u'a');
        status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(locale, status);
        int32_t count = 0;
        const icu::UnicodeString* markers =
            U_SUCCESS(status) ? symbols.getAmPmStrings(count) : nullptr;
        // Falls back to "AM" and "PM" when the symbols fail or are missing.
        am = markers && count > 0 ? markers[0] : icu::UnicodeString(u"AM");
        pm = markers && count > 1 ? markers[1] : icu::UnicodeString(u"PM");

        const auto units = [&](UMeasureFormatWidth width) {
            UErrorCode error = U_ZERO_ERROR;
            auto made = std::make_unique<icu::MeasureFormat>(locale, width, error);
            return U_SUCCESS(error) ? std::move(made) : nullptr;
        };
        shortUnits = units(UMEASFMT_WIDTH_SHORT);
        narrowUnits = units(UMEASFMT_WIDTH_NARROW);
        wideUnits = units(UMEASFMT_WIDTH_WIDE);
        status = U_ZERO_ERROR;
        list.reset(icu::ListFormatter::createInstance(listLocale, ULISTFMT_TYPE_AND,
                                                      ULISTFMT_WIDTH_WIDE, status));
        if (U_FAILURE(status)) list.reset();
        // The cached number formatters may belong to an older number locale; `number()` rebuilds
        // them as asked.
        numbers.clear();
    }

    // Returns a reference into the map; std::map keeps references valid across inserts, until
    // `make()` clears it.
    const icu::number::LocalizedNumberFormatter& number(Unit unit, int minFraction,
                                                        int maxFraction) {
        const auto key = std::tuple(unit, minFraction, maxFraction);
        if (const auto it = numbers.find(key); it != numbers.end()) return it->second;
        auto made = icu::number::NumberFormatter::withLocale(numberLocale).precision(
            icu::number::Precision::minMaxFraction(minFraction, maxFraction));
        switch (unit) {
            case Unit::none:
                break;
            case Unit::megabyte:
                // Short unit width gives the abbreviation ("GB").
                made = made.unit(icu::MeasureUnit::getMegabyte()).unitWidth(UNUM_UNIT_WIDTH_SHORT);
                break;
            case Unit::gigabyte:
                made = made.unit(icu::MeasureUnit::getGigabyte()).unitWidth(UNUM_UNIT_WIDTH_SHORT);
                break;
            case Unit::percent:
                made = made.unit(icu::MeasureUnit::getPercent())
                           .scale(icu::number::Scale::powerOfTen(2));
                break;
        }
        return numbers.emplace(key, std::move(made)).first->second;
    }
};

Formatters& formatters() {
    // Thread-local, so the cached formatters are used without locking.
    thread_local Formatters cache;
    // A bumped counter makes every thread rebuild its set on its next call.
    const std::uint64_t current = generation.load();
    if (cache.generation != current) {
        cache.make();
        cache.generation = current;
    }
    return cache;
}

QString formatDate(icu::DateFormat* format, Date date) {
    if (!format) return {};
    icu::UnicodeString out;
    format->format(udate(date), out);
    return qt(out);
}

QString formatNumber(Unit unit, double value, int minFraction, int maxFraction) {
    UErrorCode status = U_ZERO_ERROR;
    const auto text = formatters()
                          .number(unit, minFraction, maxFraction)
                          .formatDouble(value, status)
                          .toString(status);
    // On ICU failure, plain digits with `maxFraction` decimals.
    return U_SUCCESS(status) ? qt(text) : QString::number(value, 'f', maxFraction);
}

// The local calendar day of a date (days counted at local midnight).
std::optional<int32_t> localDay(Date date) {
    auto& calendar = formatters().calendar;
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(udate(date), status);
    // The Julian day number changes at local midnight in the calendar's zone, so equal numbers
    // mean the same local day.
    const int32_t day = calendar->get(UCAL_JULIAN_DAY, status);
    return U_SUCCESS(status) ? std::optional(day) : std::nullopt;
}

// Whole units, largest first, zero units left out, at most two; "0 <smallest unit>" when all are
// zero.
QString units(const std::vector<std::pair<std::int64_t, icu::MeasureUnit>>& values,
              UMeasureFormatWidth width) {
    Formatters& cache = formatters();
    icu::MeasureFormat* format = width == UMEASFMT_WIDTH_WIDE     ? cache.wideUnits.get()
                                 : width == UMEASFMT_WIDTH_NARROW ? cache.narrowUnits.get()
                                                                  : cache.shortUnits.get();
    std::vector<icu::Measure> measures;
    UErrorCode status = U_ZERO_ERROR;
    for (const auto& [amount, unit] : values) {
        // Zeros are skipped, and so is everything after the first two kept units: {1 day, 0 hr, 5
        // min} gives "1 day, 5 min".
        if (amount == 0 || measures.size() == 2) continue;
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(amount)), unit.clone(), status);
    }
    // All zero: a zero of the last unit given, so {0 hr, 0 min} gives "0 min".
    if (measures.empty())
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(0)),
                              values.back().second.clone(), status);
    // Checked after the loop, since a failed clone leaves the status failed.
    if (!format || U_FAILURE(status)) return {};
    icu::UnicodeString out;
    icu::FieldPosition position;
    format->formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), out, position,
                           status);
    return U_SUCCESS(status) ? qt(out) : QString();
}

// The unit's abbreviation as the number formats write it beside the value ("GB"; "Go" in French).
QString unitSymbol(Unit unit, double value) {
    UErrorCode status = U_ZERO_ERROR;
    // Formats a value with its unit, then cuts out only the unit field's span, so the locale's own
    // abbreviation comes back.
    const auto formatted = formatters().number(unit, 0, 1).formatDouble(value, status);
    icu::ConstrainedFieldPosition field;
    field.constrainField(UFIELD_CATEGORY_NUMBER, UNUM_MEASURE_UNIT_FIELD);
    if (U_SUCCESS(status) && formatted.nextPosition(field, status) && U_SUCCESS(status)) {
        const icu::UnicodeString text = formatted.toString(status);
        if (U_SUCCESS(status))
            return qt(text.tempSubStringBetween(field.getStart(), field.getLimit()));
    }
    // Used when ICU fails or no unit field is found.
    return unit == Unit::megabyte ? u"MB"_s : u"GB"_s;
}

// A measurement of `value` in the unit as given (never converted), abbreviated.
QString storage(double value, Unit unit, int minFraction, int maxFraction) {
    return formatNumber(unit, clamp(value, amountLimit), minFraction, maxFraction);
}

}  // namespace

std::optional<QString> dayIfLater(Date date, Date now) {
    // Written negated so NaN also fails: 21600 seconds is six hours.
    if (!(date - now >= 21600)) return std::nullopt;
    const auto day = localDay(date);
    const auto today = localDay(now);
    // A missing calendar day or the same day gives no weekday.
    if (!day || !today || *day == *today) return std::nullopt;
    return formatDate(formatters().weekday.get(), date);
}

QString moment(Date date, Date now) {
    const auto day = dayIfLater(date, now);
    // "Tuesday at 3:05 PM" on a later day, else "at 3:05 PM".
    return (day ? *day + u' ' : QString()) + u"at "_s + time(date);
}

QString clock(Date date, Date now) {
    if (!dayIfLater(date, now)) return time(date);
    return shortWeekday(date) + u' ' + time(date);
}

QString hourMinute(Date date) {
    return formatDate(formatters().hourMinute.get(), date);
}

std::optional<QString> amPM(Date date) {
    Formatters& cache = formatters();
    if (!cache.twelveHour || !cache.calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cache.calendar->setTime(udate(date), status);
    const int32_t hour = cache.calendar->get(UCAL_HOUR_OF_DAY, status);
    if (U_FAILURE(status)) return std::nullopt;
    // Hours 12 to 23 take the pm symbol.
    return qt(hour > 11 ? cache.pm : cache.am);
}

QString dayMonth(Date date) {
    return formatDate(formatters().dayMonth.get(), date);
}

QString time(Date date) {
    return formatDate(formatters().time.get(), date);
}

QString shortWeekday(Date date) {
    return formatDate(formatters().shortWeekday.get(), date);
}

QString hour(Date date) {
    return formatDate(formatters().hour.get(), date);
}

QString timeZoneName() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    return qt(id);
}

QString distance(Date from, Date to, bool /*narrow*/, bool wide) {
    // Seconds to whole minutes, truncated toward zero; a negative span becomes 0 minutes on the
    // next line.
    double span = std::trunc(clamp((to - from) / 60.0, minuteLimit));
    auto minutes = static_cast<std::int64_t>(std::max(span, 0.0));
    // From two days on: whole days (3000 min → 2880, "2 days"). From 1440 to 1499: one day (1460 →
    // 1440). From 1500 to 2879: whole hours (1530 → 1500, "1d 1h").
    if (minutes >= 2880)
        minutes -= minutes % 1440;
    else if (minutes >= 1440 && minutes < 1500)
        minutes = 1440;
    else if (minutes >= 1500)
        minutes -= (minutes - 1440) % 60;
    // `wide` wins; otherwise narrow from an hour up and short below.
    const UMeasureFormatWidth width = wide           ? UMEASFMT_WIDTH_WIDE
                                      : minutes > 59 ? UMEASFMT_WIDTH_NARROW
                                                     : UMEASFMT_WIDTH_SHORT;
    return units({{minutes / 1440, icu::MeasureUnit::getDay()},
                  {minutes % 1440 / 60, icu::MeasureUnit::getHour()},
                  {minutes % 60, icu::MeasureUnit::getMinute()}},
                 width);
}

QString duration(double seconds) {
    // Whole minutes, never negative: 5400 seconds gives 90 minutes, "1 hr, 30 min".
    const auto minutes =
        static_cast<std::int64_t>(std::max(std::trunc(clamp(seconds / 60.0, minuteLimit)), 0.0));
    return units({{minutes / 60, icu::MeasureUnit::getHour()},
                  {minutes % 60, icu::MeasureUnit::getMinute()}},
                 UMEASFMT_WIDTH_SHORT);
}

QString gigabytes(std::int64_t bytes, bool tenths) {
    const double x = static_cast<double>(bytes) / 1e9;
    // 512,000,000 bytes is x = 0.512, worded as 512 megabytes.
    if (x < 1) return storage(x * 1000, Unit::megabyte, 0, 0);
    // 1.5e9 bytes gives "1.5 GB"; 2.0e9 gives "2 GB", since the fraction minimum is 0.
    if (x < 10 || tenths) return storage(x, Unit::gigabyte, 0, 1);
    return storage(x, Unit::gigabyte, 0, 0);
}

QString sizeText(std::int64_t bytes) {
    const double x = static_cast<double>(bytes) / 1e9;
    // Below 100 MB in whole megabytes; from there, gigabytes always with one decimal.
    if (x < 0.1) return storage(x * 1000, Unit::megabyte, 0, 0);
    return storage(x, Unit::gigabyte, 1, 1);
}

std::int64_t gigabytesShown(std::int64_t bytes) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Steps match what `gigabytes` shows: whole megabytes, tenths of a gigabyte, whole gigabytes.
    const std::int64_t step = bytes < 1'000'000'000    ? 1'000'000
                              : bytes < 10'000'000'000 ? 100'000'000
                                                       : 1'000'000'000;
    // The lowest int64 is raised by one first, so negating it cannot overflow.
    const std::int64_t magnitude = bytes < 0 ? -std::max(bytes, -most) : bytes;
    const std::int64_t whole = magnitude / step, rest = magnitude % step;
    // Halves to even, as the number formats round.
    const bool up = rest > step - rest || (rest == step - rest && whole % 2 == 1);
    // Near the int64 maximum it does not round up, since that would overflow.
    const std::int64_t rounded = (up && whole < most / step ? whole + 1 : whole) * step;
    return bytes < 0 ? -rounded : rounded;
}

Parts shownParts(std::int64_t first, std::int64_t second) {
    // A zero part leaves both parts unrounded and `tenths` off.
    if (first == 0 || second == 0) return {first, second, false};
    Parts parts{gigabytesShown(first), gigabytesShown(second), false};
    constexpr std::int64_t gigabyte = 1'000'000'000;
    // `tenths` turns on when a rounded part lies from 1 GB up to below 10 GB and is not whole:
    // 5.3e9 does, 5e9 doesn't.
    for (const std::int64_t part : {parts.first, parts.second})
        parts.tenths = parts.tenths ||
                       (part >= gigabyte && part < 10 * gigabyte && part % gigabyte != 0);
    return parts;
}

std::pair<QString, QString> headNumber(std::int64_t bytes, bool tenths) {
    const double x = static_cast<double>(bytes) / 1e9;
    if (x < 1) {
        // Below 1 GB the number is whole megabytes and the unit is the megabyte symbol.
        const double megabytes = clamp(x * 1000, amountLimit);
        return {formatNumber(Unit::none, megabytes, 0, 0), unitSymbol(Unit::megabyte, megabytes)};
    }
    const double gigabytes = clamp(x, amountLimit);
    // One decimal below 10 GB or with `tenths`; else whole gigabytes.
    return {formatNumber(Unit::none, gigabytes, 0, x < 10 || tenths ? 1 : 0),
            unitSymbol(Unit::gigabyte, gigabytes)};
}

QString advice(const corvale::Forecast& forecast, Date until, Date now) {
    const auto slower = forecast.slower(until, now);
    if (!slower) return {};
    // Rounds to whole percent first: 0.304 gives 0.30, "30%"; 0.004 rounds to 0 and reads as the
    // same pace.
    const double change = std::round(clamp(*slower * 100, amountLimit)) / 100;
    if (change > 0) return u"if you go "_s + percent(change) + u" slower"_s;
    if (change < 0) return u"if you go "_s + percent(-change) + u" faster"_s;
    return u"at the same pace"_s;
}

QString percent(double fraction) {
    return formatNumber(Unit::percent, clamp(fraction, amountLimit), 0, 0);
}

QString list(const std::vector<QString>& items) {
    const auto& format = formatters().list;
    if (!format) {
        QString joined;
        // Without a list formatter, joins with ", " and no "and".
        for (const QString& item : items) joined += (joined.isEmpty() ? QString() : u", "_s) + item;
        return joined;
    }
    std::vector<icu::UnicodeString> parts;
    parts.reserve(items.size());
    for (const QString& item : items) parts.push_back(unicode(item));
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    format->format(parts.data(), static_cast<int32_t>(parts.size()), out, status);
    return U_SUCCESS(status) ? qt(out) : QString();
}

QString isolated(const QString& text) {
    constexpr char16_t firstStrongIsolate = 0x2068, popIsolate = 0x2069, replacement = 0xFFFD;
    // C0 and C1 controls, DEL, and the line and paragraph separators.
    const auto isControl = [](char16_t c) {
        // These are replaced outright so that none can break the line or the sentence.
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    };
    // Opens with FIRST STRONG ISOLATE; `out` ends with one more POP DIRECTIONAL ISOLATE than the
    // text leaves open.
    QString out{QChar(firstStrongIsolate)};
    out.reserve(text.size() + 2);
    int open = 0;  // the text's own isolates not yet closed
    for (const QChar c : text) {
        if (isControl(c.unicode())) {
            out += QChar(replacement);
            continue;
        }
        // 0x2066 to 0x2068 are LRI, RLI and FSI, each opening an isolate.
        if (c.unicode() >= 0x2066 && c.unicode() <= firstStrongIsolate) {
            ++open;
        } else if (c.unicode() == popIsolate) {
            if (open == 0) continue;  // it would close ours
            --open;
        }
        out += c;
    }
    // Closes the text's open isolates and then ours: one unclosed RLI gives two PDIs.
    out += QString(open + 1, QChar(popIsolate));
    return out;
}

QString isolated(std::string_view text) {
    return isolated(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString limitName(const corvale::Limit& limit) {
    // A copy without the model gives the name as it reads with no model.
    corvale::Limit plain = limit;
    plain.model.reset();
    const QString bare = QString::fromStdString(plain.name());
    if (!limit.model) return bare;
    const QString tool = QString::fromUtf8(corvale::title(limit.tool));
    // The bare name's text after the tool title's length follows the isolated model name, which is
    // placed after the title.
    return tool + u' ' + isolated(*limit.model) + bare.mid(tool.size());
}

std::string posixLocale(const char* category) {
    // Precedence: LC_ALL, then the category's own variable, then LANG.
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        // An empty value is skipped, as if unset.
        if (value && *value) return value;
    }
    return "C";
}

void useLocale(const char* locale, const char* timeZone) {
    {
        Chosen& set = chosen();
        const std::lock_guard guard(set.lock);
        // All three categories take the same locale.
        set.time = set.numbers = set.messages = locale;
    }
    // ICU takes ownership of the zone passed to `adoptDefault`.
    icu::TimeZone::adoptDefault(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    // Bumped last, so a rebuild on any thread sees the new locales and zone.
    ++generation;
}

void useEnvironmentLocales() {
    {
        Chosen& set = chosen();
        const std::lock_guard guard(set.lock);
        set.time.reset();
        set.numbers.reset();
        set.messages.reset();
    }
    ++generation;
}

void useTimeZone(const std::string& timeZone) {
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    // The unique_ptr frees a rejected zone on return.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return;
    // Ownership passes to ICU here.
    icu::TimeZone::adoptDefault(zone.release());
    ++generation;
}

}  // namespace brindlecap::Wording
