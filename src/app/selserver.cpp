#include "app/selserver.h"
#include "app/guard.h"
#include "platform/prompts.h"
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
// How much wider than its first design the dialog and its edits are.
constexpr int kWider = 140;
}  // namespace

namespace app {

QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace app

Tfrmselserver::Tfrmselserver(app::ConnectionChoice shown, QWidget* parent)
    : QDialog(parent), shown_(std::move(shown)), choice_(shown_)
{
    setObjectName(QStringLiteral("frmselserver"));
    setWindowTitle(QString::fromUtf8("连接服务器"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Wider than the 260 pixels it once had: a server's URL must fit its edit.
    setFixedSize(260 + kWider, 225);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 260 + kWider, 225);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);

    gr1 = new QGroupBox(QString::fromUtf8("选项"), Panel1);
    gr1->setObjectName(QStringLiteral("gr1"));
    gr1->setGeometry(16, 16, 217 + kWider, 121);

    auto label = [this](const char* name, const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(QString::fromUtf8(text), gr1);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, h);
        return l;
    };
    auto edit = [this](const char* name, int x, int y, int w, int h) {
        auto* e = new QLineEdit(gr1);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, w, h);
        return e;
    };
    Label1 = label("Label1", "服务器名：", 16, 32, 65, 17);
    Edit1 = edit("Edit1", 80, 24, 113 + kWider, 21);
    Label2 = label("Label2", "登录名：", 16, 64, 57, 17);
    Edit2 = edit("Edit2", 80, 56, 113 + kWider, 21);
    Label3 = label("Label3", "用户密码：", 16, 88, 65, 17);
    Edit3 = edit("Edit3", 80, 88, 113 + kWider, 21);
    // Not shown in clear: the dialog is often open with someone watching.
    Edit3->setEchoMode(QLineEdit::Password);
    // A server name wider than its edit (a server's URL) is told whole in
    // the edit's tip; the edit keeps its size.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int frame = Edit1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Edit1);
        const int room = Edit1->width() - 2 * frame - 4;  // 2 pixels of margin on either side
        Edit1->setToolTip(Edit1->fontMetrics().horizontalAdvance(text) > room ? text : QString());
    });

    auto button = [this](const char* name, const char* text, int x, int y, int w, int h) {
        auto* b = new QPushButton(QString::fromUtf8(text), Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, h);
        // Neither button is the dialog's default, so Enter in an edit does
        // nothing (an auto-default button would become the default once the
        // dialog shows). A focused button answers Enter: see eventFilter.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->installEventFilter(this);
        return b;
    };
    Button1 = button("Button1", "确  定", 32 + kWider / 2, 152, 81, 28);
    Button2 = button("Button2", "取  消", 120 + kWider / 2, 152, 81, 27);
    connect(Button1, &QPushButton::clicked, this, app::guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, app::guarded([this] { Button2Click(); }));

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Button1);
    setTabOrder(Button1, Button2);
    Edit1->setFocus();

    // Over the main window, where the user is looking; the screen's centre
    // when there is none on show.
    QRect area;
    if (parent && parent->window()->isVisible())
        area = parent->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        QRect r(QPoint(), frameGeometry().size());
        r.moveCenter(area.center());
        move(r.topLeft());
    }
}

void Tfrmselserver::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        app::runGuarded([this] { FormShow(); });
}

void Tfrmselserver::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does not close the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool Tfrmselserver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == Button1 || watched == Button2)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrmselserver::FormShow()
{
    Edit1->setText(shown_.server);
    Edit2->setText(shown_.user);
    Edit3->setText(shown_.password);
    choice_ = shown_;
    Cancelled = true;
}

void Tfrmselserver::Button1Click()
{
    const QString server = app::TrimControls(Edit1->text());
    const QString user = app::TrimControls(Edit2->text());
    if (server.isEmpty()) {
        platform::prompts().message(QString::fromUtf8(kEmptyServerText));
        return;
    }
    if (user.isEmpty()) {
        platform::prompts().message(QString::fromUtf8(kEmptyUserText));
        return;
    }
    choice_ = {server, user, app::TrimControls(Edit3->text())};
    Cancelled = false;
    accept();
}

void Tfrmselserver::Button2Click()
{
    reject();
    Cancelled = true;
}
