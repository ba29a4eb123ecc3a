#include "settings/option_set.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "common/text.h"
#include "settings/settings_store.h"

namespace clockwren {

namespace {

// Plain decimal numbers as the program writes them, with surrounding blanks allowed:
// "3", "-1", "+2", "2.5", ".5". No exponent, no hex, no thousands separators.
const QRegularExpression& decimalPattern() {
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    return re;
}

// A decimal number, optionally with an exponent ("1e+20" is how a large real is written).
const QRegularExpression& realPattern() {
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    return re;
}

// The number in text when the whole text (blanks aside) is one, else no value.
std::optional<double> numberOf(const QString& text, const QRegularExpression& pattern) {
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);  // C locale: '.' is the decimal point
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

const QString kKeyFormatDate = QStringLiteral("OptFormatDate");
const QString kKeyFormatDay = QStringLiteral("OptFormatDay");
const QString kKeyFormatTime = QStringLiteral("OptFormatTime");
const QString kKeyDelimiter = QStringLiteral("OptDelimiter");
const QString kKeyOperation = QStringLiteral("OptOperation");
const QString kKeyRecordFile = QStringLiteral("OptRecordFile");
const QString kKeyServerHost = QStringLiteral("OptServerHost");
const QString kKeyServerPort = QStringLiteral("OptServerPort");
const QString kKeyMainLeft = QStringLiteral("MainLeft");
const QString kKeyMainTop = QStringLiteral("MainTop");
const QString kKeyStatus = QStringLiteral("Status");

constexpr std::int32_t kDefaultPort = 50000;

std::int16_t readInt16(const SettingsStore& store, const QString& key, std::int16_t fallback) {
    return ToInt16(store.read(key, QString::number(fallback)), fallback);
}

}  // namespace

OptionSet& ProgramOptionSet() {
    static OptionSet options;
    return options;
}

std::int16_t ToInt16(const QString& text, std::int16_t fallback) {
    const std::optional<double> v = numberOf(text, decimalPattern());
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
        return kDefaultPort;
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
    const std::optional<double> v = numberOf(t, realPattern());
    // Anything unreadable keeps the status bar shown, as on a first run.
    return !v || *v != 0.0;
}

float ToPosition(const QString& text) {
    const std::optional<double> v = numberOf(text, realPattern());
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

void FuncGetOpt(const SettingsStore& store, OptionSet& options) {
    options.OptFormatDate = readInt16(store, kKeyFormatDate, 0);
    options.OptFormatDay = readInt16(store, kKeyFormatDay, 4);
    options.OptFormatTime = readInt16(store, kKeyFormatTime, 0);
    options.OptDelimiter = readInt16(store, kKeyDelimiter, 0);
    options.OptOperation = readInt16(store, kKeyOperation, 0);
    options.OptRecordFile = store.read(kKeyRecordFile, QStringLiteral("IN-OUT.txt"));
    options.OptServerHost = store.read(kKeyServerHost, QStringLiteral("127.0.0.1"));
    options.OptServerPort = ToPort(store.read(kKeyServerPort, QString::number(kDefaultPort)));
}

void FuncPutOpt(SettingsStore& store, const OptionSet& options) {
    store.write(kKeyFormatDate, QString::number(options.OptFormatDate));
    store.write(kKeyFormatDay, QString::number(options.OptFormatDay));
    store.write(kKeyFormatTime, QString::number(options.OptFormatTime));
    store.write(kKeyDelimiter, QString::number(options.OptDelimiter));
    store.write(kKeyOperation, QString::number(options.OptOperation));
    store.write(kKeyRecordFile, options.OptRecordFile);
    store.write(kKeyServerHost, options.OptServerHost);
    store.write(kKeyServerPort, QString::number(options.OptServerPort));
}

ReportOptions ReportOptionsOf(const OptionSet& options) {
    ReportOptions r;
    r.formatDate = options.OptFormatDate;
    r.formatDay = options.OptFormatDay;
    r.formatTime = options.OptFormatTime;
    r.delimiter = options.OptDelimiter;
    return r;
}

WindowState ReadWindowState(const SettingsStore& store) {
    WindowState s;
    // A position left behind by a minimized window is negative; bring each axis back on screen.
    s.left = std::max(0.0F, ToPosition(store.read(kKeyMainLeft, QStringLiteral("0"))));
    s.top = std::max(0.0F, ToPosition(store.read(kKeyMainTop, QStringLiteral("0"))));
    s.status = ToStatus(store.read(kKeyStatus, QStringLiteral("True")));
    return s;
}

void WriteWindowState(SettingsStore& store, float left, float top, bool status) {
    // A minimized window reports a negative position: save the origin rather than that.
    if (left < 0 || top < 0) {
        store.write(kKeyMainLeft, QStringLiteral("0"));
        store.write(kKeyMainTop, QStringLiteral("0"));
    } else {
        store.write(kKeyMainLeft, Real32Text(left));
        store.write(kKeyMainTop, Real32Text(top));
    }
    store.write(kKeyStatus, status ? QStringLiteral("True") : QStringLiteral("False"));
}

}  // namespace clockwren
