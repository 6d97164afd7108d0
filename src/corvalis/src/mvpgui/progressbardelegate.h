#pragma once

#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;
class QProgressBar;

namespace MvpGui {

// Draws a cell whose text is a percentage ("42%") as a progress bar carrying that text. The
// model's text is shown unchanged; a cell that does not read as a percentage is drawn as text.
//
// The bars are drawn as a hidden progress bar inside the view would be, so the style sheets'
// rules for progress bars apply to them too.
class ProgressBarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProgressBarDelegate(QAbstractItemView* view);
    ~ProgressBarDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The whole percentage of a text such as "42%", limited to 0 to 100; none for other texts.
    static std::optional<int> percentOf(const QString& text);

private:
    QProgressBar* m_pattern; // never shown: lends the cells its style, font and palette
};

} // namespace MvpGui
