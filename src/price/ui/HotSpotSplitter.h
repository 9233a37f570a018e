#pragma once

#include <QSplitter>

// A two-sided splitter whose handle carries a hot spot: a click on it collapses the second side and a
// second click brings it back to the position kept for reopening. The split is a share in percent of the
// first side, kept when the splitter is resized.
class HotSpotSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit HotSpotSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The first side's share of both sides in percent; 100 while the hot spot is closed.
    int percent() const;
    // Unchecked: 0 or more than 100 is passed on as given (and clamped only where sizes are set).
    void setPercent(int percent);

    // The first side's size in pixels.
    int position() const;
    void setPosition(int position);

    bool isHotSpotOpen() const { return m_open; }
    void setHotSpotOpen(bool open);
    // Where the splitter goes when its hot spot opens: the position before it was closed, the current
    // position while open.
    int hotSpotPosition() const;
    void setHotSpotPosition(int position) { m_hotSpotPosition = position; }

Q_SIGNALS:
    // The user clicked the hot spot; open tells the new state.
    void hotSpotClicked(bool open);

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Handle;
    friend class Handle;

    int available() const;
    void applyShare();
    void onMoved();
    void clickHotSpot();

    int m_percent = 50;
    int m_hotSpotPosition = 0;
    int m_lastOpenPosition = 0;
    bool m_open = true;
    bool m_applying = false;
};
