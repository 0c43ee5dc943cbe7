#include "controller/appcontroller.h"
#include "controller/selfupdate.h"
#include "controller/startarguments.h"
#include "utilitys/linuxprocessservices.h"
#include "view/app/networkappviewdefault.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char *argv[])
{
    const auto arguments = std::make_unique<StartArguments>(argc, argv);

    // A step of a self-update chain renames executables, starts the next one and ends: no
    // controller, window or log.
    LinuxProcessServices processServices;
    if (SelfUpdate(*arguments, processServices).runStep())
        return 0;

    // Every server program shows its windows in a view of its own.
    NetworkAppViewDefault::install();
    // The web engine, loaded with the first web view, shares its OpenGL contexts with the
    // program's; that has to be chosen before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    AppController::create(argc, argv, arguments.get());
    const int exitCode = AppController::execute();
    AppController::destroyInstance();
    return exitCode;
}
