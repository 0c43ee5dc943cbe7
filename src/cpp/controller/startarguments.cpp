#include "controller/startarguments.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

namespace {

QStringList argumentList(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    return arguments;
}

} // namespace

StartArguments::StartArguments(int argc, const char *const *argv)
    : StartArguments(argumentList(argc, argv))
{
}

StartArguments::StartArguments(const QStringList &arguments)
{
    parse(arguments);
}

QVariant StartArguments::value(const QString &key) const
{
    return m_options.value(key.toLower());
}

bool StartArguments::contains(const QString &key, bool nonEmpty) const
{
    const auto it = m_options.constFind(key.toLower());
    if (it == m_options.constEnd())
        return false;
    return !nonEmpty || it.value().isValid();
}

QString StartArguments::toCommandLine(const QStringList &excluded) const
{
    QString text;
    for (auto it = m_options.constBegin(); it != m_options.constEnd(); ++it) {
        if (excluded.contains(it.key(), Qt::CaseSensitive))
            continue;
        text += QLatin1Char('-') + it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(' ');
    }
    return text;
}

QString StartArguments::passOnArguments() const
{
    static const QStringList restartSwitches = {
        QStringLiteral("update"),        QStringLiteral("updatestate"), QStringLiteral("restart"),
        QStringLiteral("recoverupdate"), QStringLiteral("recoverold"),  QStringLiteral("ppid"),
        QStringLiteral("apppath"),       QStringLiteral("hash"),
    };
    return toCommandLine(restartSwitches);
}

void StartArguments::parse(const QStringList &arguments)
{
    m_program.reset();
    m_programArguments.reset();
    if (arguments.size() >= 2)
        scanProgram(arguments);

    QString joined;
    for (int i = 1; i < arguments.size(); ++i)
        joined += arguments.at(i) + QLatin1Char(' ');

    // Only where ".krs" ends an argument: a host such as srv.krs.example names no file. Every
    // argument is followed by a blank in the joined text.
    const int optionsFileEnd = joined.indexOf(QLatin1String(".krs "));
    if (optionsFileEnd >= 0)
        readOptionsFile(joined.left(optionsFileEnd) + QLatin1String(".krs"));
    else
        addSwitches(joined);

    // Set last so that no switch can redirect the self-update steps to another folder.
    if (!arguments.isEmpty())
        m_options.insert(QStringLiteral("apppath"), arguments.first());
}

void StartArguments::scanProgram(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("-c"))) {
            if (i + 1 < arguments.size()) {
                m_program = arguments.at(i + 1);
                m_programArguments = arguments.mid(i + 2).join(QLatin1Char(' '));
            }
            return;
        }
        // The value of -r may follow as an argument of its own; it is never a -c.
        if (argument.startsWith(QLatin1String("-r")))
            ++i;
    }
}

void StartArguments::readOptionsFile(const QString &path)
{
    const auto refuse = [this, &path](const QString &reason) {
        m_optionsFileProblem = QStringLiteral("Optionsdatei nicht gelesen: ") + path + QStringLiteral(" (") + reason
                               + QLatin1Char(')');
    };
    // A missing or unreadable file adds nothing and goes unmentioned; only the refusals below,
    // which reading it would not have given, are reported.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return;
    // Only a regular file: a pipe or a device named like an options file would block the start.
    if (!info.isFile()) {
        refuse(QStringLiteral("keine Datei"));
        return;
    }
    const QString tooLarge = QStringLiteral("größer als %1 Bytes").arg(maxOptionsFileSize);
    if (info.size() > maxOptionsFileSize) {
        refuse(tooLarge);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The file may have grown since its size was asked.
    const QByteArray content = file.read(maxOptionsFileSize + 1);
    file.close();
    if (content.size() > maxOptionsFileSize) {
        refuse(tooLarge);
        return;
    }

    QTextCodec *codec = QTextCodec::codecForName("ISO-8859-15");
    const QString text = codec ? codec->toUnicode(content) : QString::fromLatin1(content);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1Char('#')))
            addSwitches(line);
    }
    for (const char *key : {"update", "recoverupdate", "recoverold", "ppid"})
        m_options.remove(QLatin1String(key));
}

// A dash starts a switch; blanks and "=" separate the key from the words of its value, which are
// stored each followed by one blank when there are several.
void StartArguments::addSwitches(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        QString normalized = piece.trimmed();
        normalized.replace(QLatin1Char(' '), QLatin1Char('='));
        const QStringList parts = normalized.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;  // a lone dash or a blank line holds no key
        QVariant value;
        if (parts.size() == 2) {
            value = parts.at(1);
        } else if (parts.size() > 2) {
            QString words;
            for (int i = 1; i < parts.size(); ++i)
                words += parts.at(i) + QLatin1Char(' ');
            value = words;
        }
        m_options.insert(parts.first().toLower(), value);
    }
}
