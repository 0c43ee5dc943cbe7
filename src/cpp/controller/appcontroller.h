#pragma once

#include <QApplication>

#include <memory>

class GlobalContext;
class Logger;
class QMainWindow;
class QSettings;
class ScreenInventory;
class StartArguments;

/// The program's application object in a normal run: one per process, created by the entry
/// through create() and deleted through destroyInstance() when the event loop has ended.
class AppController final : public QApplication
{
    Q_OBJECT

public:
    /// Process exit code when the event loop ended for lack of memory.
    static constexpr int outOfMemoryExitCode = 3;

    /// Constructs the controller unless one exists, then starts it with the start arguments,
    /// which must live as long as the process.
    static void create(int &argc, char **argv, const StartArguments *arguments);
    static AppController *getInstance();
    static void destroyInstance();
    /// Runs the event loop; its exit code, or outOfMemoryExitCode when it ended for lack of memory.
    static int execute();
    /// Completes the settings file with the default of every key it lacks; values already in
    /// the file are kept. Called right after the settings object is created.
    static void writeDefaultSettings(QSettings *settings);

    ~AppController() override;

    /// Fills a hardware-info record (r/3, the 112 record bytes) from the screens and writes a
    /// screen report to the log of the global context. The main window, when there is one,
    /// chooses the reference screen.
    void fillHardwareInfo(char *record) const;
    /// The same from given screens; the report goes to logger when it is not null.
    static void fillHardwareInfo(char *record, const ScreenInventory &screens, Logger *logger);

private:
    AppController(int &argc, char **argv);
    void init(const StartArguments *arguments);

    static AppController *s_instance;

    const StartArguments *m_startArguments = nullptr;
    std::unique_ptr<QMainWindow> m_mainWindow;
    GlobalContext *m_context = nullptr;
};
