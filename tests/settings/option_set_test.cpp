// SPDX-License-Identifier: MIT
#include "settings/option_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "settings/settings_store.h"
#include "support/memory_settings_store.h"

namespace clockwren {
namespace {

// The names of keys from the table, in its order.
std::vector<QString> NamesOf(std::span<const SettingKey> keys) {
    std::vector<QString> names;
    for (const SettingKey& key : keys) {
        names.push_back(NameOf(key.id));
    }
    return names;
}

// Each key with the text a first run reads for it.
std::map<QString, QString> DefaultTexts() {
    std::map<QString, QString> texts;
    for (const SettingKey& key : kSettingKeys) {
        // The map sorts by key name and so loses the table's order. A test that cares about order
        // compares against NamesOf as well.
        texts[NameOf(key.id)] = DefaultTextOf(key.id);
    }
    return texts;
}

TEST(SettingKeys, EachDefaultConvertsToAValueThatIsWrittenBackAsTheSameText) {
    // A first run followed by a save writes back exactly the default texts, so each default is a
    // text of its key's own written form.
    for (const SettingKey& key : kSettingKeys) {
        SCOPED_TRACE(NameOf(key.id).toStdString());
        // Convert reads the text into a value and TextOf writes that value out again. A
        // whole-number default spelt "+4" would be read as 4 and come back as "4", so the check
        // would fail for it.
        EXPECT_EQ(TextOf(Convert(key.id, DefaultTextOf(key.id))), DefaultTextOf(key.id));
    }
}

// The text "1" can be read by all five conversions, so one input serves every key, and index()
// tells which alternative of SettingValue came out.
TEST(SettingKeys, ConversionGivesTheValueTypeOfItsKind) {
    struct Case {
        Conversion conversion;
        std::size_t alternative;  // index in SettingValue
    };
    // The numbers follow the order of the alternatives in SettingValue, so reordering those means
    // changing this table. A key whose conversion has no row here passes without being checked, so
    // a new Conversion needs a row too.
    const Case cases[] = {{Conversion::Real32, 0},
                          {Conversion::Boolean, 1},
                          {Conversion::Int16, 2},
                          {Conversion::Text, 3},
                          {Conversion::Port, 4}};
    for (const SettingKey& key : kSettingKeys) {
        SCOPED_TRACE(NameOf(key.id).toStdString());
        for (const Case& c : cases) {
            if (c.conversion == key.conversion) {
                EXPECT_EQ(Convert(key.id, QStringLiteral("1")).index(), c.alternative);
            }
        }
    }
}

TEST(ToInt16, ConvertsDecimalTextOrFallsBack) {
    // A whole-number key takes a plain decimal number with blanks around it; a fraction is
    // rounded halves-to-even; letters, exponents or values beyond 16 bits give the key's default.
    struct Case {
        const char* text;
        std::int16_t expected;
    };
    // "2.5" and "3.5" both lie halfway and go to the even neighbours 2 and 4. "32767.5" is below
    // 32768 but would round up to it, which no longer fits 16 bits, so it falls back. The
    // full-width digit is not taken for a 3.
    const Case cases[] = {
        {"3", 3},         {"-1", -1},         {"0", 0},      {"+2", 2},      {" 3", 3},     {"3 ", 3},
        {"\t4\n", 4},     {"3.0", 3},         {"2.5", 2},    {"3.5", 4},     {"-2.5", -2},  {".5", 0},
        {"32767", 32767}, {"-32768", -32768}, {"32768", 99}, {"-32769", 99}, {"70000", 99}, {"abc", 99},
        {"3a", 99},       {"", 99},           {" ", 99},     {"1e2", 99},    {"0x10", 99},  {"3,0", 99},
        {"- 3", 99},      {"32767.5", 99},    {"３", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fallback 99 is not the value of any readable text in the table, so a result of 99
        // can be told from a number that was really read.
        EXPECT_EQ(ToInt16(QString::fromUtf8(c.text), 99), c.expected);
    }
}

// Unlike ToInt16, a port is read from the start of the text as far as it makes a number: "8080abc"
// gives 8080, blanks between digits are skipped, and an exponent counts, so "21E2" is 2100. With
// no leading number the result is 0.
TEST(ToPort, ReadsLeadingNumberRoundedHalvesToEven) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // Two different results stand for bad input: text without a number gives 0, while a number
    // outside 32 bits gives 50000. Both ends of the range are still accepted, and one step past
    // either, 2147483648 or -2147483649, gives 50000. Negative values inside the range pass
    // unchanged.
    const Case cases[] = {
        {"50000", 50000},
        {"8080", 8080},
        {"8080abc", 8080},
        {"80.5", 80},
        {"81.5", 82},
        {"", 0},
        {"abc", 0},
        {"-1", -1},
        {" 4 4 3", 443},
        {"21E2", 2100},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", 50000},
        {"-2147483649", 50000},
        {"1e300", 50000},
        {"1e999", 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToPort(QString::fromUtf8(c.text)), c.expected);
    }
}

// The words are matched whole, with outer blanks ignored, so "Falsey" is not False. A number is
// false when it equals zero, which takes in "-0" and "0.0". Whatever is neither word nor number,
// the empty text included, counts as true.
TEST(ToStatus, TrueFalseAnyCaseNumbersElseTrue) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"True", true}, {"False", false},   {"false", false}, {"FALSE", false}, {"tRuE", true},
        {"0", false},   {"-0", false},      {"0.0", false},   {"1", true},      {"-1", true},
        {"0.5", true},  {" False ", false}, {"", true},       {"no", true},     {"Falsey", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToStatus(QString::fromUtf8(c.text)), c.expected);
    }
}

// The whole text has to be a number here: "12px" gives 0, where ToPort would keep its leading
// digits. "1e39" is past the largest float, about 3.4e38, and gives 0 instead of infinity, as do
// the words "nan" and "inf".
TEST(ToPosition, DecimalRealOrZero) {
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"1440", 1440.0F}, {"1440.5", 1440.5F}, {"-300", -300.0F}, {" 15 ", 15.0F},
        {"1e+20", 1e20F},  {"abc", 0.0F},       {"", 0.0F},        {"12px", 0.0F},
        {"nan", 0.0F},     {"inf", 0.0F},       {"1e39", 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToPosition(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(Real32Text, ShortestExactFormReadsBackToTheSameValue) {
    struct Case {
        float value;
        const char* text;
    };
    // The nearest float to 0.1 is not exactly 0.1, yet "0.1" is enough to find it again, so no
    // more digits are written. 16777216 is 2 to the power 24 and still comes out without an
    // exponent.
    const Case cases[] = {
        {1440.0F, "1440"}, {1440.5F, "1440.5"}, {-300.0F, "-300"},         {0.0F, "0"},
        {-0.0F, "0"},      {0.1F, "0.1"},       {16777216.0F, "16777216"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Real32Text(c.value), QString::fromLatin1(c.text));
        // Minus zero is written as "0" and still passes, because 0.0F and -0.0F compare equal.
        EXPECT_EQ(ToPosition(Real32Text(c.value)), c.value);
    }
    // NaN stands outside the table because it is not equal even to itself, so the read-back check
    // could not hold for it.
    EXPECT_EQ(Real32Text(std::numeric_limits<float>::quiet_NaN()), "0");
}

TEST(FuncGetOpt, EmptyStoreGivesTheFirstRunDefaultsReadInOrder) {
    MemorySettingsStore store;
    OptionSet options;
    FuncGetOpt(store, options);

    // The expected values are worked out from the key table, so changing a default there needs no
    // edit here.
    EXPECT_EQ(options.OptFormatDate, ToInt16(DefaultTextOf(Setting::OptFormatDate), -1));
    EXPECT_EQ(options.OptFormatDay, ToInt16(DefaultTextOf(Setting::OptFormatDay), -1));
    EXPECT_EQ(options.OptFormatTime, ToInt16(DefaultTextOf(Setting::OptFormatTime), -1));
    EXPECT_EQ(options.OptDelimiter, ToInt16(DefaultTextOf(Setting::OptDelimiter), -1));
    EXPECT_EQ(options.OptOperation, ToInt16(DefaultTextOf(Setting::OptOperation), -1));
    EXPECT_EQ(options.OptRecordFile, DefaultTextOf(Setting::OptRecordFile));
    EXPECT_EQ(options.OptServerHost, DefaultTextOf(Setting::OptServerHost));
    EXPECT_EQ(options.OptServerPort, ToPort(DefaultTextOf(Setting::OptServerPort)));
    // The lists must match entry by entry: a key that is skipped, read twice or read out of turn
    // fails the test.
    EXPECT_EQ(store.readKeys(), NamesOf(kOptionKeys));
    // Loading must not store the defaults it falls back to; they reach the store with a save.
    EXPECT_TRUE(store.writes().empty());
}

TEST(FuncGetOpt, UnreadableWholeNumbersFallBackToEachKeysDefault) {
    // Bad and good texts are mixed so that one unreadable key can be seen not to disturb its
    // neighbours. "70000" is a proper number but too large for 16 bits, so it falls back just as
    // "abc" does.
    MemorySettingsStore store({{"OptFormatDate", "abc"},
                               {"OptFormatDay", "70000"},
                               {"OptFormatTime", "1"},
                               {"OptDelimiter", "x"},
                               {"OptOperation", "2"},
                               {"OptRecordFile", ""},
                               {"OptServerHost", "host with, comma"},
                               {"OptServerPort", "8080abc"}});
    OptionSet options;
    FuncGetOpt(store, options);

    EXPECT_EQ(options.OptFormatDate, ToInt16(DefaultTextOf(Setting::OptFormatDate), -1));
    EXPECT_EQ(options.OptFormatDay, ToInt16(DefaultTextOf(Setting::OptFormatDay), -1));
    EXPECT_EQ(options.OptFormatTime, 1);
    EXPECT_EQ(options.OptDelimiter, ToInt16(DefaultTextOf(Setting::OptDelimiter), -1));
    EXPECT_EQ(options.OptOperation, 2);
    EXPECT_EQ(options.OptRecordFile, "");  // a stored empty text is a value, not a missing key
    EXPECT_EQ(options.OptServerHost, "host with, comma");
    EXPECT_EQ(options.OptServerPort, 8080);
}

TEST(FuncPutOpt, WritesAllEightKeysInOrderAsDecimalText) {
    // The six numbers all differ, so two fields swapped in the save would show. The -1 and -5 are
    // expected back as they stand, which means that saving does no range check.
    OptionSet options;
    options.OptFormatDate = -1;
    options.OptFormatDay = 4;
    options.OptFormatTime = 1;
    options.OptDelimiter = 3;
    options.OptOperation = 2;
    options.OptRecordFile = "IN-OUT.txt";
    options.OptServerHost = "127.0.0.1";
    options.OptServerPort = -5;
    MemorySettingsStore store;
    FuncPutOpt(store, options);

    const std::vector<QString> texts = {"-1", "4", "1", "3", "2", "IN-OUT.txt", "127.0.0.1", "-5"};
    std::vector<std::pair<QString, QString>> expected;
    // The key at position i is paired with the text at position i, so the texts above must stand
    // in the order of kOptionKeys, and a key added to that table needs its text here too.
    for (std::size_t i = 0; i < kOptionKeys.size(); ++i) {
        expected.emplace_back(NameOf(kOptionKeys[i].id), texts[i]);
    }
    EXPECT_EQ(store.writes(), expected);
}

TEST(FuncPutOpt, FirstRunSaveWritesTheDefaults) {
    MemorySettingsStore store;
    OptionSet options;
    FuncGetOpt(store, options);
    const WindowState window = ReadWindowState(store);
    // The window is written before the options because the order check at the end expects the
    // sequence of kSettingKeys: MainLeft, MainTop and Status first, then the eight option keys.
    WriteWindowState(store, window.left, window.top, window.status);
    FuncPutOpt(store, options);

    // This compares the contents by key name without regard to order; the sequence of the writes
    // is checked separately below.
    EXPECT_EQ(store.values(), DefaultTexts());
    std::vector<QString> order;
    for (const auto& [key, text] : store.writes()) {
        order.push_back(key);
    }
    EXPECT_EQ(order, NamesOf(kSettingKeys));
}

TEST(FuncPutOpt, PortReadFromLooseTextIsWrittenBackAsItsNumber) {
    // Loading followed by saving replaces loose text with the number it was read as. The stored
    // empty text is a value and not a missing key, so it becomes "0" and not the port's default,
    // while 9999999999 does not fit 32 bits and becomes "50000".
    const std::pair<const char*, const char*> cases[] = {
        {"8080abc", "8080"}, {"80.5", "80"}, {"81.5", "82"}, {"", "0"}, {"9999999999", "50000"}};
    for (const auto& [stored, written] : cases) {
        SCOPED_TRACE(stored);
        MemorySettingsStore store({{"OptServerPort", stored}});
        OptionSet options;
        FuncGetOpt(store, options);
        FuncPutOpt(store, options);
        EXPECT_EQ(store.value("OptServerPort"), written);
    }
}

TEST(ReportOptionsOf, TakesTheFourReportFieldsAsStored) {
    OptionSet options;
    options.OptFormatDate = 3;
    options.OptFormatDay = 7;  // out of range stays as it is; the report treats it as no column
    options.OptFormatTime = 1;
    options.OptDelimiter = 2;
    // The four values differ from each other, so a field copied into the wrong place would be
    // noticed.
    const ReportOptions r = ReportOptionsOf(options);
    EXPECT_EQ(r.formatDate, 3);
    EXPECT_EQ(r.formatDay, 7);
    EXPECT_EQ(r.formatTime, 1);
    EXPECT_EQ(r.delimiter, 2);
}

TEST(ProgramOptionSet, IsOneInstanceStartingAtZeros) {
    OptionSet& a = ProgramOptionSet();
    // Both calls must give the same address, so a change made through one reference is seen by
    // every other user of the instance.
    EXPECT_EQ(&a, &ProgramOptionSet());
    // The instance starts at zeros and not at the first-run defaults, which FuncGetOpt fills in.
    // The check relies on nothing in the same process having loaded into it earlier; the other
    // tests here use OptionSet objects of their own.
    EXPECT_EQ(a.OptFormatDay, 0);
    EXPECT_TRUE(a.OptRecordFile.isEmpty());
}

// On reading, each axis is corrected alone: "-300" with "2000" gives 0 and 2000. WriteWindowState
// differs, as it drops both axes when either is negative.
TEST(ReadWindowState, NegativeAxisComesBackToZeroOnItsOwn) {
    struct Case {
        const char* left;
        const char* top;
        const char* status;
        float expectedLeft;
        float expectedTop;
        bool expectedStatus;
    };
    // A null pointer means that the key is left out of the store, which is a different case from a
    // stored empty text. Both lead to 0 for an axis.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 0.0F, 0.0F, true}, {"1440", "2000.5", "False", 1440.0F, 2000.5F, false},
        {"-300", "2000", "True", 0.0F, 2000.0F, true}, {"300", "-1", "0", 300.0F, 0.0F, false},
        {"left", "", "garbage", 0.0F, 0.0F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.left ? c.left : "(none)") << " / " << (c.top ? c.top : "(none)"));
        std::map<QString, QString> values;
        if (c.left)
            values["MainLeft"] = c.left;
        if (c.top)
            values["MainTop"] = c.top;
        if (c.status)
            values["Status"] = c.status;
        MemorySettingsStore store(values);
        const WindowState s = ReadWindowState(store);
        EXPECT_EQ(s.left, c.expectedLeft);
        EXPECT_EQ(s.top, c.expectedTop);
        EXPECT_EQ(s.status, c.expectedStatus);
    }
}

// A position with one negative axis is given up as a whole: 300 with -2000 is written as "0" and
// "0", so the usable 300 is lost too. The status is written as given in either case.
TEST(WriteWindowState, EitherAxisBelowZeroWritesZeroForBoth) {
    struct Case {
        float left;
        float top;
        bool status;
        const char* mainLeft;
        const char* mainTop;
        const char* statusText;
    };
    const Case cases[] = {
        {-300.0F, 2000.0F, true, "0", "0", "True"},         {300.0F, -2000.0F, false, "0", "0", "False"},
        {-32000.0F, -32000.0F, true, "0", "0", "True"},  // minimized
        {1440.0F, 1440.5F, true, "1440", "1440.5", "True"}, {0.0F, 0.0F, false, "0", "0", "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
        MemorySettingsStore store;
        WriteWindowState(store, c.left, c.top, c.status);
        const std::vector<std::pair<QString, QString>> expected = {
            {"MainLeft", c.mainLeft}, {"MainTop", c.mainTop}, {"Status", c.statusText}};
        // The recorded writes are compared as a list, so the order MainLeft, MainTop, Status is
        // part of what is checked.
        EXPECT_EQ(store.writes(), expected);
    }
}

}  // namespace
}  // namespace clockwren
