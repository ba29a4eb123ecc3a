// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <vector>

namespace clockwren {

// The text of an INI file by QSettings' own rules, read and laid out here: the settings store
// writes its file itself, through the program's durable replacement, and so leaves none of
// QSettings' lock and temporary files beside it. What QSettings reads from a text, this reads;
// what QSettings would write for the same values, this lays out, byte for byte, so the users'
// files stay what they were. Keys are QSettings' too: "Settings/Status" is Status in [Settings].
class IniText {
public:
    IniText() = default;
    // Takes in as much of a damaged text as QSettings would.
    explicit IniText(QByteArrayView bytes);

    // A section without its "]", or a line that is neither a key, a section, a comment nor blank.
    bool damaged() const { return m_damaged; }

    // The key's value as QSettings gives it; invalid when there is no such key.
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    // The file's bytes: every section and key as QSettings orders and escapes them.
    QByteArray layout() const;

private:
    struct Entry {
        QString key;
        QVariant value;
        // Where QSettings on Windows writes the key: the file's order, then the order keys were
        // first set in. -1 (elsewhere): sorted by name.
        qsizetype position = -1;
    };
    Entry* find(const QString& key);
    const Entry* find(const QString& key) const;

    std::vector<Entry> m_entries;
    qsizetype m_nextPosition = 0x40000000;  // past any line of a file, as QSettings counts
    bool m_damaged = false;
};

}  // namespace clockwren
