#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace gloamer {

// The result of reading a field's value: its text (possibly empty) or a failure.
struct ValueRead {
    std::optional<QString> text; // nullopt: the read failed

    static ValueRead failed() { return {}; }
    static ValueRead of(const QString& text) { return {text}; }
    bool isFailed() const { return !text.has_value(); }
    bool operator==(const ValueRead&) const = default;
};

struct ValueReadWithFlag {
    ValueRead read;
    bool noValue = false;
    bool operator==(const ValueReadWithFlag&) const = default;
};

// Turns a raw attribute value into a read: a string gives its text, any other type a failure; no
// value at all is an empty field when the read succeeded or said "no value", and a failure otherwise.
ValueReadWithFlag readFromAX(const std::optional<QVariant>& raw, bool errorIsSuccess, bool errorIsNoValue);

} // namespace gloamer
