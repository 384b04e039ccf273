#pragma once

// Readable Qt values in test failure messages.

#include <QString>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
