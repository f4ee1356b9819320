#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;

// Where a picture goes in an area: a picture larger than the area shrinks,
// keeping its proportions, until it fits; one that fits keeps its size. It
// is centred in the area (at the left or top edge where it is larger).
QRect FitPicture(const QSize& picture, const QSize& area);
// The reader's format for a picture file, from its upper-cased extension;
// empty for a name that is no picture.
QByteArray PictureFormatOf(const QString& fileName);

// "图片浏览": one picture, maximised on white, fitted into the window above
// a 30-pixel strip; the operator drags it with the left mouse button.
class TShowPictureForm : public QDialog
{
    Q_OBJECT
public:
    explicit TShowPictureForm(QWidget* parent = nullptr);

    enum class Load { Loaded, Unreadable, Undecodable };
    Load LoadPicture(const QString& path);
    // The picture's place in the window, as the operator sees it.
    QLabel* Picture() const { return m_picture; }
    // The picture's own size; what is shown may be decoded smaller.
    QSize PictureSize() const { return m_size; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    // The most pixels the viewer can show at once.
    QSize screenPixels() const;

    QLabel* m_picture;
    QSize m_size;
    QPoint m_grip; // where the picture was taken, in its own coordinates
    bool m_dragging = false;
    bool m_moved = false; // the operator's place wins over fitting again
};
