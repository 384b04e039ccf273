/*
 * Checks parseInternetDate against a table of texts and their expected seconds since the epoch, or
 * nullopt for rejects. The accepted form is a date, a T, whole seconds and a zone of Z or a signed
 * offset with or without a colon. Fractional seconds, missing zones, a space for T, trailing text,
 * impossible days and out-of-range fields are rejected.
 */
#include "corvale/iso_date.h"

#include <gtest/gtest.h>

using namespace corvale;

TEST(InternetDate, Parsing) {
    // An offset is subtracted from local time: +02:00 at 02:00 and -0700 at 17:00 the day before
    // both land on the same instant as 00:00Z, so the first three rows share one value.
    const struct {
        const char* text;
        std::optional<Date> date;
    } cases[] = {
        {"2024-06-01T00:00:00Z", 1717200000},
        {"2024-06-01T02:00:00+02:00", 1717200000},
        {"2024-05-31T17:00:00-0700", 1717200000},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-06-01T24:00:00Z", std::nullopt},
        {"2024-06-01T00:60:00Z", std::nullopt},
        {"2024-06-01T00:00:00", std::nullopt},
        {"2024-06-01T00:00:00.123Z", std::nullopt},
        {"2024-06-01 00:00:00Z", std::nullopt},
        {"2024-06-01T00:00:00Zjunk", std::nullopt},
        {"2024-06-01T00:00:00+2", std::nullopt},
        {"2024-06-01T00:00:00+24:00", std::nullopt},
        {"2024-06-01", std::nullopt},
        {"", std::nullopt},
        {"not a date", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInternetDate(c.text), c.date) << c.text;
}
