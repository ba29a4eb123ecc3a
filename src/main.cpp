#include <QApplication>

#include "ui/main/frm_main.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    clockwren::frmMain window;
    window.show();
    window.showMinimized();
    return app.exec();
}
