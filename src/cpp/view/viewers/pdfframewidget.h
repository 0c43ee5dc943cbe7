#pragma once

#include "view/viewers/printrunframe.h"

#include <memory>

class NetworkApp;
class QPdfWriter;
struct TransferTask;

/// A PDF run: the server's form drawn page by page into a PDF file in the program's PDF
/// folder, named by the window record's title; when the run ends the file is sent to the server
/// path the record names and, on request, opened in the desktop's viewer.
class PdfFrameWidget : public PrintRunFrame
{
    Q_OBJECT

public:
    static constexpr int Resolution = 600;

    /// Sets the PDF output up; *ok tells whether the run can go on, *errMessage why not.
    PdfFrameWidget(ZWQobject *record, NetworkApp *app, bool *ok, QString *errMessage, bool flag);
    ~PdfFrameWidget() override;

    QString outputPath() const { return m_outputPath; }
    QString serverPath() const { return m_serverPath; }
    QPdfWriter *writer() const { return m_writer.get(); }

    /// Sends the finished file to the server path of the run.
    void uploadPdf();
    /// Opens the finished file with the desktop's handler for PDF files.
    bool openLocalViewer(QString *errMessage);

protected:
    QString pageLogText() const override { return QStringLiteral("PdfFrame:Druck Seite"); }
    QString endLogText() const override { return QStringLiteral("Pdf Ausgabe beendet"); }
    bool stopsRepaintOnEveryCommand() const override { return false; }
    bool newPage() override;
    bool finishRun(QString &errMessage) override;

private:
    bool setUp(QString *errMessage);
    void uploadFailed(const TransferTask &task);
    bool fail(int number, const QString &detail, QString *errMessage);

    NetworkApp *m_app;
    QString m_fileName;
    QString m_outputPath;
    QString m_serverPath;
    std::unique_ptr<QPdfWriter> m_writer;
};
