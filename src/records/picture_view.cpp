/*
 * Shows one picture file in a maximised white dialog. LoadPicture reads the file, decoding it no
 * larger than the screen's pixels, and fit uses FitPicture to place it in the window above a
 * bottom strip. fit runs again on every show and resize until the operator drags the picture by
 * hand; an event filter on the label carries the drag, and loading a new picture makes fitting
 * apply again.
 */
#include "records/picture_view.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

QRect FitPicture(const QSize& picture, const QSize& area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // 64-bit products keep large sides from overflowing. For example, 4000×3000 in a 1920×1050
    // area first becomes 1920×1440, then, still too high, 1400×1050, placed at left 260 and top 0.
    qint64 width = picture.width();
    qint64 height = picture.height();
    if (width > area.width()) {
        height = height * area.width() / width;
        width = area.width();
    }
    if (height > area.height()) {
        // The width is recomputed from the original size, so the second shrink does not compound
        // the rounding of the first.
        width = qint64(picture.width()) * area.height() / picture.height();
        height = area.height();
    }
    const int left = width > area.width() ? 0 : int((area.width() - width) / 2);
    const int top = height > area.height() ? 0 : int((area.height() - height) / 2);
    // Each side is at least one pixel: 10000×1 in a width of 100 would otherwise get a height of
    // 0.
    return QRect(left, top, int(qMax<qint64>(width, 1)), int(qMax<qint64>(height, 1)));
}

QByteArray PictureFormatOf(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == QLatin1String("BMP"))
        return "BMP";
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        return "JPEG";
    if (ext == QLatin1String("PNG"))
        return "PNG";
    // An empty format leaves the reader to tell the format from the file's content.
    return {};
}

TShowPictureForm::TShowPictureForm(QWidget* parent) : QDialog(parent), m_picture(new QLabel(this))
{
    setWindowTitle(QStringLiteral("图片浏览"));
    // The whole screen, also where no window manager maximises it.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    m_picture->setScaledContents(true);
    m_picture->setCursor(Qt::OpenHandCursor);
    m_picture->installEventFilter(this);
}

TShowPictureForm::Load TShowPictureForm::LoadPicture(const QString& path)
{
    QFile file(path);
    // The file is opened first only to tell an unreadable file apart from one that cannot be
    // decoded.
    if (!file.open(QIODevice::ReadOnly))
        return Load::Unreadable;
    file.close();
    QImageReader reader(path, PictureFormatOf(path));
    // A picture whose name tells another format still shows.
    reader.setDecideFormatFromContent(true);
    // No more pixels than the screen shows: a phone's photo decoded whole
    // is more than the reader may allocate.
    const QSize size = reader.size();
    // Some formats give no size before decoding; such a picture is read whole, and m_size then
    // comes from the image.
    if (!size.isEmpty())
        if (const QSize decoded = FitPicture(size, screenPixels()).size(); decoded != size)
            reader.setScaledSize(decoded);
    const QImage image = reader.read();
    if (image.isNull())
        return Load::Undecodable;
    m_size = size.isEmpty() ? image.size() : size;
    m_picture->setPixmap(QPixmap::fromImage(image));
    // A new picture is fitted again even if the previous one was dragged.
    m_moved = false;
    fit();
    return Load::Loaded;
}

QSize TShowPictureForm::screenPixels() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return QSize(1920, 1080);
    // The size is in physical pixels: a 1280×720 screen at ratio 1.5 gives 1920×1080. Nothing
    // smaller than 640×480 is used, and 1920×1080 is used when no screen is known.
    return (QSizeF(s->size()) * s->devicePixelRatio()).toSize().expandedTo(QSize(640, 480));
}

void TShowPictureForm::fit()
{
    if (m_moved || m_size.isEmpty())
        return;
    // The bottom 30 pixels of the window are left free.
    m_picture->setGeometry(FitPicture(m_size, QSize(width(), height() - 30)));
}

void TShowPictureForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fit();
}

void TShowPictureForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fit();
}

bool TShowPictureForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_picture)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        // The grip is in the label's coordinates: the point of the picture under the cursor.
        m_grip = mouse->position().toPoint();
        m_picture->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_dragging)
            break;
        // mapToParent turns the cursor position into dialog coordinates; subtracting the grip
        // keeps the grabbed point under the cursor.
        m_picture->move(m_picture->mapToParent(mouse->position().toPoint()) - m_grip);
        m_moved = true;
        return true;
    }
    // A release ends the drag only for the left button; other buttons and events go on to the
    // dialog.
    case QEvent::MouseButtonRelease:
        if (!m_dragging || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        m_dragging = false;
        m_picture->setCursor(Qt::OpenHandCursor);
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
