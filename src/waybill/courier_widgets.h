#pragma once

#include <QColor>
#include <QGroupBox>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QPushButton;
class TKWLComboEdit;
class TKWNDBGrid;
class TKWQuery;

using Command = std::pair<const char*, std::function<void()>>;
// A centred row of buttons, in order, added to `layout`.
QList<QPushButton*> AddCommandRow(QBoxLayout* layout, const QList<Command>& commands);
// The red help lines of the courier windows.
void AddHelpLines(QBoxLayout* layout, const QStringList& lines);

// The default courier's row stands out in every courier list.
inline const QColor kDefaultCourierBackground(255, 217, 235);
inline const QColor kDefaultCourierSelectedText(255, 0, 128);
// Marks the default courier's row of `couriers` in `grid`, by each row's own
// flag, so a default set in the courier editor shows at once.
void HighlightDefaultCourier(TKWNDBGrid* grid, TKWQuery* couriers);

// A one-column list of the courier names, the default courier in pink.
TKWNDBGrid* MakeCourierNameList(TKWQuery* couriers, QWidget* parent);

// The courier's waybill size and print offsets in millimetres ("高", "宽",
// "上边距", "左边距", "下边距"). What the operator types is written to the
// current courier row at once (the size to its keeper, when it has one);
// the box's own filling never is.
class CourierSizeBox : public QGroupBox
{
    Q_OBJECT
public:
    enum class Kind {
        SizeAndOffsets, // the box "快递单大小及打印边距"
        OffsetsOnly,    // a row of "打印上边距", "打印左边距", "打印下边距"
    };
    CourierSizeBox(TKWQuery* couriers, Kind kind, QWidget* parent = nullptr);

    // Shows the current courier's values; a courier without a size shows
    // the new-courier size 120 × 220. A size or offset that cannot print is
    // not written, and refused with its reason once its edit is left.
    void Fill();
    // By caption without the "打印" prefix: "高", "宽", "上边距", …
    TKWLComboEdit* Edit(const QString& caption) const;
    // "标签尺寸": the label presets and "自定义" (SizeAndOffsets only).
    QComboBox* Presets() const { return m_presets; }
    // Stores the current courier's left and top offsets and shows them.
    void SetOffsets(double leftMm, double topMm);
    // The size (宽, 高, the presets) kept elsewhere instead of in the courier
    // row: `shown` gives what the edits show, `set` takes what the operator
    // types or picks (`preset` for a preset). The offsets are still written
    // to the row at once.
    struct SizeKeeper
    {
        std::function<QSizeF()> shown;
        std::function<void(QSizeF sizeMm, bool preset)> set;
    };
    void KeepSizeIn(SizeKeeper keeper) { m_keeper = std::move(keeper); }

Q_SIGNALS:
    // The size edits changed (typed or filled).
    void sizeChanged(double widthMm, double heightMm);

private:
    void writeBack(const QString& field, const QString& value);
    // Why the size (or the offsets) the edits show cannot print; empty when they can.
    QString problem(bool size) const;
    void choosePreset(int index);
    QSizeF shownSize() const;
    void showPreset();

    TKWQuery* m_couriers;
    QHash<QString, TKWLComboEdit*> m_edits;
    QHash<QString, QString> m_before; // field → stored text when its edit began
    QComboBox* m_presets = nullptr;
    SizeKeeper m_keeper;
    std::optional<QSizeF> m_keptBefore; // the kept size when its edit began
};
