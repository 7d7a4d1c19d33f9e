#include "app/waitmsg.h"
#include "app/guard.h"
#include "app/icons.h"
#include "app/mainwindow.h"
#include "app/msgfrm.h"
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kFrameMs = 100;
constexpr int kWidth = 393;
constexpr int kHeight = 54;
// The row of the 停止 button under the bar.
constexpr int kStopRow = 30;

// The one progress window; empty while none is open.
QPointer<TMsgFrm> g_msgFrm;
int g_serial = 0;
// How often the open window's panel has been painted.
int g_paints = 0;
// The innermost offer to stop, while one lives.
app::StopOffer* g_offer = nullptr;
// How many WaitWindowAside live.
int g_aside = 0;

TMsgFrm* openWindow()
{
    auto* f = new TMsgFrm();  // owned by the application: no parent
    g_msgFrm = f;
    ++g_serial;
    g_paints = 0;
    f->setProperty("serial", g_serial);
    f->startAnimation();
    f->showStop(g_offer != nullptr);
    return f;
}

void showWindow(TMsgFrm* f)
{
    f->centreOver(frmMain);
    // Set aside for a question: it shows when the question has been answered.
    if (g_aside > 0)
        return;
    f->show();
    f->repaintNow();
}

}  // namespace

void TMsgPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    ++g_paints;
    if (!label || label->isHidden())
        return;
    QPainter p(this);
    p.setFont(label->font());
    p.setPen(label->palette().color(QPalette::WindowText));
    // The ideographs centred on the label's line, as the 12-pixel font is
    // meant to sit there; a descender or an accent may pass its edges.
    const qreal em = label->font().pixelSize() > 0 ? label->font().pixelSize() : QFontMetricsF(label->font()).height();
    const qreal baseline = label->y() + (label->height() + 0.76 * em) / 2;
    const int room = int(em / 4) + 1;
    p.setClipRect(label->geometry().adjusted(0, -room, 0, room) & contentsRect());
    p.drawText(QPointF(label->x(), baseline), label->shownText());
}

QString TMsgLabel::shownText() const
{
    const QFontMetrics fm(font());
    if (fm.horizontalAdvance(text()) <= width())
        return text();
    // A long workbook name would push the count at the end out of sight:
    // the middle of the text gives way instead.
    return fm.elidedText(text(), Qt::ElideMiddle, width());
}

// The keys stay with the main window while a read lets events through:
// Esc there reaches the command, and nothing is left without the keys when
// the progress window goes.
TMsgFrm::TMsgFrm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MsgFrm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);

    auto* panel = new TMsgPanel(this);
    MsgPanel = panel;
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    MsgPanel->setGeometry(0, 0, kWidth, kHeight);
    MsgPanel->setFrameShape(QFrame::Panel);
    MsgPanel->setFrameShadow(QFrame::Sunken);
    MsgPanel->setLineWidth(2);
    MsgPanel->setAutoFillBackground(true);
    QPalette pal = MsgPanel->palette();
    pal.setColor(QPalette::Window, QColor(231, 230, 216));  // 14214887
    pal.setColor(QPalette::WindowText, Qt::black);
    MsgPanel->setPalette(pal);
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    MsgPanel->setFont(font);

    panel->label = new TMsgLabel(QString::fromUtf8("正在导入数据，请稍候..."), MsgPanel);
    LblMsg = panel->label;
    LblMsg->setObjectName(QStringLiteral("LblMsg"));
    LblMsg->setGeometry(22, 6, 299, 12);
    LblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ProgressBar = new QProgressBar(MsgPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(28, 26, 301, 16);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    Ani = new QLabel(MsgPanel);
    Ani->setObjectName(QStringLiteral("Ani"));
    Ani->setGeometry(335, 4, 50, 42);
    Ani->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < app::kSearchAnimationFrames; ++i)
        frames_.append(app::searchAnimationFrame(i));
    showFrame(0);

    // The window takes no focus, so neither does the button: a click works,
    // and the keys stay with the main window (Esc stops there too).
    BtnStop = new QPushButton(QStringLiteral("停止"), MsgPanel);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    BtnStop->setFocusPolicy(Qt::NoFocus);
    BtnStop->setGeometry(kWidth - 8 - 75, kHeight, 75, 24);
    BtnStop->setToolTip(QStringLiteral("停止当前的操作(Esc)"));
    BtnStop->hide();
    connect(BtnStop, &QPushButton::clicked, this, [] { app::pressStop(); });

    timer_ = new QTimer(this);
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this,
            [this] { showFrame(int(clock_.elapsed() / kFrameMs) % app::kSearchAnimationFrames); });
}

void TMsgFrm::showStop(bool offered)
{
    if (offered == !BtnStop->isHidden())
        return;
    const int height = offered ? kHeight + kStopRow : kHeight;
    setFixedSize(kWidth, height);
    MsgPanel->setGeometry(0, 0, kWidth, height);
    BtnStop->setText(QStringLiteral("停止"));
    BtnStop->setEnabled(true);
    BtnStop->setVisible(offered);
    if (isVisible())
        repaintNow();
}

void TMsgFrm::startAnimation()
{
    clock_.start();
    timer_->start();
}

bool TMsgFrm::animating() const { return timer_->isActive(); }

void TMsgFrm::showFrame(int frame)
{
    if (frame == frame_)
        return;
    frame_ = frame;
    Ani->setPixmap(frames_.value(frame));
}

void TMsgFrm::repaintNow()
{
    if (animating())
        showFrame(int(clock_.elapsed() / kFrameMs) % app::kSearchAnimationFrames);
    MsgPanel->repaint();
}

void TMsgFrm::centreOver(const QWidget* window)
{
    QRect area;
    if (window && window->isVisible())
        area = window->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        QRect r(QPoint(), size());
        r.moveCenter(area.center());
        move(r.topLeft());
    }
}

void ShowWait()
{
    if (g_msgFrm)
        return;
    showWindow(openWindow());
}

void ShowWaitText(const QString& message)
{
    if (g_msgFrm)
        return;
    TMsgFrm* f = openWindow();
    f->ProgressBar->hide();
    f->LblMsg->move(f->LblMsg->x(), 20);
    f->LblMsg->setText(message);
    showWindow(f);
}

void SetWaitText(const QString& message)
{
    if (!g_msgFrm)
        return;
    g_msgFrm->LblMsg->setText(message);
    g_msgFrm->repaintNow();
}

void SetWaitProgress(int max, int position)
{
    if (!g_msgFrm)
        return;
    QProgressBar* bar = g_msgFrm->ProgressBar;
    bar->setMinimum(0);
    bar->setMaximum(max);
    // A position beyond the range shows a full (or empty) bar, as the
    // native control does, rather than being ignored.
    bar->setValue(max >= 0 ? std::clamp(position, 0, max) : position);
    g_msgFrm->repaintNow();
}

void CloseWait()
{
    if (!g_msgFrm)
        return;
    TMsgFrm* f = g_msgFrm;
    g_msgFrm = nullptr;  // the next ShowWait makes a new window
    f->close();
    delete f;
}

namespace app {

QWidget* waitWindow() { return g_msgFrm.data(); }

StopOffer::StopOffer(std::function<void()> stop) : stop_(std::move(stop)), outer_(g_offer)
{
    g_offer = this;
    if (g_msgFrm)
        g_msgFrm->showStop(true);
}

StopOffer::~StopOffer()
{
    // Offers end in the reverse order of their start (they live in scopes).
    g_offer = outer_;
    if (g_msgFrm)
        g_msgFrm->showStop(g_offer != nullptr);
}

void pressStop()
{
    if (!g_offer || !g_offer->stop_)
        return;
    if (g_msgFrm) {
        // Pressed once is enough: the command stops at its next safe point.
        g_msgFrm->BtnStop->setEnabled(false);
        g_msgFrm->BtnStop->setText(QStringLiteral("正在停止"));
        g_msgFrm->repaintNow();
    }
    const std::function<void()> stop = g_offer->stop_;
    runGuarded(stop);
}

WaitWindowAside::WaitWindowAside()
{
    if (g_aside++ == 0 && g_msgFrm)
        g_msgFrm->hide();
}

WaitWindowAside::~WaitWindowAside()
{
    if (--g_aside == 0 && g_msgFrm && !g_msgFrm->isVisible()) {
        g_msgFrm->show();
        g_msgFrm->repaintNow();
    }
}

WaitState waitState()
{
    WaitState s;
    s.serial = g_serial;
    const TMsgFrm* f = g_msgFrm;
    if (!f)
        return s;
    s.open = true;
    s.serial = f->property("serial").toInt();
    s.text = f->LblMsg->text();
    s.shownText = static_cast<const TMsgLabel*>(f->LblMsg)->shownText();
    s.labelGeometry = f->LblMsg->geometry();
    s.barVisible = !f->ProgressBar->isHidden();
    s.barMinimum = f->ProgressBar->minimum();
    s.barMaximum = f->ProgressBar->maximum();
    s.barPosition = f->ProgressBar->value();
    s.animating = f->animating();
    s.animationFrame = f->animationFrame();
    s.paints = g_paints;
    s.stopVisible = !f->BtnStop->isHidden();
    s.stopEnabled = s.stopVisible && f->BtnStop->isEnabled();
    return s;
}

}  // namespace app
