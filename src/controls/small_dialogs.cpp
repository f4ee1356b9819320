/*
 * Small shared controls: a wait window with a stop button and optional progress bar, a folder
 * dialog that stores its choice with one trailing slash, a tab widget whose tab clicks and arrow
 * keys pass through page-change rules, an input-method picker, a label and a panel with their own
 * painting, and two layout helpers. The wait window's caller must Start it, poll Cancelled during
 * the work and Stop it; Start and Stop also push and pop the wait cursor.
 */
#include "controls/small_dialogs.h"

#include "controls/data_source.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "platform/input_methods.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

TKWWaitWindow::TKWWaitWindow(QObject* parent) : QObject(parent) {}

TKWWaitWindow::~TKWWaitWindow()
{
    // Closing here restores the override cursor even when the owner never called Stop.
    Stop();
}

void TKWWaitWindow::Start()
{
    // A second Start while active would open a second window and push the cursor again.
    if (Active())
        return;
    m_stopped = false;
    m_window = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->setWindowTitle(QStringLiteral("提示窗口"));
    auto* layout = new QVBoxLayout(m_window);
    auto* caption = new QLabel(Caption, m_window);
    caption->setAlignment(Qt::AlignCenter);
    QFont big = caption->font();
    big.setPointSize(big.pointSize() + 4);
    caption->setFont(big);
    layout->addWidget(caption);
    const bool bars = ProgressBar1 || ProgressBar2 || ProgressBar3;
    m_bar = new QProgressBar(m_window);
    m_bar->setValue(0);
    m_bar->setVisible(bars);
    layout->addWidget(m_bar);
    auto* stop = new QPushButton(QStringLiteral("停止"), m_window);
    stop->setAccessibleName(stop->text());
    // The button only sets a flag; the work sees it through Cancelled.
    connect(stop, &QPushButton::clicked, this, [this] { m_stopped = true; });
    layout->addWidget(stop, 0, Qt::AlignHCenter);
    // The window is taller when the progress bar is shown.
    m_window->resize(360, bars ? 194 : 158);
    m_window->show();
    // The flag keeps setOverrideCursor and restoreOverrideCursor paired: one push per Start, one
    // pop per Stop.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    // Lets the window paint before the caller starts blocking work.
    QApplication::processEvents();
}

void TKWWaitWindow::Stop()
{
    // WA_DeleteOnClose makes the close delete the window, so the pointer is cleared.
    if (m_window)
        m_window->close();
    m_window = nullptr;
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

bool TKWWaitWindow::Cancelled()
{
    // Pumping events here is what delivers a click on the stop button during a long loop, so
    // callers must call this regularly.
    QApplication::processEvents();
    return m_stopped;
}

void TKWWaitWindow::SetMax(int maximum)
{
    if (m_bar)
        m_bar->setMaximum(maximum);
}

void TKWWaitWindow::SetPosition(int position)
{
    if (m_bar)
        m_bar->setValue(position);
}

bool TOpenDirDialog::Execute(QWidget* owner)
{
    const QString caption = Type == DialogType::Save ? QStringLiteral("选择要存放的目录")
                                                     : QStringLiteral("选择要保存的目录");
    // An empty answer means the user cancelled; Directory is then left as it was.
    QString chosen = CurrentPrompter().chooseFolder(owner, caption, Directory);
    if (chosen.isEmpty())
        return false;
    // Trailing slashes go, but the root keeps its slash: "/data//" becomes "/data/", and "/" stays
    // "/".
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    Directory = chosen == QLatin1String("/") ? chosen : chosen + QLatin1Char('/');
    return true;
}

TKWPageControl::TKWPageControl(QWidget* parent) : QTabWidget(parent)
{
    tabBar()->installEventFilter(this);
}

bool TKWPageControl::RequestPage(int index)
{
    // Choosing the page already shown always succeeds, with no checks.
    if (index == currentIndex())
        return true;
    // Any linked data set still being edited blocks every page change.
    for (TKWDataSource* source : DataSources) {
        if (source && source->DataSet() && source->DataSet()->Editing()) {
            ShowMsg(QStringLiteral("必须先保存或取消新增的数据或修改后的数据"));
            return false;
        }
    }
    // From the first page, an empty master record set blocks leaving it.
    if (QyMaster && QyMaster->IsEmpty() && currentIndex() == 0) {
        ShowMsg(QStringLiteral("没有主档数据记录，不能改变页面"));
        return false;
    }
    // The OnChanging hook has the last veto and is called only after the built-in checks pass.
    if (OnChanging && !OnChanging(index))
        return false;
    setCurrentIndex(index);
    return true;
}

bool TKWPageControl::eventFilter(QObject* watched, QEvent* event)
{
    // Clicks and keys on the tabs go through the rules.
    if (watched == tabBar() && event->type() == QEvent::MouseButtonPress) {
        // A click on a tab is consumed, so the tab bar never switches by itself; clicks off the
        // tabs go on as usual.
        const int index = tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index >= 0) {
            RequestPage(index);
            return true;
        }
    }
    if (watched == tabBar() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            // The arrow keys move one page, clamped to the ends: with 5 pages and the last one
            // shown, Right gives qBound(0, 5, 4) = 4, the current page, so nothing changes.
            RequestPage(qBound(0, currentIndex() + (key == Qt::Key_Right ? 1 : -1), count() - 1));
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

TSelectImesForm::TSelectImesForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("输入法选择窗口"));
    List = new QListWidget(this);
    List->setAccessibleName(QStringLiteral("输入法"));
    List->addItems(InstalledInputMethods() << QString() << QString() << QString());
    List->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(List, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addWidget(buttons);
}

QString TSelectImesForm::Selected() const
{
    return List->currentItem() ? List->currentItem()->text() : QString();
}

void TKW3DLabel::paintEvent(QPaintEvent* event)
{
    if (Type == DrawType::dtNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    // Heavy styles offset their copies by 2 pixels, light styles by 1.
    const int d = Type == DrawType::dtHeavyRaised || Type == DrawType::dtHeavyInsert ? 2 : 1;
    auto draw = [&](const QPoint& offset, const QColor& color) {
        painter.setPen(color);
        painter.drawText(area.translated(offset), flags, text());
    };
    // The offset copies are drawn first; the text in the window text colour is drawn last, on top
    // of them.
    switch (Type) {
    case DrawType::dtShadow:
        draw(QPoint(ShadowIndent, ShadowIndent), DarkColor);
        break;
    case DrawType::dtLightRaised:
    case DrawType::dtHeavyRaised:
        draw(QPoint(-d, -d), LightColor);
        draw(QPoint(d, d), DarkColor);
        break;
    case DrawType::dtLightInsert:
    case DrawType::dtHeavyInsert:
        draw(QPoint(-d, -d), DarkColor);
        draw(QPoint(d, d), LightColor);
        break;
    case DrawType::dtNone:
        break;
    }
    draw(QPoint(0, 0), palette().color(QPalette::WindowText));
}

TKWPanel::TKWPanel(const QString& caption, QWidget* parent) : QWidget(parent), Caption(caption)
{
    FaceColor = palette().color(QPalette::Button);
    // Child controls sit on the face, off the shadow.
    setContentsMargins(2, 2, 2 + ShadowWidth, 2 + ShadowWidth);
}

void TKWPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The face is shrunk by ShadowWidth + 1 so the shadow fits: in a 100×50 panel with ShadowWidth
    // 3, the face is 96×46 at (0,0) and the shadow the same size at (3,3).
    const QRect face = rect().adjusted(0, 0, -ShadowWidth - 1, -ShadowWidth - 1);
    p.fillRect(face.translated(ShadowWidth, ShadowWidth), ShadowColor);
    p.fillRect(face, FaceColor);
    if (Border != BorderLine::blNone) {
        const bool raised = Border == BorderLine::blRaised;
        // Raised puts the high colour on the top and left edges and the low colour on the bottom
        // and right; any other border swaps them.
        p.setPen(raised ? Color_High : Color_Low);
        p.drawLine(face.topLeft(), face.topRight());
        p.drawLine(face.topLeft(), face.bottomLeft());
        p.setPen(raised ? Color_Low : Color_High);
        p.drawLine(face.bottomLeft(), face.bottomRight());
        p.drawLine(face.topRight(), face.bottomRight());
    }
    if (Caption.isEmpty())
        return;
    if (Text != TextStyle::txNone) {
        p.setPen(Color_High);
        // The highlight copy sits up and left for raised text, down and right otherwise.
        const QPoint offset = Text == TextStyle::txRaised ? QPoint(-1, -1) : QPoint(1, 1);
        p.drawText(face.translated(offset), Qt::AlignCenter, Caption);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(face, Qt::AlignCenter, Caption);
}

QHBoxLayout* RightAlignedRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the widgets to the right end of the row.
    row->addStretch();
    for (QWidget* w : widgets)
        row->addWidget(w);
    return row;
}

QPushButton* DialogButton(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    // Without auto-default, Enter in a dialog does not press this button unless it is made the
    // default.
    button->setAutoDefault(false);
    button->setAccessibleName(caption);
    return button;
}
