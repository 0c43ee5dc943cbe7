// Takes the URLs of one scheme that the desktop would open, while it lives: no program starts
// for them, and the test reads what the client asked to have opened.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(const QString &scheme);
    ~UrlCatcher() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url);

private:
    QString m_scheme;
};
