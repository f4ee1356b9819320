#pragma once

#include "frame/window_family.h"

#include <functional>

class QGridLayout;
class QPushButton;
class TKWDBComboBox;
class TKWDBEdit;
class TKWFindSimpleForm;
class TKWNDBGrid;
class TKWPageControl;
class TUserRightsPage;

// "用户管理": the users who may log on, and their rights program by program.
// Administrators cannot be stopped or deleted here; a deleted user takes his
// rights and stored list layouts with him.
class TUserForm : public TKWDForm
{
    Q_OBJECT
public:
    explicit TUserForm(TKWMain* mainFrame, QWidget* parent = nullptr);

    TKWPageControl* Pages() const { return m_pages; }
    TUserRightsPage* RightsPage() const { return m_rights; }
    TKWNDBGrid* Grid() const { return m_grid; }
    // The entry field of USE_ID, USE_NAME or NOTE.
    TKWDBEdit* Field(const QString& column) const;
    TKWDBComboBox* StatusBox() const { return m_status; }
    // "打印F11": the list printed by whoever opened the window; without
    // it the command does nothing.
    std::function<void()> PrintList;
    // Kept open to open, so it shows the last field chosen.
    TKWFindSimpleForm* FindWindow();

Q_SIGNALS:
    // The window closed: the logged-on user's own rights may have changed.
    void UsersClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void editClicked() override;
    void saveClicked() override;
    void deleteClicked() override;
    void findClicked() override;
    void printClicked() override;

private:
    QGridLayout* buildEntryFields(QWidget* listPage);
    void buildUserList(const TFieldsDataArray& fields);
    void layOutPages(QWidget* listPage, QGridLayout* entry);
    void setUpQuery(const TFieldsDataArray& fields);
    void hookEvents();
    void setRules();
    void pageChanged(int index);
    void stateChanged();
    QPushButton* buildResetButton(QWidget* page);
    void updateResetButton();
    void resetPasscode();

    TKWPageControl* m_pages;
    TKWNDBGrid* m_grid;
    TUserRightsPage* m_rights;
    TKWDBComboBox* m_status;
    QPushButton* m_reset = nullptr;
    QList<TKWDBEdit*> m_fields;
    TKWFindSimpleForm* m_find = nullptr;
};
