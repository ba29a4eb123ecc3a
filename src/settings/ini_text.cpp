// SPDX-License-Identifier: MIT
#include "settings/ini_text.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>
#include <cstddef>

namespace clockwren {

namespace {

// QSettings on Windows compares keys without case and writes them in the file's order; elsewhere
// it compares them as they are and writes them sorted.
#ifdef _WIN32
constexpr Qt::CaseSensitivity kKeyCase = Qt::CaseInsensitive;
// When true, each entry carries its place in the file; when false, all carry -1, which makes
// layout() fall back to sorting by name.
constexpr bool kKeepsFileOrder = true;
constexpr const char* kLineEnd = "\r\n";
#else
constexpr Qt::CaseSensitivity kKeyCase = Qt::CaseSensitive;
constexpr bool kKeepsFileOrder = false;
constexpr const char* kLineEnd = "\n";
#endif

// Line ends count as blanks, so skipping blanks before a logical line passes over empty lines as
// well.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte that ends a run of plain text in a line.
bool isMark(char c) {
    // readLine jumps from one of these to the next, so a byte that gets a branch of its own there
    // must be listed here too.
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes a hex digit only. Setting bit 0x20 folds upper case to lower: "B" is 0x42, becomes 0x62,
// and 0x62 - 0x61 + 10 gives 11.
int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

char hexDigitUpper(unsigned value) {
    return "0123456789ABCDEF"[value & 0xF];
}

// One logical line from at: its start and length, and where its first "=" outside quotes stands
// (-1: none). Blanks before it, and comment lines (";" first), are passed over; quotes and a "\"
// before a line end carry the line on. False at the end of the data.
bool readLine(QByteArrayView data, qsizetype& at, qsizetype& start, qsizetype& length, qsizetype& equals) {
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = at;
    while (start < size && isBlank(data[start])) {
        ++start;
    }
    qsizetype i = start;
    while (i < size) {
        while (i < size && !isMark(data[i])) {
            ++i;
        }
        if (i == size) {
            break;
        }
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals == -1) {
                equals = i - 1;
            }
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                // The line end stays out of this line; the next call starts on it and skips it as
                // a blank.
                --i;
                break;
            }
        } else if (c == '\\') {
            // The byte after a "\" is consumed whatever it is, so an escaped quote does not toggle
            // inQuotes and an escaped line end does not end the line. CR LF or LF CR counts as one
            // line end.
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n'))) {
                    ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) {  // ";" opening the line: a comment up to the line's end
            while (i < size && data[i] != '\n' && data[i] != '\r') {
                ++i;
            }
            // The line proper starts after the comment and the blanks behind it, so several
            // comments in a row are passed within one call.
            while (i < size && isBlank(data[i])) {
                ++i;
            }
            start = i;
        } else if (!inQuotes) {  // ";" later on: the rest is a comment
            // Stepping back leaves at on the ";", so the next call meets it as an opening ";" and
            // skips the comment: "a=1 ;x" gives "a=1 " now.
            --i;
            break;
        }
    }
    at = i;
    // When the length is 0, nothing was left but blanks and comments; start and at then both equal
    // the data's size, which endPart relies on for the last section.
    length = i - start;
    return length > 0;
}

// A key or section name from the file: "\" stands for "/", "%XX" and "%UXXXX" for a character.
QString unescapedKey(QByteArrayView bytes) {
    const QString text = QString::fromUtf8(bytes);
    const qsizetype size = text.size();
    QString key;
    key.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        // A "%" with nothing after it stands for itself; the check also keeps text[i + 1] below
        // within range.
        if (c != u'%' || i == size - 1) {
            key += c;
            ++i;
            continue;
        }
        // "%20" has two digits and gives a blank; "%U4E2D" has four and gives U+4E2D.
        const bool wide = text[i + 1] == u'U';
        const qsizetype first = i + (wide ? 2 : 1);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code =
            first + digits > size ? 0 : QStringView(text).sliced(first, digits).toUShort(&ok, 16);
        // Too few digits, or ones that are not hex, leave the "%" as plain text, and reading goes
        // on right after it: "%zz" stays "%zz".
        if (!ok) {
            key += u'%';
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

// The reverse of unescapedKey. A "%" is itself escaped, as "%25", so a name holding one reads back
// unchanged. A character beyond U+FFFF is two UTF-16 units and comes out as two "%U" groups.
void appendEscapedKey(const QString& key, QByteArray& out) {
    for (const QChar qc : key) {
        const unsigned c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hexDigitUpper(c >> 4);
            out += hexDigitUpper(c);
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += hexDigitUpper(c >> shift);
            }
        }
    }
}

// Cuts trailing blanks but leaves the first limit characters alone, so blanks that came from an
// escape or from inside quotes survive.
void chopBlanks(QString& text, qsizetype limit) {
    qsizetype n = text.size();
    while (n > limit && (text[n - 1] == u' ' || text[n - 1] == u'\t')) {
        --n;
    }
    text.truncate(n);
}

// A value's text: quotes, C escapes, and commas outside quotes that make it a list. True for a list.
bool unescapedValue(QByteArrayView bytes, QString& text, QStringList& list) {
    const qsizetype size = bytes.size();
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && (bytes[i] == ' ' || bytes[i] == '\t')) {
            ++i;
        }
    };
    // A number escape: its digits while there are any; false when the value ends within it.
    const auto readNumber = [&](char16_t value, int base) {
        // There is no limit on the digits, and the value wraps at 16 bits: "\x12345" gives 0x2345.
        // The byte that stops it is left for the main loop.
        for (;;) {
            if (i >= size) {
                text += QChar(value);
                return false;
            }
            char c = bytes[i];
            if (base == 16 && c >= 'a') {
                c = static_cast<char>(c - ('a' - 'A'));
            }
            const bool digit =
                base == 16 ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') : c >= '0' && c <= '7';
            if (!digit) {
                text += QChar(value);
                return true;
            }
            value = static_cast<char16_t>(value * base + (base == 16 ? hexValue(c) : c - '0'));
            ++i;
        }
    };

    skipBlanks();
    // Blanks from here on are cut from the end of an unquoted item; escapes and quotes move it.
    qsizetype keep = 0;
    bool ended = false;  // inside an escape: no blanks are cut
    while (i < size && !ended) {
        const char c = bytes[i];
        if (c == '\\') {
            ++i;
            // A lone "\" at the end adds nothing, and ended then keeps the blanks before it.
            if (i >= size) {
                ended = true;
                break;
            }
            const char e = bytes[i++];
            static constexpr char kCodes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                                 {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                                 {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            const auto* code =
                std::find_if(std::begin(kCodes), std::end(kCodes), [e](const auto& p) { return p[0] == e; });
            if (code != std::end(kCodes)) {
                text += QLatin1Char(code[0][1]);
            } else if (e == 'x') {
                if (i >= size) {
                    ended = true;
                    break;
                }
                if (isHexDigit(bytes[i]) && !readNumber(0, 16)) {
                    ended = true;
                    break;
                }
            } else if (e >= '0' && e <= '7') {
                // The first digit is already consumed and seeds the number: "\101" runs 1, 8, 65
                // and gives "A".
                if (!readNumber(static_cast<char16_t>(e - '0'), 8)) {
                    ended = true;
                    break;
                }
            } else if ((e == '\n' || e == '\r') && i < size && (bytes[i] == '\n' || bytes[i] == '\r') &&
                       bytes[i] != e) {
                ++i;  // a line carried on over CR LF or LF CR
            }
            // An escape that matches no branch, or a carried-on line, adds no text, but whatever
            // stands before it is still kept from chopBlanks.
            keep = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks after a closing quote are not part of the item: "a" , b gives a and b.
                skipBlanks();
                keep = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted) {
                chopBlanks(text, keep);
            }
            if (!isList) {
                isList = true;
                list.clear();
                // The caller reserved room for the whole value; giving it back keeps the first
                // item from holding that much.
                text.squeeze();
            }
            list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            keep = 0;
        } else {
            // The search starts one byte on because the current byte may be a comma inside quotes;
            // starting at i would then find an empty run and never advance.
            qsizetype j = i + 1;
            while (j < size && bytes[j] != '\\' && bytes[j] != '"' && bytes[j] != ',') {
                ++j;
            }
            text += fromUtf8(bytes.sliced(i, j - i));
            i = j;
        }
    }
    if (!ended && !quoted) {
        chopBlanks(text, keep);
    }
    // The last item has no comma behind it: "a, b" gives two items, and "a," gives "a" and an
    // empty text.
    if (isList) {
        list.append(text);
    }
    return isList;
}

void appendEscapedText(const QString& text, QByteArray& out) {
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    // The stored forms of bytes and of streamed values are kept byte for byte, as Latin-1.
    const bool asUtf8 = !text.startsWith(QLatin1String("@ByteArray(")) &&
                        !text.startsWith(QLatin1String("@Variant(")) &&
                        !text.startsWith(QLatin1String("@DateTime("));
    // One encoder serves the whole loop: characters go in one UTF-16 unit at a time, and it holds
    // the first half of a surrogate pair until the second arrives.
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    const qsizetype start = out.size();
    for (const QChar qc : text) {
        const unsigned c = qc.unicode();
        if (c == ';' || c == ',' || c == '=') {
            needsQuotes = true;
        }
        // "\x1" then "2" would read back as "\x12".
        if (escapeNextIfHexDigit && c < 0x80 && isHexDigit(static_cast<char>(c))) {
            // The flag stays set over the continue, so a whole run of hex digits is escaped:
            // U+0001 followed by "23" becomes "\x1\x32\x33".
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (c) {
            case '\0':
                out += "\\0";
                // The reader takes octal digits as long as they come, so a digit after "\0" must
                // be escaped too.
                escapeNextIfHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c <= 0x1F || (c >= 0x7F && !asUtf8)) {
                    out += "\\x" + QByteArray::number(c, 16);
                    escapeNextIfHexDigit = true;
                } else if (asUtf8) {
                    out += toUtf8(QStringView(&qc, 1));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    // Without quotes the reader would cut the value at ";", make a list at ",", and trim blanks at
    // either end. The size check keeps an empty text from looking at bytes written before it.
    if (needsQuotes || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// One text comes out with no comma, so it reads back as a single text rather than a list.
void appendEscapedList(const QStringList& texts, QByteArray& out) {
    if (texts.isEmpty()) {
        out += "@Invalid()";  // told apart from a list of one empty text
        return;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        appendEscapedText(texts[i], out);
    }
}

// "@Rect(1 2 3 4)": the words between the brackets.
QStringList argumentsOf(const QString& text, qsizetype open) {
    // Each blank ends a word, so two in a row yield an empty word, which counts toward the number
    // the caller checks and converts to 0.
    QStringList words;
    QString word;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u')') {
            words.append(word);
        } else if (c == u' ') {
            words.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    return words;
}

// Each Latin-1 character is one byte of the stream, as textOfValue wrote it. offset is the length
// of the opening, such as 9 for "@Variant("; the closing ")" is still at the end of bytes and is
// left unread after a whole value.
QVariant streamed(const QString& text, qsizetype offset, QDataStream::Version version) {
    QByteArray bytes = QStringView(text).sliced(offset).toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant value;
    stream >> value;
    return value;
}

// A text as QSettings takes it: "@" opens the stored form of a value that is not a text.
QVariant valueOfText(const QString& text) {
    if (!text.startsWith(u'@')) {
        return text;
    }
    if (text.endsWith(u')')) {
        if (text.startsWith(QLatin1String("@ByteArray("))) {
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        }
        if (text.startsWith(QLatin1String("@String("))) {
            return QStringView(text).sliced(8).chopped(1).toString();
        }
        if (text.startsWith(QLatin1String("@Variant("))) {
            // The stream version must match the one textOfValue writes with, here and for
            // "@DateTime(", or stored values could be misread.
            return streamed(text, 9, QDataStream::Qt_4_0);
        }
        if (text.startsWith(QLatin1String("@DateTime("))) {
            return streamed(text, 10, QDataStream::Qt_5_6);
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            if (const QStringList a = argumentsOf(text, 5); a.size() == 4) {
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
            }
        } else if (text.startsWith(QLatin1String("@Size("))) {
            if (const QStringList a = argumentsOf(text, 5); a.size() == 2) {
                return QSize(a[0].toInt(), a[1].toInt());
            }
        } else if (text.startsWith(QLatin1String("@Point("))) {
            if (const QStringList a = argumentsOf(text, 6); a.size() == 2) {
                return QPoint(a[0].toInt(), a[1].toInt());
            }
        } else if (text == QLatin1String("@Invalid()")) {
            return {};
        }
    }
    if (text.startsWith(QLatin1String("@@"))) {
        return text.sliced(1);
    }
    return text;
}

// Gives a QStringList if every item is plain or opens with "@@"; otherwise a QVariantList with
// each item converted by itself.
QVariant valueOfList(const QStringList& texts) {
    QStringList plain = texts;
    for (QString& t : plain) {
        if (!t.startsWith(u'@')) {
            continue;
        }
        if (t.size() < 2 || t[1] != u'@') {
            QVariantList values;
            // Starts over from texts, not plain: earlier items in plain may have lost an "@"
            // already, and valueOfText takes it off itself.
            for (const QString& each : texts) {
                values.append(valueOfText(each));
            }
            return values;
        }
        t.remove(0, 1);
    }
    return plain;
}

// The stored text of a value: texts and numbers as themselves ("@" doubled at the start), other
// values in their "@" forms.
QString textOfValue(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::UnknownType:
            return QStringLiteral("@Invalid()");
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + u')';
        }
        case QMetaType::QKeySequence:
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Float:
        case QMetaType::Double: {
            QString text = value.toString();
            if (text.contains(QChar::Null)) {
                return QLatin1String("@String(") + text + u')';
            }
            if (text.startsWith(u'@')) {
                text.prepend(u'@');
            }
            return text;
        }
        case QMetaType::QRect: {
            const QRect r = value.toRect();
            return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
        }
        case QMetaType::QSize: {
            const QSize s = value.toSize();
            return QString::asprintf("@Size(%d %d)", s.width(), s.height());
        }
        case QMetaType::QPoint: {
            const QPoint p = value.toPoint();
            return QString::asprintf("@Point(%d %d)", p.x(), p.y());
        }
        default: {
            const bool moment = value.userType() == QMetaType::QDateTime;
            QByteArray bytes;
            {
                QDataStream stream(&bytes, QIODevice::WriteOnly);
                // Fixed versions keep the stored form from following the default of the Qt in use;
                // valueOfText reads with the same two.
                stream.setVersion(moment ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
                stream << value;
            }
            return QLatin1String(moment ? "@DateTime(" : "@Variant(") +
                   QLatin1String(bytes.constData(), bytes.size()) + u')';
        }
    }
}

void appendValue(const QVariant& value, QByteArray& out) {
    const int type = value.metaType().id();
    // A QVariantList of one value goes to textOfValue and is streamed as "@Variant(", because
    // without a comma it would read back as a bare value and not a list.
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        QStringList texts;
        for (const QVariant& each : value.toList()) {
            texts.append(textOfValue(each));
        }
        appendEscapedList(texts, out);
    } else {
        appendEscapedText(textOfValue(value), out);
    }
}

// The order of QSettings' keys: without case where it compares them so.
bool keyBefore(const QString& a, const QString& b) {
    return kKeyCase == Qt::CaseSensitive ? a < b : a.toLower() < b.toLower();
}

}  // namespace

// Works in two passes. The first finds the section headers and collects the raw lines of each
// section; the second reads keys and values from the collected lines. Where the file's order is
// kept, "[A]", "x=1", "y=2", "[B]", "z=3" puts the start of A at 1 and of B at 5, giving x 1, y 2
// and z 5.
IniText::IniText(QByteArrayView data) {
    // Each section's lines gathered under its name, where the name first stood; the text before
    // the first section belongs to [General], the one without a name.
    struct Part {
        QString prefix;  // "Settings/", or empty
        qsizetype position = 0;
        QByteArray lines;
    };
    std::vector<Part> parts;
    QString prefix;
    qsizetype partStart = 0;
    qsizetype position = 0;
    qsizetype partPosition = 0;
    qsizetype at = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    const auto endPart = [&] {
        // A section that appears twice is found here by its name, and its later lines join the
        // earlier ones, at the earlier position.
        auto part = std::find_if(parts.begin(), parts.end(),
                                 [&](const Part& p) { return p.prefix.compare(prefix, kKeyCase) == 0; });
        if (part == parts.end()) {
            part = parts.insert(parts.end(), Part{prefix, partPosition, {}});
        }
        if (!part->lines.isEmpty()) {
            // Keeps the last line collected before from running into the first line of the new
            // piece.
            part->lines.append('\n');
        }
        part->lines += data.first(start).sliced(partStart);
        partPosition = ++position;
    };
    while (readLine(data, at, start, length, equals)) {
        const QByteArrayView line = data.sliced(start, length);
        if (line.startsWith('[')) {
            endPart();
            qsizetype close = line.indexOf(']');
            if (close < 0) {
                m_damaged = true;
                close = length;
            }
            const QByteArrayView name = line.first(close).sliced(1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                prefix.clear();
            } else {
                // "%General" stands for a section really called General, told apart from the
                // nameless one; its "%" is dropped here, while unescapedKey would keep it, "Ge"
                // being no hex number.
                prefix = name.compare("%general", Qt::CaseInsensitive) == 0
                             ? QString::fromLatin1(name.sliced(1))
                             : unescapedKey(name);
                prefix += u'/';
            }
            partStart = at;
        }
        ++position;
    }
    // The last section has no header behind it to end it; start is now the data's size.
    endPart();

    // The sections are read in the order of their names, so of two lines naming one key (a
    // "\" in a key can), the later section's wins.
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return keyBefore(a.prefix, b.prefix); });
    for (const Part& part : parts) {
        const QByteArrayView lines = part.lines;
        qsizetype keyPosition = part.position;
        at = 0;
        while (readLine(lines, at, start, length, equals)) {
            const QByteArrayView line = lines.sliced(start, length);
            if (equals == -1) {
                // A line without "=" marks the text as damaged and is passed over; the lines after
                // it are still read.
                m_damaged = m_damaged || !line.startsWith(';');
                continue;
            }
            const QString key = part.prefix + unescapedKey(line.first(equals - start).trimmed());
            // An empty text stays told apart from none, as QSettings tells them.
            const QByteArrayView raw = line.sliced(equals - start + 1);
            QString text;
            text.reserve(raw.size());
            QStringList list;
            const QVariant value = unescapedValue(raw, text, list) ? valueOfList(list) : valueOfText(text);
            // A repeated key takes the later value but keeps its first spelling and position.
            if (Entry* e = find(key)) {
                e->value = value;
            } else {
                m_entries.push_back({key, value, kKeepsFileOrder ? keyPosition : -1});
            }
            ++keyPosition;
        }
    }
}

IniText::Entry* IniText::find(const QString& key) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.key.compare(key, kKeyCase) == 0; });
    return it == m_entries.end() ? nullptr : &*it;
}

const IniText::Entry* IniText::find(const QString& key) const {
    return const_cast<IniText*>(this)->find(key);
}

QVariant IniText::value(const QString& key) const {
    const Entry* e = find(key);
    return e != nullptr ? e->value : QVariant();
}

void IniText::setValue(const QString& key, const QVariant& value) {
    // Taken even when the key exists, so numbers may be skipped. A file's keys count up from small
    // numbers, so new ones sort behind them.
    const qsizetype position = m_nextPosition++;
    if (Entry* e = find(key)) {
        e->value = value;
    } else {
        m_entries.push_back({key, value, kKeepsFileOrder ? position : -1});
    }
}

QByteArray IniText::layout() const {
    // Sections by the part of the key before its first "/", in the order of their first keys, and
    // the keys in their order; where that is -1 for all (not Windows), by name.
    struct Line {
        QString section;
        QString key;
        qsizetype position;
        const QVariant* value;
    };
    struct Section {
        QString name;
        qsizetype position = -1;
    };
    std::vector<Line> lines;
    std::vector<Section> sections;
    // In the order of the keys: of two keys that come to one line ("a/b" in [General] and "b"
    // in [a]), the later one's value is written.
    std::vector<const Entry*> entries;
    for (const Entry& e : m_entries) {
        entries.push_back(&e);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return keyBefore(a->key, b->key); });
    for (const Entry* e : entries) {
        // Only the first "/" splits: "a/b/c" is "b/c" in section "a", written as "b\c". A key with
        // no "/" gets the empty section name.
        const qsizetype slash = e->key.indexOf(u'/');
        Line line{slash < 0 ? QString() : e->key.left(slash), slash < 0 ? e->key : e->key.sliced(slash + 1),
                  e->position, &e->value};
        auto s = std::find_if(sections.begin(), sections.end(),
                              [&](const Section& x) { return x.name == line.section; });
        if (s == sections.end()) {
            s = sections.insert(sections.end(), Section{line.section, -1});
        }
        // -1 counts as the farthest place here.
        if (static_cast<std::size_t>(line.position) < static_cast<std::size_t>(s->position)) {
            // As unsigned, -1 is the largest value, so the first real position replaces it and a
            // -1 never does.
            s->position = line.position;
        }
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
            return l.section == line.section && l.key == line.key && l.position == line.position;
        });
        if (same != lines.end()) {
            // For example, "/b" and "b" both come to key "b" with no section; with -1 for both
            // positions, "b" sorts later and its value stays.
            same->value = line.value;
        } else {
            lines.push_back(std::move(line));
        }
    }
    // Equal positions, as when all are -1, fall back to the name, which puts the empty name,
    // [General], first.
    std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) {
        return a.position != b.position ? a.position < b.position : a.name < b.name;
    });
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.position != b.position ? a.position < b.position : a.key < b.key;
    });

    QByteArray out;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        QByteArray header;
        appendEscapedKey(sections[i].name, header);
        // The constructor reads [General] as the nameless section, so one really named so is
        // written with a "%" in front; both compare the name without case.
        if (header.isEmpty()) {
            header = "[General]";
        } else if (header.compare("general", Qt::CaseInsensitive) == 0) {
            header = "[%General]";
        } else {
            header = '[' + header + ']';
        }
        if (i != 0) {
            out += kLineEnd;
        }
        out += header;
        out += kLineEnd;
        for (const Line& line : lines) {
            if (line.section != sections[i].name) {
                continue;
            }
            // The key's own "=" and quotes come out as "%" escapes, so the "=" added next is the
            // first one readLine meets.
            appendEscapedKey(line.key, out);
            out += '=';
            appendValue(*line.value, out);
            out += kLineEnd;
        }
    }
    return out;
}

}  // namespace clockwren
