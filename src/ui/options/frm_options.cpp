// SPDX-License-Identifier: MIT
#include "ui/options/frm_options.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QValidator>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "common/text.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/fit_layout.h"
#include "ui/common/layout.h"
#include "ui/common/message_box.h"

namespace clockwren {

namespace {

std::optional<std::int64_t> portValue(const QString& text) {
    return WholeValue(text.toStdString());
}

// Room between one recording method's text and the next one's circle, at most.
constexpr int kOptionGap = 6;
// Between an option button's circle and its text: the three recording methods take the width
// of the group between them, where the styles' own spacing of 6 would push the last one out.
constexpr int kOptionTextSpacing = 3;

class CompactOptionStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_RadioButtonLabelSpacing) {
            return kOptionTextSpacing;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The record file's rows, the path and the note under its box, push the rest of the group down.
constexpr int kRecordRows = 780;

QString shownPath(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QString::fromStdString(Utf8OfPath(path)));
}

QString recordFileProblemText(const RecordFileCheck& check) {
    const QString base = QString::fromUtf8(RecordBaseFolderName().data(),
                                           static_cast<qsizetype>(RecordBaseFolderName().size()));
    const QString path = shownPath(check.path);
    switch (check.problem) {
        case RecordFileProblem::None:
            break;
        case RecordFileProblem::Empty:
            return QStringLiteral("記録ファイルの名前を入力してください。");
        case RecordFileProblem::BadCharacter:
            return QStringLiteral("記録ファイルの名前に、ファイル名に使えない文字が含まれています。");
        case RecordFileProblem::LeavesBase:
            return base + QStringLiteral("の外に置くときは、記録ファイルを絶対パスで指定してください。");
        case RecordFileProblem::Folder:
            return QStringLiteral("「") + path +
                   QStringLiteral("」はフォルダーです。\n記録ファイルの名前まで指定してください。");
        case RecordFileProblem::NoFolder:
            return QStringLiteral("フォルダー「") + path +
                   QStringLiteral("」がありません。\n先にフォルダーを作ってください。");
    }
    return {};
}

bool isPort(const std::optional<std::int64_t>& value) {
    return value && *value >= 1 && *value <= 65535;
}

QString digits(std::int64_t value) {
    return QString::fromStdString(DigitText(value));
}

// Limits what is typed to five characters, like the box's length limit, but leaves a longer
// text put there by the program whole, so a stored port comes back as it was.
class TypedLengthValidator : public QValidator {
public:
    TypedLengthValidator(int maxLength, QObject* parent) : QValidator(parent), m_maxLength(maxLength) {}
    State validate(QString& input, int&) const override {
        return input.size() <= m_maxLength ? Acceptable : Invalid;
    }

private:
    int m_maxLength;
};

bool isInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- LockedGroupBox

LockedGroupBox::LockedGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    setFocusPolicy(Qt::NoFocus);
}

void LockedGroupBox::lock(QWidget* control) {
    control->setFocusPolicy(Qt::NoFocus);
    // Real pointer input falls through to the group, which drops it.
    control->setAttribute(Qt::WA_TransparentForMouseEvents);
    control->installEventFilter(this);
}

bool LockedGroupBox::eventFilter(QObject* watched, QEvent* event) {
    // Focus put on a control from code must not make it reachable by Tab either.
    if (isInputEvent(event->type()) || event->type() == QEvent::FocusIn) {
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

bool LockedGroupBox::event(QEvent* event) {
    if (isInputEvent(event->type())) {
        event->accept();
        return true;
    }
    return QGroupBox::event(event);
}

void LockedGroupBox::paintEvent(QPaintEvent* event) {
    if (m_open) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(QPalette::Disabled);
    option.textColor = option.palette.color(QPalette::Disabled, QPalette::WindowText);
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

// ---- frmOptions

frmOptions::frmOptions(QWidget* owner, OptionSet& options, SettingsStore& store,
                       std::filesystem::path recordBase)
    : QDialog(owner), m_options(options), m_store(store), m_recordBase(std::move(recordBase)) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("ｵﾌﾟｼｮﾝ"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(Px(5055), Px(4815 + kRecordRows));

    // One font for every control, the text boxes included, so their texts match the lists'.
    setFont(ProgramFont(9));

    const auto makeLabel = [&](int index, const QString& text, QWidget* parent, QRect rect) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QStringLiteral("Label1_%1").arg(index));
        label->setGeometry(rect);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Label1[static_cast<std::size_t>(index)] = label;
        return label;
    };

    // The buttons come first: they lead the tab order.
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipRect(1440, 4320 + kRecordRows, 1095, 375));
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(TwipRect(2640, 4320 + kRecordRows, 1095, 375));
    cmdApply = new QPushButton(QStringLiteral("適用(&A)"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    cmdApply->setGeometry(TwipRect(3840, 4320 + kRecordRows, 1095, 375));
    for (QPushButton* button : {cmdOK, cmdCancel, cmdApply}) {
        // Enter presses nothing: no button is or becomes the default.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The copy format.
    Frame1 = new QGroupBox(QStringLiteral("コピーフォーマット"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(TwipRect(120, 120, 4815, 1335));

    struct ComboLayout {
        QString label;
        QRect labelRect;
        QRect comboRect;
        QStringList items;
    };
    const std::array<ComboLayout, 4> combos{{
        {QStringLiteral("日付"),
         TwipRect(360, 420, 495, 375),
         TwipRect(840, 360, 1335, 300),
         {QStringLiteral("2001/12/31"), QStringLiteral("01/12/31"), QStringLiteral("12/31"),
          QStringLiteral("31"), QStringLiteral("表示しない")}},
        {QStringLiteral("曜日"),
         TwipRect(2640, 420, 495, 255),
         TwipRect(3120, 360, 1335, 300),
         {QStringLiteral("日"), QStringLiteral("日曜日"), QStringLiteral("Sun"), QStringLiteral("Sunday"),
          QStringLiteral("表示しない")}},
        {QStringLiteral("時刻"),
         TwipRect(360, 780, 495, 255),
         TwipRect(840, 720, 1335, 300),
         {QStringLiteral("23:59"), QStringLiteral("23:59:00")}},
        {QStringLiteral("区切"),
         TwipRect(2640, 780, 495, 255),
         TwipRect(3120, 720, 1335, 300),
         {QStringLiteral("(タブ)"), QStringLiteral("(コンマ)"), QStringLiteral("(ピリオド)"),
          QStringLiteral("(半角空白)")}},
    }};
    for (std::size_t i = 0; i < combos.size(); ++i) {
        const int index = static_cast<int>(i);
        QLabel* label = makeLabel(index, combos[i].label, Frame1, combos[i].labelRect);
        auto* combo = new QComboBox(Frame1);
        combo->setObjectName(QStringLiteral("Combo1_%1").arg(index));
        combo->setEditable(false);
        combo->addItems(combos[i].items);
        combo->setGeometry(combos[i].comboRect);
        combo->setMaxVisibleItems(static_cast<int>(combos[i].items.size()));
        label->setBuddy(combo);
        Combo1[i] = combo;
    }

    // The recording method, host and port: shown and carried back, never changed by the user. The
    // record file can be changed.
    Frame2 = new LockedGroupBox(QStringLiteral("時間管理"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(TwipRect(120, 1680, 4815, 2295 + kRecordRows));

    makeLabel(4, QStringLiteral("方法"), Frame2, TwipRect(960, 420, 495, 375));
    m_operationGroup = new QButtonGroup(this);
    auto* optionStyle = new CompactOptionStyle;
    optionStyle->setParent(this);
    const std::array<std::pair<QString, QRect>, 3> operations{{
        {QStringLiteral("ローカル"), TwipRect(1560, 360, 1215, 255)},
        {QStringLiteral("サーバー"), TwipRect(2520, 360, 1215, 255)},
        {QStringLiteral("記録しない"), TwipRect(3480, 360, 1095, 255)},
    }};
    for (std::size_t i = 0; i < operations.size(); ++i) {
        auto* option = new QRadioButton(operations[i].first, Frame2);
        option->setObjectName(QStringLiteral("Option1_%1").arg(i));
        option->setGeometry(operations[i].second);
        option->setStyle(optionStyle);
        m_operationGroup->addButton(option, static_cast<int>(i));
        Option1[i] = option;
    }
    // Selecting a button, also from code, runs the enabling rule for it.
    connect(m_operationGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            Option1_Click(id);
        }
    });

    const std::array<std::pair<QRect, QRect>, 3> boxes{{
        {TwipRect(480, 900, 975, 375), TwipRect(1560, 840, 2895, 270)},
        {TwipRect(360, 1380 + kRecordRows, 1215, 375), TwipRect(1560, 1320 + kRecordRows, 2895, 270)},
        {TwipRect(360, 1740 + kRecordRows, 1215, 375), TwipRect(1560, 1680 + kRecordRows, 615, 270)},
    }};
    const std::array<QString, 3> boxLabels{QStringLiteral("記録ファイル"), QStringLiteral("サーバーホスト"),
                                           QStringLiteral("サーバーポート")};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        QLabel* label = makeLabel(static_cast<int>(i) + 5, boxLabels[i], Frame2, boxes[i].first);
        auto* box = new QLineEdit(Frame2);
        box->setObjectName(QStringLiteral("Text1_%1").arg(i));
        box->setGeometry(boxes[i].second);
        label->setBuddy(box);
        Text1[i] = box;
    }
    Text1[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1[2]->setValidator(new TypedLengthValidator(5, Text1[2]));

    // Up raises the port: the bar's top is its minimum, so it runs from -2 (top) to 0 (bottom).
    VScroll1 = new QScrollBar(Qt::Vertical, Frame2);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setAccessibleName(QStringLiteral("サーバーポート"));
    VScroll1->setGeometry(TwipRect(2160, 1680 + kRecordRows, 135, 255));
    VScroll1->setRange(-2, 0);
    VScroll1->setSingleStep(1);
    VScroll1->setPageStep(1);
    VScroll1->setValue(-1);
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int) { VScroll1_Change(); });

    // Under the record file box: the path it stands for, on up to three lines, and when a change
    // counts.
    lblRecordPath = new QLabel(Frame2);
    lblRecordPath->setObjectName(QStringLiteral("lblRecordPath"));
    lblRecordPath->setGeometry(TwipRect(1560, 1140, 2895, 630));
    lblRecordPath->setTextFormat(Qt::PlainText);
    lblRecordPath->setWordWrap(true);
    lblRecordPath->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblRecordNote = new QLabel(QStringLiteral("変更は次回の起動から有効になります。"), Frame2);
    lblRecordNote->setObjectName(QStringLiteral("lblRecordNote"));
    lblRecordNote->setGeometry(TwipRect(480, 1800, 3975, 255));
    lblRecordNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(Text1[0], &QLineEdit::textChanged, this, &frmOptions::showRecordPath);

    fitToFont();

    // Every control of the group takes input: the method, the record file, the server.
    Frame2->leaveOpen();
    for (QLineEdit* box : Text1) {
        box->installEventFilter(this);
    }

    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdApply);
    setTabOrder(cmdApply, Combo1[0]);
    setTabOrder(Combo1[0], Combo1[1]);
    setTabOrder(Combo1[1], Combo1[2]);
    setTabOrder(Combo1[2], Combo1[3]);
    setTabOrder(Combo1[3], Option1[0]);
    setTabOrder(Option1[0], Option1[1]);
    setTabOrder(Option1[1], Option1[2]);
    setTabOrder(Option1[2], Text1[0]);
    setTabOrder(Text1[0], Text1[1]);
    setTabOrder(Text1[1], Text1[2]);

    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);

    // Opening.
    FuncForm2Opt();
    Option1_Click(m_options.OptOperation);
    m_lastPortText = Text1[2]->text();
    showRecordPath();

    cmdOK->setFocus();
}

frmOptions::~frmOptions() {
    // No port check while the boxes are torn down.
    for (QLineEdit* box : Text1) {
        box->removeEventFilter(this);
    }
}

void frmOptions::fitToFont() {
    // The captions are laid out for one font; where the font in use is wider, a label takes the
    // room up to its box, and the boxes start further right where even that is not enough.
    int boxLeft = Text1[0]->x();
    for (std::size_t i = 0; i < Text1.size(); ++i) {
        boxLeft = std::max(boxLeft, Label1[i + 5]->x() + FittedWidth(Label1[i + 5]));
    }
    for (QLineEdit* box : {Text1[0], Text1[1]}) {
        box->setGeometry(boxLeft, box->y(), box->geometry().right() + 1 - boxLeft, box->height());
    }
    Text1[2]->move(boxLeft, Text1[2]->y());
    for (std::size_t i = 0; i < Text1.size(); ++i) {
        GrowRight(Label1[i + 5], boxLeft);
    }
    // The port box holds five digits clear of its border; its spin stands right beside it, as
    // tall as the box and as wide as the style draws a scroll bar, so both arrows can be hit.
    QLineEdit* port = Text1[2];
    port->resize(std::max(port->width(), FittedWidth(port, QStringLiteral("00000"))), port->height());
    const int extent = VScroll1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, VScroll1);
    VScroll1->setGeometry(port->geometry().right() + 1, port->y(), std::max(VScroll1->width(), extent),
                          port->height());

    // The recording methods one after another, each as wide as its circle and text, inside the
    // group's frame.
    PlaceInRow({Option1[0], Option1[1], Option1[2]}, kOptionGap, Frame2->contentsRect().right() + 1);

    // What rounding twips to pixels left overlapping by a pixel.
    for (QWidget* container :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2)}) {
        SeparateSiblings(container);
    }
}

void frmOptions::FuncForm2Opt() {
    const std::array<std::int16_t, 4> indexes{m_options.OptFormatDate, m_options.OptFormatDay,
                                              m_options.OptFormatTime, m_options.OptDelimiter};
    for (std::size_t i = 0; i < Combo1.size(); ++i) {
        // A hand-edited value outside the list shows as no selection.
        const int index = indexes[i];
        Combo1[i]->setCurrentIndex(index >= 0 && index < Combo1[i]->count() ? index : -1);
    }
    selectOperation(m_options.OptOperation);
    Text1[0]->setText(m_options.OptRecordFile);
    // A long name shows from its start.
    Text1[0]->setCursorPosition(0);
    Text1[1]->setText(m_options.OptServerHost);
    Text1[2]->setText(digits(m_options.OptServerPort));
    setPortSpinValue(1);
}

void frmOptions::FuncOpt2Form() {
    m_options.OptFormatDate = static_cast<std::int16_t>(Combo1[0]->currentIndex());
    m_options.OptFormatDay = static_cast<std::int16_t>(Combo1[1]->currentIndex());
    m_options.OptFormatTime = static_cast<std::int16_t>(Combo1[2]->currentIndex());
    m_options.OptDelimiter = static_cast<std::int16_t>(Combo1[3]->currentIndex());
    for (std::size_t i = 0; i < Option1.size(); ++i) {
        if (Option1[i]->isChecked()) {
            m_options.OptOperation = static_cast<std::int16_t>(i);
        }
    }
    m_options.OptRecordFile = Text1[0]->text();
    m_options.OptServerHost = Text1[1]->text();
    // A port text that reads beyond 32 bits (9E99) keeps the port rather than wrap it.
    const std::optional<std::int64_t> port = portValue(Text1[2]->text());
    if (port && *port >= std::numeric_limits<std::int32_t>::min() &&
        *port <= std::numeric_limits<std::int32_t>::max()) {
        m_options.OptServerPort = static_cast<std::int32_t>(*port);
    }
}

void frmOptions::selectOperation(int index) {
    if (index >= 0 && index < static_cast<int>(Option1.size())) {
        Option1[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An unknown method selects no button, so Apply keeps the stored value.
    m_operationGroup->setExclusive(false);
    for (QRadioButton* option : Option1) {
        option->setChecked(false);
    }
    m_operationGroup->setExclusive(true);
}

void frmOptions::Option1_Click(int index) {
    // With the server too the record file is written first: it is the journal the server's copy
    // is sent from.
    const bool server = index == 1;
    const bool recorded = index == 0 || server;
    Label1[5]->setEnabled(recorded);
    Label1[6]->setEnabled(server);
    Label1[7]->setEnabled(server);
    Text1[0]->setEnabled(recorded);
    lblRecordPath->setEnabled(recorded);
    Text1[1]->setEnabled(server);
    Text1[2]->setEnabled(server);
    VScroll1->setEnabled(server);
}

void frmOptions::Text1_LostFocus(int index) {
    if (index != 2) {
        return;
    }
    std::optional<std::int64_t> value = portValue(Text1[2]->text());
    if (!isPort(value)) {
        value = portValue(m_lastPortText);
    }
    Text1[2]->setText(value ? digits(*value) : m_lastPortText);
    m_lastPortText = Text1[2]->text();
}

void frmOptions::VScroll1_Change() {
    std::optional<std::int64_t> value = portValue(Text1[2]->text());
    const int step = portSpinValue() - 1;
    if (value) {
        *value += step;
    }
    // Resting again runs this handler once more, nested; that run steps by 0.
    setPortSpinValue(1);
    if (value) {
        Text1[2]->setText(digits(*value));
    }
    Text1_LostFocus(2);
}

int frmOptions::portSpinValue() const {
    return -VScroll1->value();
}

void frmOptions::setPortSpinValue(int value) {
    VScroll1->setValue(-value);
}

bool frmOptions::cmdApply_Click() {
    if (!recordFileAccepted()) {
        return false;
    }
    FuncOpt2Form();
    FuncPutOpt(m_store, m_options);
    // On disk at once, not at the end of the run: a crash or a power cut keeps what was applied.
    if (const Outcome saved = m_store.sync(); !saved) {
        MessageBox::show(this, SettingsNotSavedText(saved), Buttons::Ok);
    }
    return true;
}

void frmOptions::cmdOK_Click() {
    if (cmdApply_Click()) {
        accept();
    }
}

void frmOptions::showRecordPath() {
    const RecordFileCheck check = CheckRecordFile(Text1[0]->text().toStdString(), m_recordBase);
    const bool named =
        check.problem != RecordFileProblem::Empty && check.problem != RecordFileProblem::BadCharacter;
    const QString path =
        named ? shownPath(RecordFilePath(Text1[0]->text().toStdString(), m_recordBase)) : QString();
    // A long path wraps after its separators.
    lblRecordPath->setText(path);
    lblRecordPath->setToolTip(path);
}

bool frmOptions::recordFileAccepted() {
    // A stored name nobody touched is kept as it is, whatever it holds.
    if (Text1[0]->text() == m_options.OptRecordFile) {
        return true;
    }
    const RecordFileCheck check = CheckRecordFile(Text1[0]->text().toStdString(), m_recordBase);
    if (check) {
        return true;
    }
    MessageBox::show(this, recordFileProblemText(check), Buttons::Ok);
    Text1[0]->setFocus(Qt::OtherFocusReason);
    Text1[0]->selectAll();
    return false;
}

void frmOptions::cmdCancel_Click() {
    reject();
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        for (std::size_t i = 0; i < Text1.size(); ++i) {
            if (watched == Text1[i]) {
                Text1_LostFocus(static_cast<int>(i));
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmOptions::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        cmdCancel->click();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses no button here.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOverOwner(this);
}

}  // namespace clockwren
