// SPDX-License-Identifier: MIT
#include "ui/about/frm_about.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <array>

#include "platform/program_launcher.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/layout.h"
#include "ui/common/message_box.h"
#include "ui/common/program_icon.h"

namespace clockwren {

// Builds a fixed-size modal About dialog from absolutely placed labels, rules and buttons, and
// starts the system information tool on request. Both constructors end in build, which creates and
// fills the widgets and connects the buttons; they differ only in whether the dialog owns the
// registry, launcher and file lookup or borrows them. StartSysInfo takes the tool's command from
// the registry through readKey and hands it to the launcher, or shows a message when that leads
// nowhere. readKey tells a missing value from a broken one, and that difference decides whether a
// second registry place is tried.
const QString kReleaseHistory = QStringLiteral(
    "2003/06/04 開発開始\r\n"
    "2003/06/05 リリースVer.1.0.0\r\n"
    "2003/06/20 Ver1.1.0 ｵﾌﾟｼｮﾝ(ｺﾋﾟｰﾌｫｰﾏｯﾄ)対応\r\n"
    "2003/08/24 Ver1.1.1 ﾊﾞｸﾞ対応\r\n");

namespace {

// Shown as 1.1.1, the number in the last line of kReleaseHistory. The two are separate texts, so a
// new release changes both.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 1;
constexpr int kVersionRevision = 1;
const QString kFileDescription = QStringLiteral("出勤・退勤時間管理");
const QString kUnavailable = QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません");

// Where Windows records the system information tool.
const QString kMsinfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kMsinfoValue = QStringLiteral("PATH");
// The second place holds only a folder, so kMsinfoFile is appended to it: "C:\Tools" becomes
// "C:\Tools\MSINFO32.EXE". The value under kMsinfoKey is used as the command unaltered.
const QString kSharedToolsKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kSharedToolsValue = QStringLiteral("MSINFO");
const QString kMsinfoFile = QStringLiteral("\\MSINFO32.EXE");

// One byte must be left for the closing NUL, so the longest text that can be read is 1023 bytes.
constexpr std::uint32_t kValueBufferSize = 1024;

// The rule is a frameless widget filled with its Window colour. Without autoFillBackground a child
// widget would leave that colour unpainted.
QFrame* makeRule(QWidget* parent, const QString& name, const QColor& color, const QRect& rect) {
    auto* rule = new QFrame(parent);
    rule->setObjectName(name);
    rule->setFrameShape(QFrame::NoFrame);
    rule->setAutoFillBackground(true);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, color);
    rule->setPalette(p);
    rule->setGeometry(rect);
    return rule;
}

// Plain text keeps Qt from reading markup into the string, and with wrapping off a line breaks
// only where the text has a line end.
QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& rect) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(false);
    label->setGeometry(rect);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    return label;
}

}  // namespace

// The raw pointers are what the methods use; the unique_ptrs only keep these objects alive as long
// as the dialog.
frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    m_ownRegistry = SystemRegistry();
    m_ownLauncher = SystemLauncher();
    m_ownFiles = SystemFileLookup();
    m_registry = m_ownRegistry.get();
    m_launcher = m_ownLauncher.get();
    m_files = m_ownFiles.get();
    build();
}

// The three owning pointers stay empty here, so the destructor leaves the caller's objects alone.
frmAbout::frmAbout(QWidget* owner, Registry& registry, ProgramLauncher& launcher, const FileLookup& files)
    : QDialog(owner), m_registry(&registry), m_launcher(&launcher), m_files(&files) {
    build();
}

// Defined here because the header only forward-declares ProgramLauncher, and unique_ptr needs the
// complete type to delete it.
frmAbout::~frmAbout() = default;

void frmAbout::build() {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 Clockwren"));
    // Fixed dialog frame with a close box only; a dialog with an owner has no task-bar entry.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(Px(5865), Px(3675));
    setFont(ProgramFont(9));

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(TwipRect(240, 240, 540, 540));
    picIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picIcon->setLineWidth(2);
    picIcon->setAlignment(Qt::AlignCenter);
    picIcon->setAutoFillBackground(true);
    QPalette iconPalette = picIcon->palette();
    iconPalette.setColor(QPalette::Window, QColor(192, 192, 192));
    picIcon->setPalette(iconPalette);
    picIcon->setPixmap(ProgramStartIcon().pixmap(32, 32));

    lblTitle = makeLabel(this, QStringLiteral("lblTitle"), TwipRect(960, 240, 4095, 480));
    lblTitle->setFont(ProgramFont(14, true));
    lblVersion = makeLabel(this, QStringLiteral("lblVersion"), TwipRect(960, 780, 4095, 225));
    Label1 = makeLabel(this, QStringLiteral("Label1"), TwipRect(960, 1320, 4455, 975));
    // Etched rule: a grey line with a white one just below it.
    Line1[1] = makeRule(this, QStringLiteral("Line1_1"), QColor(128, 128, 128),
                        QRect(Px(225), Px(2430), Px(5657) - Px(225) + 1, 1));
    // Both rules end at the same pixel. The + 1 is there because a QRect width counts the first
    // and the last pixel.
    Line1[0] = makeRule(this, QStringLiteral("Line1_0"), QColor(255, 255, 255),
                        QRect(Px(240), Px(2445), Px(5657) - Px(240) + 1, 2));
    lblDisclaimer = makeLabel(this, QStringLiteral("lblDisclaimer"), TwipRect(255, 2625, 3870, 825));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipRect(4245, 2625, 1467, 345));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("ｼｽﾃﾑ情報(&S)..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(TwipRect(4260, 3075, 1452, 345));
    setTabOrder(cmdOK, cmdSysInfo);
    cmdOK->setFocus();

    // OK is both the default and the cancel button: Enter and Esc (QDialog's reject) close alike.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    lblVersion->setText(
        QStringLiteral("ﾊﾞｰｼﾞｮﾝ %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));
    lblTitle->setText(kProgramTitle);
    lblDisclaimer->setText(kFileDescription);
    // The history's CR LF line ends: shown as four lines.
    QString history = kReleaseHistory;
    history.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A line end left at the close of the text would add an empty fifth line to the label.
    if (history.endsWith(QLatin1Char('\n'))) {
        history.chop(1);
    }
    Label1->setText(history);
}

// Tries the full command first and the folder entry second. Each path that starts nothing falls
// through to the one message at the end.
void frmAbout::StartSysInfo() {
    QString command;
    KeyRead r = readKey(kHkeyLocalMachine, kMsinfoKey, kMsinfoValue, command);
    if (r == KeyRead::Read) {
        if (m_launcher->start(command)) {
            return;
        }
    } else if (r == KeyRead::Missing) {
        // Reached only when the first value is missing. A broken value, or a command that was
        // found but did not start, goes straight to the message.
        r = readKey(kHkeyLocalMachine, kSharedToolsKey, kSharedToolsValue, command);
        if (r == KeyRead::Read) {
            command += kMsinfoFile;
            // This path was put together here rather than read whole, so the file must exist
            // before the launcher is asked.
            if (m_files->isFile(command) && m_launcher->start(command)) {
                return;
            }
        }
    }
    MessageBox::show(this, kUnavailable, Buttons::Ok);
}

// Folds Missing and Broken into false; StartSysInfo calls readKey itself because it needs to tell
// them apart.
bool frmAbout::GetKeyValue(RegistryHandle KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                           QString& KeyVal) {
    return readKey(KeyRoot, KeyName, SubKeyRef, KeyVal) == KeyRead::Read;
}

// Each return after a successful open closes the key first, so a new exit must do the same.
frmAbout::KeyRead frmAbout::readKey(RegistryHandle root, const QString& keyName, const QString& valueName,
                                    QString& value) {
    RegistryHandle key = 0;
    // Read rights only: asking for write rights below HKEY_LOCAL_MACHINE fails for an ordinary user.
    if (m_registry->open(root, keyName.toLocal8Bit().toStdString(), kKeyRead, key) != kRegistrySuccess) {
        value.clear();
        m_registry->close(0);
        return KeyRead::Missing;
    }
    // Zero-filled, so a text stored without its own NUL still finds one in the untouched rest of
    // the buffer. Only data that fills all 1024 bytes without a zero counts as Broken.
    std::array<unsigned char, kValueBufferSize> buffer{};
    std::uint32_t size = kValueBufferSize;
    std::uint32_t type = 0;
    if (m_registry->query(key, valueName.toLocal8Bit().toStdString(), type, buffer.data(), size) !=
        kRegistrySuccess) {
        value.clear();
        m_registry->close(key);
        return KeyRead::Missing;
    }
    const auto nul = std::find(buffer.begin(), buffer.end(), static_cast<unsigned char>(0));
    if (nul == buffer.end()) {
        // Not a closed text: nothing in it can be trusted to name a program.
        value.clear();
        m_registry->close(key);
        return KeyRead::Broken;
    }
    if (type == kRegistryText) {
        // The text ends at the first NUL, whatever size was reported.
        value = QString::fromLocal8Bit(reinterpret_cast<const char*>(buffer.data()), nul - buffer.begin());
    } else if (type == kRegistryNumber) {
        // The number's bytes from the last to the first, as hexadecimal digits.
        QString hex = QStringLiteral("&h");
        // At most four bytes are taken, and fewer if the value is shorter.
        const std::uint32_t count = std::min<std::uint32_t>(size, 4);
        for (std::uint32_t i = count; i > 0; --i) {
            // Two digits for each byte, so leading zeros stay: the bytes 1F 02 00 00 give
            // "&h0000021F".
            hex += QStringLiteral("%1").arg(buffer[i - 1], 2, 16, QLatin1Char('0')).toUpper();
        }
        value = hex;
    }
    m_registry->close(key);
    return KeyRead::Read;
}

// Placement happens on showing rather than in build, so a dialog shown again is placed again.
void frmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOverOwner(this);
}

}  // namespace clockwren
