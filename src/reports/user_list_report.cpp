#include "reports/user_list_report.h"

#include "reports/list_report.h"

void PreviewUserList(TKWQuery& users, QWidget* owner)
{
    PreviewListReport(users, QStringLiteral("用户列表"),
                      {{QStringLiteral("USE_ID"), QStringLiteral("员工编号")},
                       {QStringLiteral("USE_NAME"), QStringLiteral("员工姓名")},
                       {QStringLiteral("STOP_RIGHT"), QStringLiteral("登陆权限")},
                       {QStringLiteral("NOTE"), QStringLiteral("备注")},
                       {QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期")}},
                      owner);
}
