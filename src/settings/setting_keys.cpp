// SPDX-License-Identifier: MIT
#include "settings/setting_keys.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "common/text.h"
#include "settings/option_set.h"

namespace clockwren {

namespace {

// How much of a number's text is allowed: plain decimals as the program writes them ("3", "-1",
// "+2", "2.5", ".5"), or those with an exponent too ("1e+20" is how a large real is written).
// Never hex or thousands separators.
enum class NumberForm { Decimal, Real };

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the whole of t is a number of that form: [+-]? (digits [. digits?] | . digits), then for
// a real [eE] [+-]? digits.
bool isNumberText(QStringView t, NumberForm form) {
    qsizetype at = 0;
    const auto digits = [&] {
        const qsizetype from = at;
        while (at < t.size() && isDigit(t[at])) {
            ++at;
        }
        return at - from;
    };
    const auto sign = [&] {
        if (at < t.size() && (t[at] == QLatin1Char('+') || t[at] == QLatin1Char('-'))) {
            ++at;
        }
    };
    sign();
    const qsizetype whole = digits();
    qsizetype fraction = 0;
    if (at < t.size() && t[at] == QLatin1Char('.')) {
        ++at;
        fraction = digits();
    }
    if (whole == 0 && fraction == 0) {
        return false;
    }
    if (form == NumberForm::Real && at < t.size() &&
        (t[at] == QLatin1Char('e') || t[at] == QLatin1Char('E'))) {
        ++at;
        sign();
        if (digits() == 0) {
            return false;
        }
    }
    return at == t.size();
}

// The number in text when the whole text (blanks aside) is one, else no value.
std::optional<double> numberOf(const QString& text, NumberForm form) {
    const QString t = text.trimmed();
    if (!isNumberText(t, form)) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);  // C locale: '.' is the decimal point
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

QString NameOf(Setting s) {
    const std::string_view name = KeyOf(s).name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString DefaultTextOf(Setting s) {
    const std::string_view text = KeyOf(s).defaultText;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::int16_t ToInt16(const QString& text, std::int16_t fallback) {
    const std::optional<double> v = numberOf(text, NumberForm::Decimal);
    if (!v) {
        return fallback;
    }
    const std::optional<std::int64_t> whole = RoundHalfEven(*v);
    if (!whole || *whole < std::numeric_limits<std::int16_t>::min() ||
        *whole > std::numeric_limits<std::int16_t>::max()) {
        return fallback;
    }
    return static_cast<std::int16_t>(*whole);
}

std::int32_t ToPort(const QString& text) {
    const std::optional<std::int64_t> whole = WholeValue(text.toStdString());
    if (!whole || *whole < std::numeric_limits<std::int32_t>::min() ||
        *whole > std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(WholeValue(KeyOf(Setting::OptServerPort).defaultText).value_or(0));
    }
    return static_cast<std::int32_t>(*whole);
}

bool ToStatus(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const std::optional<double> v = numberOf(t, NumberForm::Real);
    // Anything unreadable keeps the status bar shown, as on a first run.
    return !v || *v != 0.0;
}

float ToPosition(const QString& text) {
    const std::optional<double> v = numberOf(text, NumberForm::Real);
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) {
        return 0.0F;
    }
    return static_cast<float>(*v);
}

QString Real32Text(float value) {
    if (!std::isfinite(value) || value == 0.0F) {
        return QStringLiteral("0");  // also turns -0 into "0"
    }
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    if (r.ec != std::errc()) {
        return QStringLiteral("0");
    }
    return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
}

SettingValue Convert(Setting s, const QString& text) {
    switch (KeyOf(s).conversion) {
        case Conversion::Real32:
            return ToPosition(text);
        case Conversion::Boolean:
            return ToStatus(text);
        case Conversion::Int16:
            // The default's text is a plain number, so its own conversion cannot fall back.
            return ToInt16(text, ToInt16(DefaultTextOf(s), 0));
        case Conversion::Text:
            return text;
        case Conversion::Port:
            return ToPort(text);
    }
    return text;
}

QString TextOf(const SettingValue& value) {
    struct Writer {
        QString operator()(float v) const { return Real32Text(v); }
        QString operator()(bool v) const { return v ? QStringLiteral("True") : QStringLiteral("False"); }
        QString operator()(std::int16_t v) const { return QString::number(v); }
        QString operator()(const QString& v) const { return v; }
        QString operator()(std::int32_t v) const { return QString::number(v); }
    };
    return std::visit(Writer{}, value);
}

}  // namespace clockwren
