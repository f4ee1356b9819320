/*
 * Shows a frameless splash window centred on the primary screen, painted by hand with a gradient,
 * a raised title and a starting-up line. Building it also sets the global data path to the working
 * directory and refreshes the work date. A single-shot timer starts each time the window is shown,
 * and waiting() stays true until that timer runs out, so the caller can keep the splash up for at
 * least that long.
 */
#include "app/splash_form.h"

#include "model/settings.h"
#include "session/app_globals.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

TShowForm::TShowForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // The fixed size keeps the hard-coded text rectangles in paintEvent, at heights 60 and 150,
    // inside the window.
    setFixedSize(370, 229);
    setAccessibleName(QStringLiteral("凯维快递单打印系统"));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    AppGlobals.DataPath = QDir::currentPath();
    RefreshWorkDate();

    tmMainTimer = new QTimer(this);
    // 3000 ms is the shortest time the splash stays up, counted from when it is shown rather than
    // from when it is built.
    tmMainTimer->setInterval(3000);
    tmMainTimer->setSingleShot(true);
}

bool TShowForm::waiting() const
{
    return tmMainTimer->isActive();
}

void TShowForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tmMainTimer->start();
}

void TShowForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(255, 252, 240));
    sky.setColorAt(1, QColor(214, 232, 250));
    painter.fillRect(rect(), sky);
    painter.setPen(QColor(120, 140, 170));
    // The rectangle is shrunk by one pixel on the right and bottom so that its right and bottom
    // edges fall inside the widget and are drawn.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // The title in raised red bold letters: a light edge, a dark shadow, the face.
    QFont title = font();
    title.setPixelSize(30);
    title.setBold(true);
    painter.setFont(title);
    const QRect titleRect(0, 60, width(), 50);
    const QString caption = QStringLiteral("凯维快递单打印系统");
    // Drawing order matters: the white copy is shifted up and left, the dark copy down and right,
    // and the red face goes last on top, so only the white and dark fringes show around it.
    painter.setPen(Qt::white);
    painter.drawText(titleRect.translated(-1, -1), Qt::AlignCenter, caption);
    painter.setPen(QColor(90, 0, 0));
    painter.drawText(titleRect.translated(2, 2), Qt::AlignCenter, caption);
    painter.setPen(QColor(220, 0, 0));
    painter.drawText(titleRect, Qt::AlignCenter, caption);

    QFont small = font();
    small.setPixelSize(13);
    painter.setFont(small);
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(QRect(0, 150, width(), 24), Qt::AlignCenter,
                     QStringLiteral("版本 1.0    正在启动，请稍候……"));
}
