#include "data/programs.h"

#include <algorithm>
#include <array>

namespace {

struct ProgramGroup
{
    int id;
    const char* caption;
};

constexpr std::array kGroups{
    ProgramGroup{1, "快递单据管理"},
    ProgramGroup{2, "系统管理"},
};

constexpr const char* kBasicMenu = "基本数据录入编辑";
constexpr const char* kSystemMenu = "系统管理";

using enum ProgramId;
using enum ProgramAccess;

constexpr std::array kPrograms{
    ProgramEntry{Records, 1, 1, "发件记录录入编辑", ProgramRight, {true, true, true, false}},
    ProgramEntry{Couriers, 1, 2, "快递名称录入编辑", ProgramRight, {true, true, true, false}},
    ProgramEntry{
        Company, 1, 3, "发件人资料录入编辑", ProgramRight, {true, true, false, false}, kBasicMenu},
    ProgramEntry{Users, 0, 0, "用户管理", Administrator, {}, kBasicMenu},
    // Everyone reads the print log; its add right (with edit and delete)
    // is the right to delete rows, which administrators hold.
    ProgramEntry{PrintLog, 1, 4, "打印记录", Anyone, {true, false, false, false}, kBasicMenu},
    ProgramEntry{Passcode, 0, 0, "用户口令修改", Anyone, {}, kSystemMenu},
    ProgramEntry{Backup, 2, 1, "数据备份", ProgramRight, {false, true, false, false}, kSystemMenu},
    ProgramEntry{Restore, 2, 2, "数据恢复", ProgramRight, {false, true, false, false}, kSystemMenu},
    ProgramEntry{Repair, 0, 0, "数据修复", Administrator, {}, kSystemMenu},
    ProgramEntry{Numbering, 0, 0, "编号方式设置", Administrator, {}, kSystemMenu},
    // The desk's own printers: whoever prints at it sets them up.
    ProgramEntry{LabelPrinters, 0, 0, "标签打印机", Anyone, {}, kSystemMenu},
};

QString yesNo(bool offered)
{
    return offered ? QStringLiteral("是") : QStringLiteral("否");
}

} // namespace

std::span<const ProgramEntry> Programs()
{
    return kPrograms;
}

const ProgramEntry& ProgramOf(ProgramId id)
{
    return *std::ranges::find(kPrograms, id, &ProgramEntry::id);
}

QString ProgramCaption(ProgramId id)
{
    return QString::fromUtf8(ProgramOf(id).caption);
}

QString ProgramGroupCaption(ProgramId id)
{
    const int group = ProgramOf(id).group;
    const auto found = std::ranges::find(kGroups, group, &ProgramGroup::id);
    return found == kGroups.end() ? QString() : QString::fromUtf8(found->caption);
}

QStringList AdministratorRightsSql(ProgramId id)
{
    const ProgramEntry& p = ProgramOf(id);
    return {QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,"
                           "EDIT_RIGHT,DElETE_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,"
                           "CURRENCY_RIGHT) SELECT u.USE_ID,%1,%2,'是','是','是','是','是','是',"
                           "'是' FROM SYS_USER_TABLE u WHERE u.SYS_USER = '是' AND NOT EXISTS "
                           "(SELECT 1 FROM SYS_RIGHT_TABLE r WHERE r.USE_ID = u.USE_ID AND "
                           "r.COMPOSE_ID = %1 AND r.PROGRAM_ID = %2)")
                .arg(p.group)
                .arg(p.number)};
}

QStringList ProgramRowsSql()
{
    QStringList sql;
    for (const ProgramGroup& g : kGroups)
        sql << QStringLiteral("INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID,COMPOSE_NAME) "
                              "SELECT %1,'%2' WHERE NOT EXISTS "
                              "(SELECT 1 FROM SYS_COMPOSE_TABLE WHERE COMPOSE_ID = %1)")
                   .arg(g.id)
                   .arg(QString::fromUtf8(g.caption));
    for (const ProgramEntry& p : kPrograms) {
        if (p.group == 0)
            continue;
        sql << QStringLiteral("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,PROGRAM_NAME,"
                              "ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT) "
                              "SELECT %1,%2,'%3','%4','%5','%6','%7' WHERE NOT EXISTS "
                              "(SELECT 1 FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = %1 "
                              "AND PROGRAM_ID = %2)")
                   .arg(p.group)
                   .arg(p.number)
                   .arg(QString::fromUtf8(p.caption), yesNo(p.rights.add), yesNo(p.rights.browse),
                        yesNo(p.rights.print), yesNo(p.rights.verify));
    }
    return sql;
}
