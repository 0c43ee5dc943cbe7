/*
 * Draws an icon from an SVG document and keeps the finished pixmaps in the global QPixmapCache. A
 * request goes from paint or actualSize to pixmap, which looks for its cache key and, failing
 * that, has the shared Document render an image and the style derive the version for a mode other
 * than normal. The Document parses its file once, behind a mutex. Clones point to the same
 * Document and so find the same cache entries.
 */
#include "model/svgiconengine.h"

#include <QApplication>
#include <QAtomicInt>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// Gives each document its own number for the cache keys, so two documents, even of the same path,
// do not share pixmaps.
QAtomicInt lastDocumentNumber;

} // namespace

// The parsed file, read on first use; the renderer draws for one caller at a time.
class SvgIconEngine::Document
{
public:
    explicit Document(const QString &filePath)
        : m_filePath(filePath)
        , m_number(lastDocumentNumber.fetchAndAddRelaxed(1))
    {
    }

    bool isValid()
    {
        QMutexLocker locker(&m_mutex);
        return rendererUnlocked().isValid();
    }

    // An empty image when the file is not a valid SVG or the size leaves nothing to draw.
    QImage render(const QSize &size)
    {
        QMutexLocker locker(&m_mutex);
        QSvgRenderer &renderer = rendererUnlocked();
        if (!renderer.isValid())
            return QImage();
        QSize drawn = renderer.defaultSize();
        // A default size of 100x50 asked for at 32x32 becomes 32x16. A size of 0x0 is left alone
        // and gives the empty image below.
        if (!drawn.isNull())
            drawn.scale(size, Qt::KeepAspectRatio);
        if (drawn.isEmpty())
            return QImage();
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        image.fill(0x00000000);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        return image;
    }

    QString cacheKey(const QSize &size, QIcon::Mode mode, QIcon::State state) const
    {
        return QStringLiteral("krs_svgicon_%1_%2x%3_%4_%5")
            .arg(m_number)
            .arg(size.width())
            .arg(size.height())
            .arg(int(mode))
            .arg(int(state));
    }

private:
    // Call with m_mutex held: the check and the creation must not run in two threads at once.
    QSvgRenderer &rendererUnlocked()
    {
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_filePath);
        return *m_renderer;
    }

    const QString m_filePath;
    const int m_number;
    QMutex m_mutex;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

SvgIconEngine::SvgIconEngine(const QString &filePath) : m_document(std::make_shared<Document>(filePath)) {}

SvgIconEngine::SvgIconEngine(std::shared_ptr<Document> document) : m_document(std::move(document)) {}

SvgIconEngine::~SvgIconEngine() = default;

QSize SvgIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    const QPixmap drawn = pixmap(size, mode, state);
    return drawn.isNull() ? QSize() : drawn.size();
}

QPixmap SvgIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    const QString key = m_document->cacheKey(size, mode, state);
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    const QImage image = m_document->render(size);
    if (image.isNull())
        return QPixmap();
    drawn = QPixmap::fromImage(image);
    // The one file stands for every mode: the others are the style's versions of the normal one.
    if (mode != QIcon::Normal) {
        // Only a QApplication has a style; under a plainer application object the normal picture
        // is stored for this mode.
        if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap generated = application->style()->generatedIconPixmap(mode, drawn, &option);
            if (!generated.isNull())
                drawn = generated;
        }
    }
    QPixmapCache::insert(key, drawn);
    return drawn;
}

void SvgIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // Counted in device pixels: a 16x16 rectangle at ratio 2 asks for 32x32, which drawPixmap fits
    // back into the rectangle.
    QSize size = rect.size();
    if (painter->device())
        size *= painter->device()->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(size, mode, state));
}

QIconEngine *SvgIconEngine::clone() const
{
    return new SvgIconEngine(m_document); // owned by the asking icon
}

QString SvgIconEngine::key() const
{
    return QStringLiteral("svg");
}

void SvgIconEngine::virtual_hook(int id, void *data)
{
    // QIcon::isNull arrives here, and answering it reads the file if that has not happened yet.
    if (id == QIconEngine::IsNullHook) {
        *static_cast<bool *>(data) = !m_document->isValid();
        return;
    }
    QIconEngine::virtual_hook(id, data);
}
