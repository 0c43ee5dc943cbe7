#pragma once

#include <QIconEngine>

#include <memory>

// An icon drawn from one SVG file, as the toolkit's SVG icon engine draws it. That engine is a
// plugin found by scanning the plugin folder, and it reads the file once to check it and again
// for every size asked for; this one reads it once, when first drawn or asked whether it is
// empty, and shares what it read with its copies. A file that is missing or no SVG gives an
// empty icon.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString &filePath);
    ~SvgIconEngine() override;

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    void virtual_hook(int id, void *data) override;

private:
    class Document;
    explicit SvgIconEngine(std::shared_ptr<Document> document);

    std::shared_ptr<Document> m_document;
};
