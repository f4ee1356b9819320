/*
 * Shows and edits one user's rights to one program. Three lists, users, program groups and the
 * programs of the chosen group, select which stored rights the four check boxes show. fill loads
 * each list from SQL and keeps the id and any further columns on every item; for programs those
 * further columns are the four offer columns in box order, so selectionChanged can enable just the
 * boxes a program offers. Choosing a group refills the programs and then selectionChanged reads
 * the stored rights into the boxes. A click writes that right at once through boxClicked, and
 * apply writes what follows from it, keeping browsing granted beside editing, printing and
 * verifying.
 */
#include "frame/rights_page.h"

#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "model/rights.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

// Index of the browse box in m_boxes; apply and boxClicked treat it apart because the other rights
// depend on it.
constexpr int kBrowse = 1;
constexpr int kIdRole = Qt::UserRole;
// kIdRole holds an item's first column; kOffersRole holds the columns from the third onwards,
// trimmed, as a string list.
constexpr int kOffersRole = Qt::UserRole + 1;

// Fills a list from `sql` (id, caption, further columns kept with the item)
// and chooses the item whose id was chosen before.
void fill(QListWidget* list, const QString& sql)
{
    // The previous id is taken before clear and compared as text, so a number and its string form
    // still match.
    const QVariant before = list->currentItem() ? list->currentItem()->data(kIdRole) : QVariant();
    // With signals blocked, clear and setCurrentItem fire no currentItemChanged per row; the
    // callers run the follow-up themselves.
    const QSignalBlocker quiet(list);
    list->clear();
    const std::unique_ptr<QSqlQuery> rows = OpenSQL(kDatabaseName, sql);
    while (rows->next()) {
        auto* item = new QListWidgetItem(rows->value(1).toString().trimmed(), list);
        item->setData(kIdRole, rows->value(0));
        QStringList further;
        // For programs the query from groupChosen lists ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT and
        // VERIFY_RIGHT after id and name, so further[i] lines up with m_boxes[i].
        for (int i = 2; i < rows->record().count(); ++i)
            further << rows->value(i).toString().trimmed();
        item->setData(kOffersRole, further);
        // If the old id is gone, no item becomes current and the caller picks one.
        if (before.isValid() && rows->value(0).toString() == before.toString())
            list->setCurrentItem(item);
    }
}

QVBoxLayout* titled(const QString& title, QListWidget* list, QWidget* parent)
{
    list->setAccessibleName(title);
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(title, parent));
    column->addWidget(list, 1);
    return column;
}

} // namespace

// Each box pairs its caption with the program column that offers the right and the index passed to
// ReadRight and WriteRight; those indexes are 0, 3, 4 and 5, not the box positions.
TUserRightsPage::TUserRightsPage(QWidget* parent)
    : QWidget(parent), m_users(new QListWidget(this)), m_groups(new QListWidget(this)),
      m_programs(new QListWidget(this)),
      m_boxes{{{new QCheckBox(QStringLiteral(" 编辑"), this), "ADD_RIGHT", 0},
               {new QCheckBox(QStringLiteral(" 浏览"), this), "BROWSE_RIGHT", 3},
               {new QCheckBox(QStringLiteral(" 打印"), this), "PRINT_RIGHT", 4},
               {new QCheckBox(QStringLiteral(" 审核"), this), "VERIFY_RIGHT", 5}}}
{
    auto* box = new QGroupBox(QStringLiteral("权限"), this);
    auto* boxLayout = new QVBoxLayout(box);
    for (int i = 0; i < kBoxCount; ++i) {
        QCheckBox* check = m_boxes[i].check;
        check->setAccessibleName(check->text().trimmed());
        // Every box starts disabled; selectionChanged enables the ones the chosen program offers.
        check->setEnabled(false);
        boxLayout->addWidget(check);
        // Only the operator's click writes: what the page sets itself is shown only.
        connect(check, &QCheckBox::clicked, this, Guarded(this, [this, i] { boxClicked(i); }));
    }
    auto* all = new QPushButton(QStringLiteral("全选"), box);
    auto* invert = new QPushButton(QStringLiteral("反选"), box);
    for (QPushButton* b : {all, invert}) {
        // With autoDefault off, Enter pressed in the page does not press these buttons.
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        boxLayout->addWidget(b);
    }
    boxLayout->addStretch();
    connect(all, &QPushButton::clicked, this, Guarded(this, [this] { SelectAll(); }));
    connect(invert, &QPushButton::clicked, this, Guarded(this, [this] { Invert(); }));

    // Users and programs go straight to selectionChanged; a group change must first refill the
    // program list.
    connect(m_users, &QListWidget::currentItemChanged, this,
            Guarded(this, [this] { selectionChanged(); }));
    connect(m_groups, &QListWidget::currentItemChanged, this,
            Guarded(this, [this] { groupChosen(); }));
    connect(m_programs, &QListWidget::currentItemChanged, this,
            Guarded(this, [this] { selectionChanged(); }));

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(titled(QStringLiteral("用户列表"), m_users, this), 2);
    layout->addLayout(titled(QStringLiteral("程序组"), m_groups, this), 2);
    layout->addLayout(titled(QStringLiteral("程序"), m_programs, this), 3);
    layout->addWidget(box);
}

void TUserRightsPage::Reload()
{
    fill(m_users, QStringLiteral("SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE ORDER BY USE_ID"));
    fill(m_groups, QStringLiteral("SELECT COMPOSE_ID, COMPOSE_NAME FROM SYS_COMPOSE_TABLE ORDER BY "
                                  "COMPOSE_ID"));
    // A user who is gone, or a first visit, starts on the first of each list.
    if (!m_users->currentItem() && m_users->count() > 0)
        m_users->setCurrentRow(0);
    if (!m_groups->currentItem() && m_groups->count() > 0)
        m_groups->setCurrentRow(0);
    // Runs even when the group is unchanged, so the program list is read again from the table.
    groupChosen();
}

QString TUserRightsPage::userId() const
{
    // An empty string, like -1 for group and program, means nothing is chosen; the other methods
    // test for these values.
    return m_users->currentItem() ? m_users->currentItem()->data(kIdRole).toString() : QString();
}

int TUserRightsPage::groupId() const
{
    return m_groups->currentItem() ? m_groups->currentItem()->data(kIdRole).toInt() : -1;
}

int TUserRightsPage::programId() const
{
    return m_programs->currentItem() ? m_programs->currentItem()->data(kIdRole).toInt() : -1;
}

void TUserRightsPage::groupChosen()
{
    // With no group the program list is emptied, which leaves programId at -1.
    if (groupId() < 0) {
        m_programs->clear();
    } else {
        QString sql = QStringLiteral("SELECT PROGRAM_ID, PROGRAM_NAME");
        // The offer columns are appended in m_boxes order, which the indexes in selectionChanged
        // rely on.
        for (const RightBox& b : m_boxes)
            sql += QStringLiteral(", ") + QString::fromLatin1(b.column);
        fill(m_programs, sql + QStringLiteral(" FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = %1 "
                                              "ORDER BY PROGRAM_ID")
                                   .arg(groupId()));
    }
    selectionChanged();
}

void TUserRightsPage::selectionChanged()
{
    const QString user = userId();
    const int group = groupId();
    const int program = programId();
    // An unchanged selection returns here without reading the stored rights again.
    if (user == m_shownUser && group == m_shownGroup && program == m_shownProgram)
        return;
    m_shownUser = user;
    m_shownGroup = group;
    m_shownProgram = program;
    // complete requires a program id, which needs a current program item, so the item is only
    // dereferenced when one exists.
    const bool complete = !user.isEmpty() && group >= 0 && program >= 0;
    const QStringList offers =
        complete ? m_programs->currentItem()->data(kOffersRole).toStringList() : QStringList();
    for (int i = 0; i < kBoxCount; ++i) {
        // A box is usable only when its offer column reads "是"; a missing column leaves it
        // disabled. Example: offers {"是","是","否","是"} enable edit, browse and verify and disable
        // print.
        const bool offered = i < offers.size() && offers.at(i) == QStringLiteral("是");
        m_boxes[i].check->setEnabled(offered);
        // A stored right that the program does not offer shows unchecked, and ReadRight is called
        // only for offered boxes.
        m_boxes[i].check->setChecked(offered &&
                                     ReadRight(user, group, program, m_boxes[i].rightIndex) ==
                                         QStringLiteral("是"));
    }
    // A program clicked for nobody: say what is missing.
    if (program >= 0 && user.isEmpty())
        ShowMsg(QStringLiteral("用户编号为空"));
}

bool TUserRightsPage::write(int box)
{
    // Writes the box's state as "是" or "否"; on failure the stored value is read back into the box,
    // the failure reported, and false returned.
    const RightBox& b = m_boxes[box];
    if (WriteRight(userId(), groupId(), programId(), b.rightIndex,
                   b.check->isChecked() ? QStringLiteral("是") : QStringLiteral("否")))
        return true;
    // The box shows what is stored, never a right that was not written.
    b.check->setChecked(ReadRight(userId(), groupId(), programId(), b.rightIndex) ==
                        QStringLiteral("是"));
    ShowMsg(QStringLiteral("用户权限保存过程发生错误"));
    return false;
}

void TUserRightsPage::apply(std::array<bool, kBoxCount> wanted)
{
    // Unoffered boxes are dropped from wanted first; others then tells whether any offered right
    // besides browsing is wanted.
    bool others = false;
    for (int i = 0; i < kBoxCount; ++i) {
        wanted[i] = wanted[i] && m_boxes[i].check->isEnabled();
        others = others || (i != kBrowse && wanted[i]);
    }
    // Whoever may edit, print or check a program may see it.
    if (others && m_boxes[kBrowse].check->isEnabled())
        wanted[kBrowse] = true;
    for (int i = 0; i < kBoxCount; ++i) {
        QCheckBox* check = m_boxes[i].check;
        // Unoffered boxes are forced unchecked without writing.
        if (!check->isEnabled()) {
            check->setChecked(false);
            continue;
        }
        // Only boxes that differ from wanted are set and written, so applying the present state
        // writes nothing; the first failed write stops the loop and leaves later boxes untouched.
        if (check->isChecked() != wanted[i]) {
            check->setChecked(wanted[i]);
            if (!write(i))
                return;
        }
    }
}

void TUserRightsPage::boxClicked(int box)
{
    if (userId().isEmpty()) {
        ShowMsg(QStringLiteral("用户编号为空"));
        return;
    }
    if (groupId() < 0) {
        ShowMsg(QStringLiteral("程序组编号为空"));
        return;
    }
    if (programId() < 0) {
        ShowMsg(QStringLiteral("程序编号为空"));
        return;
    }
    // Read after the click, so wanted already holds the clicked box's new state.
    std::array<bool, kBoxCount> wanted{};
    bool others = false;
    for (int i = 0; i < kBoxCount; ++i) {
        wanted[i] = m_boxes[i].check->isChecked();
        others = others || (i != kBrowse && wanted[i]);
    }
    // Browsing stays while another right needs it.
    if (box == kBrowse && !wanted[kBrowse] && others) {
        // Example: edit and browse checked, browse unchecked by the click: others is true, so the
        // box is checked again and "是" written back, and edit is left alone.
        m_boxes[kBrowse].check->setChecked(true);
        write(kBrowse);
        return;
    }
    // The click already changed the box: write it, then what follows from it.
    if (write(box))
        apply(wanted);
}

void TUserRightsPage::SelectAll()
{
    // Without a user or program nothing happens; unlike a box click, no message is shown.
    if (programId() < 0 || userId().isEmpty())
        return;
    // apply drops unoffered rights, so selecting all grants only what the program offers.
    apply({true, true, true, true});
}

void TUserRightsPage::Invert()
{
    if (programId() < 0 || userId().isEmpty())
        return;
    std::array<bool, kBoxCount> wanted{};
    for (int i = 0; i < kBoxCount; ++i)
        wanted[i] = !m_boxes[i].check->isChecked();
    apply(wanted);
}
