#pragma once

#include "view/forms/framewidget.h"
#include "view/viewers/printrunheader.h"

#include <memory>

class QPaintDevice;
class QPainter;

/// A form that the server draws page by page onto a paged device instead of the screen: it
/// builds the form from the run's records like a form window, never shows it, and renders the
/// whole form onto the current page on every page command of the layout command g/1. It
/// builds its form with a private copy of the program's context whose units follow the device.
class PrintRunFrame : public FrameWidget
{
    Q_OBJECT

public:
    ~PrintRunFrame() override;

    /// Whether the painter is active on the device: the run can go on.
    bool isPainting() const { return m_painting; }
    int pageCount() const { return m_pages; }
    const PrintRunHeader &runHeader() const { return m_header; }
    /// Hands the private context to whoever adopts it (the program, after a good start); the
    /// form goes on using it. Null once taken.
    GlobalContext *takePrivateContext();

    /// The form's own handling first, then the page steps of a page command.
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

protected:
    /// The frame builds its form with the given context, which it owns until it is taken.
    PrintRunFrame(std::unique_ptr<GlobalContext> context, const ZWQobject &record, int appId, int flag);

    QPainter *painter() const { return m_painter.get(); }
    /// Begins painting on the device; false when the painter refuses.
    bool beginPainting(QPaintDevice *device);
    /// Ends an unfinished run; devices call it before they go.
    void endPainting();
    void logText(const QString &text, krsGlobals::MessageType type) const;
    void logNumber(int number, krsGlobals::MessageType type, const QString &detail) const;
    QString text(int number) const;

    virtual QString pageLogText() const = 0;
    virtual QString endLogText() const = 0;
    virtual bool stopsRepaintOnEveryCommand() const = 0;
    virtual bool newPage() = 0;
    /// After the last page was ended well: what the run does with its output.
    virtual bool finishRun(QString &errMessage) = 0;

private:
    bool renderPage(quint32 function, QString &errMessage);
    /// Draws the form onto the page as on paper: without the window colours that its widgets
    /// fill in behind it on the screen, so only what the form's design draws is printed.
    void renderForm();

    std::unique_ptr<GlobalContext> m_context;
    PrintRunHeader m_header;
    std::unique_ptr<QPainter> m_painter;
    bool m_painting = false;
    int m_pages = 0;
};
