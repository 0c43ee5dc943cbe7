#include "view/interactivedialog.h"

#include "records/zwqrecords.h"
#include "view/contentwindowinterface.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int SourceTypeFieldEditing = 12;
constexpr int EventRecordSize = 368;

quint32 readU32(const bcallTyp &record, int offset)
{
    quint32 value = 0;
    std::memcpy(&value, record.bytes + offset, sizeof value);
    return value;
}

// The e/2 record that cancels a server window shown as a dialog.
bcallTyp cancelEvent(quint32 windowId, quint8 sourceType)
{
    bcallTyp event;
    event.setHeader(EventRecordSize, 'e', 2);
    std::memcpy(event.bytes + 8, &windowId, sizeof windowId);
    event.bytes[16] = char(sourceType);
    return event;
}

} // namespace

InteractiveDialog::InteractiveDialog(ZWQobject *windowRecord, ContentWindowInterface *content,
                                     QWidget *parent, QWidget *owner)
    : QDialog(parent)
    , m_content(content)
    , m_owner(owner)
    , m_kind(ServerWindow)
{
    setup();
    if (m_content && windowRecord) {
        QString error;
        m_content->processIncomingData(windowRecord, error);
    }
}

InteractiveDialog::InteractiveDialog(ContentWindowInterface *content, QWidget *parent,
                                     QWidget *owner)
    : QDialog(parent)
    , m_content(content)
    , m_owner(owner)
    , m_kind(LocalMessage)
{
    setup();
}

InteractiveDialog::~InteractiveDialog() = default;

void InteractiveDialog::setup()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setMouseTracking(true);

    auto *outer = new QVBoxLayout(this); // owned by the dialog
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this); // owned by the dialog
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    outer->addWidget(frame, 1);
    m_innerLayout = new QVBoxLayout(frame); // owned by the frame
    m_innerLayout->setContentsMargins(4, 4, 4, 4);
    m_innerLayout->setSpacing(0);
    m_innerLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    m_header = new QWidget(frame); // owned by the frame
    m_header->setObjectName(QStringLiteral("InteractiveDialogHeader"));
    auto *headerLayout = new QHBoxLayout(m_header); // owned by the header
    headerLayout->setContentsMargins(2, 2, 2, 2);
    m_headerTitle = new QLabel(m_header); // owned by the header
    m_headerClose = new QToolButton(m_header); // owned by the header
    m_headerClose->setText(QStringLiteral("X"));
    m_headerClose->setAutoRaise(true);
    m_headerClose->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(m_headerTitle, 1);
    headerLayout->addWidget(m_headerClose, 0);
    connect(m_headerClose, &QToolButton::clicked, this, &InteractiveDialog::processHeaderEvent);
    m_innerLayout->addWidget(m_header, 0);

    if (!m_content)
        return;
    m_context = m_content->context();
    m_contentWidget = m_content->widget();
    if (m_contentWidget) {
        m_contentWidget->setParent(frame);
        m_innerLayout->addWidget(m_contentWidget, 1, Qt::AlignCenter);
        QObject *object = m_content->object();
        // The content declares these signals itself; one it lacks is simply not connected.
        const auto connectOptional = [this, object](const char *signal, const char *slot) {
            if (object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0)
                connect(object, signal, this, slot);
        };
        connectOptional(SIGNAL(sendEvent(bcallTyp)), SLOT(processEvent(bcallTyp)));
        connectOptional(SIGNAL(showWindow()), SLOT(processShow()));
        connectOptional(SIGNAL(resizeWindow()), SLOT(calculateSize()));
        connectOptional(SIGNAL(notifyToCloseWindow(uint, bool)), SIGNAL(removeWindow(uint, bool)));
        connectOptional(SIGNAL(showIssue(InteractionModel)), SIGNAL(showIssue(InteractionModel)));
    }
}

quint32 InteractiveDialog::contentWindowId() const
{
    return m_content ? m_content->widgetId() : 0;
}

QString InteractiveDialog::issueTitle() const
{
    return m_headerTitle->text();
}

void InteractiveDialog::setIssueTitle(ZWQobject *message)
{
    auto *record = dynamic_cast<ZWQbcfmelde *>(message);
    if (!record)
        return;
    const QString title = record->text(1).trimmed();
    m_headerTitle->setText(title);
    setWindowTitle(title);
}

bool InteractiveDialog::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("InteractiveDialog: no record");
        return false;
    }
    if (!m_content) {
        errMessage = QStringLiteral("InteractiveDialog: no content for the record");
        return false;
    }
    return m_content->processIncomingData(package, errMessage);
}

bool InteractiveDialog::processInteractionModel(const InteractionModel &model, QString &errMessage)
{
    if (model.hasPackage()) {
        if (!m_content) {
            errMessage = QStringLiteral("InteractiveDialog: no content for the record");
            return false;
        }
        return m_content->processIncomingData(model.package().data(), errMessage);
    }
    m_kind = LocalMessage;
    buildLocalForm(model);
    calculateSize();
    return true;
}

QString InteractiveDialog::text(int number, bool longText) const
{
    Q_UNUSED(longText)
    // The captions of the built form; the text table supplies them where a context exists.
    switch (number) {
    case 61:
        return QStringLiteral("Ok");
    default:
        return QString();
    }
}

void InteractiveDialog::buildLocalForm(const InteractionModel &model)
{
    delete m_localForm;
    m_localForm = new QWidget(m_header->parentWidget()); // owned by the frame
    m_localForm->setObjectName(QStringLiteral("InteractiveDialogForm"));
    auto *layout = new QVBoxLayout(m_localForm); // owned by the form
    m_answers.clear();

    QString message = model.getText();
    if (model.hasDetails())
        message += (message.isEmpty() ? QString() : QStringLiteral("\n")) + model.details();
    auto *label = new QLabel(message, m_localForm); // owned by the form
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);

    const QList<InteractionAnswer> options = model.options();
    if (!options.isEmpty()) {
        auto *grid = new QGridLayout; // owned by the form's layout below
        layout->addLayout(grid);
        for (int i = 0; i < options.size(); ++i) {
            const InteractionAnswer &option = options.at(i);
            const QString initial = option.value().isValid() ? option.value().toString() : option.text();
            m_answers.append(initial);
            grid->addWidget(new QLabel(option.caption(), m_localForm), i, 0); // owned by the form
            auto *edit = new QLineEdit(initial, m_localForm); // owned by the form
            edit->setObjectName(QStringLiteral("answer%1").arg(i));
            if (option.kind() == 4)
                edit->setEchoMode(QLineEdit::Password);
            if (option.width() > 0)
                edit->setMaxLength(option.width());
            connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &value) {
                if (i < m_answers.size())
                    m_answers[i] = value;
            });
            grid->addWidget(edit, i, 1);
        }
    }

    auto *buttons = new QHBoxLayout; // owned by the form's layout below
    layout->addLayout(buttons);
    buttons->addStretch(1);
    InteractionModel::AnswerList answerButtons = model.answers();
    const bool plainOk = answerButtons.isEmpty();
    if (plainOk)
        answerButtons.append(InteractionModel::Answer(text(61, false), 1));
    for (int i = 0; i < answerButtons.size(); ++i) {
        const InteractionModel::Answer answer = answerButtons.at(i);
        auto *button = new QPushButton(answer.first, m_localForm); // owned by the form
        button->setObjectName(QStringLiteral("button%1").arg(i));
        button->setAutoDefault(false);
        button->setDefault(i == 0);
        const int value = answer.second;
        connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    if (m_contentWidget)
        m_contentWidget->hide();
    m_innerLayout->addWidget(m_localForm, 1);
    m_headerTitle->setText(model.title());
    setWindowTitle(model.title());
}

void InteractiveDialog::finish(int answer)
{
    m_chosenAnswer = answer;
    hideAndNotify();
    // Ends a modal run; harmless for a dialog opened without blocking.
    QDialog::done(answer);
}

void InteractiveDialog::hideAndNotify()
{
    hide();
    emit closed();
}

void InteractiveDialog::processEvent(const bcallTyp &event)
{
    if (m_kind == ServerWindow) {
        emit sendEvent(event);
        return;
    }
    if (quint8(event.bytes[16]) == SourceTypeFieldEditing)
        return;
    finish(int(readU32(event, 12)));
}

void InteractiveDialog::processHeaderEvent()
{
    if (m_kind == ServerWindow) {
        emit sendEvent(cancelEvent(contentWindowId(), m_content ? m_content->eventSourceType() : 0));
        return;
    }
    finish(0);
}

void InteractiveDialog::processShortCut()
{
    // A server window learns of the cancel; a message the client raised itself has nobody
    // to answer.
    if (m_kind == ServerWindow)
        emit sendEvent(cancelEvent(contentWindowId(), m_content ? m_content->eventSourceType() : 0));
    finish(0);
}

void InteractiveDialog::reject()
{
    processShortCut();
}

void InteractiveDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        processShortCut();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void InteractiveDialog::setFocusSuspended(bool suspended)
{
    if (m_content)
        m_content->setFocusSuspended(suspended);
}

void InteractiveDialog::calculateSize()
{
    adjustSize();
    setMinimumSize(minimumSizeHint());
}

void InteractiveDialog::placeDialog()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QWidget *window = parent->window();
    const QRect area = window->frameGeometry();
    QPoint position(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    QScreen *screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect bounds = screen->geometry();
        position.setX(qMax(bounds.left(), qMin(position.x(), bounds.right() - width() + 1)));
        position.setY(qMax(bounds.top(), qMin(position.y(), bounds.bottom() - height() + 1)));
    }
    move(position);
}

void InteractiveDialog::showFirstTime()
{
    m_shown = true;
    if (m_owner) {
        if (QScreen *screen = m_owner->screen())
            setMaximumSize(screen->availableSize());
    }
    if (m_contentWidget && !m_localForm)
        m_contentWidget->setVisible(true);
    if (m_content && !m_localForm)
        m_content->showContent();
    m_header->setVisible(true);
    calculateSize();
    setVisible(true);
    placeDialog();
}

void InteractiveDialog::processShow()
{
    if (!m_shown) {
        showFirstTime();
        open();
    } else {
        calculateSize();
        show();
    }
    if (m_content && !m_localForm)
        m_content->repaintContent();
    update();
}

void InteractiveDialog::showContentWidget()
{
    calculateSize();
    placeDialog();
    if (m_contentWidget)
        m_contentWidget->setVisible(true);
}

void InteractiveDialog::openDialog()
{
    if (m_shown) {
        show();
        return;
    }
    showFirstTime();
    open();
}

int InteractiveDialog::execDialog()
{
    if (m_shown)
        return -1;
    showFirstTime();
    exec();
    return m_chosenAnswer;
}

QStringList InteractiveDialog::execForAnswers()
{
    if (!m_shown) {
        showFirstTime();
        exec();
    }
    return m_answers;
}

void InteractiveDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->pos();
        m_dragging = true;
    }
    event->accept();
}

void InteractiveDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_pressPos);
    event->accept();
}

void InteractiveDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    m_pressPos = QPoint();
    event->accept();
}
