#pragma once

#include <QByteArray>
#include <QString>

class QUrl;
class QWidget;

/// A web engine view as the web module makes it. The program reaches the toolkit's web engine
/// only through this, so that the engine (and its helper processes) start when the first web
/// view shows something, never at the program's start. Header only: the module implements it
/// without the program's code.
///
/// What a view shows is kept to itself: a document handed over by setContent reads nothing from
/// the network or the file system, a loaded page reads only from its own origin, nothing is
/// downloaded, the page gets no channel to the program, no pop-up windows, no clipboard and no
/// device permissions, and no cookie or cache is written to disk.
class WebEngineSurface
{
public:
    virtual ~WebEngineSurface() = default;

    /// The engine's view, a child of the parent given at creation.
    virtual QWidget *widget() = 0;
    /// The engine takes factors from 0.25 to 5.0 and ignores others.
    virtual void setZoomFactor(double factor) = 0;
    virtual double zoomFactor() const = 0;
    /// Loads a page from the network; false (with the reason logged) for anything but http
    /// and https.
    virtual bool load(const QUrl &url) = 0;
    /// Shows a document of the given MIME type, of any length. The name (a file name, may be
    /// empty) is what the engine's PDF viewer shows as the document's title when the document
    /// names none itself. False (with the reason logged) when no page can show it.
    virtual bool setContent(const QByteArray &data, const QString &mimeType, const QString &name) = 0;
    /// The shown page's title.
    virtual QString title() const = 0;
    /// Loads finished so far, and whether the last one succeeded.
    virtual int loadsFinished() const = 0;
    virtual bool lastLoadSucceeded() const = 0;
};
