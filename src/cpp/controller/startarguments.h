#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/// The switches of the command line (or of an options file), each a dash, a key and optionally
/// "=" and a value. Keys are matched without regard to case. One per process, never copied.
///
/// An argument ending in ".krs" names an options file whose switches replace those of the
/// command line. The self-update switches count only on the real command line: a file that
/// anyone can hand out must not rename the executables.
class StartArguments
{
public:
    /// Options files are a few lines; a larger one is refused unread.
    static constexpr qint64 maxOptionsFileSize = 1024 * 1024;

    StartArguments(int argc, const char *const *argv);
    /// The arguments as texts; the first one is the executable path.
    explicit StartArguments(const QStringList &arguments);

    /// The value stored under the key; an empty variant when the key is missing or has no value.
    QVariant value(const QString &key) const;
    /// Whether the key is present; with nonEmpty, whether it is present and has a value.
    bool contains(const QString &key, bool nonEmpty = false) const;
    /// Every switch whose key is not excluded (compared case-sensitively), in ascending key
    /// order, each as "-key=value ".
    QString toCommandLine(const QStringList &excluded) const;
    /// The switches a restarted process is given, without those that belong to the restart.
    QString passOnArguments() const;

    /// The server program named after a -c argument, and every argument after it joined with
    /// blanks; both none when there is no such argument.
    std::optional<QString> program() const { return m_program; }
    std::optional<QString> programArguments() const { return m_programArguments; }

    /// Why the named options file was refused unread (not a regular file, too large); empty
    /// when it was read, was missing or unreadable, or when none was named.
    QString optionsFileProblem() const { return m_optionsFileProblem; }

private:
    Q_DISABLE_COPY(StartArguments)

    void parse(const QStringList &arguments);
    void scanProgram(const QStringList &arguments);
    void readOptionsFile(const QString &path);
    void addSwitches(const QString &text);

    QMap<QString, QVariant> m_options;
    std::optional<QString> m_program;
    std::optional<QString> m_programArguments;
    QString m_optionsFileProblem;
};
