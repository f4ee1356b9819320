#pragma once

class QWidget;
class TKWQuery;

// "用户列表": the users of the list in the report preview, which can print
// them and hand them to a spreadsheet.
void PreviewUserList(TKWQuery& users, QWidget* owner);
