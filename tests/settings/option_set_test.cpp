#include "settings/option_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "settings/settings_store.h"
#include "support/memory_settings_store.h"

namespace clockwren {
namespace {

// The eleven keys in the order the program reads and writes them.
const std::vector<QString> kOptionKeys = {"OptFormatDate", "OptFormatDay",  "OptFormatTime", "OptDelimiter",
                                          "OptOperation",  "OptRecordFile", "OptServerHost", "OptServerPort"};

TEST(ToInt16, ConvertsDecimalTextOrFallsBack) {
    // A whole-number key takes a plain decimal number with blanks around it; a fraction is
    // rounded halves-to-even; letters, exponents or values beyond 16 bits give the key's default.
    struct Case {
        const char* text;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"3", 3},         {"-1", -1},         {"0", 0},      {"+2", 2},      {" 3", 3},     {"3 ", 3},
        {"\t4\n", 4},     {"3.0", 3},         {"2.5", 2},    {"3.5", 4},     {"-2.5", -2},  {".5", 0},
        {"32767", 32767}, {"-32768", -32768}, {"32768", 99}, {"-32769", 99}, {"70000", 99}, {"abc", 99},
        {"3a", 99},       {"", 99},           {" ", 99},     {"1e2", 99},    {"0x10", 99},  {"3,0", 99},
        {"- 3", 99},      {"32767.5", 99},    {"３", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToInt16(QString::fromUtf8(c.text), 99), c.expected);
    }
}

TEST(ToPort, ReadsLeadingNumberRoundedHalvesToEven) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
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
    const Case cases[] = {
        {1440.0F, "1440"}, {1440.5F, "1440.5"}, {-300.0F, "-300"},         {0.0F, "0"},
        {-0.0F, "0"},      {0.1F, "0.1"},       {16777216.0F, "16777216"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Real32Text(c.value), QString::fromLatin1(c.text));
        EXPECT_EQ(ToPosition(Real32Text(c.value)), c.value);
    }
    EXPECT_EQ(Real32Text(std::numeric_limits<float>::quiet_NaN()), "0");
}

TEST(FuncGetOpt, EmptyStoreGivesTheFirstRunDefaultsReadInOrder) {
    MemorySettingsStore store;
    OptionSet options;
    FuncGetOpt(store, options);

    EXPECT_EQ(options.OptFormatDate, 0);
    EXPECT_EQ(options.OptFormatDay, 4);
    EXPECT_EQ(options.OptFormatTime, 0);
    EXPECT_EQ(options.OptDelimiter, 0);
    EXPECT_EQ(options.OptOperation, 0);
    EXPECT_EQ(options.OptRecordFile, "IN-OUT.txt");
    EXPECT_EQ(options.OptServerHost, "127.0.0.1");
    EXPECT_EQ(options.OptServerPort, 50000);
    EXPECT_EQ(store.readKeys(), kOptionKeys);
    EXPECT_TRUE(store.writes().empty());
}

TEST(FuncGetOpt, UnreadableWholeNumbersFallBackToEachKeysDefault) {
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

    EXPECT_EQ(options.OptFormatDate, 0);
    EXPECT_EQ(options.OptFormatDay, 4);
    EXPECT_EQ(options.OptFormatTime, 1);
    EXPECT_EQ(options.OptDelimiter, 0);
    EXPECT_EQ(options.OptOperation, 2);
    EXPECT_EQ(options.OptRecordFile, "");  // a stored empty text is a value, not a missing key
    EXPECT_EQ(options.OptServerHost, "host with, comma");
    EXPECT_EQ(options.OptServerPort, 8080);
}

TEST(FuncPutOpt, WritesAllEightKeysInOrderAsDecimalText) {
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

    const std::vector<std::pair<QString, QString>> expected = {
        {"OptFormatDate", "-1"},        {"OptFormatDay", "4"},  {"OptFormatTime", "1"},
        {"OptDelimiter", "3"},          {"OptOperation", "2"},  {"OptRecordFile", "IN-OUT.txt"},
        {"OptServerHost", "127.0.0.1"}, {"OptServerPort", "-5"}};
    EXPECT_EQ(store.writes(), expected);
}

TEST(FuncPutOpt, FirstRunSaveWritesTheDefaults) {
    MemorySettingsStore store;
    OptionSet options;
    FuncGetOpt(store, options);
    const WindowState window = ReadWindowState(store);
    WriteWindowState(store, window.left, window.top, window.status);
    FuncPutOpt(store, options);

    const std::map<QString, QString> expected = {{"MainLeft", "0"},
                                                 {"MainTop", "0"},
                                                 {"Status", "True"},
                                                 {"OptFormatDate", "0"},
                                                 {"OptFormatDay", "4"},
                                                 {"OptFormatTime", "0"},
                                                 {"OptDelimiter", "0"},
                                                 {"OptOperation", "0"},
                                                 {"OptRecordFile", "IN-OUT.txt"},
                                                 {"OptServerHost", "127.0.0.1"},
                                                 {"OptServerPort", "50000"}};
    EXPECT_EQ(store.values(), expected);
}

TEST(FuncPutOpt, PortReadFromLooseTextIsWrittenBackAsItsNumber) {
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
    const ReportOptions r = ReportOptionsOf(options);
    EXPECT_EQ(r.formatDate, 3);
    EXPECT_EQ(r.formatDay, 7);
    EXPECT_EQ(r.formatTime, 1);
    EXPECT_EQ(r.delimiter, 2);
}

TEST(ProgramOptionSet, IsOneInstanceStartingAtZeros) {
    OptionSet& a = ProgramOptionSet();
    EXPECT_EQ(&a, &ProgramOptionSet());
    EXPECT_EQ(a.OptFormatDay, 0);
    EXPECT_TRUE(a.OptRecordFile.isEmpty());
}

TEST(ReadWindowState, NegativeAxisComesBackToZeroOnItsOwn) {
    struct Case {
        const char* left;
        const char* top;
        const char* status;
        float expectedLeft;
        float expectedTop;
        bool expectedStatus;
    };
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
        EXPECT_EQ(store.writes(), expected);
    }
}

}  // namespace
}  // namespace clockwren
