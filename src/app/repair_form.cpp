/*
 * Backs up the database directory, then rebuilds its tables while showing progress. Repair runs
 * backUpFirst, which closes the records through the constructor's callback, asks for a folder and
 * copies the database directory there. Only a successful copy lets rebuild run. rebuild swaps the
 * red warning for a progress bar and reports either completion or each collected log line in a
 * modal message window.
 */
#include "app/repair_form.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "frame/error_msg_form.h"
#include "maintenance/table_repair.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TDataRebuildForm::TDataRebuildForm(std::function<void()> closeRecords, QWidget* parent)
    : QDialog(parent), m_closeRecords(std::move(closeRecords)),
      m_warning(new QLabel(
          QStringLiteral(
              "如果数据库文件损坏，可在此按修复按钮修复数据，如果数据库能正常备份，就说明"
              "数据库文件是好的，就不要使用数据修复功能，以免修复过程发生错误后，影响系统"
              "使用！修复前请先将软件安装目录下的data文件夹复制到其他地方备份下,如果修复"
              "失败用备份的data文件做手工修复!!!"),
          this)),
      m_progressCaption(new QLabel(QStringLiteral("修复进度:"), this)),
      m_progress(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("数据修复管理窗口"));
    setAccessibleName(windowTitle());
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: red"));
    auto* hint =
        new QLabel(QStringLiteral("到软件所在的目录下的data目录,把data目录复制到其他地方作个"
                                  "备份,然后用系统管理菜单下的数据修复!"),
                   this);
    hint->setWordWrap(true);
    auto* repair = new QPushButton(QStringLiteral("修复"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {repair, close}) {
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
    }
    connect(repair, &QPushButton::clicked, this, Guarded(this, [this] { Repair(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressCaption);
    progressRow->addWidget(m_progress, 1);
    auto* buttons = RightAlignedRow({repair, close});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_warning);
    layout->addLayout(progressRow);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    // The dialog opens with the warning visible and the progress row hidden, until a repair
    // starts.
    showProgress(false);
    resize(520, 240);
}

void TDataRebuildForm::showProgress(bool shown)
{
    m_warning->setVisible(!shown);
    m_progressCaption->setVisible(shown);
    m_progress->setVisible(shown);
    repaint();
}

void TDataRebuildForm::Repair()
{
    if (backUpFirst())
        rebuild();
}

bool TDataRebuildForm::backUpFirst()
{
    // The records are closed before the folder chooser runs, so they stay closed even if the user
    // cancels.
    m_closeRecords();
    ShowMsg(QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置"));
    TOpenDirDialog chooser;
    chooser.Type = TOpenDirDialog::DialogType::Save;
    if (!chooser.Execute(this))
        return false;
    // The chosen directory string is joined as is with a fixed name and a minute-precision
    // timestamp; dots replace colons in the time.
    const QString target = chooser.Directory + QStringLiteral("快递单打印系统数据修复前") +
                           CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm")) +
                           QStringLiteral("备份文件");
    // When the database path is not a directory, the repair stops here with no message.
    if (!QFileInfo(AppGlobals.DBPath).isDir())
        return false;
    if (!CopyFiles(AppGlobals.DBPath, target)) {
        ShowMsg(QStringLiteral("数据库文件备份失败"));
        return false;
    }
    ShowMsg(QStringLiteral("数据库文件成功备份到：") + target);
    return true;
}

void TDataRebuildForm::rebuild()
{
    showProgress(true);
    m_progress->setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList log;
    try {
        // The maximum is total - 1, so a done of total - 1 fills the bar (total 10: maximum 9).
        log = RebuildTables(kDatabaseName, [this](int done, int total) {
            m_progress->setMaximum(total - 1);
            m_progress->setValue(done);
        });
    } catch (...) {
        QApplication::restoreOverrideCursor();
        showProgress(false);
        throw;
    }
    QApplication::restoreOverrideCursor();
    // An empty log means every table was rebuilt without a reported problem.
    if (log.isEmpty()) {
        ShowMsg(QStringLiteral("数据库文件修复完成"));
    } else {
        TErrorMsgForm messages(this);
        for (const QString& line : log)
            messages.addLine(line);
        messages.raise();
        messages.exec();
    }
    showProgress(false);
}
