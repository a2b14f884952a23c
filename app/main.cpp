// drevanto: the operator's window onto an ADS-B receiver's port-30003 feed.
#include <QApplication>

#include "Application.h"
#include "Station.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    drevanto::DrevantoProgram program;
    if (const int code = program.Start(drevanto::kDefaultWebPort); code != 0) {
        return code;
    }
    return QApplication::exec();
}
