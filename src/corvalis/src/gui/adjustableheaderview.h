#pragma once

#include <QHeaderView>

namespace Gui {

// A header view whose size hint can be given a fixed width and/or height, so that a table's
// header keeps the size its page was laid out for whatever its sections ask.
class AdjustableHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit AdjustableHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~AdjustableHeaderView() override;

    void setWidth(int width);
    void setHeight(int height);

    // The header view's own hint, with the width and the height replaced once they were set.
    QSize sizeHint() const override;

private:
    int m_width = -1;
    int m_height = -1;
    bool m_widthSet = false;
    bool m_heightSet = false;
};

} // namespace Gui
