#pragma once
// The progress window itself; commands use the routines of waitmsg.h.
#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QLabel>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QTimer;

// The message label is only 12 pixels high, as tall as its font. A CJK
// font's line box is taller than that: its ideographs reach 0.88 em above the
// baseline and its Latin letters 0.22 em below it, more than the label holds,
// and QLabel would cut the glyphs off. The label keeps its place and its
// text; the panel beneath paints that text, with room above and below.
class TMsgLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The text as painted: whole where it fits the label, else shortened in
    // the middle so that its start and its end (the count) stay in sight.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override {}
};

class TMsgPanel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
    TMsgLabel* label = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TMsgFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMsgFrm(QWidget* parent = nullptr);

    QFrame* MsgPanel = nullptr;
    QLabel* LblMsg = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* Ani = nullptr;
    // Under the bar, shown while a command offers to stop (app::StopOffer).
    QPushButton* BtnStop = nullptr;
    void showStop(bool offered);

    // The animation: frames 1 to 8, repeated.
    void startAnimation();
    bool animating() const;
    int animationFrame() const { return frame_; }
    // Repaints the panel now, advancing the animation by the time gone by,
    // since a busy command gives the timer no chance to.
    void repaintNow();
    void centreOver(const QWidget* window);

private:
    void showFrame(int frame);
    QTimer* timer_ = nullptr;
    QElapsedTimer clock_;
    QList<QPixmap> frames_;
    int frame_ = -1;
};
