// SPDX-License-Identifier: MIT
// The reference for the whole-process start-up benchmark: a plain Qt Widgets window of the main
// window's size and make-up (menu bar, 42 day labels and a few headers, four buttons, a status
// bar with two panels) that appends one stamp line with fsync, as the program does at its start,
// and does nothing else. What the program takes beyond this is the program's own start-up.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTranslator>

namespace {

void appendStamp() {
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toLatin1() + " IN\r\n";
    const int fd = ::open("IN-OUT.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, line.constData(), static_cast<size_t>(line.size()));
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkitTexts);
    }
    appendStamp();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clockwren"));
    QFont font(QStringLiteral("IPAPGothic"), 9);
    auto* area = new QWidget(&window);
    area->setFixedSize(186, 170);
    area->setFont(font);
    static const char* const kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};
    for (int i = 0; i < 7; ++i) {
        auto* header = new QLabel(QString::fromUtf8(kWeekdays[i]), area);
        header->setGeometry(2 + i * 26, 42, 26, 16);
    }
    for (int i = 0; i < 42; ++i) {
        auto* cell = new QLabel(QString::number(i % 31 + 1), area);
        cell->setAlignment(Qt::AlignCenter);
        cell->setGeometry(2 + i % 7 * 26, 60 + i / 7 * 18, 26, 18);
    }
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(i % 2 == 0 ? "<" : ">"), area);
        button->setGeometry(i % 2 == 0 ? 0 : 152, i < 2 ? 8 : 24, 33, 14);
    }
    window.setCentralWidget(area);
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("操作(&F)"));
    for (const char* text : {"コピー(&C)", "オプション(&O)...", "終了(&X)"}) {
        file->addAction(QString::fromUtf8(text));
    }
    window.menuBar()->addMenu(QStringLiteral("表示(&V)"))->addAction(QStringLiteral("ステータス バー(&S)"));
    window.menuBar()
        ->addMenu(QStringLiteral("ヘルプ(&H)"))
        ->addAction(QStringLiteral("バージョン情報(&A)..."));
    window.menuBar()->addAction(QStringLiteral("今日"));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("2001/01/01")), 1);
    window.statusBar()->addPermanentWidget(new QLabel(QStringLiteral("12:00")));
    window.setFixedSize(186, 230);
    window.show();
    window.showMinimized();
    return app.exec();
}
