/*
 * A print preview window over a PageSource. It shows one page at a time as white paper on a grey
 * desk, zooms from 10 to 400 percent, turns pages, prints to the default printer, saves PDF and
 * can offer an Excel export. PaperView caches the rendered page in an image and renders it again
 * only after showPage or forget drops that image. TPrevForm keeps a 1-based current page and a
 * zoom, and passes the page to the view as a 0-based index. It chains itself onto the source's
 * OnPageAdded callback, so pages laid out while it is open reset the view to page 1 and refresh
 * the count; the previous callback is restored on destruction.
 */
#include "reports/report_preview_form.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "platform/prompts.h"
#include "reports/page_output.h"
#include "reports/page_source.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// SetZoom clamps every zoom into this range, including the value FitPage computes.
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;
constexpr int kMarginPx = 16; // grey around the paper
// Offset of the darker rectangle drawn down and to the right of the paper.
constexpr int kShadowPx = 5;

// The current page as paper on a grey desk: true size at zoom 100 on this
// screen. The page is painted into an image that covers exactly the page,
// so the page source sees the same kind of device as a printer's page.
class PaperView : public QWidget
{
public:
    PaperView(const PageSource& pages, QWidget* parent) : QWidget(parent), m_pages(pages)
    {
        // The dark palette role fills everything around the paper, giving the grey desk.
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Dark);
    }

    // Takes a 0-based index. Dropping the image forces the next paint to render again. The minimum
    // size makes the scroll area show scroll bars once paper plus margins outgrow the viewport.
    void showPage(int index, int zoom)
    {
        m_index = index;
        m_zoom = zoom;
        m_image = QImage();
        setMinimumSize(pageSize() + QSize(2 * kMarginPx, 2 * kMarginPx));
        update();
    }
    // Keeps index and zoom and only discards the cached rendering.
    void forget()
    {
        m_image = QImage();
        update();
    }
    // Screen pixels per millimetre at zoom 100.
    QSizeF pixelsPerMm() const
    {
        // Falls back to the primary screen, then to 96 dpi, which is about 3.78 pixels per
        // millimetre.
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        const double x = s ? s->logicalDotsPerInchX() : 96;
        const double y = s ? s->logicalDotsPerInchY() : 96;
        return {x / 25.4, y / 25.4};
    }
    // Worked example: a 210 mm wide page at 96 dpi and zoom 50 gives qRound(210 × 3.7795 × 50 /
    // 100) = qRound(396.85) = 397 pixels.
    QSize pageSize(int zoom) const
    {
        const QSizeF mm = m_pages.PageSizeMm();
        const QSizeF perMm = pixelsPerMm();
        return QSize(qRound(mm.width() * perMm.width() * zoom / 100),
                     qRound(mm.height() * perMm.height() * zoom / 100));
    }
    QSize pageSize() const { return pageSize(m_zoom); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // With no pages yet, or an index out of range, only the grey background shows.
        if (m_index < 0 || m_index >= m_pages.PageCount())
            return;
        const QSize size = pageSize();
        if (size.isEmpty())
            return;
        // The paper is centred, because the scroll area may make the view larger than the page.
        const QRect paper(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                          size);
        QPainter painter(this);
        painter.fillRect(paper.translated(kShadowPx, kShadowPx), QColor(0x50, 0x50, 0x50));
        painter.fillRect(paper, Qt::white);
        // The image is sized in device pixels so high-DPI screens stay sharp. At ratio 2 a 397 by
        // 561 paper gets a 794 by 1122 image, which drawImage fits back into the logical
        // rectangle.
        const qreal ratio = devicePixelRatioF();
        if (m_image.isNull()) {
            m_image = QImage(size * ratio, QImage::Format_RGB32);
            m_image.fill(Qt::white);
            // Points in the page scale with the zoom as the millimetres do.
            const QSizeF perMm = pixelsPerMm();
            // At 96 dpi, zoom 100 and ratio 1 this is about 3780 dots per metre; at zoom 50 it is
            // 1890. A page source that sizes by the device's resolution therefore fills the paper
            // at every zoom.
            m_image.setDotsPerMeterX(qRound(perMm.width() * 1000 * m_zoom / 100 * ratio));
            m_image.setDotsPerMeterY(qRound(perMm.height() * 1000 * m_zoom / 100 * ratio));
            QPainter page(&m_image);
            page.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                QPainter::SmoothPixmapTransform);
            // Rendering happens only while the cache is empty. Repaints from scrolling reuse the
            // image.
            m_pages.PaintPage(m_index, page);
        }
        painter.drawImage(paper, m_image);
    }

private:
    // The view must not outlive this source, which TPrevForm holds through a shared pointer.
    const PageSource& m_pages;
    int m_index = 0;
    int m_zoom = 100;
    QImage m_image;
};

PaperView* Paper(QWidget* view)
{
    // The static cast holds because the constructor always creates m_view as a PaperView.
    return static_cast<PaperView*>(view);
}

QToolButton* button(QToolBar* bar, QAction* action)
{
    // Null when the tool bar made no tool button for the action, which is why callers check the
    // result.
    return qobject_cast<QToolButton*>(bar->widgetForAction(action));
}

} // namespace

TPrevForm::TPrevForm(std::shared_ptr<PageSource> pages, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      KWExcel(new TKWExcel(this)), m_pages(std::move(pages)), m_area(new QScrollArea(this)),
      m_view(new PaperView(*m_pages, m_area)), m_status(new QLabel(this))
{
    setWindowTitle(QStringLiteral("打印预览窗口"));
    setAccessibleName(windowTitle());
    // The tool bar comes first, because the pop-up menu attaches to its print button and the
    // layout places it. Page tracking starts once the view exists.
    const ToolBar tools = buildToolBar();
    buildPopupMenu(tools.printButton);
    layOut(tools.bar);
    followPages();
    coverScreen(parent);
}

QAction* TPrevForm::addTool(QToolBar* bar, Tool kind, const QString& caption,
                            QStyle::StandardPixmap icon, const char* theme)
{
    // A themed icon is used when the platform has one; otherwise the style's standard picture is
    // scaled up.
    QIcon picture = QIcon::fromTheme(QString::fromLatin1(theme));
    if (picture.isNull()) {
        // The style's own pictures come small; the tool bar's are large.
        const QPixmap small = style()->standardIcon(icon).pixmap(bar->iconSize());
        picture =
            QIcon(small.scaled(bar->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    auto* action = bar->addAction(picture, caption);
    if (QToolButton* b = button(bar, action)) {
        b->setAccessibleName(caption);
        // Buttons take no focus, so the keyboard stays with the preview area for scrolling.
        b->setFocusPolicy(Qt::NoFocus);
    }
    // Every action funnels into runTool with its own kind.
    connect(action, &QAction::triggered, this, Guarded(this, [this, kind] { runTool(kind); }));
    return action;
}

void TPrevForm::runTool(Tool kind)
{
    const int count = m_pages->PageCount();
    switch (kind) {
    case Tool::Actual:
        SetZoom(100);
        break;
    case Tool::Fit:
        FitPage();
        break;
    case Tool::First:
        pageButton(1);
        break;
    case Tool::Prior:
        // Prior and Next can ask for page 0 or count + 1. GoToPage ignores those, but pageButton
        // still refreshes the status.
        pageButton(m_page - 1);
        break;
    case Tool::Next:
        pageButton(m_page + 1);
        break;
    case Tool::Last:
        pageButton(count);
        break;
    case Tool::Print:
        print();
        break;
    case Tool::Excel:
        exportRecords();
        break;
    case Tool::Pdf:
        savePdf();
        break;
    case Tool::Close:
        // For a modeless window showEvent set delete-on-close, so closing also frees the form.
        close();
        break;
    }
}

// The tool bar and the keys that press its buttons.
TPrevForm::ToolBar TPrevForm::buildToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->setMovable(false);
    addTool(bar, Tool::Actual, QStringLiteral("按1:1显示"), QStyle::SP_FileDialogDetailedView,
            "zoom-original");
    addTool(bar, Tool::Fit, QStringLiteral("整页显示"), QStyle::SP_TitleBarMaxButton,
            "zoom-fit-best");
    bar->addSeparator();
    QAction* first = addTool(bar, Tool::First, QStringLiteral("第一页"),
                             QStyle::SP_MediaSkipBackward, "go-first");
    QAction* prior =
        addTool(bar, Tool::Prior, QStringLiteral("前一页"), QStyle::SP_ArrowLeft, "go-previous");
    QAction* next =
        addTool(bar, Tool::Next, QStringLiteral("下一页"), QStyle::SP_ArrowRight, "go-next");
    QAction* last =
        addTool(bar, Tool::Last, QStringLiteral("末一页"), QStyle::SP_MediaSkipForward, "go-last");
    bar->addSeparator();
    QToolButton* printButton = button(bar, addTool(bar, Tool::Print, QStringLiteral("F11 打印"),
                                                   QStyle::SP_ComputerIcon, "document-print"));
    m_excel = addTool(bar, Tool::Excel, QStringLiteral("导到Excel"), QStyle::SP_FileIcon,
                      "x-office-spreadsheet");
    // Hidden until an opener calls SetExcelVisible(true).
    m_excel->setVisible(false);
    addTool(bar, Tool::Pdf, QStringLiteral("保存PDF"), QStyle::SP_DialogSaveButton,
            "document-save-as");
    bar->addSeparator();
    QToolButton* closeButton = button(bar, addTool(bar, Tool::Close, QStringLiteral("F4 关闭"),
                                                   QStyle::SP_DialogCloseButton, "window-close"));

    // Keys reach the buttons only while those can be pressed; the page keys
    // serve a desk that works from the keyboard.
    BindFunctionKey(printButton, QKeySequence(Qt::Key_F11));
    BindFunctionKey(closeButton, QKeySequence(Qt::Key_F4));
    BindFunctionKey(closeButton, QKeySequence(Qt::Key_Escape));
    BindFunctionKey(button(bar, first), QKeySequence(Qt::Key_Home));
    BindFunctionKey(button(bar, prior), QKeySequence(Qt::Key_PageUp));
    BindFunctionKey(button(bar, next), QKeySequence(Qt::Key_PageDown));
    BindFunctionKey(button(bar, last), QKeySequence(Qt::Key_End));
    return {bar, printButton};
}

void TPrevForm::buildPopupMenu(QToolButton* printButton)
{
    // Printing always goes to the default printer, so a printer set-up
    // dialog here would choose nothing: the entry only repaints.
    auto* setup = new QAction(QStringLiteral("打印机设定"), this);
    setup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(setup, &QAction::triggered, this, [this] { Paper(m_view)->forget(); });
    auto* zoomIn = new QAction(QStringLiteral("放大"), this);
    zoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    // Zoom changes by one percent per press, and SetZoom clamps the result.
    connect(zoomIn, &QAction::triggered, this, Guarded(this, [this] { SetZoom(m_zoom + 1); }));
    auto* zoomOut = new QAction(QStringLiteral("缩小"), this);
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(zoomOut, &QAction::triggered, this, Guarded(this, [this] { SetZoom(m_zoom - 1); }));
    // The pop-up menu of the preview area and of the print button.
    auto* menu = new QMenu(this);
    menu->addActions({setup, zoomIn, zoomOut});
    // Adding the actions to the form makes their shortcuts work anywhere in the window, not only
    // while the menu is open.
    addActions(menu->actions());
    for (QWidget* w : {static_cast<QWidget*>(m_area), m_view, static_cast<QWidget*>(printButton)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // One menu is shared by the three widgets; it pops up at the click point mapped to screen
        // coordinates.
        connect(w, &QWidget::customContextMenuRequested, menu,
                [w, menu](const QPoint& at) { menu->popup(w->mapToGlobal(at)); });
    }
}

void TPrevForm::layOut(QToolBar* bar)
{
    m_area->setWidget(m_view);
    // The view grows to the viewport so the paper stays centred. showPage's minimum size stops it
    // shrinking below the paper.
    m_area->setWidgetResizable(true);
    m_area->setBackgroundRole(QPalette::Dark);
    m_area->setAccessibleName(QStringLiteral("预览"));
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbarPrint"));
    status->setSizeGripEnabled(false);
    status->addWidget(m_status, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_area, 1);
    layout->addWidget(status);
}

void TPrevForm::followPages()
{
    // The existing callback is kept so it still runs first and can be put back by the destructor.
    m_previousOnPageAdded = m_pages->OnPageAdded;
    m_pages->OnPageAdded = [this, previous = m_previousOnPageAdded](int pagesSoFar) {
        if (previous)
            previous(pagesSoFar);
        RunGuarded(this, [this] { pageAdded(); });
    };
    // The first call shows the count of pages already laid out.
    pageAdded();
}

void TPrevForm::coverScreen(QWidget* parent)
{
    // Maximised, and covering the screen also where no window manager
    // maximises it.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // The geometry is set before maximising, so the window covers the available area even when
    // maximising has no effect.
    setWindowState(Qt::WindowMaximized);
    // Focus on the scroll area lets the arrow keys scroll the page.
    m_area->setFocus();
}

TPrevForm::~TPrevForm()
{
    // The source may outlive the form through other shared owners, so the callback into this form
    // must be removed.
    m_pages->OnPageAdded = m_previousOnPageAdded;
}

TPrevForm* TPrevForm::ShowPages(std::shared_ptr<PageSource> pages, const QString& title,
                                QWidget* owner)
{
    // Shown modeless, the form deletes itself on close, so the returned pointer is valid only
    // until the user closes it.
    auto* form = new TPrevForm(std::move(pages), owner);
    form->Title = title;
    form->show();
    return form;
}

void TPrevForm::SetExcelVisible(bool visible)
{
    m_excel->setVisible(visible);
}

QString TPrevForm::StatusText() const
{
    return m_status->text();
}

void TPrevForm::GoToPage(int page)
{
    // Outside the pages nothing moves.
    if (page < 1 || page > m_pages->PageCount())
        return;
    // m_page is 1-based and the view's index is 0-based.
    m_page = page;
    Paper(m_view)->showPage(m_page - 1, m_zoom);
}

void TPrevForm::SetZoom(int percent)
{
    // For example, SetZoom(500) gives 400 and SetZoom(5) gives 10. The status line is not touched.
    m_zoom = qBound(kMinZoom, percent, kMaxZoom);
    Paper(m_view)->showPage(m_page - 1, m_zoom);
}

void TPrevForm::FitPage()
{
    // Worked example: a page of 794 by 1123 pixels at zoom 100 in a 900 by 700 viewport leaves a
    // room of 868 by 668. The scale is min(1.093, 0.5948), so the zoom is floor(59.48) = 59.
    const QSize full = Paper(m_view)->pageSize(100);
    const QSize room = m_area->viewport()->size() - QSize(2 * kMarginPx, 2 * kMarginPx);
    // Either size is empty before the viewport is laid out or when the page has no size; the zoom
    // then stays as it is.
    if (full.isEmpty() || room.isEmpty())
        return;
    const double scale =
        std::min(double(room.width()) / full.width(), double(room.height()) / full.height());
    SetZoom(int(std::floor(scale * 100)));
}

void TPrevForm::showEvent(QShowEvent* event)
{
    // Waited for, the opener keeps the window; shown alone it frees itself.
    setAttribute(Qt::WA_DeleteOnClose, !isModal());
    QDialog::showEvent(event);
}

void TPrevForm::pageButton(int page)
{
    GoToPage(page);
    // Refreshed even when GoToPage ignored an out-of-range page.
    showStatus();
}

void TPrevForm::pageAdded()
{
    // While a long report is laid out the view stays on page 1 and the count grows.
    m_page = 1;
    // Page 1 is shown even while the count is still 0; paintEvent then draws nothing until a page
    // exists.
    Paper(m_view)->showPage(0, m_zoom);
    Paper(m_view)->forget();
    showStatus();
}

void TPrevForm::showStatus()
{
    // One form whether a page was turned or a further page laid out.
    m_status->setText(QStringLiteral("总共%1页, 第%2页").arg(m_pages->PageCount()).arg(m_page));
}

void TPrevForm::print()
{
    // PrintPages tells the operator itself when it cannot print.
    PrintPages(*m_pages, Title.isEmpty() ? windowTitle() : Title);
}

void TPrevForm::exportRecords()
{
    // The serial is copied into the exporter just before each export, so a value the opener sets
    // after construction still applies.
    KWExcel->ID = ExcelSerial;
    KWExcel->ExportToExcel(ExcelFields, ExcelFooters);
}

void TPrevForm::savePdf()
{
    // A blank title falls back to a default file name. A slash would otherwise be read as a folder
    // separator in the proposed path.
    QString name = Title.trimmed().isEmpty() ? QStringLiteral("报表") : Title.trimmed();
    name.replace(u'/', u'_');
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = CurrentPrompter().saveFile(this, QStringLiteral("保存PDF"),
                                              QDir(folder).filePath(name + QStringLiteral(".pdf")),
                                              QStringLiteral("PDF文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // The suffix check ignores case: "Q1.PDF" is kept as is and "Q1" becomes "Q1.pdf".
    if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    QString error;
    if (!WritePagesPdf(*m_pages, path, &error))
        ShowMsg(error.isEmpty() ? QStringLiteral("PDF文件保存失败")
                                : QStringLiteral("PDF文件保存失败\n") + error);
}
