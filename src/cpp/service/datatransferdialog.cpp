#include "service/datatransferdialog.h"

#include "service/globalcontext.h"
#include "view/elements/styledbutton.h"
#include "view/windows/asidewindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int TextCancel = 87;
constexpr int TextLoading = 92;
constexpr int IconSize = 32;

} // namespace

DataTransferDialog::DataTransferDialog(GlobalContext *context, QWidget *parent)
    : QDialog(parent), m_textLabel(new QLabel(this)), m_context(context),
      m_mainLayout(new QVBoxLayout(this)), m_topRow(new QHBoxLayout()),
      m_buttonRow(new QHBoxLayout()), m_progressBar(new QProgressBar(this)),
      m_acceptTimer(new QTimer(this)), m_iconLabel(new QLabel(this)),
      m_cancelButton(new StyledButton(context, -1, this))
{
    setWindowTitle(QStringLiteral("KRS Filetransfere"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTitleHint
                   | Qt::CustomizeWindowHint);
    resize(400, 40);
    m_mainLayout->setSizeConstraint(QLayout::SetFixedSize);

    m_iconLabel->setMaximumSize(IconSize, IconSize);
    m_iconLabel->setScaledContents(true);
    m_textLabel->setText(text(TextLoading, true));
    m_topRow->addWidget(m_iconLabel);
    m_topRow->addWidget(m_textLabel);
    m_mainLayout->addLayout(m_topRow); // the layouts own their rows

    m_progressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_mainLayout->addWidget(m_progressBar);

    // Drawn in the client's button design, like every other button of the program.
    // The picture first: the caption then lays the button out with room for both.
    m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_cancelButton->setCaption(text(TextCancel, false));
    m_cancelButton->setShortcut(QKeySequence(Qt::Key_Percent));
    m_cancelButton->setToolTipText(text(TextCancel, true));
    connect(m_cancelButton, &StyledButton::released, this,
            &DataTransferDialog::processCancelTransfer, Qt::UniqueConnection);
    m_buttonRow->addWidget(m_cancelButton);
    m_mainLayout->addLayout(m_buttonRow);

    m_acceptTimer->setSingleShot(true);
    m_acceptTimer->setInterval(AcceptDelayMs);
    connect(m_acceptTimer, &QTimer::timeout, this, &DataTransferDialog::acceptTimeout);
}

DataTransferDialog::~DataTransferDialog() = default;

bool DataTransferDialog::isAcceptTimerActive() const
{
    return m_acceptTimer->isActive();
}

QString DataTransferDialog::text(int number, bool longText) const
{
    if (m_context)
        return longText ? m_context->trl(number) : m_context->tr(number);
    // Without a context: the English client texts.
    if (number == TextCancel)
        return longText ? QStringLiteral(" Cancel the transfer and keep the previously received data.")
                        : QStringLiteral("Cancel");
    return longText ? QStringLiteral(" Loading files...") : QStringLiteral("Cancel");
}

bool DataTransferDialog::goesAside() const
{
    return m_unasked && !isActiveWindow() && AsideWindow::personTypes();
}

void DataTransferDialog::showUp()
{
    if (goesAside()) {
        // Activated, it would take the letters on their way and a blank would press its cancel
        // button in the person's name; a click on it turns the person to it.
        setEnabled(true);
        AsideWindow::show(this);
        return;
    }
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setVisible(true);
    setEnabled(true);
    showNormal();
    activateWindow();
    raise();
}

void DataTransferDialog::processStartTransfer(krsGlobals::TransferDirection, uint endValue,
                                              uint startValue)
{
    m_progressBar->setRange(int(qMin<uint>(startValue, INT_MAX)), int(qMin<uint>(endValue, INT_MAX)));
    m_showAgain = false;
    m_stopped = false;
    m_acceptTimer->stop();
    m_iconLabel->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(IconSize, IconSize));
    showUp();
}

void DataTransferDialog::processValueChanged(uint value, bool lastpacket)
{
    if (m_acceptTimer->isActive())
        m_acceptTimer->stop();
    if (m_showAgain) {
        m_progressBar->setEnabled(true);
        showUp();
    }
    m_progressBar->setValue(int(qMin<uint>(value, INT_MAX)));
    if (lastpacket)
        m_acceptTimer->start();
}

void DataTransferDialog::acceptTimeout()
{
    accept();
}

void DataTransferDialog::showMessage(QString message, krsGlobals::MessageType type)
{
    if (message.isEmpty())
        return;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    switch (type) {
    case krsGlobals::Error:
        icon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case krsGlobals::Warning:
        icon = QMessageBox::Warning;
        title = QStringLiteral("Warning");
        break;
    case krsGlobals::Information:
        icon = QMessageBox::Information;
        title = QStringLiteral("Information");
        break;
    default:
        return;
    }
    if (!goesAside()) {
        QMessageBox box(icon, title, message, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // Beside the text the person types in, blocking nothing; it stays to be read when the
    // progress window goes, so it hangs on the window below.
    auto *box = new QMessageBox(icon, title, message, QMessageBox::Ok,
                                parentWidget() ? parentWidget() : this); // deleted when closed
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    AsideWindow::show(box);
}

void DataTransferDialog::processTransferFailed(int, QString message)
{
    showMessage(message, krsGlobals::Error);
    m_finished = true;
    reject();
}

void DataTransferDialog::processTransferSuccess(QString message)
{
    showMessage(message, krsGlobals::Information);
    m_finished = true;
    m_showAgain = true;
    // A transfer can end without a last progress value (the server finds the local copy
    // current): the dialog goes after the same delay instead of staying for good.
    m_acceptTimer->start();
}

void DataTransferDialog::processTransferCanceled(QString message)
{
    showMessage(message, krsGlobals::Warning);
    reject();
}

void DataTransferDialog::resumeTransfer()
{
    m_progressBar->setEnabled(true);
}

void DataTransferDialog::stop(bool keepData)
{
    // The button reports its key press and, while the dialog goes, its release: the transfer
    // stops once, and the one the server orders next is not stopped with it.
    if (m_stopped)
        return;
    m_stopped = true;
    m_textLabel->setText(text(TextLoading, false));
    m_progressBar->setEnabled(false);
    reject();
    emit notifyCancelTransfer(keepData);
}

void DataTransferDialog::processCancelTransfer()
{
    stop(true);
}

void DataTransferDialog::processDiscardTransfer()
{
    stop(false);
}

void DataTransferDialog::closeEvent(QCloseEvent *event)
{
    if (m_finished) {
        QDialog::closeEvent(event);
        return;
    }
    QMessageBox question(QMessageBox::Question, QStringLiteral("Datenübertragung abbrechen?"),
                         QStringLiteral("Wollen Sie die Übertragung abbrechen?")
                             + QStringLiteral("\n ") + QStringLiteral("Abbrechen: geladene Daten speichern")
                             + QStringLiteral("\n, ") + QStringLiteral("Verwerfen: geladene Daten löschen")
                             + QStringLiteral("\n, ") + QStringLiteral("Nein: Übertragung fortsetzten"),
                         QMessageBox::Cancel | QMessageBox::Discard | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    switch (question.exec()) {
    case QMessageBox::Cancel:
        emit notifyCancelTransfer(true);
        event->accept();
        reject();
        break;
    case QMessageBox::Discard:
        emit notifyCancelTransfer(false);
        event->accept();
        reject();
        break;
    default:
        // The transfer goes on; the dialog only disappears.
        event->accept();
        break;
    }
}
