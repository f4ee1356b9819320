#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QListWidget;
class QListWidgetItem;

// "用户权限": a user, a program group and one of its programs; the rights
// the program offers are check boxes, and each click writes that right at
// once. Granting editing, printing or checking grants browsing with it.
class TUserRightsPage : public QWidget
{
    Q_OBJECT
public:
    explicit TUserRightsPage(QWidget* parent = nullptr);

    // Reads the users and groups again, keeping the choice where it still exists.
    void Reload();

    QListWidget* Users() const { return m_users; }
    QListWidget* Groups() const { return m_groups; }
    QListWidget* Programs() const { return m_programs; }
    // " 编辑", " 浏览", " 打印", " 审核".
    QCheckBox* Box(int box) const { return m_boxes.at(box).check; }
    static constexpr int kBoxCount = 4;

    // What a click on the buttons does, for the keyboard and for tests.
    void SelectAll();
    void Invert();

private:
    struct RightBox
    {
        QCheckBox* check;
        const char* column; // the program's column that offers the right
        int rightIndex;
    };
    void groupChosen();
    void selectionChanged();
    void boxClicked(int box);
    // Sets the boxes to `wanted` (browsing kept with the others) and writes
    // the rights that changed.
    void apply(std::array<bool, kBoxCount> wanted);
    bool write(int box);
    QString userId() const;
    int groupId() const;
    int programId() const;

    QListWidget* m_users;
    QListWidget* m_groups;
    QListWidget* m_programs;
    std::array<RightBox, kBoxCount> m_boxes;
    // What the boxes show, so a repeated click reads nothing again.
    QString m_shownUser;
    int m_shownGroup = -1;
    int m_shownProgram = -1;
};
