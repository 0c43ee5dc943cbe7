#include "controller/appcontroller.h"

#include <QMainWindow>

#include <cstdio>
#include <new>

AppController *AppController::s_instance = nullptr;

AppController::AppController(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

AppController::~AppController() = default;

void AppController::create(int &argc, char **argv, const StartArguments *arguments)
{
    if (!s_instance)
        s_instance = new AppController(argc, argv);  // owned through s_instance until destroyInstance
    s_instance->init(arguments);
}

AppController *AppController::getInstance()
{
    return s_instance;
}

void AppController::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

int AppController::execute()
{
    try {
        return exec();
    } catch (const std::bad_alloc &) {
        std::fputs("krs: out of memory, the program ends\n", stderr);
        return outOfMemoryExitCode;
    }
}

void AppController::init(const StartArguments *arguments)
{
    m_startArguments = arguments;
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->show();
}
